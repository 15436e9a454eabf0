#pragma once
#include <QPointer>
#include <QTreeView>

#include "widgets/FilterEdit.h"
class ItemDelegate;
class QTimer;
class SortFilterProxyModel;

// A tree whose rows are painted by an ItemDelegate and filtered through a
// SortFilterProxyModel by the text of an attached FilterEdit: a filter expands everything and
// makes the best-scoring row current. Printable keys typed in the tree move to the edit.
class TreeView : public QTreeView
{
    Q_OBJECT
    Q_PROPERTY(bool singleLine READ singleLine WRITE setSingleLine)
public:
    explicit TreeView(QWidget* parent = nullptr);

    void setFilterEdit(FilterEdit* edit);
    FilterEdit* filterEdit() const { return m_filterEdit; }
    void setSourceModel(QAbstractItemModel* model);
    QAbstractItemModel* sourceModel() const;
    SortFilterProxyModel* proxy() const { return m_proxy; }
    ItemDelegate* itemDelegate() const { return m_delegate; }

    bool singleLine() const;
    void setSingleLine(bool on);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void setRootIndex(const QModelIndex& index) override;

signals:
    void modelChanged();

public slots:
    void onFilterChanged(const QString& text);
    // Coalesced: column 0 is resized once, 100 ms after the last request.
    void resizeColumnToContents(int column);
    void scheduleColumnResize();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    // The branch area of the row being drawn, painted after the row so that the indicators
    // sit on top of the delegate's full-width row.
    mutable QRect m_deferredBranchRect;
    QPointer<FilterEdit> m_filterEdit;
    ItemDelegate* m_delegate;
    QTimer* m_columnTimer = nullptr;
    SortFilterProxyModel* m_proxy;
};
