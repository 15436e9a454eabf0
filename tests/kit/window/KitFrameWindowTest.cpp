#include "../KitStubs.h"
#include "services/ReopenHistory.h"
#include "app/SuperApplication.h"
#include "kit/CKitConfig.h"
#include "kit/KitDock.h"
#include "kit/KitGroup.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/SourceTree.h"
#include "widgets/AddressBar.h"
#include "widgets/StatusBar.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QFile>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTest>

namespace {

class KitFrameWindowTest : public AppWindowsFixture
{
protected:
    KitFrameWindowTest()
    {
        registerKitStubs();
        // The kit's shipped menus and toolbars.
        for (const char* name : {"Menu.config", "ToolBar.config"}) {
            QFile shipped(sourceTreePath(QStringLiteral("resources/Editor/Configs/")) + name);
            if (shipped.open(QIODevice::ReadOnly))
                profile.write(QStringLiteral("Editor/Configs/") + name, shipped.readAll());
        }
    }
};

} // namespace

// The program's first window: four fifths of the screen, centred, one editor kit set up on
// first show with its menu bar, status bar, splitters, one group and the address bar.
TEST_F(KitFrameWindowTest, FirstWindowShowsTheEditorKitFrame)
{
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect screen = window->screen()->availableGeometry();
    const QRect frame = window->geometry();
    EXPECT_NEAR(frame.width(), screen.width() * 4 / 5, 2);
    EXPECT_NEAR(frame.height(), screen.height() * 4 / 5, 40);
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 20);
    ASSERT_EQ(window->kitGroup()->tabBar()->count(), 1);
    EXPECT_EQ(window->kitGroup()->tabBar()->tabText(0), "Editor");

    KitWindow* kit = window->kits().first();
    ASSERT_NE(kit, nullptr);
    EXPECT_TRUE(kit->isInitialized());
    auto* bar = qobject_cast<StatusBar*>(kit->statusBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message(), "Ready");
    // The seven of the kit frame, and the editor kit's splitter below the whole content.
    EXPECT_EQ(kit->findChildren<QSplitter*>().size(), 8);
    ASSERT_EQ(kit->groups().size(), 1);
    EXPECT_FALSE(kit->groups().first()->findChildren<AddressBar*>().isEmpty());
    EXPECT_FALSE(kit->menuBar()->actions().isEmpty());
}

// Docks float as windows of their own and return to their area when the layout is saved.
TEST_F(KitFrameWindowTest, FloatingDocksReturnToTheirAreaOnSave)
{
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    KitWindow* kit = window->kits().first();
    QSplitter* right = kit->dockAreaSplitter(KitWindow::RightArea);
    KitDock* dock = createKitDock(kit);
    right->addWidget(dock);
    ASSERT_EQ(dock->addPane("Search"), 0);
    QTest::qWait(50);
    const QRect docked(dock->mapToGlobal(QPoint(0, 0)), dock->size());

    dock->setFloating(true);
    EXPECT_TRUE(dock->isWindow());
    EXPECT_FALSE(dock->isSplittable());
    EXPECT_EQ(dock->split(), nullptr);
    EXPECT_EQ(dock->floatGeometry(), docked);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));

    const QByteArray layout = kit->saveState();
    EXPECT_FALSE(dock->isFloating());
    EXPECT_EQ(dock->parentWidget(), right);
    EXPECT_TRUE(kit->isDockAreaShown(KitWindow::RightArea));

    // The stored layout brings the dock back in its area with its pane.
    MainWindow* second = app()->createMainWindow(window->saveGeometry());
    second->addKit(QStringLiteral("Editor"), QIcon(), true, true, layout);
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    KitWindow* again = second->kits().first();
    QSplitter* area = again->dockAreaSplitter(KitWindow::RightArea);
    ASSERT_EQ(area->count(), 1);
    auto* restored = qobject_cast<KitDock*>(area->widget(0));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->indexOf("SearchPane"), 0);
}

// A second window opened from the first one's state gets its kit tabs, groups and lazy views.
TEST_F(KitFrameWindowTest, ReopenedWindowRestoresTabsGroupsAndLazyViews)
{
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    KitWindow* kit = window->kits().first();
    KitGroup* group = kit->groups().first();
    KitView* a = kit->openUrl("/tmp/velm-a.txt", group, false, "Last");
    KitView* b = kit->openUrl("/tmp/velm-b.txt", group, true, "Last");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(stubOf(b)->loads, 1);
    EXPECT_EQ(stubOf(a)->loads, 0);

    const StoredKits stored = readKitState(window->saveState());
    MainWindow* second = app()->createMainWindow(window->saveGeometry());
    for (int i = 0; i < stored.kits.size(); ++i)
        second->addKit(stored.kits[i].name, stored.kits[i].icon, !stored.kits[i].state.isEmpty(),
                       i == stored.current, stored.kits[i].history);
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    KitWindow* again = second->kits().first();
    ASSERT_EQ(again->groups().size(), 1);
    KitGroup* restored = again->groups().first();
    ASSERT_EQ(restored->count(), 2);
    EXPECT_EQ(restored->viewAt(0)->url(), "/tmp/velm-a.txt");
    EXPECT_EQ(restored->tabGroup()->tabBar()->currentIndex(), 1);
    // Only the shown tab is loaded, one turn of the event loop after it appeared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stubOf(restored->viewAt(1))->loads == 1; }));
    EXPECT_EQ(stubOf(restored->viewAt(0))->loads, 0);
    EXPECT_TRUE(restored->viewAt(0)->isLazy());
}
