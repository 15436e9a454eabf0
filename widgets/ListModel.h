#pragma once
#include "widgets/ItemRoles.h"

#include <QAbstractListModel>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

// One row of a ListModel: at most one value per role.
using ListModelRow = std::map<int, QVariant>;

// The rows of a ListModel, built whole by its user and then handed over.
class ListModelData
{
public:
    std::vector<std::unique_ptr<ListModelRow>> rows;

    int size() const { return static_cast<int>(rows.size()); }
    ListModelRow& append(ListModelRow row = {});
    // The stored value, or an invalid value for an invalid index, a row outside the store
    // or a role the row lacks.
    QVariant value(const QModelIndex& index, int role) const;
};

// A flat list whose rows map roles to values, with the display flags that its view hands to
// the item delegate and the placeholder text of the view's filter edit.
class ListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ListModel(QObject* parent = nullptr);
    ~ListModel() override;

    // Replaces the rows (inside a model reset) and deletes the previous ones.
    void setRows(ListModelData* rows);
    const ListModelData* rows() const { return m_rows.get(); }

    // Higher ScoreRole values first; any other role ascending by text, ignoring case.
    static void sortRows(ListModelData& rows, int role);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // An IconRole value that is a name comes back as the icon of that name.
    QVariant data(const QModelIndex& index, int role = TitleRole) const override;
    // Stores the value (an invalid one too) without announcing it: the filter proxy writes
    // every row's score on each filter change and nothing repaints for that.
    bool setData(const QModelIndex& index, const QVariant& value, int role = TitleRole) override;

    bool showArrow = false;
    bool showCategory = false;
    bool showIcon = false;
    bool showSubtitle = false;
    bool showTip = false;
    QString placeholderText;

private:
    std::unique_ptr<ListModelData> m_rows;
};
