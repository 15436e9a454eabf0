/*
 * Creates one heap-allocated application object on demand and never deletes it.
 */
#include "KitBenchApplication.h"

#include "app/SuperApplication.h"

#include <QCoreApplication>

void ensureKitBenchApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because Qt keeps using argc and argv for the application's whole lifetime.
    static int argc = 1;
    static char name[] = "velm_kit_bench";
    static char* argv[] = {name, nullptr};
    new SuperApplication(argc, argv);
}
