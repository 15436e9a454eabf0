#pragma once
// Small models built the way the widget library's users build them.
#include "widgets/ListModel.h"
#include "base/TreeModel.h"

#include <QStringList>
#include <initializer_list>

inline ListModelData* rowsWithTitles(const QStringList& titles)
{
    auto* rows = new ListModelData;
    for (const QString& title : titles)
        rows->append({{TitleRole, title}});
    return rows;
}

inline ListModel* listModelWithTitles(const QStringList& titles, QObject* parent = nullptr)
{
    auto* model = new ListModel(parent);
    model->setRows(rowsWithTitles(titles));
    return model;
}

// "Row 1" ... "Row n".
inline QStringList numberedTitles(int n, const QString& stem = QStringLiteral("Row"))
{
    QStringList titles;
    for (int i = 1; i <= n; ++i)
        titles << QStringLiteral("%1 %2").arg(stem).arg(i);
    return titles;
}

// The title a view's model shows in a row.
inline QString titleAt(const QAbstractItemModel* model, int row, const QModelIndex& parent = QModelIndex())
{
    return model->index(row, 0, parent).data(TitleRole).toString();
}
