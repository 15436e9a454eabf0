#pragma once
// The rows of an undo or redo list: one per undo group, nearest step first, each showing the
// group's name and the time it was recorded.

#include <QAbstractListModel>
#include <QDate>

#include <cstdint>
#include <vector>

class UndoModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Row
    {
        int32_t nameId;   // in the process-wide undo name table; -1 none
        int32_t minutes;  // since the undo time base
    };
    enum Roles {
        TimeRole = Qt::UserRole + 1, // the time text of a row
    };
    // Names longer than this many characters are cut and end in "...".
    static constexpr int NameLimit = 64;

    explicit UndoModel(std::vector<Row> rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display role: the name text; TimeRole: the time text.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The group name as UTF-8 with white space simplified, cut to NameLimit characters.
    QString nameText(int row) const;
    // "HH:mm", with "M-d " in front when the day is not today.
    QString timeText(int row) const;
    static QString timeText(int64_t millisecondsSinceEpoch, const QDate& today);

private:
    std::vector<Row> m_rows;
};
