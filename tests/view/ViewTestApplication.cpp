// The view tests measure and paint text: fonts are sized at 96 DPI whatever the machine says.
// The text widget follows the program's option changes, so the application is the program's own.
#include "support/TestApplication.h"

#include "app/SuperApplication.h"

std::unique_ptr<QApplication> createTestApplication(int& argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    auto app = std::make_unique<SuperApplication>(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    return app;
}
