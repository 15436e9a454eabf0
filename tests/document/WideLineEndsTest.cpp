// The line index of documents held in UTF-16 and UTF-32: line ends are whole units (LF, CR, and
// CR LF as one end), checked against a model that reads the whole text after every change.

#include "TextDocumentTesting.h"

#include "document/CSuperBufferBase.h"
#include "document/LineBreakScanner.h"
#include "document/LinePartition.h"
#include "document/WideLineEnds.h"

#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Wide
{
    const char* name;
    const CallbackEncoding* encoding;
    int width;
    bool bigEndian;
};

const Wide Encodings[] = {
    {"UTF-16LE", &CallbackEncodingUTF16_LE, 2, false},
    {"UTF-16BE", &CallbackEncodingUTF16_BE, 2, true},
    {"UTF-32LE", &CallbackEncodingUTF32_LE, 4, false},
    {"UTF-32BE", &CallbackEncodingUTF32_BE, 4, true},
};

// The text's code points as units of the encoding.
QByteArray encode(const Wide& wide, const QString& text)
{
    QByteArray bytes;
    for (const uint code : text.toUcs4()) {
        for (int j = 0; j < wide.width; ++j) {
            const int shift = 8 * (wide.bigEndian ? wide.width - 1 - j : j);
            bytes.append(char((code >> shift) & 0xFF));
        }
    }
    return bytes;
}

// The model: line starts and ends read from the whole text.
struct Model
{
    Model(const Wide& wide, const QByteArray& bytes) : w(wide.width), text(bytes)
    {
        const int code = wide.bigEndian ? w - 1 : 0;
        auto kind = [&](int64_t q) -> char {
            if (q < 0 || q + w > text.size())
                return 0;
            for (int j = 0; j < w; ++j) {
                if (j != code && text.at(int(q + j)) != 0)
                    return 0;
            }
            const char c = text[int(q + code)];
            return c == '\n' || c == '\r' ? c : 0;
        };
        starts.push_back(0);
        for (int64_t q = 0; q + w <= text.size(); q += w) {
            if (kind(q) == '\n' || (kind(q) == '\r' && kind(q + w) != '\n'))
                starts.push_back(q + w);
        }
        for (size_t i = 0; i + 1 < starts.size(); ++i) {
            const int64_t next = starts[i + 1];
            ends.push_back(kind(next - w) == '\n' && kind(next - 2 * w) == '\r' ? next - 2 * w : next - w);
        }
        ends.push_back(text.size());
    }

    int64_t lineOf(int64_t pos) const
    {
        int64_t line = 0;
        while (line + 1 < int64_t(starts.size()) && starts[size_t(line + 1)] <= pos)
            ++line;
        return line;
    }

    int w;
    QByteArray text;
    std::vector<int64_t> starts;
    std::vector<int64_t> ends;
};

// Every line query of the document agrees with the model of its text.
void expectLinesOf(const Document& document, const Wide& wide)
{
    const Model model(wide, textOf(document));
    ASSERT_EQ(document.Lines(), int64_t(model.starts.size())) << model.text.toHex(' ').constData();
    for (int64_t line = 0; line < document.Lines(); ++line) {
        ASSERT_EQ(document.LineStart(line), model.starts[size_t(line)]) << "line " << line;
        ASSERT_EQ(document.LineEnd(line), model.ends[size_t(line)]) << "line " << line;
    }
    EXPECT_EQ(document.LineStart(document.Lines()), document.Length());
    for (int64_t pos = 0; pos <= document.Length(); ++pos)
        ASSERT_EQ(document.LineFromPosition(pos), model.lineOf(pos)) << "position " << pos;
}

struct EditCase
{
    const char* what;
    const char* text; // Latin-1 characters, one unit each
    int at;           // in units
    int deleted;      // in units
    const char* inserted;
    int64_t lines;
};

// The edges of CR LF pairs, for insertions and deletions, in every wide encoding.
TEST(WideLineEnds, EditsAroundCrLfKeepWholeLineEnds)
{
    const EditCase cases[] = {
        {"LF between CR and LF: three lines where there were two", "a\r\nb", 2, 0, "\n", 3},
        {"text ending in CR before an LF adds no line", "a\nb", 1, 0, "x\r", 2},
        {"text beginning with LF after a lone CR completes the pair", "a\rb", 2, 0, "\nc", 2},
        {"text between CR and LF that ends in CR", "a\r\nb", 2, 0, "x\r", 3},
        {"deleting the LF of a pair leaves the CR a line end", "a\r\nb", 2, 1, "", 2},
        {"deleting what separates a lone CR from an LF joins them", "a\rx\nb", 2, 1, "", 2},
        {"deleting the CR of a pair", "a\r\nb", 1, 1, "", 2},
        {"replacing the middle of CR CR LF LF", "\r\r\n\n", 1, 2, "y", 3},
        {"deleting everything", "a\r\nb\n", 0, 5, "", 1},
        {"a last line end leaves an empty last line", "a", 1, 0, "\r\n", 2},
    };
    for (const Wide& wide : Encodings) {
        for (const EditCase& c : cases) {
            SCOPED_TRACE(std::string(wide.name) + ": " + c.what);
            const auto document = documentWith(encode(wide, QString::fromLatin1(c.text)), wide.encoding);
            expectLinesOf(*document, wide);
            const QByteArray inserted = encode(wide, QString::fromLatin1(c.inserted));
            ASSERT_TRUE(document->ReplaceRange(int64_t(c.at) * wide.width, inserted.size(), inserted.constData(),
                                               int64_t(c.deleted) * wide.width));
            EXPECT_EQ(document->Lines(), c.lines);
            expectLinesOf(*document, wide);
        }
    }
}

// Units that hold the bytes of LF or CR without being one (U+0A0D, U+0D0A, U+000A in the other
// byte order) end no line, at any alignment of the text's bytes.
TEST(WideLineEnds, UnitsThatOnlyContainLineEndBytesEndNoLine)
{
    const QString text = QString::fromUcs4(U"\u0A0D\u0D0A\u0A00x\u0D00\n\u0A0A");
    for (const Wide& wide : Encodings) {
        SCOPED_TRACE(wide.name);
        const auto document = documentWith(encode(wide, text), wide.encoding);
        EXPECT_EQ(document->Lines(), 2);
        expectLinesOf(*document, wide);
    }
}

// A change that is no whole number of units shifts every later unit boundary: the index follows
// the bytes as they now pair up, and taking the byte out again restores it.
TEST(WideLineEnds, ChangesOfPartUnitsRealignTheLinesAfterThem)
{
    for (const Wide& wide : Encodings) {
        SCOPED_TRACE(wide.name);
        const auto document = documentWith(encode(wide, QStringLiteral("ab\ncd\r\nef\n")), wide.encoding);
        const int64_t lines = document->Lines();
        ASSERT_TRUE(document->InsertText(1, "\x01", 1));
        expectLinesOf(*document, wide);
        EXPECT_EQ(document->Lines(), 1);
        ASSERT_TRUE(document->DeleteChars(1, 1));
        expectLinesOf(*document, wide);
        EXPECT_EQ(document->Lines(), lines);
        // A text of odd length: its last unit is cut short and ends no line.
        ASSERT_TRUE(document->InsertText(document->Length(), "\n", 1));
        expectLinesOf(*document, wide);
        EXPECT_EQ(document->Lines(), lines);
    }
}

// Random changes over texts dense with line ends and look-alike units, some of part units, in
// the in-memory buffer and the large-file store; undoing them all walks back through the same
// states.
TEST(WideLineEnds, RandomChangesMatchTheModelAndUndoBack)
{
    const char32_t alphabet[] = {U'a', U'\r', U'\n', U'\r', U'\n', 0x0A0D, 0x0D0A, 0x0A00};
    for (const bool huge : {false, true}) {
        for (const Wide& wide : Encodings) {
            SCOPED_TRACE(std::string(wide.name) + (huge ? " large-file store" : " in memory"));
            auto document = documentWith(QByteArray(), wide.encoding);
            if (huge)
                document->SetHugeMode(true);
            std::mt19937 random(uint32_t(wide.width * 2 + wide.bigEndian + huge * 8));
            std::vector<QByteArray> texts{textOf(*document)};
            for (int step = 0; step < 150; ++step) {
                const int64_t length = document->Length();
                QString units;
                for (int n = int(random() % 6); n > 0; --n)
                    units += QString::fromUcs4(&alphabet[random() % std::size(alphabet)], 1);
                QByteArray inserted = encode(wide, units);
                const bool partUnit = random() % 10 == 0;
                int64_t at = length > 0 ? int64_t(random() % uint32_t(length + 1)) : 0;
                const int64_t deletable = std::min<int64_t>(length - at, 12);
                int64_t deleted = deletable > 0 ? int64_t(random() % uint32_t(deletable + 1)) : 0;
                if (!partUnit) {
                    at -= at % wide.width;
                    deleted -= deleted % wide.width;
                } else if (!inserted.isEmpty() && random() % 2) {
                    inserted.chop(1);
                }
                if (inserted.isEmpty() && deleted == 0)
                    continue;
                ASSERT_TRUE(document->ReplaceRange(at, inserted.size(), inserted.constData(), deleted));
                expectLinesOf(*document, wide);
                texts.push_back(textOf(*document));
            }
            while (document->CanUndo()) {
                document->UndoStep(false, nullptr, false);
                expectLinesOf(*document, wide);
            }
            EXPECT_EQ(textOf(*document), texts.front());
            while (document->CanRedo()) {
                document->UndoStep(true, nullptr, false);
                expectLinesOf(*document, wide);
            }
            EXPECT_EQ(textOf(*document), texts.back());
        }
    }
}

// A file loaded in chunks carries line starts the reader found byte by byte; a wide document
// finds its own, also where a chunk edge splits a unit or a CR LF pair.
TEST(WideLineEnds, LoadedChunksFindWholeLineEndsAcrossChunkEdges)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QString::number(i) + QLatin1String(i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    for (const Wide& wide : Encodings) {
        SCOPED_TRACE(wide.name);
        const QByteArray bytes = encode(wide, text);
        const auto document = documentWith(QByteArray(), wide.encoding);
        for (int at = 0; at < bytes.size();) {
            const int len = std::min(bytes.size() - at, 7 + at % 5);
            PreScannedChunk chunk;
            chunk.fileOffset = at;
            chunk.firstByte = bytes[at];
            chunk.lastByte = bytes[at + len - 1];
            LineStartsInPieces starts(0, true);
            starts.Add(bytes.constData() + at, len);
            chunk.lineStarts = starts.Finish();
            document->buffer->SetPreScannedChunk(chunk);
            ASSERT_TRUE(document->InsertText(document->Length(), bytes.constData() + at, len));
            document->buffer->ClearPreScannedChunk();
            at += len;
        }
        EXPECT_EQ(document->Lines(), 201);
        expectLinesOf(*document, wide);
    }
}

// A change of encoding that changes the width of the line ends finds the text's lines again.
TEST(WideLineEnds, ChangingTheEncodingRescansTheLines)
{
    const Wide& utf16 = Encodings[0];
    const QByteArray bytes = encode(utf16, QStringLiteral("one\r\ntwo\nthree\r"));
    const auto document = documentWith(bytes, &CallbackEncodingUTF8);
    // Read one byte at a time, the zero bytes are characters and every LF or CR byte a line end:
    // the CR's zero byte keeps it apart from the LF.
    EXPECT_EQ(document->Lines(), 5);
    EXPECT_EQ(document->LineStart(1), 7);
    ASSERT_TRUE(document->SetEncoding(utf16.encoding));
    EXPECT_EQ(document->Lines(), 4);
    expectLinesOf(*document, utf16);
    EXPECT_EQ(document->LineStart(1), 10);
    ASSERT_TRUE(document->SetEncoding(&CallbackEncodingISO_8859_1));
    EXPECT_EQ(document->Lines(), 5);
    EXPECT_EQ(document->LineStart(1), 7);
    EXPECT_EQ(document->LineEnd(0), 6);
}

// Rewriting line ends writes whole units; the CR LF pair is one character to moves and deletion.
TEST(WideLineEnds, ConvertingAndMovingOverLineEndsUseWholeUnits)
{
    struct Conversion
    {
        int mode; // 0 CR LF, 1 CR, 2 LF
        const char* expected;
    };
    const Conversion conversions[] = {{0, "a\r\nb\r\nc\r\n\r\nd"}, {1, "a\rb\rc\r\rd"}, {2, "a\nb\nc\n\nd"}};
    const QString text = QStringLiteral("a\r\nb\rc\n\rd");
    for (const Wide& wide : Encodings) {
        SCOPED_TRACE(wide.name);
        for (const Conversion& c : conversions) {
            const auto document = documentWith(encode(wide, text), wide.encoding);
            document->ConvertLineEndings(c.mode, int32_t(document->Lines()));
            EXPECT_EQ(textOf(*document), encode(wide, QString::fromLatin1(c.expected))) << c.mode;
            expectLinesOf(*document, wide);
        }

        const int64_t w = wide.width;
        const auto document = documentWith(encode(wide, QStringLiteral("a\r\nb")), wide.encoding);
        const int64_t cr = w;
        const int64_t lf = 2 * w;
        EXPECT_EQ(document->LenChar(cr), 2 * w);
        EXPECT_EQ(document->MovePositionOutsideChar(lf, 1), lf + w);
        EXPECT_EQ(document->MovePositionOutsideChar(lf, -1), cr);
        EXPECT_EQ(document->MoveByCharacters(0, 2), lf + w);
        EXPECT_EQ(document->MoveByCharacters(lf + w, -1), cr);
        EXPECT_EQ(document->DeleteCharacter(lf + w, false), 2 * w);
        EXPECT_EQ(textOf(*document), encode(wide, QStringLiteral("ab")));
        EXPECT_EQ(document->Lines(), 1);
    }
}

// Above a million lines the index keeps one start in a block of lines and splits a block when a
// query needs a line inside it; the split finds whole line ends too.
TEST(WideLineEnds, SparseIndexSplitsBlocksAtWholeLineEnds)
{
    const Wide& wide = Encodings[1];
    const int64_t lines = LinePartition::SparseThreshold + 20000;
    const QByteArray pieces[] = {encode(wide, QStringLiteral("\u0A0D\r\n")), encode(wide, QStringLiteral("\r")),
                                 encode(wide, QStringLiteral("x\n"))};
    QByteArray bytes;
    bytes.reserve(int(lines * 3 * wide.width));
    for (int64_t i = 0; i < lines; ++i)
        bytes += pieces[i % 7 == 0 ? 0 : i % 5 == 0 ? 1 : 2];
    const auto document = documentWith(bytes, wide.encoding);
    ASSERT_TRUE(document->buffer->LineIndex().IsSparse());
    const Model model(wide, bytes);
    ASSERT_EQ(document->Lines(), int64_t(model.starts.size()));
    std::mt19937 random(7);
    for (int probe = 0; probe < 2000; ++probe) {
        const int64_t line = int64_t(random() % uint32_t(model.starts.size()));
        ASSERT_EQ(document->LineStart(line), model.starts[size_t(line)]) << line;
        ASSERT_EQ(document->LineEnd(line), model.ends[size_t(line)]) << line;
        const int64_t pos = model.starts[size_t(line)] + (line % 3 == 0 ? 1 : 0);
        ASSERT_EQ(document->LineFromPosition(pos), line) << pos;
    }
}

} // namespace
