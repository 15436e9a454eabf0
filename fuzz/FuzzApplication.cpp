/*
 * Sets up the pattern library, then environment, locale and application, in that order because
 * QApplication reads the first two as it is made.
 */
#include "fuzz/FuzzTargets.h"

#include "regex/RegexLibrary.h"

#include <QApplication>

#include <clocale>
#include <memory>

void prepareFuzzing()
{
    initializeRegexLibrary();
    // Replayed by the tests, the targets run inside the test program's application.
    if (QCoreApplication::instance())
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C.UTF-8");
    std::setlocale(LC_ALL, "");
    // QApplication keeps references to argc and argv, so they are static and outlive the call.
    static int argc = 1;
    static char name[] = "velm-fuzz";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> application = std::make_unique<QApplication>(argc, argv);
}
