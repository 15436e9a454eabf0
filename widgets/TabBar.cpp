#include "widgets/TabBar.h"

#include <QEvent>

TabBar::TabBar(QWidget* parent)
    : QTabBar(parent)
{
}

void TabBar::ensureTabLayout()
{
    // tabRect lays the tabs out when their geometry is stale.
    if (count() > 0)
        (void)tabRect(0);
}

void TabBar::placeTabButton(int index, ButtonPosition side, QWidget* widget)
{
    if (index < 0 || index >= count())
        return;
    QWidget* previous = tabButton(index, side);
    if (previous && previous != widget)
        previous->hide();
    if (widget) {
        widget->setParent(this);
        widget->lower();
    }
    setTabButton(index, side, widget);
    if (widget)
        widget->show();
    update();
}

bool TabBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
    case QEvent::Move:
    case QEvent::DragMove:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        ensureTabLayout();
        break;
    default:
        break;
    }
    return QTabBar::event(event);
}

void TabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    emit tabLayoutChanged();
}
