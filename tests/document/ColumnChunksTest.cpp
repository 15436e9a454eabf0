// Columns of long lines summed up in chunks answer what a walk from the line's start answers:
// over lines of tabs, wide characters, combining marks, emoji, control characters and bytes of
// other encodings, in memory and in the large-file store, before and after edits and undo.
#include "TextDocumentTesting.h"

#include "document/ColumnChunks.h"
#include "support/ChunkedFileDocument.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

bool breakByte(char c) { return c == '\r' || c == '\n'; }

// The column walk from the line's start, character by character.
int64_t walkedColumn(const Document& document, int64_t position)
{
    const int64_t tab = document.TabWidth();
    int64_t column = 0;
    for (int64_t p = document.LineStart(document.LineFromPosition(position)); p < position && p < document.Length();) {
        const char c = document.CharAt(p);
        if (breakByte(c))
            break;
        column = c == '\t' ? column + tab - column % tab : column + 1;
        p += c == '\t' ? 1 : document.LenChar(p, false);
    }
    return column;
}

// Finds the last position whose column does not pass the one asked for. A column within a tab's
// span gives the position before the tab: at width 4 in "ab\tc", column 3 stops at offset 2, since
// the tab would lead to column 4. A column past the line's end gives the line's end.
int64_t walkedPosition(const Document& document, int32_t line, int64_t column)
{
    const int64_t tab = document.TabWidth();
    int64_t p = document.LineStart(line);
    int64_t current = 0;
    while (current < column && p < document.Length()) {
        const char c = document.CharAt(p);
        if (breakByte(c))
            break;
        if (c == '\t') {
            if (current + tab - current % tab > column)
                break;
            current += tab - current % tab;
            ++p;
        } else {
            p += document.LenChar(p, true);
            ++current;
        }
    }
    // Whatever length the last character reports, the result stays on the line.
    return std::min(p, document.LineEnd(line));
}

// Pieces are joined without regard to their neighbours, so characters also form at the seams: \xC3
// followed by \xA9 is a valid two-byte UTF-8 character, while either alone is malformed, and a
// lone combining mark lands after whatever was drawn before it.
struct LineCase
{
    const char* name;
    const CallbackEncoding* encoding;
    std::vector<std::string> pieces; // drawn at random to make the long line
};

const std::vector<LineCase>& lineCases()
{
    static const std::vector<LineCase> cases = {
        {"PlainAscii", &CallbackEncodingUTF8, {"The quick brown fox ", "jumps over ", "the lazy dog. "}},
        {"Tabs", &CallbackEncodingUTF8, {"\t", "ab\t", "word ", "\t\tx", "1234567"}},
        {"WideAndMarked", &CallbackEncodingUTF8,
         {"\xE6\xBC\xA2\xE5\xAD\x97", "e\xCC\x81", "\xF0\x9F\x98\x80", "a\tb", "\xCC\x81", "plain text "}},
        {"ControlCharacters", &CallbackEncodingUTF8, {"\x01", "\x7F", "\xC2\x85", "x\ty", "abc "}},
        {"MalformedUtf8", &CallbackEncodingUTF8, {"\xC3", "\xA9", "\xFF", "ok ", "\t"}},
        {"Latin1", &CallbackEncodingISO_8859_1, {"caf\xE9 ", "\t", "na\xEFve ", "plain "}},
        {"Gb18030", &CallbackEncodingGB18030, {"\xC4\xE3\xBA\xC3", "\x81\x30\x81\x30", "ab\t", "x "}},
    };
    return cases;
}

// Reaches at least the asked size and passes it by less than one piece. No piece contains a line
// break, so the result stays one line.
std::string longLine(const LineCase& lineCase, size_t bytes, std::mt19937& random)
{
    std::string text;
    while (text.size() < bytes)
        text += lineCase.pieces[random() % lineCase.pieces.size()];
    return text;
}

// Columns and positions at many places of every line agree with the walk.
void expectColumnsAsWalked(const Document& document, std::mt19937& random, const char* when)
{
    for (int64_t line = 0; line < document.Lines(); ++line) {
        const int64_t start = document.LineStart(line);
        const int64_t end = document.LineEnd(line);
        std::vector<int64_t> positions = {end, start, (start + end) / 2};
        // An empty line has no further places to draw. The + 1 lets the line's end be drawn as
        // well.
        for (int i = 0; i < 10 && end > start; ++i)
            positions.push_back(start + int64_t(random() % uint64_t(end - start + 1)));
        for (int64_t position : positions) {
            position = document.MovePositionOutsideChar(position, 1, true);
            ASSERT_EQ(document.GetColumn(position), walkedColumn(document, position))
                << when << ", line " << line << ", position " << position - start;
        }
        const int64_t lastColumn = walkedColumn(document, end);
        for (int i = 0; i < 5; ++i) {
            // Draws from 0 to lastColumn + 8, so columns past the end are asked for too and an
            // empty line still gives a nonzero divisor.
            const int64_t column = int64_t(random() % uint64_t(lastColumn + 9));
            ASSERT_EQ(document.FindColumn(int32_t(line), column), walkedPosition(document, int32_t(line), column))
                << when << ", line " << line << ", column " << column;
        }
    }
}

class ColumnChunksTest : public ::testing::TestWithParam<LineCase>
{
};

} // namespace

TEST_P(ColumnChunksTest, LongLineColumnsMatchTheWalkThroughEditsAndUndo)
{
    const LineCase& lineCase = GetParam();
    // The seed is fixed and the standard defines this generator's sequence, so a failure comes
    // back with the same text and the same edits.
    std::mt19937 random(20261218);
    const std::string line = longLine(lineCase, size_t(3 * ColumnChunks::ChunkBytes), random);
    // The long line does not start at position 0, so its columns must be counted from the line's
    // start, not the text's. The last line has no line break and may end in a cut-off character.
    const std::string text = "short first line\n" + line + "\n\tafter\n" + line.substr(0, 1000);
    auto document = documentWith(QByteArray::fromStdString(text), lineCase.encoding);
    document->SetTabSize(4);
    document->DeleteUndoHistory(); // undo below stops at the loaded text
    expectColumnsAsWalked(*document, random, "as loaded");

    // Four edits of each kind, checked one by one, so that a sum left stale by an edit shows
    // before the next edit can hide it.
    for (int edit = 0; edit < 12; ++edit) {
        const int64_t at = document->MovePositionOutsideChar(int64_t(random() % uint64_t(document->Length())), 1, true);
        const int kind = edit % 3;
        if (kind == 0) {
            const std::string& piece = lineCase.pieces[random() % lineCase.pieces.size()];
            document->InsertString(at, piece);
        } else if (kind == 1) {
            // The length is capped at the text's end but not moved to a character edge, so a
            // deletion may leave stray bytes of a character behind.
            document->DeleteChars(at, std::min<int64_t>(document->Length() - at, int64_t(random() % 5000)));
        } else {
            document->InsertString(at, edit % 2 ? "\t" : "\n"); // a new line splits the long one
        }
        expectColumnsAsWalked(*document, random, "after an edit");
    }
    while (document->CanUndo())
        document->UndoStep(false, nullptr, false);
    expectColumnsAsWalked(*document, random, "after undoing every edit");
    // Compared as a plain condition, so a mismatch prints the message instead of two very long
    // texts.
    EXPECT_TRUE(textOf(*document).toStdString() == text) << "undo did not bring the loaded text back";

    document->SetTabSize(8); // the sums of the old tab size no longer hold
    expectColumnsAsWalked(*document, random, "with another tab size");
}

TEST_P(ColumnChunksTest, LongLineInTheLargeFileStoreMatchesTheWalk)
{
    const LineCase& lineCase = GetParam();
    if (lineCase.encoding != &CallbackEncodingUTF8)
        GTEST_SKIP() << "the large-file store is exercised in UTF-8";
    std::mt19937 random(7);
    std::string text = longLine(lineCase, size_t(3 * ColumnChunks::ChunkBytes), random) + "\nend";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::shared_ptr<Document> document = largeFileDocument(dir.filePath(QStringLiteral("line.txt")), text, 4096, random);
    expectColumnsAsWalked(*document, random, "in the large-file store");
    document->InsertString(document->LineEnd(0) / 3, "\t\xE6\xBC\xA2");
    expectColumnsAsWalked(*document, random, "after an edit in the large-file store");
}

// GoogleTest builds the test names from these case names, so they must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Lines, ColumnChunksTest, ::testing::ValuesIn(lineCases()),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });
