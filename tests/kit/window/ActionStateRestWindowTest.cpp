// The main window's action-state timer serves an active window and stops in an inactive one
// that shows nothing new, so a program left alone wakes nobody; a repaint inside the window or
// its activation starts the timer again.
#include "app/SuperApplication.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"

#include <QTest>
#include <QTimer>
#include <QWidget>

TEST_F(AppWindowsFixture, ActionStateTimerRestsInAnInactiveWindowUntilSomethingChanges)
{
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    KitWindow* kit = window->kit(QStringLiteral("Editor"));
    ASSERT_NE(kit, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* timer = window->findChild<QTimer*>(QStringLiteral("ActionStateTimer"));
    ASSERT_NE(timer, nullptr);
    QTest::qWait(700);
    EXPECT_TRUE(timer->isActive()) << "an active window keeps its action states fresh";

    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    const auto stops = [timer] { return QTest::qWaitFor([timer] { return !timer->isActive(); }, 10000); };
    ASSERT_TRUE(stops()) << "an inactive window that shows nothing new has nothing to refresh";

    kit->update();
    EXPECT_TRUE(QTest::qWaitFor([timer] { return timer->isActive(); }, 10000)) << "a repaint may show changed states";
    ASSERT_TRUE(stops()) << "once refreshed, the states are settled again";

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(timer->isActive()) << "activation starts the timer again";
}
