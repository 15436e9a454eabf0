#include "app/SuperApplication.h"

#include <QTimer>

int main(int argc, char** argv)
{
    SuperApplication app(argc, argv);
    // Start-up continues on the first turn of the event loop, with the application set up.
    QTimer::singleShot(0, &app, &SuperApplication::deferredStartup);
    app.applyStartupSettings();
    return app.exec();
}
