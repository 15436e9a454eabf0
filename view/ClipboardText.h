#pragma once
// Text on its way to or from the clipboard, with how it was copied.

#include "document/SplitVector.h"

#include <QByteArray>

#include <cstdint>

struct ClipboardText
{
    enum Flags : uint8_t {
        LineCopy = 1,    // a whole line copied from an empty selection
        Rectangular = 2, // the rows of a rectangular selection
    };

    uint8_t flags = 0;
    SplitVector<char> bytes;

    QByteArray toByteArray() const
    {
        QByteArray out;
        out.reserve(bytes.Length());
        for (int i = 0, run = 0; i < bytes.Length(); i += run) {
            const char* segment = bytes.SegmentAt(i, run);
            out.append(segment, run);
        }
        return out;
    }
    void setBytes(const QByteArray& text)
    {
        bytes.DeleteAll();
        bytes.InsertFromArray(0, text.constData(), text.size());
    }
};
