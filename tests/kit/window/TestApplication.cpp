#include "support/TestApplication.h"

#include "app/SuperApplication.h"

// These tests need the program's own application object (window list, records, options).
std::unique_ptr<QApplication> createTestApplication(int& argc, char** argv)
{
    auto app = std::make_unique<SuperApplication>(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    return app;
}
