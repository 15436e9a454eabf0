#pragma once
#include "KitStubs.h"
#include "app/SuperApplication.h"
#include "kit/KitGroup.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"

// A shown main window with its editor kit set up and the kit's first group; stub views and
// panes are registered. Files a test writes into the profile before setUpWindow count.
class EditorKitFixture : public AppWindowsFixture
{
protected:
    EditorKitFixture() { registerKitStubs(); }

    void setUpWindow()
    {
        window = app()->openWindow();
        kit = window ? window->kit(QStringLiteral("Editor")) : nullptr;
        group = kit ? kit->groups().value(0) : nullptr;
    }

    MainWindow* window = nullptr;
    KitWindow* kit = nullptr;
    KitGroup* group = nullptr;
};
