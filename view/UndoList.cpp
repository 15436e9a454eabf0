/*
 * Presents undo rows as a list in which a run from the top stands for a number of steps.
 * createWidget builds list and label, joins their signals and sets the model last, so that the
 * first selection already reaches the label. Hovering, scrolling and navigation keys change the
 * selection, and selectionChanged reports its step count; a press or confirming key sends that
 * count to the TextEdit.
 */
#include "view/UndoList.h"

#include "editor/EngineMessages.h"
#include "theme/ThemeIcons.h"
#include "document/UndoModel.h"
#include "view/TextEdit.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

// ---- UndoListModel ----

UndoListModel::UndoListModel(UndoModelRef rows, QObject* parent) : HtmlListModel(parent), m_rows(std::move(rows)) {}

int UndoListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() || !m_rows ? 0 : m_rows->rowCount();
}

QVariant UndoListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return QVariant();
    return itemText(index);
}

QString UndoListModel::itemText(const QModelIndex& index) const
{
    // Group names come from scripts and views too: they are text, not markup.
    return m_rows ? m_rows->nameText(index.row()).toHtmlEscaped() : QString();
}

QString UndoListModel::itemDetail(const QModelIndex& index) const
{
    return m_rows ? m_rows->timeText(index.row()) : QString();
}

// ---- UndoList ----

UndoList::UndoList(QWidget* parent) : HtmlList(parent) {}

UndoList::~UndoList() = default;

void UndoList::setModel(QAbstractItemModel* model)
{
    if (!model)
        return;
    model->setParent(this);
    if (qobject_cast<HtmlListModel*>(model))
        HtmlList::setModel(model);
    if (this->model() && this->model()->rowCount() > 0)
        setCurrentIndex(this->model()->index(0, 0));
}

int UndoList::selectedSteps() const
{
    if (!selectionModel())
        return 0;
    // Starting at -1 makes an empty selection give 0; with rows 0 to 2 selected, last is 2 and the
    // result 3.
    int last = -1;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        last = std::max(last, index.row());
    return last + 1;
}

void UndoList::selectUpTo(const QModelIndex& index)
{
    if (!index.isValid() || !selectionModel())
        return;
    // ClearAndSelect replaces the old range, so moving from row 4 back to row 1 shrinks it from 5
    // steps to 2.
    selectionModel()->select(QItemSelection(model()->index(0, 0), index), QItemSelectionModel::ClearAndSelect);
}

void UndoList::mouseSelect()
{
    // The cursor is read afresh because this runs from a timer, after the event is gone. Over
    // empty space indexAt gives an invalid index and the selection stays as it was.
    selectUpTo(indexAt(viewport()->mapFromGlobal(QCursor::pos())));
}

void UndoList::mousePressEvent(QMouseEvent*)
{
    // The press is not passed to the base class, which could change the selection.
    emit undo(selectedSteps());
}

void UndoList::mouseMoveEvent(QMouseEvent* event)
{
    // The zero timeout runs mouseSelect back in the event loop, after the base class has handled
    // the move, so the range from row 0 is applied last.
    QTimer::singleShot(0, this, &UndoList::mouseSelect);
    HtmlList::mouseMoveEvent(event);
}

void UndoList::wheelEvent(QWheelEvent* event)
{
    // Delayed until the scroll is done, when a different row may lie under the unmoved cursor.
    QTimer::singleShot(0, this, &UndoList::mouseSelect);
    HtmlList::wheelEvent(event);
}

void UndoList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit undo(selectedSteps());
        event->accept();
        return;
    default:
        break;
    }
    // Arrow and page keys extend the selection from row 0.
    QKeyEvent extended(event->type(), event->key(), event->modifiers() | Qt::ShiftModifier, event->text(),
                       event->isAutoRepeat(), ushort(event->count()));
    HtmlList::keyPressEvent(&extended);
    event->setAccepted(extended.isAccepted());
}

void UndoList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!hasFocus())
        setFocus(Qt::ActiveWindowFocusReason);
    // The arguments hold just the change, so the count comes from the selection model, which is
    // already updated.
    emit select(selectedSteps());
    HtmlList::selectionChanged(selected, deselected);
}

// ---- UndoListAction ----

UndoListAction::UndoListAction(bool redo, TextEdit* edit) : QWidgetAction(edit), m_redo(redo), m_edit(edit) {}

QWidget* UndoListAction::createWidget(QWidget* parent)
{
    auto* container = new QWidget(parent);
    auto* list = new UndoList(container);
    list->setTextElideMode(Qt::ElideRight);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Without tracking, Qt sends moves only while a button is down.
    list->setMouseTracking(true);
    auto* label = new QLabel(container);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(int(dpiScaled(16)));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list);
    layout->addWidget(label);

    // Connected before the edit's slot: Qt calls direct slots in connection order, so triggered
    // goes out before the steps are undone or redone.
    connect(list, &UndoList::undo, this, [this](int steps) { emit triggered(steps != 0); });
    TextEdit* edit = m_edit;
    if (m_redo)
        connect(list, &UndoList::undo, edit, qOverload<int>(&TextEdit::redo));
    else
        connect(list, &UndoList::undo, edit, qOverload<int>(&TextEdit::undo));
    const bool redo = m_redo;
    connect(list, &UndoList::select, label, [label, redo](int steps) {
        // One step reads as one action, not "1 Actions".
        if (steps == 1)
            label->setText(redo ? tr("Redo 1 Action") : tr("Undo 1 Action"));
        else
            label->setText((redo ? tr("Redo %1 Actions") : tr("Undo %1 Actions")).arg(steps));
    }, Qt::DirectConnection);

    list->setModel(new UndoListModel(edit->send(Message::undoModel, redo).value<UndoModelRef>()));
    container->setEnabled(redo ? edit->canRedo() : edit->canUndo());
    return container;
}
