/*
 * Checks what a proxy style changes and what it leaves to its base style. The fixture puts a
 * recording style with known metrics under the proxy, so expected numbers can be worked out from
 * the base values and drawn tab rectangles can be read back from the recording. One test changes
 * the base metric between queries, so the proxy has to ask its base again each time.
 */
#include "widgets/ProxyStyle.h"

#include "theme/ThemeIcons.h"

#include <QCommonStyle>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionTab>

#include <gtest/gtest.h>

namespace {

// A base style with chosen metrics that records the tab rectangles it is asked to draw.
class RecordingStyle : public QCommonStyle
{
public:
    int tabSpace = 20;
    mutable QList<QRect> drawn;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_TabBarTabHSpace: return tabSpace;
        case PM_ScrollBarExtent: return 16;
        case PM_ScrollBarSliderMin: return 21;
        case PM_TextCursorWidth: return 2;
        case PM_ButtonMargin: return 7;
        default: return QCommonStyle::pixelMetric(metric, option, widget);
        }
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter*, const QWidget*) const override
    {
        if (element == CE_TabBarTabShape)
            drawn.append(option->rect);
    }
};

class ProxyStyleTest : public ::testing::Test
{
protected:
    ProxyStyleTest() : style(QStringLiteral("fusion"))
    {
        // setBaseStyle hands ownership to the proxy, so the fixture keeps a plain pointer and must
        // not delete it.
        base = new RecordingStyle;
        style.setBaseStyle(base);
    }
    ProxyStyle style;
    RecordingStyle* base;
};

TEST_F(ProxyStyleTest, MetricsNarrowScrollBarsAndTabSpacing)
{
    const double scale = displayScaleFactor();
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent), 12);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarSliderMin), 16);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TextCursorWidth), int(2 * scale));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ButtonMargin), 7);
    // The spacing is halved but held at int(8 * scale) or more. At scale 1, 20 gives 10, 30 gives
    // 15, and 7 gives 3, which the lower limit raises to 8.
    for (int space : {20, 30, 7}) {
        base->tabSpace = space;
        EXPECT_EQ(style.pixelMetric(QStyle::PM_TabBarTabHSpace), qMax(space / 2, int(8 * scale))) << space;
    }
    if (scale == 1.0) {
        base->tabSpace = 30;
        EXPECT_EQ(style.pixelMetric(QStyle::PM_TabBarTabHSpace), 15);
        base->tabSpace = 20;
        EXPECT_EQ(style.pixelMetric(QStyle::PM_TabBarTabHSpace), 10);
    }
}

TEST_F(ProxyStyleTest, MenusScrollAndScrollBarsHaveNoContextMenu)
{
    EXPECT_EQ(style.styleHint(QStyle::SH_Menu_Scrollable), 1);
    EXPECT_EQ(style.styleHint(QStyle::SH_ScrollBar_ContextMenu), 0);
    EXPECT_EQ(style.styleHint(QStyle::SH_TabBar_Alignment), base->styleHint(QStyle::SH_TabBar_Alignment));
}

TEST_F(ProxyStyleTest, UnselectedTabsAreDrawnTwoPixelsTaller)
{
    QPixmap pixmap(100, 40);
    QPainter painter(&pixmap);
    QStyleOptionTab tab;
    tab.rect = QRect(10, 10, 50, 20);
    tab.state = QStyle::State_Enabled;
    style.drawControl(QStyle::CE_TabBarTabShape, &tab, &painter);
    tab.state |= QStyle::State_Selected;
    style.drawControl(QStyle::CE_TabBarTabShape, &tab, &painter);
    // A bare QStyleOption is not a tab option, so its rectangle must pass through unchanged
    // although it is not selected either.
    QStyleOption plain;
    plain.rect = QRect(10, 10, 50, 20);
    style.drawControl(QStyle::CE_TabBarTabShape, &plain, &painter);
    // The unselected tab grows upwards: its top goes from 10 to 8 and its height from 20 to 22, so
    // its bottom edge stays put.
    EXPECT_EQ(base->drawn, (QList<QRect>{QRect(10, 8, 50, 22), QRect(10, 10, 50, 20), QRect(10, 10, 50, 20)}));
}

} // namespace
