/*
 * Checks that a TabBatch changes when tab buttons are placed but not where they end up. fillGroup
 * runs the same edits on a plain and a batched group, and shots reads the results back so the two
 * can be compared tab by tab. A second test nests batches on one bar and looks in between at what
 * is still waiting. A batch ends with its scope, so braces and declaration order decide when
 * buttons appear.
 */
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The same edits applied to a group, with or without a batch around them: tabs put in with
// their states, one in front, a state changed and one cleared, a tab moved and one removed.
void fillGroup(TabGroup& group, bool batched)
{
    group.insertTab(-1, new QLabel, QStringLiteral("keep"), QIcon(), QString());
    group.setTabState(0, QStringLiteral("Normal"));
    // Lives until fillGroup returns, so the edits below fall inside the batch and the two above do
    // not; the plain run passes a null bar.
    const TabBatch batch(batched ? group.tabBar() : nullptr);
    for (int i = 0; i < 40; ++i) {
        const int at = group.insertTab(-1, new QLabel, QStringLiteral("file%1.txt").arg(i), QIcon(), QString());
        group.setTabState(at, i % 3 ? QStringLiteral("Normal") : QStringLiteral("Modified"));
    }
    group.insertTab(0, new QLabel, QStringLiteral("&front"), QIcon(), QString());
    group.setTabState(0, QStringLiteral("Normal"));
    group.setTabState(5, QStringLiteral("Modified"));
    // With "&front" at 0 and "keep" at 1, file4 stands at 6 and loses its state here. The move
    // then takes file0 from 2 to 30, which shifts file9 to 10, where it leaves with its page.
    group.setTabState(6, QString());
    group.tabBar()->moveTab(2, 30);
    group.stackedWidget()->removeWidget(group.stackedWidget()->widget(10));
}

struct Shot
{
    QString label;
    QString state;
    QRect tab;
    QRect button;
    bool visible = false;
};

QList<Shot> shots(TabGroup& group)
{
    // The rectangles below come from the layout, so it is brought up to date first.
    group.tabBar()->ensureTabLayout();
    QList<Shot> list;
    for (int i = 0; i < group.tabBar()->count(); ++i) {
        Shot shot;
        shot.label = group.tabBar()->tabText(i);
        shot.state = group.tabState(i);
        shot.tab = group.tabBar()->tabRect(i);
        if (QWidget* button = group.tabBar()->tabButton(i, QTabBar::RightSide)) {
            shot.button = button->geometry();
            shot.visible = button->isVisibleTo(group.tabBar());
        }
        list.append(shot);
    }
    return list;
}

} // namespace

TEST(TabBatch, PlacesTheSameButtonsAsOneByOneShownOrHidden)
{
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        TabGroup plain;
        TabGroup batched;
        for (TabGroup* group : {&plain, &batched}) {
            group->resize(700, 40);
            if (shown)
                group->show();
        }
        fillGroup(plain, false);
        fillGroup(batched, true);
        for (TabGroup* group : {&plain, &batched}) {
            // In the hidden round the groups are first shown here, after the edits; the short wait
            // lets posted events run before geometry is compared.
            group->show();
            QTest::qWait(1);
        }
        const QList<Shot> expected = shots(plain);
        const QList<Shot> got = shots(batched);
        ASSERT_EQ(got.size(), expected.size());
        // "keep", forty files and "&front" make 42 tabs, less the one removed.
        ASSERT_EQ(got.size(), 41);
        for (int i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].label, expected[i].label);
            EXPECT_EQ(got[i].state, expected[i].state);
            EXPECT_EQ(got[i].tab, expected[i].tab);
            EXPECT_EQ(got[i].button, expected[i].button);
            EXPECT_EQ(got[i].visible, expected[i].visible);
        }
        EXPECT_EQ(got[0].label, "&front");
        const int bare = int(std::count_if(got.cbegin(), got.cend(), [](const Shot& s) { return s.state.isEmpty(); }));
        EXPECT_EQ(bare, 1);
    }
}

TEST(TabBatch, ButtonsWaitForTheOutermostBatchAndLeaveWithTheirTab)
{
    TabGroup group;
    TabBar* bar = group.tabBar();
    group.insertTab(-1, new QLabel, QStringLiteral("a"), QIcon(), QString());
    group.insertTab(-1, new QLabel, QStringLiteral("b"), QIcon(), QString());
    QPointer<QWidget> orphan;
    {
        const TabBatch outer(bar);
        {
            const TabBatch inner(bar);
            group.setTabState(0, QStringLiteral("Normal"));
            group.setTabState(1, QStringLiteral("Modified"));
        }
        // The inner batch has ended, but the outer one still holds the buttons back.
        EXPECT_TRUE(bar->inBatch());
        // Waiting buttons are not placed yet, but their state reads back at once.
        EXPECT_EQ(bar->tabButton(0, QTabBar::RightSide), nullptr);
        EXPECT_EQ(group.tabState(0), "Normal");
        EXPECT_EQ(group.tabState(1), "Modified");
        // Tab b leaves while its button is still waiting. The QPointer turns null once that button
        // is deleted, which the wait after the batch checks.
        orphan = bar->tabButtonOrPending(1, QTabBar::RightSide);
        ASSERT_NE(orphan, nullptr);
        group.stackedWidget()->removeWidget(group.stackedWidget()->widget(1));
    }
    EXPECT_FALSE(bar->inBatch());
    ASSERT_EQ(bar->count(), 1);
    EXPECT_NE(bar->tabButton(0, QTabBar::RightSide), nullptr);
    EXPECT_EQ(bar->tabText(0), "a");
    EXPECT_TRUE(QTest::qWaitFor([&] { return orphan.isNull(); }));

    // A bar that goes away inside a batch ends it with nothing left to place.
    auto doomed = std::make_unique<TabGroup>();
    doomed->insertTab(-1, new QLabel, QStringLiteral("c"), QIcon(), QString());
    // Still alive when reset destroys the bar, so its destructor runs at the end of the test with
    // the bar already gone.
    const TabBatch batch(doomed->tabBar());
    doomed->setTabState(0, QStringLiteral("Normal"));
    doomed.reset();
}
