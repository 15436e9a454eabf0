#pragma once
// Texts as UTF-16 units of either byte order, for tests of documents held in UTF-16.
#include "regex/CallbackEncoding.h"

#include <QByteArray>
#include <QString>

#include <ostream>
#include <string>

struct Utf16Order
{
    const char* name;
    const CallbackEncoding* encoding;
    bool bigEndian;
};

inline void PrintTo(const Utf16Order& order, std::ostream* out) { *out << order.name; }

inline const Utf16Order Utf16Orders[] = {
    {"UTF-16LE", &CallbackEncodingUTF16_LE, false},
    {"UTF-16BE", &CallbackEncodingUTF16_BE, true},
};

// The text's UTF-16 units in the byte order.
inline QByteArray utf16Units(const Utf16Order& order, const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        bytes.append(order.bigEndian ? high : low);
        bytes.append(order.bigEndian ? low : high);
    }
    return bytes;
}

// Test-name suffix for the byte order.
inline std::string utf16OrderName(const Utf16Order& order) { return order.bigEndian ? "BigEndian" : "LittleEndian"; }
