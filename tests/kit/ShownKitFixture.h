#pragma once
// An editor kit of a new main window of the program, with the stub views and panes registered;
// shown (and its frame laid out) on request.

#include "app/SuperApplication.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "KitStubs.h"

#include <QCoreApplication>

class ShownKitFixture : public AppWindowsFixture
{
protected:
    explicit ShownKitFixture(bool show = true)
    {
        registerKitStubs();
        window = app()->createMainWindow(QByteArray());
        window->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
        if (show) {
            window->resize(900, 700);
            window->show();
        }
        kit = window->kit(QStringLiteral("Editor"));
        // The kit's frame appears one turn of the event loop after the kit.
        QCoreApplication::processEvents();
    }

    MainWindow* window = nullptr;
    KitWindow* kit = nullptr;
};
