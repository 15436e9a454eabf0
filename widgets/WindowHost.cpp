#include "widgets/WindowHost.h"

#include <QCoreApplication>

WindowHost* WindowHost::of(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* host = dynamic_cast<WindowHost*>(o))
            return host;
    }
    return nullptr;
}

QList<WindowHost*> WindowHost::all()
{
    auto* directory = dynamic_cast<WindowDirectory*>(QCoreApplication::instance());
    return directory ? directory->windowHosts() : QList<WindowHost*>();
}
