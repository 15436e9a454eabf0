#include "support/TestApplication.h"

#include "app/SuperApplication.h"

// Widgets reach their main window's scripts and keymap through the program's application.
std::unique_ptr<QApplication> createTestApplication(int& argc, char** argv)
{
    auto app = std::make_unique<SuperApplication>(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    return app;
}
