/*
 * Adjusts a few answers of the base style and passes the rest through. Metrics are taken from the
 * base first and then changed, so they follow whichever base style was named.
 */
#include "widgets/ProxyStyle.h"

#include "theme/ThemeIcons.h"

#include <QStyleOptionTab>

ProxyStyle::ProxyStyle(const QString& baseStyle)
    : QProxyStyle(baseStyle)
{
}

void ProxyStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    // Type and version are checked before the cast, because the copy below reads the fields of a
    // full QStyleOptionTab.
    if (element == CE_TabBarTabShape && option && option->version >= 3 && option->type == QStyleOption::SO_Tab
        && !(option->state & State_Selected)) {
        // Unselected tabs reach 2 pixels higher so they line up with the selected one.
        QStyleOptionTab tab(*static_cast<const QStyleOptionTab*>(option));
        // Only the top edge moves, so the tab grows; the caller's option stays unchanged.
        tab.rect.setTop(tab.rect.top() - 2);
        QProxyStyle::drawControl(element, &tab, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int ProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
    case PM_ScrollBarExtent:
    case PM_ScrollBarSliderMin:
        // The fraction is cut off: 16 becomes 12.
        return int(base * 0.8);
    case PM_TabBarTabHSpace:
        // Half the base, but at least 8 scaled pixels: a base of 24 gives 12 at scale 1 and 16 at
        // scale 2.
        return qMax(base / 2, int(8 * displayScaleFactor()));
    case PM_TextCursorWidth:
        return int(base * displayScaleFactor());
    default:
        return base;
    }
}

int ProxyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_Menu_Scrollable:
        return 1;
    case SH_ScrollBar_ContextMenu:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
