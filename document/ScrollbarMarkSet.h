#pragma once
// One named set of scroll-bar marks as a document stores it: a QDataStream (default version) of
// the name (UTF-8 bytes), the style upper-cased (UTF-8 bytes) and the positions as an unsigned
// run-length delta stream (ascending, no duplicates, the first delta from 0). The view turns the
// positions into lines when it draws them.

#include <QByteArray>

#include <cstdint>
#include <vector>

struct ScrollbarMarkSet
{
    QByteArray name;
    QByteArray style;
    std::vector<int64_t> positions; // ascending, without duplicates

    // positions must already be ascending and unique.
    QByteArray encode() const;
    // False when the bytes are not a complete record or the positions are not ascending.
    static bool decode(const QByteArray& bytes, ScrollbarMarkSet& set);
    // Only the name of a record (empty when the bytes are not a record).
    static QByteArray nameOf(const QByteArray& bytes);
};
