/*
 * Keeps lists of recent URLs free of duplicates and within a limit, and streams a map of such
 * lists. writeHistoryMap and readHistoryMap must agree field by field: key, data, entry count,
 * entries, limit.
 */
#include "kit/HistoryRecord.h"

#include <QDataStream>
#include <QIODevice>

void HistoryRecord::removeUrl(const QString& url)
{
    const QByteArray bytes = url.trimmed().toUtf8();
    // Goes from the back so that a removal does not shift the entries still to be checked.
    for (int i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i).value(QStringLiteral("url")).toByteArray() == bytes)
            entries.removeAt(i);
    }
}

void HistoryRecord::addRecent(const QString& url, QVariantMap entry)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return;
    removeUrl(trimmed);
    // Makes room for one: with limit 3 and three entries, one goes and the new one makes three
    // again. The emptiness test ends the loop when the limit is zero or negative.
    while (!entries.isEmpty() && entries.size() >= limit)
        entries.removeLast();
    entry.insert(QStringLiteral("url"), trimmed.toUtf8());
    entries.prepend(entry);
}

namespace {

// Every element takes at least four bytes (a count or a length); a count beyond what is left
// is damage, not a reason to allocate.
bool countFits(QDataStream& in, quint32 count)
{
    // Computed in 64 bits so the product cannot overflow. Ten elements need at least 40 bytes, so
    // with 30 left the count is refused. A sequential device cannot tell what is left, so its
    // counts pass.
    QIODevice* device = in.device();
    return !device || device->isSequential() || quint64(count) * 4 <= quint64(device->bytesAvailable());
}

} // namespace

void writeHistoryMap(QDataStream& out, const HistoryMap& map)
{
    out << quint32(map.size());
    for (auto it = map.constEnd(); it != map.constBegin();) {
        --it;
        out << it.key() << it.value().data << quint32(it.value().entries.size());
        for (const QVariantMap& entry : it.value().entries)
            out << entry;
        out << qint32(it.value().limit);
    }
}

bool readHistoryMap(QDataStream& in, HistoryMap& map)
{
    map.clear();
    quint32 records = 0;
    in >> records;
    if (in.status() != QDataStream::Ok || !countFits(in, records))
        return false;
    for (quint32 r = 0; r < records; ++r) {
        QByteArray key;
        HistoryRecord record;
        quint32 count = 0;
        in >> key >> record.data >> count;
        if (in.status() != QDataStream::Ok || !countFits(in, count)) {
            map.clear();
            return false;
        }
        for (quint32 e = 0; e < count; ++e) {
            QVariantMap entry;
            in >> entry;
            record.entries.append(entry);
        }
        qint32 limit = 0;
        in >> limit;
        // A stream error stays set, so this one test also covers the entries read in the loop
        // above.
        if (in.status() != QDataStream::Ok) {
            map.clear();
            return false;
        }
        record.limit = limit;
        map.insert(key, record);
    }
    return true;
}
