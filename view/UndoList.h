#pragma once
// The drop-down undo and redo history of a text widget: a list of the document's undo groups,
// nearest step first, with a label counting the steps selected. Moving over the list selects
// the nearest n steps; a click, Return or Tab undoes (or redoes) them at once.

#include "editor/EngineTypes.h"
#include "widgets/HtmlList.h"

#include <QWidgetAction>

class TextEdit;

// The rows of the document's undo-list model as HTML rows: the group name (escaped) and the
// time it was recorded as the detail.
class UndoListModel : public HtmlListModel
{
    Q_OBJECT
public:
    explicit UndoListModel(UndoModelRef rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display role: the row's HTML text.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QString itemText(const QModelIndex& index) const override;
    QString itemDetail(const QModelIndex& index) const override;

private:
    UndoModelRef m_rows;
};

class UndoList : public HtmlList
{
    Q_OBJECT
public:
    explicit UndoList(QWidget* parent = nullptr);
    ~UndoList() override;

    // Takes an HTML list model (the list becomes its parent; null is ignored) and selects row 0.
    void setModel(QAbstractItemModel* model) override;
    // The number of steps selected: the last selected row + 1, 0 when none is.
    int selectedSteps() const;
    // Selects the rows from 0 up to index.
    void selectUpTo(const QModelIndex& index);

signals:
    void undo(int steps);
    void select(int steps);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private slots:
    // Selects up to the row under the mouse cursor.
    void mouseSelect();
};

// The menu entry that shows the history list of a TextEdit (its parent).
class UndoListAction : public QWidgetAction
{
    Q_OBJECT
public:
    UndoListAction(bool redo, TextEdit* edit);

    bool isRedo() const { return m_redo; }

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    bool m_redo;
    TextEdit* m_edit;
};
