#include "support/TestApplication.h"

#include "app/SuperApplication.h"

// Tests of the program's own objects (windows, keymaps, options, widgets that reach their main
// window) run under the program's application object instead of a plain one.
std::unique_ptr<QApplication> createTestApplication(int& argc, char** argv)
{
    auto app = std::make_unique<SuperApplication>(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    return app;
}
