#include "widgets/WindowHost.h"

#include <QObject>

WindowHost* WindowHost::of(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* host = dynamic_cast<WindowHost*>(o))
            return host;
    }
    return nullptr;
}
