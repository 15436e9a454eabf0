/*
 * Turns a set of scroll-bar marks into one byte record and back. The name is written first, so
 * nameOf can stop reading after it. The positions travel as a nested array of deltas, which decode
 * adds up again: 5, 4, 3 become 5, 9, 12.
 */
#include "document/ScrollbarMarkSet.h"

#include "document/Varint.h"

#include <QDataStream>

QByteArray ScrollbarMarkSet::encode() const
{
    VarintRunWriter deltas;
    deltas.setUnsigned(true);
    for (int64_t position : positions)
        deltas.addValue(position);
    deltas.flush();

    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << name << style << deltas.bytes();
    return bytes;
}

// On false the set may be partly filled: name and style are overwritten before the status check,
// and positions read before a bad delta stay.
bool ScrollbarMarkSet::decode(const QByteArray& bytes, ScrollbarMarkSet& set)
{
    QByteArray deltas;
    QDataStream stream(bytes);
    stream >> set.name >> set.style >> deltas;
    set.positions.clear();
    if (stream.status() != QDataStream::Ok)
        return false;
    VarintRunReader reader(deltas);
    int64_t position = 0;
    while (!reader.atEnd()) {
        const int64_t delta = reader.nextDelta();
        // Only the first position may repeat the start (a mark at position 0).
        if (delta < 0 || (delta == 0 && !set.positions.empty()))
            return false;
        position += delta;
        set.positions.push_back(position);
    }
    return true;
}

QByteArray ScrollbarMarkSet::nameOf(const QByteArray& bytes)
{
    QByteArray name;
    QDataStream stream(bytes);
    stream >> name;
    return stream.status() == QDataStream::Ok ? name : QByteArray();
}
