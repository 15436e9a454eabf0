/*
 * Shows a model as a list steered from a separate line edit. In a filtering list a proxy sits
 * between the source model and the view, and a change of the edit's text runs updateFilterString,
 * which filters, sorts, selects the first row and resizes the parent. Without filtering the view
 * takes the model directly and the text only changes the delegate's highlighting. Key presses in
 * the edit arrive through eventFilter. Code that touches the model must therefore distinguish
 * source indexes from proxy indexes.
 */
#include "widgets/ListView.h"

#include "widgets/ItemDelegate.h"
#include "widgets/ItemViewKeys.h"
#include "widgets/ListModel.h"
#include "widgets/SortFilterProxyModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>

ListView::ListView(QWidget* parent, bool filtering)
    : QListView(parent)
    , m_filtering(filtering)
    , m_delegate(new ItemDelegate(this))
{
    setItemDelegate(m_delegate);
    const int icon = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    setIconSize(QSize(icon, icon));
    viewport()->setAttribute(Qt::WA_StaticContents);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    updateGeometry();
    if (parentWidget())
        parentWidget()->adjustSize();
    // One click is enough to activate a row.
    connect(this, &QAbstractItemView::clicked, this, &QAbstractItemView::activated);
    if (m_filtering) {
        m_proxy = new SortFilterProxyModel(this);
        // Rows are put in order by the explicit fuzzySort in updateFilterString, not on each
        // change of the source.
        m_proxy->setDynamicSortFilter(false);
        QListView::setModel(m_proxy);
        m_delegate->shareMatcher(m_proxy->sharedMatcher());
        // Queued, so listeners hear of the new model after setSourceModel has returned.
        connect(m_proxy, &QAbstractProxyModel::sourceModelChanged, this, &ListView::modelChanged, Qt::QueuedConnection);
    }
}

void ListView::setFilterEdit(QLineEdit* edit, bool delayed)
{
    if (edit != m_filterEdit) {
        if (m_filterEdit) {
            // The focus proxy is cleared only if it is still the old edit; one set by somebody
            // else stays.
            if (focusProxy() == m_filterEdit)
                setFocusProxy(nullptr);
            m_filterEdit->removeEventFilter(this);
            m_filterEdit->disconnect(this);
        }
        m_filterEdit = edit;
    }
    if (!edit)
        return;
    setFocusProxy(edit);
    edit->installEventFilter(this);
    // Drops the connections of an earlier call with the same edit, which would otherwise make each
    // text change act twice.
    edit->disconnect(this);
    if (m_filterTimer) {
        // Until it is gone, the old timer may still be started by the edit: it must not fire.
        m_filterTimer->stop();
        m_filterTimer->disconnect(this);
        m_filterTimer->deleteLater();
        m_filterTimer = nullptr;
    }
    if (m_filtering && delayed) {
        m_filterTimer = new QTimer(this);
        m_filterTimer->setSingleShot(true);
        m_filterTimer->setInterval(300);
        // Each change restarts the timer: changes at 0 and 200 ms lead to a single filter run at
        // 500 ms.
        connect(edit, &QLineEdit::textChanged, m_filterTimer, qOverload<>(&QTimer::start));
        connect(m_filterTimer, &QTimer::timeout, this, &ListView::updateFilterString);
    } else if (m_filtering) {
        connect(edit, &QLineEdit::textChanged, this, &ListView::updateFilterString);
    } else {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_delegate->setFilterPattern(text);
            viewport()->update();
        });
        // Text already in the edit is highlighted at once, without waiting for a change.
        m_delegate->setFilterPattern(edit->text());
    }
}

QAbstractItemModel* ListView::sourceModel() const
{
    return m_filtering ? m_proxy->sourceModel() : model();
}

void ListView::setSourceModel(QAbstractItemModel* model, bool deleteOld)
{
    if (m_filtering) {
        QAbstractItemModel* old = m_proxy->sourceModel();
        // deleteLater keeps the old model alive while the proxy lets go of it below.
        if (deleteOld && old && old != model)
            old->deleteLater();
        m_proxy->setSourceModel(model);
        // A new model starts unfiltered, so the edit's text is cleared once control returns to the
        // event loop. The explicit update is needed because clearing an empty edit emits no
        // textChanged, and a delayed edit would react only after its interval.
        QTimer::singleShot(0, this, [this] {
            if (!m_filterEdit)
                return;
            m_filterEdit->clear();
            updateFilterString();
        });
    } else {
        // QListView::setModel creates a new selection model and leaves the old one to the caller,
        // so it is remembered before the switch and deleted after it.
        QItemSelectionModel* oldSelection = selectionModel();
        QAbstractItemModel* old = this->model();
        QListView::setModel(model);
        if (oldSelection && oldSelection != selectionModel())
            oldSelection->deleteLater();
        if (deleteOld && old && old != model)
            old->deleteLater();
        if (model && model->rowCount() > 0)
            setCurrentIndex(model->index(0, 0));
        QTimer::singleShot(0, this, [this] {
            updateGeometry();
            if (parentWidget())
                parentWidget()->adjustSize();
        });
    }
    // The display flags belong to ListModel; with another kind of model, or null, the delegate
    // keeps its previous ones.
    if (const ListModel* list = qobject_cast<const ListModel*>(model)) {
        m_delegate->showArrow = list->showArrow;
        m_delegate->showCategory = list->showCategory;
        m_delegate->showIcon = list->showIcon;
        m_delegate->showSubtitle = list->showSubtitle;
        m_delegate->showTip = list->showTip;
        viewport()->update();
        if (m_filterEdit)
            m_filterEdit->setPlaceholderText(list->placeholderText);
    }
}

void ListView::updateFilterString()
{
    if (!m_proxy)
        return;
    const QString text = m_filterEdit ? m_filterEdit->text() : QString();
    m_proxy->setFilterString(text); // the delegate highlights with the proxy's matcher
    if (m_proxy->rowCount() > 0 && maxVisibleRows > 0) {
        m_proxy->fuzzySort(text.isEmpty() ? 3 : maxVisibleRows);
        // After sorting, the top row becomes current, so Return in the edit acts on it.
        setCurrentIndex(m_proxy->index(0, 0, rootIndex()));
    }
    updateGeometry();
    if (parentWidget())
        parentWidget()->adjustSize();
    // Reports how many rows passed the filter, which may be 0.
    emit filterFinished(model()->rowCount(rootIndex()));
}

bool ListView::eventFilter(QObject* watched, QEvent* event)
{
    // Keys are taken from the attached edit only while the list is on screen; otherwise the edit
    // keeps them.
    if (!isVisible() || watched != m_filterEdit || event->type() != QEvent::KeyPress)
        return QListView::eventFilter(watched, event);
    QKeyEvent* key = static_cast<QKeyEvent*>(event);
    // moveCursor is protected, so the shared key handler gets it wrapped in a lambda.
    if (ItemViewKeys::handleFilterEditKey(this, key, [this](CursorAction action) { return moveCursor(action, Qt::NoModifier); }))
        return true;
    if (altShortcuts && key->modifiers() == Qt::AltModifier && key->key() >= Qt::Key_1 && key->key() <= Qt::Key_9) {
        // Alt+3 means row 2. With only two rows left by the filter, 2 < 2 fails and the key goes
        // on to the base class.
        const int row = key->key() - Qt::Key_1;
        if (model() && row < std::min(maxVisibleRows, model()->rowCount(rootIndex()))) {
            emit activated(model()->index(row, 0, rootIndex()));
            key->accept();
            return true;
        }
    }
    return QListView::eventFilter(watched, event);
}

QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex result = QListView::moveCursor(action, modifiers);
    // The base class returns the current index when there is no row further on. That is the sign
    // to wrap: Up at row 0 of five goes to row 4, and Down at row 4 to row 0.
    if (result == currentIndex() && (action == MoveUp || action == MoveDown))
        return QListView::moveCursor(action == MoveUp ? MoveEnd : MoveHome, modifiers);
    return result;
}

void ListView::moveCurrentUp()
{
    setCurrentIndex(moveCursor(MoveUp, Qt::NoModifier));
}

bool ListView::singleLine() const
{
    return m_delegate->singleLine;
}

void ListView::setSingleLine(bool on)
{
    m_delegate->setSingleLine(on);
}

QSize ListView::sizeHint() const
{
    if (!model())
        return QSize(-1, -1);
    // As tall as the rows shown, up to the limit: 20 rows of height 24 with a limit of 9 and a
    // frame of 1 give 24 * 9 + 2 = 218. An empty list shrinks to its frame. The width is the
    // present one, so a resize to this hint changes only the height.
    const int rows = std::min(maxVisibleRows, model()->rowCount(rootIndex()));
    return QSize(width(), sizeHintForRow(0) * rows + 2 * frameWidth());
}

QSize ListView::minimumSizeHint() const
{
    // A height of 0 lets the surrounding layout squeeze the list below its preferred height.
    return QSize(width(), 0);
}

void ListView::setRootIndex(const QModelIndex& index)
{
    // In a filtering list the index given must belong to the source model; the view itself gets
    // the proxy's counterpart, which rootIndex() then returns.
    if (m_filtering) {
        m_proxy->setRoot(index);
        QListView::setRootIndex(m_proxy->mapFromSource(index));
    } else {
        QListView::setRootIndex(index);
    }
}
