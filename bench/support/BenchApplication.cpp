/*
 * Creates the application object on the first call and does nothing once one exists.
 */
#include "BenchApplication.h"

#include "app/SuperApplication.h"

#include <QCoreApplication>

void ensureBenchApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QCoreApplication keeps referring to argc and argv after this function
    // returns.
    static int argc = 1;
    static char name[] = "velm_bench";
    static char* argv[] = {name, nullptr};
    new SuperApplication(argc, argv);
}
