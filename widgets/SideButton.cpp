/*
 * Supplies a button that follows theme changes and a separator drawn by the current style. The
 * separator's size and painting use the same option, so they agree on orientation.
 */
#include "widgets/SideButton.h"

#include "theme/ThemeChangeEvent.h"
#include "theme/ThemeIcons.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

SideButton::SideButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

bool SideButton::event(QEvent* event)
{
    if (event->type() == ThemeChangeEvent::kType) {
        const QString name = property("iconFile").toString();
        // Without an icon name the current icon stays.
        if (!name.isEmpty())
            setIcon(iconByName(name));
        event->accept();
    }
    // The base class still receives the theme event after it is accepted.
    return QPushButton::event(event);
}

namespace {

QStyleOption separatorOption(const QWidget* separator)
{
    QStyleOption option;
    option.initFrom(separator);
    // Stands for a horizontal tool bar, whose separators are upright lines.
    option.state |= QStyle::State_Horizontal;
    return option;
}

} // namespace

SideSeparator::SideSeparator()
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

QSize SideSeparator::sizeHint() const
{
    const QStyleOption option = separatorOption(this);
    const int extent = style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, &option, parentWidget());
    // With the Minimum size policy this square is the smallest size, and a layout may stretch it.
    return QSize(extent, extent);
}

void SideSeparator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QStyleOption option = separatorOption(this);
    style()->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &option, &painter, parentWidget());
}
