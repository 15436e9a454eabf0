/*
 * Checks a popup balloon tied to a button: which side and edge it takes, where its arrow points,
 * and which events close it. openAt must run first, since it creates the button, its window and
 * the popup; a test then calls popup() with the wanted edges and reads back the position, the mask
 * or the popup's survival. Closing deletes the popup, so a QPointer and waitClosed observe it.
 * Clicks, keys and focus or state events go to the button, the popup or an unrelated window to
 * separate those that close it from those that do not.
 */
#include "widgets/PopupWidget.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Arguments for popup(), horizontal first and vertical second. kRight lines up the right edges of
// popup and button, kLeft the left ones. They are requests: the popup takes the other side when
// there is no room.
constexpr int kRight = 0;
constexpr int kLeft = 2;
constexpr int kAbove = 3;
constexpr int kBelow = 4;

// A checkable tool button in a window of its own at a chosen place, and a popup of fixed
// content size that it opens.
class PopupWidgetTest : public ::testing::Test
{
protected:
    // The checked action stands for a button that has just opened its popup, which lets a test see
    // it unchecked on closing. The size is recorded before popup() adds room for the arrow, so it
    // covers the body alone.
    void openAt(QPoint where, QSize buttonSize = QSize(20, 20))
    {
        host.setGeometry(QRect(where, buttonSize));
        button = new QToolButton(&host);
        button->setGeometry(0, 0, buttonSize.width(), buttonSize.height());
        auto* action = new QAction("Grid", button);
        action->setCheckable(true);
        button->setDefaultAction(action);
        action->setChecked(true);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        popup = new PopupWidget(button);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QWidget);
        content->setFixedSize(120, 60);
        popup->setWidget(content);
        size = popup->size();
    }

    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Works out the arrow's length by the rule the popup is expected to follow: the style's top
    // margin, but at least 18.
    int arrow() const { return qMax(popup->style()->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, popup), 18); }
    bool waitClosed() { return QTest::qWaitFor([this] { return popup.isNull(); }, 2000); }

    QWidget host;
    QWidget other;
    QToolButton* button = nullptr;
    QPointer<PopupWidget> popup;
    QSize size;
};

} // namespace

TEST_F(PopupWidgetTest, BalloonTurnsToTheSideAndEdgeThatHaveRoom)
{
    struct Case
    {
        const char* name;
        QPoint where; // relative to the available area; negative counts from its far edge
        int horizontal;
        int vertical;
        bool above;
        bool leftAligned;
    };
    // The offsets leave too little room on one side: 10 pixels above the button cannot hold the
    // balloon, and -25 leaves 5 pixels beyond a 20 pixel button.
    const Case cases[] = {
        {"above asked, no room above", {300, 10}, kRight, kAbove, false, false},
        {"above asked, room", {300, 300}, kRight, kAbove, true, false},
        {"below asked, no room below", {300, -25}, kLeft, kBelow, true, true},
        {"below asked, room", {300, 100}, kLeft, kBelow, false, true},
        {"right edges asked near the left screen edge", {5, 300}, kRight, kAbove, true, true},
        {"left edges asked near the right screen edge", {-25, 300}, kLeft, kAbove, true, false},
    };
    for (const Case& c : cases) {
        const QRect a = available();
        // QRect::right() and bottom() lie one pixel inside the true edge, hence the + 1 before
        // counting back.
        const QPoint where(c.where.x() < 0 ? a.right() + 1 + c.where.x() : c.where.x(),
                           c.where.y() < 0 ? a.bottom() + 1 + c.where.y() : c.where.y());
        openAt(where);
        const QPoint P = button->mapToGlobal(QPoint(0, 0));
        popup->popup(c.horizontal, c.vertical);
        ASSERT_TRUE(popup->isVisible()) << c.name;
        const int a_ = arrow();
        // With the button at x 300 and a popup 120 wide, left-aligned gives 300 and right-aligned
        // 300 + 20 - 120 = 200.
        const int expectedX = c.leftAligned ? P.x() : P.x() + 20 - size.width();
        // Above the button the body and the arrow both have to fit over its top edge; below, the
        // popup starts right at the bottom edge, 20 pixels down.
        const int expectedY = c.above ? P.y() - size.height() - a_ : P.y() + 20;
        EXPECT_EQ(popup->pos(), QPoint(expectedX, expectedY)) << c.name;
        // The arrow's tip points at the middle of the button, from the side facing it.
        const QRegion mask = popup->mask();
        // The middle of the button in the popup's own coordinates, as the mask uses them: in the
        // example above, 310 - 200 = 110.
        const int tip = P.x() + 10 - expectedX;
        // The body and the arrow, give or take the edge pixel of the triangle.
        EXPECT_NEAR(mask.boundingRect().height(), size.height() + a_, 1) << c.name;
        if (c.above) {
            // Two pixels from the end the arrow is only a narrow point, so the mask holds the tip
            // but nothing nearly an arrow's length to its side.
            EXPECT_TRUE(mask.contains(QPoint(tip, size.height() + a_ - 2))) << c.name;
            EXPECT_FALSE(mask.contains(QPoint(tip + a_ - 1, size.height() + a_ - 2))) << c.name;
        } else {
            EXPECT_TRUE(mask.contains(QPoint(tip, 1))) << c.name;
            EXPECT_FALSE(mask.contains(QPoint(tip + a_ - 1, 1))) << c.name;
        }
        // The next round's openAt replaces the pointer, so this popup has to go first or it would
        // stay open beside the new one.
        delete popup;
    }
}

TEST_F(PopupWidgetTest, ArrowIsEighteenUnlessTheTopMarginIsLarger)
{
    openAt(QPoint(300, 300));
    popup->setStyleSheet(QString());
    popup->popup(kRight, kBelow);
    const int top = popup->style()->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, popup);
    // Below the button the arrow sits on top, so the top margin holds the usual margin plus the
    // arrow: a margin of 9 gives 9 + 18 = 27, and one of 24 gives 48.
    EXPECT_EQ(popup->layout()->contentsMargins().top(), top + qMax(top, 18));
}

TEST_F(PopupWidgetTest, WithoutParentNothingShows)
{
    PopupWidget orphan(nullptr);
    // Without a parent there is no button to point at, so the call must return without showing
    // anything.
    orphan.popup(kRight, kAbove);
    EXPECT_FALSE(orphan.isVisible());
}

TEST_F(PopupWidgetTest, ClickOutsideClosesAndUnchecksItsButtonButAClickOnTheButtonDoesNot)
{
    openAt(QPoint(300, 300));
    other.setGeometry(500, 100, 50, 50);
    other.show();
    popup->popup(kRight, kAbove);
    QTest::mouseClick(button, Qt::LeftButton);
    // The button's own toggling decides; the filter leaves the popup alone.
    EXPECT_FALSE(popup.isNull());
    // The click toggled the button off. It is checked again so that the unchecked state at the end
    // can only come from the popup closing.
    button->defaultAction()->setChecked(true);
    button->setChecked(true);
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(popup.isNull());
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_TRUE(waitClosed());
    EXPECT_FALSE(button->defaultAction()->isChecked());
    EXPECT_FALSE(button->isChecked());
}

TEST_F(PopupWidgetTest, EscapeClosesAnOpenMenuFirstThenThePopup)
{
    openAt(QPoint(300, 300));
    other.show();
    popup->popup(kRight, kAbove);
    QMenu menu;
    menu.addAction("entry");
    menu.popup(QPoint(100, 100));
    // The menu has to be the active popup before Escape is sent, or the key would not test the
    // case of an open menu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == &menu; }));
    QTest::keyClick(&menu, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }));
    EXPECT_FALSE(popup.isNull());
    // This Escape goes to an unrelated window and still closes the popup, so the popup watches
    // keys across the whole application.
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_TRUE(waitClosed());
}

TEST_F(PopupWidgetTest, FocusLeavingForAMenuKeepsThePopupAndAnyOtherFocusLossClosesIt)
{
    openAt(QPoint(300, 300));
    popup->popup(kRight, kAbove);
    QMenu menu;
    auto* inside = new QWidget(&menu);
    // The focus events are made by hand, because real focus changes depend on the window manager.
    QFocusEvent intoMenu(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(inside, &intoMenu);
    // Lets a close that was merely queued take effect before the popup is checked.
    QApplication::processEvents();
    EXPECT_FALSE(popup.isNull());
    QFocusEvent away(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&other, &away);
    EXPECT_TRUE(waitClosed());
}

TEST_F(PopupWidgetTest, WindowStateChangeCloses)
{
    openAt(QPoint(300, 300));
    popup->popup(kRight, kAbove);
    // A window manager that keeps the popup's own window above the others announces a state of
    // that platform window, and of the host's, as it maps the popup: no reason to close.
    QWindowStateChangeEvent ownWindow(Qt::WindowNoState);
    QApplication::sendEvent(popup->windowHandle(), &ownWindow);
    QWindowStateChangeEvent hostWindow(Qt::WindowNoState);
    QApplication::sendEvent(host.windowHandle(), &hostWindow);
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup.isNull()) << "the popup closed as it opened";
    // The same kind of event now goes to an unrelated widget instead of a platform window, and
    // that closes the popup: the receiver decides, as the state carried is the same.
    QWindowStateChangeEvent change(Qt::WindowNoState);
    QApplication::sendEvent(&other, &change);
    EXPECT_TRUE(waitClosed());
}
