/*
 * Presents a tree of heap-allocated items to Qt's item views as a one-column model. An item
 * deletes its children with itself and keeps its data as a list of role and value pairs that is
 * searched from the front. A QModelIndex carries the item's address as its internal pointer, so it
 * is usable only while that item lives. The root item is never shown: it stands for the invalid
 * index, and its children are the top-level rows.
 */
#include "base/TreeModel.h"

#include <algorithm>

TreeModelItem::TreeModelItem(const QString& title)
{
    setData(title, Qt::DisplayRole);
}

TreeModelItem::~TreeModelItem()
{
    if (m_children)
        for (TreeModelItem* child : *m_children)
            delete child;
}

void TreeModelItem::appendChild(TreeModelItem* child)
{
    if (!child)
        return;
    if (!m_children)
        m_children = std::make_unique<std::vector<TreeModelItem*>>();
    if (!child->m_parent)
        child->m_parent = this;
    m_children->push_back(child);
}

void TreeModelItem::setData(const QVariant& value, int role)
{
    auto it = std::find_if(m_data.begin(), m_data.end(), [role](const auto& entry) { return entry.first == role; });
    if (it == m_data.end()) {
        m_data.emplace_back(role, value.type() == QVariant::String ? QVariant(value.toByteArray()) : value);
        return;
    }
    // For a role already stored, an invalid value drops the pair, so data() returns an invalid
    // QVariant again.
    if (!value.isValid()) {
        m_data.erase(it);
        return;
    }
    // The types are compared first because QVariant's own comparison can convert, which would let
    // 1 and "1" count as equal.
    if (it->second.type() != value.type() || it->second != value)
        it->second = value;
}

QVariant TreeModelItem::data(int role) const
{
    for (const auto& entry : m_data)
        if (entry.first == role)
            return entry.second;
    return QVariant();
}

TreeModelItem* TreeModelItem::child(int row) const
{
    if (!m_children || row < 0 || row >= childCount())
        return nullptr;
    return (*m_children)[row];
}

// Searches the parent's children, so the cost grows with the number of siblings. The root, having
// no parent, gets -1.
int TreeModelItem::row() const
{
    if (!m_parent || !m_parent->m_children)
        return -1;
    const auto& siblings = *m_parent->m_children;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

TreeModel::TreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<TreeModelItem>())
{
}

TreeModel::~TreeModel() = default;

TreeModelItem* TreeModel::itemFor(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TreeModelItem*>(index.internalPointer()) : m_root.get();
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    TreeModelItem* child = itemFor(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    TreeModelItem* parentItem = static_cast<TreeModelItem*>(index.internalPointer())->parent();
    // A top-level item must report no parent, since the root has no index of its own.
    if (!parentItem || parentItem == m_root.get())
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return itemFor(parent)->childCount();
}

int TreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return static_cast<TreeModelItem*>(index.internalPointer())->data(role);
}
