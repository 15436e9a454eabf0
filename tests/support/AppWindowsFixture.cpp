/*
 * Loads the profile before each test that uses the fixture, and afterwards takes down the windows
 * and then the remembered window states.
 */
#include "support/AppWindowsFixture.h"

#include "app/SuperApplication.h"

#include <QCoreApplication>

AppWindowsFixture::AppWindowsFixture()
{
    profile.load();
}

AppWindowsFixture::~AppWindowsFixture()
{
    closeAllWindows();
    if (SuperApplication* application = app())
        application->forgetWindowStates();
}

SuperApplication* AppWindowsFixture::app() const
{
    return SuperApplication::instance();
}

void AppWindowsFixture::closeAllWindows()
{
    SuperApplication* application = app();
    if (!application)
        return;
    for (MainWindow* window : application->windows()) {
        // A window whose kits refuse is taken down anyway: the test is over.
        if (!window->close()) {
            application->removeWindow(window);
            delete window;
        }
    }
    // Deferred deletes normally wait for an event loop; sending them here destroys such objects
    // before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
