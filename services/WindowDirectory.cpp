/*
 * Finds the window directory by cross-casting the application object, null if it is none.
 */
#include "services/WindowDirectory.h"

#include <QCoreApplication>

WindowDirectory* WindowDirectory::instance()
{
    return dynamic_cast<WindowDirectory*>(QCoreApplication::instance());
}
