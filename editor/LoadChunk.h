#pragma once
// A piece of text appended with a storage record (insertTextAt), as the view hands it to the
// engine: one typed value instead of a five-item QVariantList, because a file load sends one per
// chunk and the list boxed every field and had to be counted before use.

#include <QByteArray>
#include <QMetaType>

#include <cstdint>

struct LoadChunk
{
    qlonglong position = 0; // where the text goes; past the end means the end
    int8_t first = 0;       // the two bytes the storage keeps in its record for the chunk
    int8_t second = 0;
    QByteArray text;
    QByteArray extra; // the record's extra bytes: a reader's line starts, or an undo name
};
Q_DECLARE_METATYPE(LoadChunk)
