#pragma once
#include <QAbstractItemModel>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

// A node of a TreeModel. Strings are kept as UTF-8 byte arrays the first time a role is set;
// readers decode them with QVariant::toString.
class TreeModelItem
{
public:
    explicit TreeModelItem(const QString& title = QString());
    ~TreeModelItem();
    TreeModelItem(const TreeModelItem&) = delete;
    TreeModelItem& operator=(const TreeModelItem&) = delete;

    // Takes ownership; the child's parent becomes this item unless it already has one.
    void appendChild(TreeModelItem* child);
    // An invalid value removes the role; an equal value leaves the stored one untouched.
    void setData(const QVariant& value, int role);
    QVariant data(int role) const;

    TreeModelItem* parent() const { return m_parent; }
    int childCount() const { return m_children ? static_cast<int>(m_children->size()) : 0; }
    TreeModelItem* child(int row) const;
    // Position among the parent's children, -1 without a parent.
    int row() const;

private:
    TreeModelItem* m_parent = nullptr;
    std::unique_ptr<std::vector<TreeModelItem*>> m_children; // owns its elements
    std::vector<std::pair<int, QVariant>> m_data;            // insertion order
};

// A single-column tree of TreeModelItem nodes under a hidden root.
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TreeModel(QObject* parent = nullptr);
    ~TreeModel() override;

    TreeModelItem* rootItem() const { return m_root.get(); }
    TreeModelItem* itemFor(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::unique_ptr<TreeModelItem> m_root;
};
