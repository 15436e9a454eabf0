#pragma once
#include <QLineEdit>
#include <QListView>
#include <QPointer>

class ItemDelegate;
class QLineEdit;
class QTimer;
class SortFilterProxyModel;

// A list whose rows are painted by an ItemDelegate. A filtering list shows its source model
// through a SortFilterProxyModel, hides rows that do not match the text of an attached filter
// edit and moves the best-scoring rows to the top. The arrow keys, Page Up/Down, Return and
// Alt+digit typed into the edit act on the list while the focus stays in the edit.
class ListView : public QListView
{
    Q_OBJECT
    Q_PROPERTY(bool singleLine READ singleLine WRITE setSingleLine)
public:
    explicit ListView(QWidget* parent = nullptr, bool filtering = false);

    // Attaches the edit whose text filters (or, in a non-filtering list, highlights) the
    // rows; a delayed edit filters 300 ms after the last change of its text.
    void setFilterEdit(QLineEdit* edit, bool delayed = false);
    QLineEdit* filterEdit() const { return m_filterEdit; }
    // A deleted old model is never the one being set.
    void setSourceModel(QAbstractItemModel* model, bool deleteOld = true);
    QAbstractItemModel* sourceModel() const;
    SortFilterProxyModel* proxy() const { return m_proxy; }
    ItemDelegate* itemDelegate() const { return m_delegate; }
    bool isFiltering() const { return m_filtering; }

    // Makes the row above current, wrapping from the first row to the last.
    void moveCurrentUp();

    bool singleLine() const;
    void setSingleLine(bool on);

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setRootIndex(const QModelIndex& index) override;

    // Alt+1 ... Alt+9 run the visible rows; with altShortcutTips those keys stand as the tips
    // of the first rows, in place of the rows' own.
    bool altShortcuts = false;
    bool altShortcutTips = true;
    int maxVisibleRows = 9;

signals:
    void modelChanged();
    void filterFinished(int count);

public slots:
    void updateFilterString();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    bool m_filtering;
    QPointer<QLineEdit> m_filterEdit;
    QTimer* m_filterTimer = nullptr;
    ItemDelegate* m_delegate;
    SortFilterProxyModel* m_proxy = nullptr;
};
