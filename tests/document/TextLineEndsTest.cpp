// Line ends inside byte strings of a document's encoding: single bytes in UTF-8, whole units
// in UTF-16 and UTF-32 of either byte order.

#include "document/Document.h"
#include "document/TextLineEnds.h"
#include "regex/CallbackEncoding.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Form
{
    const char* name;
    const CallbackEncoding* encoding;
    int width;
    bool bigEndian;
};

const Form Forms[] = {
    {"UTF-8", &CallbackEncodingUTF8, 1, false},
    {"UTF-16LE", &CallbackEncodingUTF16_LE, 2, false},
    {"UTF-16BE", &CallbackEncodingUTF16_BE, 2, true},
    {"UTF-32LE", &CallbackEncodingUTF32_LE, 4, false},
    {"UTF-32BE", &CallbackEncodingUTF32_BE, 4, true},
};

// The text's code points as units of the form (ASCII and BMP characters only).
QByteArray encode(const Form& form, const QString& text)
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

} // namespace

TEST(TextLineEnds, LineEndsAreWholeCharactersOfTheEncoding)
{
    // U+0A0D and U+0D0A hold CR and LF bytes in every wide form; U+410A one LF byte.
    const QString tricky = QStringLiteral("\u0A0D\u0D0A\u410A");
    const struct {
        QString text;
        int trailing;                  // characters of the line end that closes the text
        std::vector<int> starts;       // characters before each further line
    } cases[] = {
        {"", 0, {}},
        {tricky, 0, {}},
        {"a\r\nb\rc\n", 1, {3, 5}},
        {"a\rb\r\n", 2, {2}},
        {"a\n\r", 1, {2}},
        {"\r", 1, {}},
        {tricky + "\n" + tricky, 0, {4}},
        {"x\n\n", 1, {2}},
    };
    for (const Form& form : Forms) {
        Document document;
        if (document.Encoding() != form.encoding)
            ASSERT_TRUE(document.SetEncoding(form.encoding));
        const TextLineEnds ends(document);
        EXPECT_EQ(ends.Width(), form.width) << form.name;
        EXPECT_EQ(ends.OfMode(0), encode(form, "\r\n")) << form.name;
        EXPECT_EQ(ends.OfMode(1), encode(form, "\r")) << form.name;
        EXPECT_EQ(ends.OfMode(2), encode(form, "\n")) << form.name;
        EXPECT_EQ(ends.Unit(' '), encode(form, " ")) << form.name;
        for (const auto& c : cases) {
            if (form.width == 1 && c.text.contains(tricky))
                continue; // UTF-8 holds these as three bytes each, none of them CR or LF
            SCOPED_TRACE(std::string(form.name) + " " + c.text.toStdString());
            const QByteArray bytes = encode(form, c.text);
            EXPECT_EQ(ends.Trailing(bytes.constData(), bytes.size()), c.trailing * form.width);
            std::vector<int64_t> expected;
            for (int start : c.starts)
                expected.push_back(int64_t(start) * form.width);
            EXPECT_EQ(ends.StartsAfterFirst(bytes.constData(), bytes.size()), expected);
        }
        if (form.width > 1) {
            const QByteArray cut = encode(form, "a\n").left(2 * form.width - 1);
            EXPECT_EQ(ends.Trailing(cut.constData(), cut.size()), 0) << form.name << ": a unit cut short ends nothing";
        }
    }
}

TEST(TextLineEnds, TheDocumentsCharactersAreReadWhole)
{
    for (const Form& form : Forms) {
        SCOPED_TRACE(form.name);
        Document document;
        if (document.Encoding() != form.encoding)
            ASSERT_TRUE(document.SetEncoding(form.encoding));
        const QString text = QStringLiteral("a\r\n\u0A0D\n");
        const QByteArray bytes = encode(form, text);
        document.InsertText(0, bytes.constData(), bytes.size());
        const TextLineEnds ends(document);
        const int w = form.width;
        const int kinds[] = {0, '\r', '\n', 0, '\n'};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(ends.At(encode(form, text.left(i)).size()), char(kinds[i])) << i;
        EXPECT_EQ(ends.At(-w), 0);
        EXPECT_EQ(ends.At(bytes.size()), 0) << "past the end";
        if (w > 1)
            EXPECT_EQ(ends.At(w + 1), 0) << "inside a unit";
    }
}
