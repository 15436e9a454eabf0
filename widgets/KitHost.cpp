/*
 * Climbs the QObject parents, testing each for the interface with dynamic_cast.
 */
#include "widgets/KitHost.h"

#include <QObject>

KitHost* KitHost::of(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* host = dynamic_cast<KitHost*>(o))
            return host;
    }
    return nullptr;
}
