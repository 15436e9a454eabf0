/*
 * Shows a source model through a filtering proxy and ties the tree to a filter edit. Printable
 * characters typed in the tree go to the edit, the edit's text goes to the proxy, and the best
 * match becomes the current item; key presses in the edit are offered back to the tree through the
 * event filter. The view itself works with proxy indexes, while setRootIndex takes a source index
 * and maps it.
 */
#include "widgets/TreeView.h"

#include "widgets/FilterEdit.h"
#include "widgets/ItemDelegate.h"
#include "widgets/ItemRoles.h"
#include "widgets/ItemViewKeys.h"
#include "widgets/SortFilterProxyModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

TreeView::TreeView(QWidget* parent)
    : QTreeView(parent)
    , m_delegate(new ItemDelegate(this))
    , m_proxy(nullptr)
{
    setObjectName(QStringLiteral("TreeView"));
    setItemDelegate(m_delegate);
    const int icon = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    setIconSize(QSize(icon, icon));
    viewport()->setAttribute(Qt::WA_StaticContents);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(this, &QAbstractItemView::clicked, this, &QAbstractItemView::activated);
    header()->hide();
    setTextElideMode(Qt::ElideNone);
    connect(this, &QTreeView::collapsed, this, &TreeView::scheduleColumnResize);
    connect(this, &QTreeView::expanded, this, &TreeView::scheduleColumnResize);
    m_proxy = new SortFilterProxyModel(this);
    m_proxy->setDynamicSortFilter(false);
    QTreeView::setModel(m_proxy);
    m_delegate->shareMatcher(m_proxy->sharedMatcher());
    // Queued, so modelChanged follows once control is back in the event loop, not in the middle of
    // the switch.
    connect(m_proxy, &QAbstractProxyModel::sourceModelChanged, this, &TreeView::modelChanged, Qt::QueuedConnection);
}

// The old edit is detached before the new one is attached; null leaves the tree without one.
// Attaching the same edit again would connect its signal twice and filter twice per change, hence
// the early return.
void TreeView::setFilterEdit(FilterEdit* edit)
{
    if (edit == m_filterEdit)
        return;
    if (m_filterEdit) {
        m_filterEdit->removeEventFilter(this);
        disconnect(m_filterEdit, &FilterEdit::filterChanged, this, &TreeView::onFilterChanged);
    }
    m_filterEdit = edit;
    if (!edit)
        return;
    edit->installEventFilter(this);
    connect(edit, &FilterEdit::filterChanged, this, &TreeView::onFilterChanged);
}

void TreeView::setSourceModel(QAbstractItemModel* model)
{
    m_proxy->setSourceModel(model);
    scheduleColumnResize();
}

QAbstractItemModel* TreeView::sourceModel() const
{
    return m_proxy->sourceModel();
}

// Order matters: filter first, then expand so that matches in closed branches show, then pick the
// best of what is left. Without a match the selection stays as filtering left it.
void TreeView::onFilterChanged(const QString& text)
{
    m_proxy->setFilterString(text); // the delegate highlights with the proxy's matcher
    expandAll();
    double best = 0.0;
    QModelIndex bestIndex;
    m_proxy->findBestMatch(QModelIndex(), best, bestIndex);
    if (bestIndex.isValid()) {
        selectionModel()->clear();
        setCurrentIndex(bestIndex);
    }
}

// The column asked for is ignored: the resize is delayed and covers column 0.
void TreeView::resizeColumnToContents(int)
{
    scheduleColumnResize();
}

// Each call restarts the timer, so a burst costs one measurement: calls at 0, 50 and 90 ms resize
// once, at about 190 ms. The timer calls the base version by name, because the one above would
// just start it again.
void TreeView::scheduleColumnResize()
{
    if (!m_columnTimer) {
        m_columnTimer = new QTimer(this);
        m_columnTimer->setSingleShot(true);
        connect(m_columnTimer, &QTimer::timeout, this, [this] { QTreeView::resizeColumnToContents(0); });
    }
    m_columnTimer->start(100);
}

bool TreeView::eventFilter(QObject* watched, QEvent* event)
{
    if (!isVisible() || watched != m_filterEdit || event->type() != QEvent::KeyPress)
        return QTreeView::eventFilter(watched, event);
    QKeyEvent* key = static_cast<QKeyEvent*>(event);
    if (ItemViewKeys::handleFilterEditKey(this, key, [this](CursorAction action) { return moveCursor(action, Qt::NoModifier); }))
        return true;
    return QTreeView::eventFilter(watched, event);
}

void TreeView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Asterisk, plus and minus stay with the tree, where QTreeView expands and collapses with
    // them. Other printable text replaces the edit's content and moves the focus, so the next
    // characters follow there. Keypad digits count as typing; Ctrl combinations and unprintable
    // keys such as Escape do not.
    if (m_filterEdit && key != Qt::Key_Asterisk && key != Qt::Key_Plus && key != Qt::Key_Minus) {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
        const QString text = event->text();
        if ((modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) && !text.isEmpty() && text.at(0).isPrint()) {
            m_filterEdit->setText(text);
            m_filterEdit->setFocus(Qt::ActiveWindowFocusReason);
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TreeView::keyboardSearch(const QString& search)
{
    const SelectionMode mode = selectionMode();
    if (mode == NoSelection) {
        QTreeView::keyboardSearch(search);
        return;
    }
    // Single selection for the duration of the search leaves just the found item selected.
    // NoSelection is handled above, since switching its mode would let the search select
    // something.
    setSelectionMode(SingleSelection);
    QTreeView::keyboardSearch(search);
    setSelectionMode(mode);
}

void TreeView::mousePressEvent(QMouseEvent* event)
{
    // A plain press on empty space is swallowed, because the base class would clear the selection.
    if (event->modifiers() == Qt::NoModifier && !indexAt(event->pos()).isValid()) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

QModelIndex TreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const bool collapsing = action == MoveLeft || (action == MoveRight && isRightToLeft());
    QScrollBar* bar = horizontalScrollBar();
    // -1 means the bar was not touched; its real position is put back after the base move, so
    // collapsing does not shift the view.
    int saved = -1;
    if (collapsing && isExpanded(currentIndex())) {
        // With the bar at its minimum the base move collapses the item instead of scrolling.
        saved = bar->value();
        bar->setValue(bar->minimum());
    }
    QModelIndex result = QTreeView::moveCursor(collapsing ? MoveLeft : action, modifiers);
    if (saved >= 0)
        bar->setValue(saved);
    // No movement means the cursor is at an end, so it wraps: Up on the first row goes to the
    // last, Down on the last to the first.
    if (result == currentIndex() && (action == MoveUp || action == MoveDown))
        result = QTreeView::moveCursor(action == MoveUp ? MoveEnd : MoveHome, modifiers);
    return result;
}

void TreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QScrollBar* bar = horizontalScrollBar();
    const int v = bar->value();
    QTreeView::scrollTo(index, hint);
    // Going to another column keeps the horizontal position, undoing any sideways scrolling by the
    // base call.
    if (index.column() != 0) {
        bar->setValue(v);
        return;
    }
    const QRect item = visualRect(index);
    if (!rect().isValid() || !item.isValid())
        return;
    const int left = item.left();
    if (left < v || left >= v + width() * 0.5) {
        int target = left - 2 * indentation();
        if (target <= 0)
            target = left - indentation();
        bar->setValue(target);
    } else {
        bar->setValue(v);
    }
}

// The proxy is given the new root before the index is mapped through it.
void TreeView::setRootIndex(const QModelIndex& index)
{
    m_proxy->setRoot(index);
    QTreeView::setRootIndex(m_proxy->mapFromSource(index));
}

bool TreeView::singleLine() const
{
    return m_delegate->singleLine;
}

void TreeView::setSingleLine(bool on)
{
    m_delegate->setSingleLine(on);
}

// Draws the branches after the row's contents. The base call reaches drawBranches, which just
// stores the rectangle; the second call, made here, paints with it.
void TreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    drawBranches(painter, m_deferredBranchRect, index);
}

// A null stored rectangle means the first call for a row, so it must be null again after painting,
// or the next row would paint at once in this row's place.
void TreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    if (m_deferredBranchRect.isNull()) {
        m_deferredBranchRect = rect;
        return;
    }
    QTreeView::drawBranches(painter, m_deferredBranchRect, index);
    m_deferredBranchRect = QRect();
}
