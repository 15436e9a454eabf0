/*
 * Drives a TabGroup through its public calls and through simulated mouse, key and theme events,
 * then checks the tab bar, the stacked pages and the emitted signals. The fixture gives each test
 * a new, empty group; addPage fills it and labels reads it back while checking that tabs and pages
 * are in the same order. Groups start hidden, so tests that need real tab positions or visible
 * buttons call show first. Where the group finishes work later, the tests run the event loop
 * before they look.
 */
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include "app/SuperApplication.h"
#include "theme/ThemeChangeEvent.h"
#include "theme/ThemeIcons.h"

#include <QApplication>
#include <QCommonStyle>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A style that puts close buttons on the left of a tab.
class LeftCloseStyle : public QProxyStyle
{
public:
    LeftCloseStyle() : QProxyStyle(QStringLiteral("fusion")) {}
    // Answers one hint itself and passes the others to Fusion, so a bar with this style differs
    // from a Fusion one just in the side of its close buttons.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* ret) const override
    {
        if (hint == SH_TabBar_CloseButtonPosition)
            return QTabBar::LeftSide;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// Keeps the indexes given to tabRemoved in the order of the calls, so a test can tell a real
// removal from a move, which must not be recorded.
class RemovalRecorder : public TabGroup
{
public:
    QList<int> removed;
protected:
    void tabRemoved(int index) override { removed.append(index); }
};

class TabGroupTest : public ::testing::Test
{
protected:
    TabGroupTest()
    {
        // The width matters to the overflow tests: a few short tabs fit in 600 pixels, thirty long
        // ones do not.
        group.resize(600, 40);
    }

    // Uses the label as page text and as tab title, which is what lets labels compare the two. The
    // index goes to insertTab unchanged, and the default of -1 appends.
    QLabel* addPage(const QString& label, int index = -1)
    {
        auto* page = new QLabel(label);
        group.insertTab(index, page, label, QIcon(), label + " tip");
        return page;
    }

    // Returns the tab titles from first to last and, on the way, checks that the page at each
    // index carries the same text. The cast relies on the pages being labels made by addPage.
    QStringList labels() const
    {
        QStringList list;
        for (int i = 0; i < group.tabBar()->count(); ++i) {
            list << group.tabBar()->tabText(i);
            EXPECT_EQ(qobject_cast<QLabel*>(group.stackedWidget()->widget(i))->text(), list.last());
        }
        return list;
    }

    RemovalRecorder group;
};

TEST_F(TabGroupTest, InsertsPagesAndTabsTogetherAndRemovesTabsWithTheirPages)
{
    // A null page is refused with -1 and leaves no tab behind, as the first list of labels
    // confirms.
    EXPECT_EQ(group.insertTab(0, nullptr, "none", QIcon(), QString()), -1);
    addPage("a");
    addPage("b", 0);
    addPage("c", 99);
    addPage("d", -5);
    // The list grows as a; b a; b a c; b a c d; and then b a e c d. Both 99 and -5 lie outside the
    // tabs and append.
    addPage("e", 2);
    EXPECT_EQ(labels(), (QStringList{"b", "a", "e", "c", "d"}));
    EXPECT_EQ(group.tabBar()->tabToolTip(2), "e tip");

    // A tab goes when its page is taken out of the stack and also when the page is simply deleted.
    // Deleting "a" after it was taken out must not count again, so the record holds 1 for "a" and
    // 3 for "d", nothing more.
    QWidget* page = group.stackedWidget()->widget(1);
    group.stackedWidget()->removeWidget(page);
    delete page;
    EXPECT_EQ(labels(), (QStringList{"b", "e", "c", "d"}));
    delete group.stackedWidget()->widget(3);
    EXPECT_EQ(labels(), (QStringList{"b", "e", "c"}));
    EXPECT_EQ(group.removed, (QList<int>{1, 3}));
}

TEST_F(TabGroupTest, RemovingTheLastPageIsNotReportedAndTheNextInsertionIs)
{
    QSignalSpy changed(&group, &TabGroup::tabChanged);
    QLabel* page = addPage("only");
    // The first tab becomes current by itself, which is the one change reported here.
    EXPECT_EQ(changed.count(), 1);
    changed.clear();
    delete page;
    EXPECT_EQ(group.tabBar()->count(), 0);
    // QTabBar has no current tab once it is empty, and the group keeps that change to itself, so
    // receivers of tabChanged get no index of -1 from it.
    EXPECT_EQ(changed.count(), 0);
    addPage("again");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 0);
}

TEST_F(TabGroupTest, CurrentTabSelectsItsPageAndMovingATabMovesItsPage)
{
    addPage("a");
    addPage("b");
    addPage("c");
    QSignalSpy changed(&group, &TabGroup::tabChanged);
    group.tabBar()->setCurrentIndex(2);
    EXPECT_EQ(group.stackedWidget()->currentIndex(), 2);
    EXPECT_EQ(changed.count(), 1);
    // Moving "a" from 0 to 2 turns a b c into b c a. The page has to follow in the stack without
    // being recorded as removed.
    group.tabBar()->moveTab(0, 2);
    EXPECT_EQ(labels(), (QStringList{"b", "c", "a"}));
    EXPECT_TRUE(group.removed.isEmpty());
}

TEST_F(TabGroupTest, InsertionPositionsFromConfiguration)
{
    struct Case { QString position; int current; int expected; };
    addPage("a");
    addPage("b");
    addPage("c");
    // Numbers come back as given, even 7 with three tabs or -2. "Before" is the current index less
    // one but not below 0, so 2 gives 1 and 0 gives 0; "After" is one more, so 2 gives 3. An empty
    // or unknown word gives -1, which appends.
    const Case cases[] = {
        {"3", 0, 3}, {"7", 0, 7}, {"-2", 1, -2}, {"First", 2, 0}, {"Last", 0, -1}, {"last", 0, -1},
        {"Before", 0, 0}, {"Before", 2, 1}, {"After", 2, 3}, {"After", 0, 1}, {"", 1, -1}, {"middle", 1, -1},
    };
    for (const Case& c : cases) {
        group.tabBar()->setCurrentIndex(c.current);
        EXPECT_EQ(group.insertIndex(c.position), c.expected) << c.position.toStdString() << " at " << c.current;
    }
    // A number beyond the tabs appends.
    addPage("d", group.insertIndex("7"));
    EXPECT_EQ(labels().last(), "d");
}

TEST_F(TabGroupTest, TabShapeFollowsPositionAndShape)
{
    struct Case { TabGroup::TabPosition position; TabGroup::TabShape shape; QTabBar::Shape expected; };
    const Case cases[] = {
        {TabGroup::North, TabGroup::Rounded, QTabBar::RoundedNorth},
        {TabGroup::South, TabGroup::Rounded, QTabBar::RoundedSouth},
        {TabGroup::East, TabGroup::Triangular, QTabBar::TriangularEast},
        {TabGroup::West, TabGroup::Triangular, QTabBar::TriangularWest},
    };
    for (const Case& c : cases) {
        // For an undeclared name setProperty would just store a dynamic property and leave the bar
        // as it was, so the shape check also proves that tabPosition is a declared one.
        group.setProperty("tabPosition", QVariant::fromValue(c.position));
        group.setTabShape(c.shape);
        EXPECT_EQ(group.tabBar()->shape(), c.expected);
    }
}

TEST_F(TabGroupTest, CornerButtonsEmitTheirSignalsAndOnlyKnownNamesAreMade)
{
    struct Case { const char* name; QString label; void (TabGroup::*signal)(); };
    const Case cases[] = {
        {"CloseButton", "Close", &TabGroup::closeRequested},
        {"ConfigButton", "Config", &TabGroup::configRequested},
        {"TabAddButton", "Add Tab", &TabGroup::tabAddRequested},
        {"TabListButton", "List Tab", &TabGroup::tabListRequested},
    };
    for (const Case& c : cases) {
        // Buttons are added in table order, which the layout check below relies on: the bar is
        // item 0, the scroll buttons are 1 and 2, and these four take 3 to 6.
        QToolButton* button = group.addButton(c.name);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->objectName(), c.name);
        EXPECT_EQ(button->toolTip(), c.label);
        EXPECT_FALSE(button->defaultAction()->property("iconFile").toString().isEmpty());
        QSignalSpy spy(&group, c.signal);
        button->click();
        EXPECT_EQ(spy.count(), 1) << c.name;
    }
    // The scroll buttons belong to the group itself, so asking for one by name makes no second
    // one.
    EXPECT_EQ(group.addButton("TabScrollLeftButton"), nullptr);
    // Corner buttons follow the tab bar and the scroll buttons in the strip.
    auto* layout = group.layout();
    EXPECT_EQ(layout->itemAt(0)->widget(), group.tabBar());
    EXPECT_EQ(layout->itemAt(3)->widget()->objectName(), "CloseButton");
    EXPECT_EQ(layout->itemAt(6)->widget()->objectName(), "TabListButton");
}

TEST_F(TabGroupTest, ThemeChangeReloadsTheButtonIconsByName)
{
    QToolButton* close = group.addButton("CloseButton");
    // Direct children only, because QTabBar has tool buttons of its own for scrolling, and those
    // are not the group's to reload.
    const QList<QToolButton*> buttons = group.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_GE(buttons.size(), 3); // the two scroll buttons and the close button
    // A button someone else made keeps its icon.
    auto* foreign = new QToolButton(&group);
    foreign->setDefaultAction(new QAction(foreign));
    const QIcon own(QPixmap(8, 8));
    foreign->defaultAction()->setIcon(own);
    // The group now sees this button's events as it sees those of its own buttons, so the icon
    // survives only if the group tells them apart. Its action has no iconFile.
    foreign->installEventFilter(&group);
    // Emptied first, so that the comparison below cannot succeed with icons left from before the
    // event.
    for (QToolButton* button : buttons)
        button->defaultAction()->setIcon(QIcon());

    for (QToolButton* button : group.findChildren<QToolButton*>()) { // as a theme change reaches every widget
        ThemeChangeEvent event;
        QApplication::sendEvent(button, &event);
    }
    for (QToolButton* button : buttons) {
        const QString name = button->defaultAction()->property("iconFile").toString();
        // Copies of one QIcon share a cache key, so equal keys mean that the button has the very
        // icon iconByName returns, not one that merely looks alike.
        EXPECT_EQ(button->defaultAction()->icon().cacheKey(), iconByName(name).cacheKey()) << name.toStdString();
    }
    EXPECT_EQ(close->defaultAction()->property("iconFile").toString(), "velm::close");
    EXPECT_FALSE(close->icon().isNull());
    EXPECT_EQ(foreign->defaultAction()->icon().cacheKey(), own.cacheKey());
}

TEST_F(TabGroupTest, ButtonMenuRunsBelowItsButton)
{
    QToolButton* button = group.addButton("TabListButton");
    group.show();
    QMenu menu;
    menu.addAction("entry");
    QPoint shownAt;
    // execButtonMenu does not return while the menu is open. The timer fires inside the menu's own
    // event loop, notes the position and closes the menu; without it the test would hang.
    QTimer::singleShot(0, &menu, [&] {
        shownAt = menu.pos();
        menu.close();
    });
    group.execButtonMenu("TabListButton", &menu);
    EXPECT_TRUE(button->autoRaise());
    EXPECT_EQ(shownAt, button->mapToGlobal(QPoint(0, button->height())));
    // No timer is pending any more, so a menu opened here would block for good.
    group.execButtonMenu("NoSuchButton", &menu); // returns at once
}

// The close and changed marks are drawn in the bar's text colour, and again in the new one when
// the theme changes: a dark theme's light text, not dark marks on a dark bar.
TEST_F(TabGroupTest, StateButtonsTakeTheTextColourOfANewTheme)
{
    addPage("a");
    addPage("b");
    group.setTabState(0, "Normal");
    group.setTabState(1, "Changed");
    QPalette dark = group.tabBar()->palette();
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    // The palette is in place before the event is sent, so marks redrawn because of the event find
    // the light text colour.
    group.tabBar()->setPalette(dark);
    ThemeChangeEvent changed;
    QCoreApplication::sendEvent(group.tabBar(), &changed);
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        auto* button = qobject_cast<QToolButton*>(group.tabBar()->tabButton(tab, QTabBar::RightSide));
        ASSERT_NE(button, nullptr);
        // The middle of the cross and of the dot.
        const QColor middle = button->icon().pixmap(16, 16).toImage().pixelColor(8, 8);
        // The alpha check makes sure that something is drawn at this point. The text has lightness
        // 230 and the bar 40, so a limit of 200 accepts just a mark in the light colour.
        EXPECT_GT(middle.alpha(), 200);
        EXPECT_GT(middle.lightness(), 200) << middle.name().toStdString();
    }
}

TEST_F(TabGroupTest, StateButtonsCarryTheStateAndCloseTheirTab)
{
    addPage("a");
    addPage("b");
    // With two tabs, -1 and 2 are out of range and must be ignored. Clearing a tab that has no
    // state must not create a button either.
    group.setTabState(-1, "Normal");
    group.setTabState(2, "Normal");
    group.setTabState(0, QString());
    EXPECT_EQ(group.tabBar()->tabButton(0, QTabBar::RightSide), nullptr);

    group.setTabState(1, "Normal");
    auto* button = qobject_cast<QToolButton*>(group.tabBar()->tabButton(1, QTabBar::RightSide));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), "TabCloseButton");
    EXPECT_EQ(button->property("state").toString(), "Normal");
    EXPECT_EQ(group.tabState(1), "Normal");
    EXPECT_EQ(group.tabState(0), "");

    group.setTabState(1, "Modified");
    // A new state reuses the button instead of replacing it, so pointers to it stay valid until
    // the state is cleared.
    EXPECT_EQ(group.tabBar()->tabButton(1, QTabBar::RightSide), button);
    EXPECT_EQ(button->property("state").toString(), "Modified");

    QSignalSpy close(&group, &TabGroup::tabCloseRequested);
    // Pushes "b" from 1 to 2 after its button was made. The click has to report 2, so the index
    // must be found at the time of the click and not kept from creation.
    addPage("front", 0);
    button->click();
    ASSERT_EQ(close.count(), 1);
    EXPECT_EQ(close.at(0).at(0).toInt(), 2);

    QPointer<QToolButton> gone(button);
    group.setTabState(2, QString());
    EXPECT_EQ(group.tabBar()->tabButton(2, QTabBar::RightSide), nullptr);
    // The button leaves the bar at once, but its deletion may need the event loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
}

TEST_F(TabGroupTest, SettingTheSameStateTwiceDoesNotRepolish)
{
    addPage("a");
    group.setTabState(0, "Normal");
    auto* button = group.tabBar()->tabButton(0, QTabBar::RightSide);
    int polished = 0;
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &polished;
    // Installed after the first setTabState, so what the button's creation causes is not counted.
    // The filter returns false and lets the events through.
    button->installEventFilter(&counter);
    group.setTabState(0, "Normal");
    EXPECT_EQ(polished, 0);
}

TEST_F(TabGroupTest, StateButtonsMoveToTheSideTheStyleAsksFor)
{
    addPage("a");
    addPage("b");
    group.setTabState(0, "Normal");
    QWidget* button = group.tabBar()->tabButton(0, QTabBar::RightSide);
    ASSERT_NE(button, nullptr);
    LeftCloseStyle style;
    group.tabBar()->setStyle(&style);
    // The existing button changes sides and is still the same object; the one made for tab 1
    // afterwards goes straight to the left.
    EXPECT_EQ(group.tabBar()->tabButton(0, QTabBar::LeftSide), button);
    EXPECT_EQ(group.tabBar()->tabButton(0, QTabBar::RightSide), nullptr);
    group.setTabState(1, "Normal");
    EXPECT_NE(group.tabBar()->tabButton(1, QTabBar::LeftSide), nullptr);
    // setStyle does not take ownership, and the bar outlives this local style, so the bar must let
    // go of it before the test ends.
    group.tabBar()->setStyle(nullptr);
}

TEST_F(TabGroupTest, DoubleClicksAskToAddOrCloseTabs)
{
    addPage("a");
    addPage("b");
    group.show();
    QSignalSpy add(&group, &TabGroup::tabAddRequested);
    QSignalSpy close(&group, &TabGroup::tabCloseRequested);
    TabBar* bar = group.tabBar();
    const QPoint onSecond = bar->tabRect(1).center();
    // A point 20 pixels to the right of the last tab, where the bar is empty because two short
    // tabs leave most of the 600 pixels free.
    const QPoint empty(bar->tabRect(1).right() + 20, bar->height() / 2);
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, onSecond);
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, empty);
    QTest::mouseDClick(bar, Qt::RightButton, Qt::NoModifier, onSecond);
    QTest::mouseDClick(bar, Qt::RightButton, Qt::NoModifier, empty);
    // Of the four double clicks one asks to close and one asks to add, so the tab and the empty
    // space each answer to just one of the two mouse buttons.
    ASSERT_EQ(close.count(), 1);
    EXPECT_EQ(close.at(0).at(0).toInt(), 1);
    EXPECT_EQ(add.count(), 1);
}

TEST_F(TabGroupTest, ClickingATabOrEmptySpaceReportsActivation)
{
    addPage("a");
    group.show();
    QSignalSpy activated(&group, &TabGroup::tabActivated);
    // The tab is already current, so the click changes nothing and tabActivated must be emitted
    // all the same.
    QTest::mouseClick(group.tabBar(), Qt::LeftButton, Qt::NoModifier, group.tabBar()->tabRect(0).center());
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 0);
}

TEST_F(TabGroupTest, HoverSwitchSelectsTheTabUnderARestingMouse)
{
    addPage("a");
    addPage("b");
    addPage("c");
    group.show();
    TabBar* bar = group.tabBar();
    QTest::mouseMove(bar, bar->tabRect(2).center());
    // This wait and the last one must outlast the hover delay, otherwise an unchanged index would
    // prove nothing.
    QTest::qWait(600);
    EXPECT_EQ(bar->currentIndex(), 0) << "switching is off until enabled";

    group.enableHoverSwitch();
    // Sent straight to the bar, so the result does not depend on how the platform moves the real
    // cursor.
    QMouseEvent move(QEvent::MouseMove, bar->tabRect(2).center(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->currentIndex() == 2; }, 10000));

    QMouseEvent back(QEvent::MouseMove, bar->tabRect(1).center(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Starts a switch to tab 1 that the leave event must cancel before it falls due.
    QApplication::sendEvent(bar, &back);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    QTest::qWait(600);
    EXPECT_EQ(bar->currentIndex(), 2) << "leaving cancels the pending switch";
}

TEST_F(TabGroupTest, ControlTabCyclesThroughEnabledTabs)
{
    addPage("only");
    QTest::keyClick(&group, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(group.tabBar()->currentIndex(), 0);
    addPage("b");
    addPage("c");
    addPage("d");
    // A disabled tab is skipped both ways: forward from 2 goes past 3 and round to 0, and backward
    // from 0 goes past 3 to 2. Without Ctrl the key changes nothing.
    group.tabBar()->setTabEnabled(3, false);
    struct Case { Qt::Key key; Qt::KeyboardModifiers modifiers; int from; int to; };
    const Case cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 0, 1},
        {Qt::Key_Tab, Qt::ControlModifier, 2, 0},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 0, 2},
        {Qt::Key_Backtab, Qt::ControlModifier, 1, 0},
        {Qt::Key_Tab, Qt::NoModifier, 1, 1},
    };
    for (const Case& c : cases) {
        group.tabBar()->setCurrentIndex(c.from);
        QTest::keyClick(&group, c.key, c.modifiers);
        EXPECT_EQ(group.tabBar()->currentIndex(), c.to) << c.from;
    }
}

TEST_F(TabGroupTest, OwnScrollButtonsShowOnlyWhileTabsOverflow)
{
    group.setOwnScrollButtons(true);
    group.show();
    auto* left = group.findChild<QToolButton*>("TabScrollLeftButton");
    auto* right = group.findChild<QToolButton*>("TabScrollRightButton");
    ASSERT_TRUE(left && right);
    addPage("first");
    QApplication::processEvents();
    EXPECT_FALSE(left->isVisible());
    for (int i = 0; i < 30; ++i)
        addPage(QStringLiteral("a rather long tab label %1").arg(i));
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->isVisible() && right->isVisible(); }));
    // The built-in right button can scroll, the left one cannot at the start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return right->isEnabled(); }));
    // Making the last tab current scrolls the bar to its end, so there are tabs to go back to and
    // the left button becomes enabled.
    group.tabBar()->setCurrentIndex(group.tabBar()->count() - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->isEnabled(); }));
    // Deleting a page takes its tab along, so this leaves just "first", and the buttons have to
    // hide again.
    while (group.stackedWidget()->count() > 1)
        delete group.stackedWidget()->widget(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !left->isVisible() && !right->isVisible(); }));
}

TEST_F(TabGroupTest, TabBarHeightIsFixedOnceAfterTheFirstInsertion)
{
    addPage("a");
    // The height is not fixed during the insertion but from the event loop afterwards, when
    // minimum and maximum both take the size hint.
    EXPECT_EQ(group.tabBar()->minimumHeight(), 0);
    QApplication::processEvents();
    const int height = group.tabBar()->sizeHint().height();
    EXPECT_EQ(group.tabBar()->minimumHeight(), height);
    EXPECT_EQ(group.tabBar()->maximumHeight(), height);
}

} // namespace

// Twelve tabs with long titles in a narrow group: the titles keep a readable length and the bar
// scrolls, instead of every title shrinking to a few letters around an ellipsis.
TEST_F(TabGroupTest, ManyTabsScrollInsteadOfShrinkingTheirTitlesAway)
{
    // With eliding on, QTabBar may squeeze titles to make tabs fit, which is the case the minimum
    // length guards against.
    group.tabBar()->setElideMode(Qt::ElideMiddle);
    group.show();
    for (int i = 0; i < 12; ++i)
        addPage(QStringLiteral("document_number_%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    QTabBar* bar = group.tabBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->tabRect(11).right() > bar->width(); }))
        << "twelve long titles fit in 600 pixels only when cut to a few letters";
    const QFontMetrics metrics(bar->font());
    // The readable length is taken as fourteen letters n in the bar's font. The titles above have
    // 22 characters and may be cut down to it; "chapter-01.txt" has exactly 14 and must stay
    // whole.
    const int readable = metrics.horizontalAdvance(QString(14, QLatin1Char('n')));
    for (int i = 0; i < bar->count(); ++i)
        EXPECT_GE(bar->tabRect(i).width(), readable) << i;
    // A short title is never widened to the readable length.
    addPage(QStringLiteral("a.c"));
    EXPECT_LT(bar->tabRect(12).width(), readable);
    // Nor is a title no longer than the readable length ever cut.
    const QString whole = QStringLiteral("chapter-01.txt");
    addPage(whole);
    EXPECT_GE(bar->tabRect(13).width(), metrics.horizontalAdvance(whole));
}

// The state button shows whether the document has unsaved changes: its picture for "Changed"
// differs from the one for the other states, and goes back when the state does.
TEST_F(TabGroupTest, AChangedDocumentMarksItsTab)
{
    addPage("a");
    group.setTabState(0, "Normal");
    auto* button = qobject_cast<QToolButton*>(group.tabBar()->tabButton(0, QTabBar::RightSide));
    ASSERT_NE(button, nullptr);
    const auto picture = [button] { return button->icon().pixmap(16, 16).toImage(); };
    const QImage normal = picture();
    // Two empty images would compare equal, so the checks below need a real picture to start from.
    ASSERT_FALSE(normal.isNull());
    group.setTabState(0, "Changed");
    const QImage changed = picture();
    EXPECT_NE(changed, normal);
    group.setTabState(0, "Saved");
    EXPECT_EQ(picture(), normal) << "saved (or undone to the save point): no mark";
}
