/*
 * Holds list rows as separately allocated maps from role to value and serves them to views. A user
 * fills and perhaps sorts a ListModelData, then hands it to setRows, after which the model owns it
 * and data() looks values up by row and role.
 */
#include "widgets/ListModel.h"

#include "theme/ThemeIcons.h"

#include <QIcon>
#include <algorithm>

// The returned reference survives later appends, since the vector moves only the pointers.
ListModelRow& ListModelData::append(ListModelRow row)
{
    rows.push_back(std::make_unique<ListModelRow>(std::move(row)));
    return *rows.back();
}

QVariant ListModelData::value(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return QVariant();
    const ListModelRow& row = *rows[index.row()];
    const auto it = row.find(role);
    return it == row.end() ? QVariant() : it->second;
}

ListModel::ListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

ListModel::~ListModel() = default;

// A null store is allowed and leaves the model empty.
void ListModel::setRows(ListModelData* rows)
{
    beginResetModel();
    m_rows.reset(rows);
    endResetModel();
}

void ListModel::sortRows(ListModelData& rows, int role)
{
    auto valueOf = [role](const std::unique_ptr<ListModelRow>& row) {
        const auto it = row->find(role);
        return it == row->end() ? QVariant() : it->second;
    };
    // Rows without a score count as 0. Equal rows may change their order, as std::sort is not
    // stable.
    if (role == ScoreRole) {
        std::sort(rows.rows.begin(), rows.rows.end(), [&](const auto& a, const auto& b) {
            return valueOf(a).toDouble() > valueOf(b).toDouble();
        });
        return;
    }
    std::sort(rows.rows.begin(), rows.rows.end(), [&](const auto& a, const auto& b) {
        return QString::compare(valueOf(a).toString(), valueOf(b).toString(), Qt::CaseInsensitive) < 0;
    });
}

int ListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent has no rows.
    if (parent.isValid() || !m_rows)
        return 0;
    return m_rows->size();
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!m_rows)
        return QVariant();
    QVariant value = m_rows->value(index, role);
    // The store keeps the name; it is turned into an icon on each read.
    if (role == IconRole && value.isValid() && value.canConvert<QString>() && value.type() != QVariant::Icon)
        return QVariant(iconByName(value.toString()));
    return value;
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // An index of a proxy is refused: callers map it to this model first.
    if (!index.isValid() || index.model() != this || !m_rows || index.row() >= m_rows->size())
        return false;
    (*m_rows->rows[index.row()])[role] = value;
    return true;
}
