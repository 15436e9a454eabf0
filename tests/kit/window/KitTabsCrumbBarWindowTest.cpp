/*
 * Checks by layout and by pixels that kit tabs and path crumbs really appear on screen. The window
 * gets its second kit, address bar and path first; the test then waits for activation and for the
 * crumbs to exist, and only then takes a single screenshot. Widget rectangles mapped to window
 * coordinates select regions of that image, and the colour count of each region must exceed a
 * small threshold.
 */
#include "ColourCount.h"
#include "app/SuperApplication.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "widgets/AddressBar.h"
#include "widgets/BreadButton.h"
#include "widgets/BreadEdit.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

// A real main window with two kit tabs and an address bar showing a folder path as crumbs,
// captured from the screen as a person would see it.
TEST_F(AppWindowsFixture, MainWindowShowsKitTabsAndACrumbBar)
{
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    // With the Editor kit this makes the two tabs that the tab bar's count is checked for below.
    window->addKit(QStringLiteral("Buy"), QIcon(), false, false, QByteArray());
    KitWindow* kit = window->kit(QStringLiteral("Editor"));
    ASSERT_NE(kit, nullptr);
    auto* toolbar = new QToolBar(kit);
    auto* bar = new AddressBar;
    toolbar->addWidget(bar);
    kit->addToolBar(toolbar);
    kit->setCentralWidget(new QPlainTextEdit(QStringLiteral("int main()\n{\n    return 0;\n}\n")));

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("projects/velmora/src"));
    QDir().mkpath(folder);
    bar->edit()->setPath(folder + QStringLiteral("/main.cpp"), QRegularExpression(QStringLiteral("/+")));
    window->resize(900, 400);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The crumbs need not exist as soon as the path is set, so the event loop runs until more than
    // three are there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->edit()->buttons().size() > 3; }));
    QTest::qWait(150);

    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(shot.save(shots + QStringLiteral("/main-window-kit-tabs-crumbs.png")));

    TabGroup* group = window->kitGroup();
    ASSERT_EQ(group->tabBar()->count(), 2);
    // The screenshot covers just the window, so its origin is the window's corner and each area is
    // mapped to the window, not to the screen.
    const QRect tabs(group->tabBar()->mapTo(window, QPoint(0, 0)), group->tabBar()->size());
    EXPECT_LT(tabs.top(), kit->mapTo(window, QPoint(0, 0)).y()) << "the kit tabs sit above the kit";
    EXPECT_GT(tabs.width(), window->width() / 2) << "kit tabs expand over the window's width";
    EXPECT_GT(colourCount(shot, tabs), 4);
    // The crumbs are drawn where the bar's edit lays them out: each crumb area holds text.
    BreadEdit* edit = bar->edit();
    EXPECT_EQ(edit->hiddenCount(), 0);
    for (BreadButton* crumb : edit->buttons()) {
        // Crumbs of other types need not show a label, so they are left out of the text check.
        if (crumb->type() != BreadCrumb::TextButton)
            continue;
        const QPoint at = edit->mapTo(window, QPoint(edit->buttonPosition(crumb).x(), 0));
        const QRect area(at, QSize(crumb->currentWidth(), edit->height()));
        EXPECT_GT(colourCount(shot, area), 2) << crumb->label().toStdString();
    }
}
