// Line ends inside byte strings of a document's encoding: single bytes in UTF-8, whole units
// in UTF-16 and UTF-32 of either byte order.

#include "document/Document.h"
#include "document/TextLineEnds.h"
#include "support/WideUnits.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace {

const WideForm Forms[] = {
    {"UTF-8", &CallbackEncodingUTF8, 1, false},
    Utf16Forms[0],
    Utf16Forms[1],
    {"UTF-32LE", &CallbackEncodingUTF32_LE, 4, false},
    {"UTF-32BE", &CallbackEncodingUTF32_BE, 4, true},
};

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
    for (const WideForm& form : Forms) {
        Document document;
        if (document.Encoding() != form.encoding) {
            ASSERT_TRUE(document.SetEncoding(form.encoding));
        }
        const TextLineEnds ends(document);
        EXPECT_EQ(ends.Width(), form.width) << form.name;
        EXPECT_EQ(ends.OfMode(0), wideUnits(form, "\r\n")) << form.name;
        EXPECT_EQ(ends.OfMode(1), wideUnits(form, "\r")) << form.name;
        EXPECT_EQ(ends.OfMode(2), wideUnits(form, "\n")) << form.name;
        EXPECT_EQ(ends.Unit(' '), wideUnits(form, " ")) << form.name;
        for (const auto& c : cases) {
            if (form.width == 1 && c.text.contains(tricky))
                continue; // UTF-8 holds these as three bytes each, none of them CR or LF
            SCOPED_TRACE(std::string(form.name) + " " + c.text.toStdString());
            const QByteArray bytes = wideUnits(form, c.text);
            EXPECT_EQ(ends.Trailing(bytes.constData(), bytes.size()), c.trailing * form.width);
            std::vector<int64_t> expected;
            for (int start : c.starts)
                expected.push_back(int64_t(start) * form.width);
            EXPECT_EQ(ends.StartsAfterFirst(bytes.constData(), bytes.size()), expected);
        }
        if (form.width > 1) {
            const QByteArray cut = wideUnits(form, "a\n").left(2 * form.width - 1);
            EXPECT_EQ(ends.Trailing(cut.constData(), cut.size()), 0) << form.name << ": a unit cut short ends nothing";
        }
    }
}

TEST(TextLineEnds, TheDocumentsCharactersAreReadWhole)
{
    for (const WideForm& form : Forms) {
        SCOPED_TRACE(form.name);
        Document document;
        if (document.Encoding() != form.encoding) {
            ASSERT_TRUE(document.SetEncoding(form.encoding));
        }
        const QString text = QStringLiteral("a\r\n\u0A0D\n");
        const QByteArray bytes = wideUnits(form, text);
        document.InsertText(0, bytes.constData(), bytes.size());
        const TextLineEnds ends(document);
        const int w = form.width;
        const int kinds[] = {0, '\r', '\n', 0, '\n'};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(ends.At(wideUnits(form, text.left(i)).size()), char(kinds[i])) << i;
        EXPECT_EQ(ends.At(-w), 0);
        EXPECT_EQ(ends.At(bytes.size()), 0) << "past the end";
        if (w > 1) {
            EXPECT_EQ(ends.At(w + 1), 0) << "inside a unit";
        }
    }
}
