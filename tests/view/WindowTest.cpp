#include "view/Window.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

TEST(Window, CursorKindsMapToQtShapes)
{
    QWidget widget;
    Window window(&widget);
    const struct
    {
        int kind;
        Qt::CursorShape shape;
    } cases[] = {{1, Qt::IBeamCursor},      {3, Qt::UpArrowCursor},        {4, Qt::WaitCursor},
                 {5, Qt::SizeHorCursor},    {6, Qt::SizeVerCursor},        {8, Qt::PointingHandCursor},
                 {0, Qt::ArrowCursor},      {2, Qt::ArrowCursor},          {99, Qt::ArrowCursor}};
    for (const auto& c : cases) {
        window.setCursor(c.kind);
        EXPECT_EQ(widget.cursor().shape(), c.shape) << c.kind;
    }
}

TEST(Window, PopupIsKeptInsideTheScreenAndAGoneWidgetIsIgnored)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QWidget popup(nullptr, Qt::Popup);
    Window window(&popup);
    window.setPositionRelative(QRect(area.right() - 10, area.bottom() - 10, 100, 50), nullptr);
    EXPECT_TRUE(area.contains(popup.geometry())) << popup.geometry().x() << "," << popup.geometry().y();
    EXPECT_EQ(popup.geometry().size(), QSize(100, 50));

    auto gone = std::make_unique<QWidget>();
    Window stale(gone.get());
    gone.reset();
    EXPECT_FALSE(stale.exists());
    stale.invalidate(QRectF(0, 0, 5, 5));
    stale.setCursor(1);
    EXPECT_TRUE(stale.monitorRect(QPoint()).isNull());
}
