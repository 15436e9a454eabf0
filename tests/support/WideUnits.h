#pragma once
// Texts as code units of UTF-16 or UTF-32 in either byte order (or as UTF-8), for tests of
// documents held in those encodings.
#include "regex/CallbackEncoding.h"

#include <QByteArray>
#include <QString>

#include <ostream>
#include <string>

struct WideForm
{
    const char* name;
    const CallbackEncoding* encoding;
    int width; // bytes of a unit; 1 for UTF-8
    bool bigEndian;
};

inline void PrintTo(const WideForm& form, std::ostream* out) { *out << form.name; }

inline const WideForm Utf16Forms[] = {
    {"UTF-16LE", &CallbackEncodingUTF16_LE, 2, false},
    {"UTF-16BE", &CallbackEncodingUTF16_BE, 2, true},
};

// Every wide form: UTF-16 and UTF-32 in both byte orders.
inline const WideForm WideForms[] = {
    Utf16Forms[0],
    Utf16Forms[1],
    {"UTF-32LE", &CallbackEncodingUTF32_LE, 4, false},
    {"UTF-32BE", &CallbackEncodingUTF32_BE, 4, true},
};

// The text's characters (of the Basic Multilingual Plane) as units of the form.
inline QByteArray wideUnits(const WideForm& form, const QString& text)
{
    if (form.width == 1)
        return text.toUtf8();
    QByteArray bytes;
    for (const QChar c : text) {
        for (int j = 0; j < form.width; ++j) {
            const int shift = 8 * (form.bigEndian ? form.width - 1 - j : j);
            bytes.append(char((c.unicode() >> shift) & 0xFF));
        }
    }
    return bytes;
}

// Test-name suffix for the byte order.
inline std::string byteOrderName(const WideForm& form) { return form.bigEndian ? "BigEndian" : "LittleEndian"; }
// Test-name suffix for a form: "Utf16LittleEndian", "Utf32BigEndian", ...
inline std::string wideFormName(const WideForm& form)
{
    return (form.width == 1 ? "Utf8" : form.width == 2 ? "Utf16" : "Utf32") + byteOrderName(form);
}
