/*
 * Keeps buttons and other side widgets in a horizontal layout inside a line edit and turns their
 * widths into text margins. Adding, showing or hiding a side widget leads to updateTextMargins,
 * either at once through an event or later through the queued layoutRequested. The layout holds
 * the left widgets, then one stretch, then the right widgets, and m_leftCount is the index of that
 * stretch, on which both measuring and inserting rely. The item list is separate: the button and
 * the arrow keys read items, and showItems copies them into a new model for the completer.
 */
#include "widgets/LineEdit.h"

#include "theme/ThemeIcons.h"
#include "widgets/Completer.h"
#include "widgets/ListModel.h"
#include "widgets/ListView.h"
#include "widgets/SideButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

LineEdit::LineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setFont(QApplication::font("QMenu"));
    m_sideLayout = new QHBoxLayout;
    // The style's default spacing, which is what tool bars and menus use around their items.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const int spacing = style()->pixelMetric(QStyle::PM_DefaultLayoutSpacing, nullptr, this);
    QT_WARNING_POP
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    m_sideLayout->setContentsMargins(spacing, frame, spacing, frame);
    m_sideLayout->setSpacing(0);
    m_sideLayout->addStretch(1);
    setLayout(m_sideLayout);
    updateTextMargins();

    // Every change of text may show or hide the placeholder, so the property is checked again each
    // time.
    connect(this, &QLineEdit::textChanged, this, &LineEdit::updatePlaceHolderState);
    // A hidden edit gets no layout request of its own, so its margins follow here.
    connect(
        this, &LineEdit::layoutRequested, this,
        [this] {
            // A visible edit is served by the LayoutRequest case in event().
            if (!isVisible())
                updateTextMargins();
        },
        Qt::QueuedConnection);
}

void LineEdit::updateTextMargins()
{
    const QMargins margins(sideWidth(false), 0, sideWidth(true), 0);
    // Unchanged margins end here, so textMarginsChanged reports real changes only and repeated
    // layout events cost little.
    if (margins == textMargins())
        return;
    setTextMargins(margins);
    emit textMarginsChanged();
    // The edit's smallest size changed with its margins. Where the edit, or the widget holding
    // it, is an item a toolbar hid for want of room, that size change reaches no layout by
    // itself (hidden widgets post none): the toolbar would keep the item hidden although it
    // now fits.
    for (QWidget* widget = this; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        // isHidden() is true for the widget that was itself hidden, not for one that is merely
        // inside a hidden parent, so the search stops at the item its toolbar took out.
        if (!widget->isHidden())
            continue;
        QWidget* holder = widget->parentWidget();
        if (holder && holder->layout())
            holder->layout()->invalidate();
        break;
    }
}

int LineEdit::sideWidth(bool rightSide) const
{
    // The right side starts one past the stretch. With 2 left and 3 right widgets the layout has 6
    // items: left is 0 to 1, the stretch is 2, right is 3 to 5.
    const int first = rightSide ? m_leftCount + 1 : 0;
    const int end = rightSide ? m_sideLayout->count() : m_leftCount;
    int width = 0;
    for (int i = first; i < end; ++i) {
        QWidget* widget = m_sideLayout->itemAt(i)->widget();
        // Testing isHidden() and not isVisible() lets the widths count while the edit itself is
        // not on screen.
        if (widget && !widget->isHidden())
            width += m_sideLayout->spacing() + widget->sizeHint().width();
    }
    return width;
}

// Narrows the style's contents rectangle by the text margins: contents from x 2 to 97 with margins
// 20 and 30 leave 22 to 67.
QRect LineEdit::textRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect rect = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    rect.setLeft(rect.left() + margins.left());
    rect.setRight(rect.right() - margins.right());
    return rect;
}

bool LineEdit::event(QEvent* event)
{
    // A box layout mirrors itself in a right-to-left widget. Reversing its direction as well
    // cancels that, so index 0 stays at the physical left, where updateTextMargins applies the
    // first group's width.
    if (event->type() == QEvent::LayoutDirectionChange)
        m_sideLayout->setDirection(isRightToLeft() ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
    else if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        updateTextMargins(); // a layout activated by the show itself posts no request
    return QLineEdit::event(event);
}

// Only watches, and hands the event on to the base class. The parent test ignores a former side
// widget that has since moved to another parent.
bool LineEdit::eventFilter(QObject* watched, QEvent* event)
{
    // A side widget shown or hidden later changes the text's room; its parent hears of it
    // only when the layout was active already.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->parent() == this)
        updateTextMargins();
    return QLineEdit::eventFilter(watched, event);
}

void LineEdit::addSideWidget(QWidget* widget, bool rightSide)
{
    if (!widget)
        return;
    widget->installEventFilter(this);
    if (isRightToLeft())
        rightSide = !rightSide;
    if (rightSide) {
        // The button is already stored when it is added itself, hence the second test. Later
        // widgets go just before it: with the button last at index 4, a new widget takes 4 and the
        // button moves to 5.
        if (m_completerButton && widget != m_completerButton)
            m_sideLayout->insertWidget(m_sideLayout->count() - 1, widget);
        else
            m_sideLayout->addWidget(widget);
    } else {
        // Inserting at the stretch's index puts the widget after the earlier left ones; the count
        // must grow with it to point at the stretch again.
        m_sideLayout->insertWidget(m_leftCount, widget);
        ++m_leftCount;
    }
    emit layoutRequested();
}

void LineEdit::addSeparator(bool rightSide)
{
    // The separator needs no parent here: the layout makes the edit its parent on insertion.
    addSideWidget(new SideSeparator, rightSide);
}

void LineEdit::setCompleterButton(bool popupMode)
{
    if (!m_completerButton) {
        m_completerButton = new SideButton(this);
        m_completerButton->setObjectName(QStringLiteral("CompleterButton"));
        m_completerButton->setCheckable(true);
        m_completerButton->setToolTip(tr("Show the choices"));
        m_completerButton->setIcon(iconByName(QStringLiteral("velm::dropDown")));
        m_completerButton->setProperty("iconFile", QStringLiteral("velm::dropDown"));
        addSideWidget(m_completerButton, true);
        // The clicked signal of a checkable button carries the new checked state, which becomes
        // the visible argument: checked asks for the list, unchecked for hiding it.
        connect(m_completerButton, &SideButton::clicked, this, &LineEdit::completerRequested);
        if (!popupMode) {
            connect(this, &LineEdit::completerRequested, this, [this](bool visible) {
                if (visible)
                    showItems();
                else
                    hideItems();
            });
        }
    }
    m_popupMode = popupMode;
}

void LineEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Without the completer button, Up and Down keep their usual meaning.
    if (!m_completerButton || (key != Qt::Key_Up && key != Qt::Key_Down)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    // In popup mode Down asks the owner for the popup, while Up is consumed without effect.
    if (m_popupMode) {
        if (key == Qt::Key_Down)
            emit completerRequested(true);
        return;
    }
    if (items.isEmpty())
        return;
    // A text that is not in the list gives -1, so Down and Up both lead to item 0. At the last of
    // three items Down computes 3, which is bounded to 2: the ends do not wrap.
    const int current = items.indexOf(text().toUtf8());
    const int next = qBound(0, current + (key == Qt::Key_Down ? 1 : -1), items.size() - 1);
    setText(QString::fromUtf8(items.at(next)));
    selectAll();
}

QSize LineEdit::minimumSizeHint() const
{
    QSize size = QLineEdit::minimumSizeHint();
    const QMargins margins = m_sideLayout->contentsMargins();
    // Leaves room for four letters between the side widgets. Sides of 40 and 16, a letter width of
    // 10 and layout margins of 6 each need 56 + 40 + 12 = 108, used if the base hint is narrower.
    const int sides = sideWidth(true) + sideWidth(false) + 4 * fontMetrics().horizontalAdvance(QLatin1Char('m'))
                      + margins.left() + margins.right();
    size.setWidth(qMax(size.width(), sides));
    return size;
}

void LineEdit::updatePlaceHolderState()
{
    const bool showing = text().isEmpty() && !placeholderText().isEmpty();
    if (property("PlaceHolderText").toBool() == showing)
        return;
    // An invalid QVariant removes the dynamic property instead of storing false.
    setProperty("PlaceHolderText", showing ? QVariant(true) : QVariant());
    // Style sheet rules that test a property are not evaluated again when it changes; unpolishing
    // and polishing forces that.
    style()->unpolish(this);
    style()->polish(this);
    repaint();
}

void LineEdit::showItems()
{
    if (items.isEmpty()) {
        hideItems();
        return;
    }
    auto* rows = new ListModelData;
    for (const QByteArray& item : items)
        rows->append({{TitleRole, QString::fromUtf8(item)}});
    // Each call builds a new model, which takes over the rows; setSourceModel below disposes of
    // the model from the call before.
    auto* model = new ListModel(this);
    model->showCategory = true;
    model->showIcon = true;
    model->showSubtitle = true;
    model->setRows(rows);

    if (!m_completer) {
        m_completer = new Completer(this);
        ListView* view = m_completer->view();
        // The view's former edit must be read before setFilterEdit replaces it. The completer then
        // stops watching that edit and watches this one, so typing stays here.
        if (QLineEdit* previous = view->filterEdit())
            previous->removeEventFilter(m_completer);
        installEventFilter(m_completer);
        view->setFilterEdit(this, true);
    }
    m_completer->view()->setSourceModel(model, true);
    const QPointer<Completer> completer(m_completer);
    QTimer::singleShot(0, m_completer, [completer] {
        if (completer)
            completer->reconnectHighlighted();
    });
    // The rectangle starts at the edit's lower left corner in screen coordinates: an edit at (100,
    // 50) sized 200 x 24 gives (100, 74) with the same size.
    m_completer->popup(QRect(mapToGlobal(QPoint(0, height())), size()));
}

// Null until showItems has first run with a non-empty list.
Completer* LineEdit::completer() const
{
    return m_completer;
}

void LineEdit::hideItems()
{
    if (m_completer)
        m_completer->hidePopup();
}
