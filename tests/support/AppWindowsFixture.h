#pragma once
#include "support/TestProfile.h"

#include <gtest/gtest.h>

class SuperApplication;

// A test with a temporary profile loaded as the process-wide configuration and the program's
// application object; every main window still open at the end is closed and deleted, and the
// application's window records are dropped, so tests do not see each other's windows.
class AppWindowsFixture : public ::testing::Test
{
protected:
    AppWindowsFixture();
    ~AppWindowsFixture() override;

    // Closes (and deletes) every main window of the application.
    void closeAllWindows();
    SuperApplication* app() const;

    TestProfile profile{true};
};
