#include "editkit/OutlinePane.h"

#include "editkit/OutlineTree.h"
#include "editor/EngineMessages.h"
#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "lang/OutlineTreeModel.h"
#include "view/TextView.h"
#include "widgets/FilterEdit.h"
#include "widgets/SortFilterProxyModel.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QTimer>

namespace {

// How long a view without an outline may take to produce one before the placeholder shows.
constexpr int MissingModelDelay = 200;

// The outline item number of a model row: the high half of its item value.
quint32 itemNumber(const QModelIndex& index)
{
    return quint32(index.data(Lang::OutlineTreeModel::ItemIdRole).toULongLong() >> 32);
}

// The first index, depth first in row order, whose item number is number.
QModelIndex findItem(const QAbstractItemModel* model, const QModelIndex& parent, quint32 number)
{
    const int rows = model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (itemNumber(index) == number)
            return index;
        const QModelIndex inside = findItem(model, index, number);
        if (inside.isValid())
            return inside;
    }
    return QModelIndex();
}

bool itemHoldsLine(TextView* text, const QModelIndex& index, qlonglong line)
{
    const auto range = text->send(Message::outlineItemFill, itemNumber(index)).value<QPair<qlonglong, qlonglong>>();
    return text->lineFromPosition(range.first) <= line && line <= text->lineFromPosition(range.second);
}

} // namespace

OutlinePane::OutlinePane(KitWindow* window)
    : KitPane(window)
    , m_window(window)
{
}

OutlinePane::~OutlinePane()
{
    // The tree lets go of the model before the model may go.
    if (m_tree)
        m_tree->setSourceModel(nullptr);
    m_model.reset();
}

void OutlinePane::setupUi()
{
    if (m_tree)
        return;
    setupLayout();
    m_tree = new OutlineTree(this);
    m_tree->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_tree->setTextElideMode(Qt::ElideNone);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setFilterEdit(findChild<FilterEdit*>());
    m_tree->hide();

    m_placeholder = new QLabel(this);
    m_placeholder->setObjectName(QStringLiteral("OutlinePlaceholder"));
    m_placeholder->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setBackgroundRole(QPalette::Base);
    m_placeholder->setAutoFillBackground(true);
    m_placeholder->show();

    layout()->addWidget(m_tree);
    layout()->addWidget(m_placeholder);
    setFocusProxy(m_tree);

    connect(m_tree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { activateItem(index, true); });
    connect(m_tree, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { activateItem(index, false); });
    if (m_window) {
        connect(m_window, qOverload<KitView*>(&KitWindow::viewClosed), this, &OutlinePane::UpdateKitView);
        connect(m_window, qOverload<KitView*>(&KitWindow::viewGotFocus), this, &OutlinePane::UpdateKitView);
    }
    QTimer::singleShot(0, this, &OutlinePane::UpdateKitView);
}

QList<QWidget*> OutlinePane::focusChain() const
{
    return {m_tree ? m_tree->filterEdit() : nullptr, m_tree};
}

int OutlinePane::preferredDockArea() const
{
    return KitWindow::RightArea;
}

QByteArray OutlinePane::saveState() const
{
    return QByteArray();
}

bool OutlinePane::restoreState(const QByteArray&)
{
    return true;
}

TextView* OutlinePane::textView() const
{
    return m_viewWidget ? qobject_cast<TextView*>(m_viewWidget.data()) : nullptr;
}

void OutlinePane::UpdateKitView()
{
    if (!m_tree)
        return;
    KitGroup* group = m_window ? m_window->currentGroup() : nullptr;
    KitView* view = group ? group->currentView(true) : nullptr;
    if (view && view == m_view && m_viewWidget)
        return;
    // A closed view is gone already and took its connections along.
    if (m_viewWidget)
        disconnect(m_viewWidget, nullptr, this, nullptr);
    m_view = view;
    m_viewWidget = view ? view->viewWidget() : nullptr;
    if (!view) {
        m_tree->setSourceModel(nullptr);
        m_model.reset();
        TryShowOutlineTree();
        return;
    }
    if (TextView* text = textView()) {
        const auto queuedOnce = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
        connect(text, &TextView::outlineModelChanged, this, &OutlinePane::reloadModel, queuedOnce);
        connect(text, &TextView::outlineModelCleared, this, &OutlinePane::reloadModel, queuedOnce);
        connect(text, &TextView::highlightOutlineRequested, this, &OutlinePane::highlightCaretItem, queuedOnce);
    }
    reloadModel();
    TryShowOutlineTree();
}

void OutlinePane::reloadModel()
{
    TextView* text = textView();
    if (!text || m_view->isLazy())
        return;
    m_tree->selectionModel()->clear();
    // The old model goes only once the tree shows the new one.
    const OutlineModelRef previous = std::move(m_model);
    m_model = text->send(Message::outlineModel).value<OutlineModelRef>();
    m_tree->setSourceModel(m_model.get());
    if (!m_model) {
        QTimer::singleShot(MissingModelDelay, this, &OutlinePane::TryShowOutlineTree);
        return;
    }
    m_tree->expandAll();
    highlightCaretItem();
    TryShowOutlineTree();
}

void OutlinePane::TryShowOutlineTree()
{
    if (!m_tree)
        return;
    const bool hasModel = m_tree->sourceModel() != nullptr;
    if (m_tree->isHidden() != hasModel)
        return;
    m_tree->setVisible(hasModel);
    m_placeholder->setVisible(!hasModel);
}

void OutlinePane::highlightCaretItem()
{
    if (m_suppressHighlight) {
        m_suppressHighlight = false;
        return;
    }
    TextView* text = textView();
    const QAbstractItemModel* model = m_tree ? m_tree->sourceModel() : nullptr;
    if (!text || !model)
        return;
    const quint32 number = quint32(text->outlineItemAt(-1));
    // The view names the nearest item at or before the caret, which may be one the caret has
    // left: its nearest ancestor whose lines hold the caret's line is the caret's item.
    QModelIndex item = findItem(model, QModelIndex(), number);
    const qlonglong caretLine = text->lineFromPosition(text->caretPosition());
    while (item.isValid() && !itemHoldsLine(text, item, caretLine))
        item = item.parent();
    // The item itself, or its nearest ancestor that the filter lets through.
    QModelIndex shown;
    for (QModelIndex index = item; index.isValid() && !shown.isValid(); index = index.parent())
        shown = m_tree->proxy()->mapFromSource(index);
    if (shown.isValid()) {
        if (shown != m_tree->currentIndex())
            selectShownItem(shown);
    } else if (m_tree->currentIndex().isValid() || m_tree->selectionModel()->hasSelection()) {
        // The selection is the highlight: no current item alone would leave it shown.
        m_suppressClick = true;
        m_tree->selectionModel()->clear();
        m_suppressClick = false;
    }
}

void OutlinePane::selectShownItem(const QModelIndex& index)
{
    // Changing the current item emits no click; the flag covers only what runs meanwhile, so
    // the user's next click still counts.
    m_suppressClick = true;
    m_tree->setUpdatesEnabled(false);
    m_tree->selectionModel()->clear();
    m_tree->setCurrentIndex(index);
    // Keeps some rows of context around the item near the top or bottom edge.
    const QRect viewport = m_tree->viewport()->rect();
    const QRect item = m_tree->visualRect(index);
    if (!viewport.isEmpty() && !item.isEmpty()) {
        const int height = viewport.height();
        const int step = height / item.height() / 3;
        QScrollBar* bar = m_tree->verticalScrollBar();
        if (item.top() < 0.2 * height)
            bar->setValue(bar->value() - step);
        else if (item.top() > 0.8 * height)
            bar->setValue(bar->value() + step);
    }
    m_tree->setUpdatesEnabled(true);
    m_suppressClick = false;
}

void OutlinePane::activateItem(const QModelIndex& index, bool focus)
{
    if (m_suppressClick) {
        m_suppressClick = false;
        return;
    }
    TextView* text = textView();
    if (!text || !index.isValid())
        return;
    m_suppressHighlight = true;
    // Going to an item only scrolls there: the caret is placed first.
    const quint32 number = itemNumber(index);
    const qlonglong position = text->send(Message::outlinePosition, number).toLongLong();
    text->setSelection(position, position);
    text->gotoOutlineItem(int(number));
    if (focus)
        text->setFocus(Qt::OtherFocusReason);
}

bool OutlinePane::focusNextPrevChild(bool next)
{
    const QWidget* before = QApplication::focusWidget();
    const bool moved = KitPane::focusNextPrevChild(next);
    if (m_tree && before != m_tree && QApplication::focusWidget() == m_tree && !m_tree->currentIndex().isValid()
        && m_tree->model()->rowCount() > 0)
        m_tree->setCurrentIndex(m_tree->model()->index(0, 0));
    return moved;
}

void registerOutlinePane()
{
    qRegisterMetaType<OutlinePane*>("OutlinePane*");
    registerKitPane(
        QStringLiteral("OutlinePane"), [](KitWindow* window) -> KitPane* { return new OutlinePane(window); },
        QStringLiteral("Editor"));
}
