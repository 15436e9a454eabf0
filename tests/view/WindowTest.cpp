/*
 * Checks the window wrapper against real Qt widgets: the cursor it sets, where it places popups
 * and how it reports the screen. A wrapper does not own its widget and must cope with having none
 * or with one already deleted. Cursor calls go through a remembered kind, so their order matters
 * in the tests. Expected positions are worked out from the primary screen's available area, so
 * they hold for different screen sizes.
 */
#include "view/Window.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

TEST(Window, CursorKindsMapToQtShapesAndRepeatsLeaveTheWidgetAlone)
{
    QWidget widget;
    Window window(&widget);
    const struct
    {
        int kind;
        Qt::CursorShape shape;
    } cases[] = {{1, Qt::IBeamCursor},   {3, Qt::UpArrowCursor}, {4, Qt::WaitCursor},
                 {5, Qt::SizeHorCursor}, {6, Qt::SizeVerCursor}, {8, Qt::PointingHandCursor},
                 {0, Qt::ArrowCursor},   {2, Qt::ArrowCursor},   {7, Qt::ArrowCursor}};
    for (const auto& c : cases) {
        // Starting from the I-beam means that a kind left unmapped would show up as the wrong
        // shape, also for the kinds that fall back to the arrow.
        window.setCursor(1);
        window.setCursor(c.kind);
        EXPECT_EQ(widget.cursor().shape(), c.shape) << c.kind;
        EXPECT_EQ(window.cursorKind(), c.kind);
    }
    // Someone else changed the cursor: the same kind again does not touch the widget.
    window.setCursor(8);
    // Set behind the wrapper's back. The wrapper compares with the kind it remembers, still 8, not
    // with the widget's real cursor.
    widget.setCursor(Qt::CrossCursor);
    window.setCursor(8);
    EXPECT_EQ(widget.cursor().shape(), Qt::CrossCursor);
}

TEST(Window, PopupsStayInsideTheScreenExceptAtTheTop)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    Window origin; // no widget: the rectangle is global
    const struct
    {
        const char* name;
        QRectF rectangle;
        QPoint expected;
        QSize size;
    } cases[] = {
        {"inside", QRectF(area.left() + 10, area.top() + 10, 100, 50), QPoint(area.left() + 10, area.top() + 10),
         QSize(100, 50)},
        {"past the right edge", QRectF(area.right() - 10, area.top() + 10, 100, 50),
         QPoint(area.right() - 100, area.top() + 10), QSize(100, 50)},
        {"past the left edge", QRectF(area.left() - 30, area.top() + 10, 100, 50),
         QPoint(area.left(), area.top() + 10), QSize(100, 50)},
        {"below the bottom", QRectF(area.left() + 10, area.bottom() - 10, 100, 50),
         QPoint(area.left() + 10, area.bottom() - 50), QSize(100, 50)},
        {"taller than the screen keeps its bottom at the bottom",
         QRectF(area.left() + 10, area.top() + 10, 100, area.height() + 40),
         QPoint(area.left() + 10, area.bottom() - (area.height() + 40)), QSize(100, area.height() + 40)},
        {"wider than the screen starts at its left",
         QRectF(area.left() + 50, area.top() + 10, area.width() + 10, 50), QPoint(area.left(), area.top() + 10),
         QSize(area.width() + 10, 50)},
        {"above the top stays there", QRectF(area.left() + 10, area.top() - 20, 100, 50),
         QPoint(area.left() + 10, area.top() - 20), QSize(100, 50)},
        {"on no screen goes to the primary one's left", QRectF(-5000, -5000, 100, 50),
         QPoint(area.left(), -5000), QSize(100, 50)},
    };
    for (const auto& c : cases) {
        QWidget popup(nullptr, Qt::ToolTip);
        Window window(&popup);
        window.setPositionRelative(origin, c.rectangle);
        EXPECT_EQ(popup.pos(), c.expected) << c.name;
        EXPECT_EQ(popup.size(), c.size) << c.name;
    }
}

TEST(Window, ScreenRectangleIsInWidgetCoordinatesAndAGoneWidgetIsIgnored)
{
    QWidget widget;
    widget.move(40, 30);
    widget.resize(50, 50);
    Window window(&widget);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    const QRectF screen = window.screenRectangle(5, 5);
    // The widget's global origin is subtracted: with an area starting at 0 and an origin at 40,
    // the left edge is -40.
    EXPECT_EQ(screen.left(), area.left() - origin.x());
    EXPECT_EQ(screen.top(), area.top() - origin.y());
    // The right edge also comes from the last pixel: 1919 - 40 = 1879, where a QRectF converted
    // from the same QRect would give 1880.
    EXPECT_EQ(screen.right(), area.right() - origin.x());
    EXPECT_EQ(screen.bottom(), area.bottom() - origin.y());

    auto gone = std::make_unique<QWidget>();
    Window stale(gone.get());
    // The widget is deleted while the wrapper still refers to it. The calls below must do nothing,
    // and the cursor kind stays 0 because the request is dropped before it is remembered.
    gone.reset();
    EXPECT_FALSE(stale.exists());
    stale.invalidateRectangle(QRectF(0, 0, 5, 5));
    stale.setCursor(1);
    EXPECT_EQ(stale.cursorKind(), 0);
    EXPECT_TRUE(stale.screenRectangle(0, 0).isNull());
}
