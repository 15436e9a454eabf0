/*
 * Shows a masked, frameless window beside its parent and watches the whole application for a
 * reason to close it. The content goes in first, because the placement is computed from the size
 * it gives the popup. Once shown, the popup filters the application's events; nearly all of them
 * pass on untouched, and some close it on the way. Closing also deletes the popup, and its
 * destructor unchecks the button that opened it.
 */
#include "widgets/PopupWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPolygon>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An unlisted vertical value means below, without the switch to the other side that kBelow makes
// when room is short.
constexpr int kAlignRight = 0;
constexpr int kAbove = 3;
constexpr int kBelow = 4;
constexpr int kSmallestArrow = 18;
constexpr int kFadeMs = 200;

} // namespace

PopupWidget::PopupWidget(QWidget* parent)
    // A tool-tip window stays on top of its transient parent and takes no focus; the window
    // manager leaves its position alone.
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // Closing has to destroy the popup, not just hide it, because the button is unchecked in the
    // destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
}

PopupWidget::~PopupWidget()
{
    // Whichever way the popup goes, its button no longer shows it as open.
    if (auto* button = qobject_cast<QAbstractButton*>(parentWidget())) {
        // A tool button with a default action takes its checked state from that action, so the
        // action is unchecked too.
        if (auto* toolButton = qobject_cast<QToolButton*>(button)) {
            if (QAction* action = toolButton->defaultAction())
                action->setChecked(false);
        }
        // Qt ignores this call on a button that is not checkable, so any kind of button can be the
        // parent.
        button->setChecked(false);
    }
}

void PopupWidget::setWidget(QWidget* content)
{
    if (!content)
        return;
    // The popup's own layout supplies the margins, which popup() sets to leave room for the arrow;
    // margins of the content would add to them.
    if (QLayout* own = content->layout())
        own->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout()->addWidget(content);
    // popup() reads width() and height() to choose the side and the position, so the size must be
    // settled here.
    adjustSize();
}

void PopupWidget::popup(int horizontal, int vertical)
{
    QWidget* anchor = parentWidget();
    if (!anchor)
        return;
    const QPoint P = anchor->mapToGlobal(QPoint(0, 0));
    const int pw = anchor->width();
    const int ph = anchor->height();
    const QScreen* screen = QGuiApplication::screenAt(P);
    // screenAt() finds nothing when the anchor's top left corner lies off every screen.
    if (!screen)
        screen = anchor->screen();
    const QRect A = screen ? screen->availableGeometry() : QRect();
    const int w = width();
    const int h = height();

    QStyle* style = this->style();
    const int mL = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this);
    const int mT = style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, this);
    const int mR = style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this);
    const int mB = style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, this);
    // Serves as both the arrow's height and half its base: with a top margin of 9 the arrow is 18
    // high and 36 wide.
    const int a = qMax(mT, kSmallestArrow);

    bool above = vertical == kAbove;
    // Room above is tested first, so a popup taller than the space over its anchor goes below
    // whatever was asked. Otherwise kBelow turns to above when the rest is too short: height 1080,
    // P.y() 1000, ph 30 and h 200 leave 50, less than 200.
    if (P.y() < h)
        above = false;
    else if (vertical == kBelow && A.height() - P.y() - ph < h)
        above = true;

    int x;
    // With P.x() 500, pw 60 and w 200 the right edges meet at 560 and x is 360. With P.x() 50 the
    // right edge is at 110, too near the left for 200, so x becomes 50 and the left edges meet.
    if (horizontal == kAlignRight)
        x = P.x() + pw >= w ? P.x() + pw - w : P.x();
    else
        x = A.width() - P.x() >= w ? P.x() : P.x() + pw - w;
    const int y = above ? P.y() - h - a : P.y() + ph;
    // The middle of the anchor in the popup's own coordinates, where the arrow's tip goes: 500 +
    // 30 - 360 = 170 in the example above.
    const int t = P.x() + pw / 2 - x;

    QPolygon arrow;
    QRect body;
    if (above) {
        // The tip lies at h + a, and y was set to P.y() - h - a, so it touches the anchor's top
        // edge.
        arrow << QPoint(t - a, h) << QPoint(t, h + a) << QPoint(t + a, h);
        body = QRect(0, 0, w, h);
        layout()->setContentsMargins(mL, mT, mR, mB + 2 * a);
    } else {
        // Here the tip is at 0 and the body starts at a, so the tip touches the anchor's bottom
        // edge.
        arrow << QPoint(t - a, a) << QPoint(t, 0) << QPoint(t + a, a);
        body = QRect(0, a, w, h);
        layout()->setContentsMargins(mL, mT + a, mR, mB);
    }
    // Only the body and the arrow remain visible; the strip on either side of the arrow is cut
    // away.
    setMask(QRegion(body).united(QRegion(arrow, Qt::OddEvenFill)));
    move(x, y);

    setWindowOpacity(0.0);
    show();
    // A child, so it stops with the popup.
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Filtering the application lets the popup see events meant for other widgets. Calling popup()
    // again does not filter twice, since Qt only moves a filter that is already installed.
    qApp->installEventFilter(this);
}

bool PopupWidget::contains(QObject* object) const
{
    // A null object is not contained, so having no focus widget counts as focus outside the popup.
    for (QObject* o = object; o; o = o->parent()) {
        if (o == this)
            return true;
    }
    return false;
}

bool PopupWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A closed popup lives on until its deferred deletion, with the filter still installed; events
    // in that gap are ignored.
    if (!isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        if (frameGeometry().contains(global))
            break;
        // A press on the opening button is left to that button's own handling.
        if (auto* button = qobject_cast<QAbstractButton*>(parentWidget())) {
            if (QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).contains(global))
                break;
        }
        // The click that closes the popup is not played again on the widget under it.
        setAttribute(Qt::WA_NoMouseReplay);
        close();
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Cancel)) {
            // Escape closes one layer at a time, an open menu before the popup, and is consumed so
            // that the focused widget does not act on it too.
            if (QWidget* menu = QApplication::activePopupWidget())
                menu->close();
            else
                close();
            return true;
        }
        QWidget* focus = QApplication::focusWidget();
        // Typing outside the popup closes it, yet the key still reaches its widget because the
        // filter returns false.
        if (!contains(focus) && !QApplication::activePopupWidget())
            close();
        break;
    }
    case QEvent::FocusOut: {
        if (contains(watched) || QApplication::activePopupWidget())
            break;
        // Focus leaving a menu, or something inside one, does not close the popup.
        for (QObject* o = watched; o; o = o->parent()) {
            if (qobject_cast<QMenu*>(o))
                return false;
        }
        close();
        break;
    }
    case QEvent::WindowDeactivate: {
        QWidget* anchor = parentWidget();
        QWidget* focus = QApplication::focusWidget();
        // The popup survives a deactivation only while the focus is on the anchor or inside it.
        if (anchor && !(focus && (focus == anchor || anchor->isAncestorOf(focus))))
            close();
        break;
    }
    case QEvent::WindowStateChange:
        // A window minimised, maximised or restored closes the popup. The platform windows
        // hear of states too, also of a state a window manager gives the popup's own window as
        // it maps it (kept above the others): closing on those would close the popup as it
        // opens. A widget hears only of a state of its own that changed.
        if (watched->isWidgetType() && watched != this)
            close();
        break;
    // Presses on a window's title bar or border arrive as their own event type, which the mouse
    // case above does not see.
    case QEvent::NonClientAreaMouseButtonPress:
        close();
        break;
    default:
        break;
    }
    return false;
}

void PopupWidget::mousePressEvent(QMouseEvent* event)
{
    setAttribute(Qt::WA_NoMouseReplay);
    QFrame::mousePressEvent(event);
}
