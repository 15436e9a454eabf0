/*
 * Finds window hosts by run-time cast, up an object's parent chain or across the directory's main
 * windows.
 */
#include "widgets/WindowHost.h"

#include "services/WindowDirectory.h"

#include <QWidget>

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
    QList<WindowHost*> hosts;
    if (WindowDirectory* directory = WindowDirectory::instance()) {
        for (QWidget* window : directory->mainWindows()) {
            // Windows with no host on their parent chain are left out.
            if (WindowHost* host = WindowHost::of(window))
                hosts.append(host);
        }
    }
    return hosts;
}
