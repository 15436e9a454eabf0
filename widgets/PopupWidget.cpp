#include "widgets/PopupWidget.h"

#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

PopupWidget::PopupWidget(QWidget* parent)
    : QFrame(parent,
             Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                 | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
}

void PopupWidget::setWidget(QWidget* content)
{
    if (!content)
        return;
    if (QLayout* own = content->layout())
        own->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout()->addWidget(content);
    adjustSize();
}

void PopupWidget::popup(int horizontal, int vertical)
{
    QWidget* anchor = parentWidget();
    adjustSize();
    if (!anchor) {
        show();
        return;
    }
    const QRect around(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const int x = horizontal == 0 ? around.right() + 1 - width() : around.left();
    const QScreen* screen = anchor->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const int above = around.top() - height();
    const bool roomAbove = available.isNull() || above >= available.top();
    const int y = vertical == 3 && roomAbove ? above : around.bottom() + 1;
    move(x, y);
    show();
}
