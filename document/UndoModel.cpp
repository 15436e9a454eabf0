/*
 * Turns the rows given at construction into text for a flat Qt list. Names are looked up by id and
 * times computed from minutes on each request, so no formatted text is stored.
 */
#include "document/UndoModel.h"

#include "document/UndoHistory.h"

#include <QDateTime>

UndoModel::UndoModel(std::vector<Row> rows, QObject* parent) : QAbstractListModel(parent), m_rows(std::move(rows)) {}

int UndoModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UndoModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return nameText(index.row());
    if (role == TimeRole)
        return timeText(index.row());
    return QVariant();
}

QString UndoModel::nameText(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    // White space is collapsed before measuring, so it does not use up the limit; a 70-character
    // name becomes 64 characters plus three dots.
    QString name = QString::fromUtf8(undoNameOfId(m_rows[size_t(row)].nameId)).simplified();
    if (name.size() > NameLimit)
        name = name.left(NameLimit) + QStringLiteral("...");
    return name;
}

QString UndoModel::timeText(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    // The minutes are widened before multiplying: in 32 bits, 35792 minutes (under 25 days) times
    // 60000 would overflow.
    const int64_t when = undoTimeBase() + int64_t(m_rows[size_t(row)].minutes) * 60000;
    return timeText(when, QDate::currentDate());
}

QString UndoModel::timeText(int64_t millisecondsSinceEpoch, const QDate& today)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch);
    const QString clock = when.toString(QStringLiteral("HH:mm"));
    if (when.date() == today)
        return clock;
    return when.toString(QStringLiteral("M-d ")) + clock;
}
