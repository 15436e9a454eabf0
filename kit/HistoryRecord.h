#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QVariant>
#include <QVariantMap>

#include <limits>

class QDataStream;

// One named record of a kit's reopen history: a free value of its owner and an ordered list
// of entries (newest first by the writers' convention) that holds at most limit entries.
struct HistoryRecord
{
    QVariant data;
    QList<QVariantMap> entries;
    int limit = std::numeric_limits<int>::max();

    // Drops every entry whose "url" bytes equal the UTF-8 of url without surrounding blanks.
    void removeUrl(const QString& url);
    // Puts entry (with "url" set to url) in front, after removing the url's older entries and
    // dropping the oldest ones until there is room under the limit.
    void addRecent(const QString& url, QVariantMap entry);

    bool operator==(const HistoryRecord& other) const
    {
        return data == other.data && entries == other.entries && limit == other.limit;
    }
};

// The records by name, ordered by the name's bytes.
using HistoryMap = QMap<QByteArray, HistoryRecord>;

// The map in the stream format of the history file (the stream's version and byte order are
// the caller's): record count, then each record from the last name to the first.
void writeHistoryMap(QDataStream& out, const HistoryMap& map);
// Reads a map written by writeHistoryMap; false (map left empty) when the stream runs short or
// reports damage, or a count promises more than the remaining bytes could hold.
bool readHistoryMap(QDataStream& in, HistoryMap& map);
