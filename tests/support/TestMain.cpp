// The one main of every test executable: an application object on the offscreen platform
// (unless the caller chose another, as the window tests do under Xvfb) with a UTF-8 locale and
// the pinned test fonts, then GoogleTest. The user's configuration folder is left alone.
#include "support/TestApplication.h"
#include "support/TestFonts.h"

#include <QApplication>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

// Test executables that need the program's own application class define this function;
// everyone else gets a plain QApplication.
__attribute__((weak)) std::unique_ptr<QApplication> createTestApplication(int& argc, char** argv)
{
    return std::make_unique<QApplication>(argc, argv);
}

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("LC_ALL"))
        qputenv("LC_ALL", "C.UTF-8");
    std::setlocale(LC_ALL, "");
    // Qt's dialogs keep their state in the configuration folder; a test run writes nothing of
    // the user's, so theirs goes to a folder of this run's own.
    QTemporaryDir configHome;
    if (configHome.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    // The shells the tests start keep no history: an empty HISTFILE keeps bash from writing the
    // user's ~/.bash_history when it exits.
    qputenv("HISTFILE", QByteArray(""));
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app = createTestApplication(argc, argv);
    if (!pinTestFonts())
        return 1;
    return RUN_ALL_TESTS();
}
