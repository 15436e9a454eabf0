// Reading a document: ranges in either argument order, copies and comparisons, snapshots read on
// another thread, encodings, saving through the buffer's save path, case changes, blank tests,
// and rewriting lines by a line diff.

#include "PlainDocument.h"
#include "document/Document.h"
#include "document/LineDiff.h"
#include "document/Snapshot.h"
#include "document/SplitVector.h"
#include "regex/CallbackEncoding.h"
#include "regex/RegexLibrary.h"
#include "support/RecordingWatcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>

namespace {

using Kind = RecordingWatcher::Kind;

// An unreadable file yields a marker text rather than empty bytes, so a comparison with expected
// content fails visibly and can't be mistaken for an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Covers the argument rules shared by the range readers: the ends may be swapped, positions past
// the text fall back to its length, and a negative start counts as 0.
TEST(DocumentText, RangesAreClampedAndEitherOrder)
{
    const auto document = plainDocument("0123456789abcdef");
    const int64_t length = document->Length();
    EXPECT_EQ(document->GetTextRange(10, 5), "56789");
    EXPECT_EQ(document->GetTextRange(10, 5), document->GetTextRange(5, 10));
    // An end of -1 stands for the end of the text, while a negative start, as in (-3, 2) below, is
    // clamped to 0.
    EXPECT_EQ(document->GetTextRange(0, -1), "0123456789abcdef");
    // Both ends lie beyond the 16 bytes, so both clamp to 16 and the range is empty.
    EXPECT_EQ(document->GetTextRange(length + 5, length + 9), "");
    EXPECT_EQ(document->GetTextRange(-3, 2), "01");
    EXPECT_EQ(document->TextBytes(12, -1), QByteArray("cdef"));
    EXPECT_EQ(document->TextBytes(12, 100), QByteArray("cdef"));
    EXPECT_EQ(document->TextBytes(-4, 2), QByteArray("01"));

    EXPECT_TRUE(document->RangeEquals(3, 6, "345"));
    // The lengths must agree too: three bytes of text never equal a two-byte string, even though
    // it is a prefix of them.
    EXPECT_FALSE(document->RangeEquals(3, 6, "34"));
    EXPECT_FALSE(document->RangeEquals(3, 6, "346"));
    // The range clamps to nothing at the end of the text, and an empty range equals the empty
    // string.
    EXPECT_TRUE(document->RangeEquals(length, length + 4, ""));

    SplitVector<char> copy;
    copy.InsertFromArray(0, "<", 1);
    // The copy is appended behind what the target already holds: 14 to 26 clamps to 14 to 16 and
    // adds "ef" after the "<". The empty range 5 to 5 then adds nothing, which gives the length 3.
    document->CopyRangeInto(copy, 14, length + 10);
    document->CopyRangeInto(copy, 5, 5);
    ASSERT_EQ(copy.Length(), 3);
    EXPECT_EQ(std::string(copy.ContiguousData(), 3), "<ef");
}

TEST(DocumentText, CommonPrefixWalksTheBufferBlocks)
{
    const std::string text(60, 'x');
    const auto document = plainDocument(text);
    // An edit leaves the gap at 20, so [0, 60) is stored in two blocks.
    document->InsertString(20, "y");
    // Deleting the inserted byte restores the 60 x's but not the old storage, so the comparison
    // has to cross from one block into the next.
    document->DeleteChars(20, 1);
    int64_t blockStart = 0;
    int64_t blockEnd = 0;
    document->BufferBlockAt(5, &blockStart, &blockEnd);
    // Without this split the checks below would pass without ever leaving the first block, hence
    // the assertion.
    ASSERT_EQ(blockEnd, 20);

    std::string bytes(40, 'x');
    // The 40 bytes cover positions 5 to 45: 15 come from the block before the gap and 25 from the
    // block behind it.
    EXPECT_EQ(document->CommonPrefixLength(bytes.data(), 40, 5, 60), 40);
    // The limit 30 ends the comparison early: 30 - 5 = 25 bytes, although more would match.
    EXPECT_EQ(document->CommonPrefixLength(bytes.data(), 40, 5, 30), 25);
    bytes[37] = 'z';
    // Index 37 meets position 42 in the second block, so the result is the 15 bytes of the first
    // block plus 22 of the second.
    EXPECT_EQ(document->CommonPrefixLength(bytes.data(), 40, 5, 60), 37);
    bytes[0] = 'z';
    EXPECT_EQ(document->CommonPrefixLength(bytes.data(), 40, 5, 60), 0);
    EXPECT_EQ(document->CommonPrefixLength(bytes.data(), 0, 5, 60), 0);
}

// A reader thread compares the whole snapshot with the original text again and again while this
// thread edits the document. The snapshot has to keep both its length and its bytes.
TEST(DocumentText, SnapshotKeepsItsTextWhileTheGuiThreadEdits)
{
    std::string original;
    for (int i = 0; i < 2000; ++i)
        original += "line " + std::to_string(i) + "\n";
    const auto document = plainDocument(original);
    std::unique_ptr<Snapshot> snapshot = document->TakeSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->Codec(), document->Codec());

    std::atomic<bool> editing{true};
    std::atomic<int> mismatches{0};
    std::atomic<int> passes{0};
    std::thread reader([&] {
        // The second condition guarantees one full comparison even if all the edits are done
        // before the thread gets to run.
        while (editing.load() || passes.load() == 0) {
            const int64_t length = snapshot->Length();
            const char* bytes = snapshot->RangePointer(0, length);
            if (length != int64_t(original.size()) || std::string(bytes, size_t(length)) != original)
                ++mismatches;
            ++passes;
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Each round inserts four bytes and deletes three, at positions that drift apart. The
        // modulo keeps the insertion inside the text, and the - 3 leaves room for the three bytes
        // to delete.
        document->InsertString(int64_t(i) * 7 % document->Length(), "edit");
        document->DeleteChars(int64_t(i) * 13 % (document->Length() - 3), 3);
    }
    // The flag must be cleared before the join, since the reader loops for as long as it is set.
    editing = false;
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Makes sure the edits really changed the document; otherwise an unchanged snapshot would
    // prove nothing.
    EXPECT_NE(plainText(*document), original);
}

TEST(DocumentText, HugeDocumentRefusesSnapshotsWhileSaving)
{
    const auto document = plainDocument("");
    // Huge mode is switched on while the document is still empty, and the text follows through an
    // ordinary insertion.
    document->SetHugeMode(true);
    document->InsertString(0, "large text");
    // The flag is set by hand here, so no save has to be running. While it is set TakeSnapshot
    // returns null, and a caller has to expect that.
    document->snapshotsRefused = true;
    EXPECT_FALSE(document->TakeSnapshot());
    document->snapshotsRefused = false;
    const std::unique_ptr<Snapshot> snapshot = document->TakeSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(std::string(snapshot->RangePointer(0, snapshot->Length()), size_t(snapshot->Length())), "large text");
    EXPECT_EQ(document->GetTextRange(8, 2), "rge te");
}

// SetEncoding returns true only when the encoding really changes: null and the current encoding
// are both refused. The codec follows the encoding.
TEST(DocumentText, EncodingChangesOnlyToAnotherOne)
{
    const auto document = plainDocument("text");
    ASSERT_EQ(document->Encoding(), &CallbackEncodingUTF8);
    EXPECT_EQ(document->Codec()->name(), QByteArray("UTF-8"));
    EXPECT_FALSE(document->SetEncoding(nullptr));
    EXPECT_FALSE(document->SetEncoding(&CallbackEncodingUTF8));
    EXPECT_TRUE(document->SetEncoding(&CallbackEncodingISO_8859_1));
    EXPECT_EQ(document->Encoding(), &CallbackEncodingISO_8859_1);
    EXPECT_EQ(document->Codec()->name(), QByteArray("ISO-8859-1"));
}

TEST(DocumentText, SavesRangesWithAndWithoutBomAndInAnotherCodec)
{
    // The literal is split before the "e" because a hexadecimal escape would otherwise take that
    // letter as another digit. The first line has 8 bytes: "Gr" 2, two umlaut-range letters of 2
    // each, "e" and the line feed.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e\nzwei";
    const auto document = plainDocument(text);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        bool bom;
        const char* codec; // null: the document's
        int64_t start;
        int64_t end;
        QByteArray expected;
    };
    // Start and end count bytes of the document, not of the file: 0 to 8 is the whole first line,
    // which takes only 6 bytes in Latin-1. The UTF-16 bytes contain zeros, so their size is given
    // explicitly.
    const Case cases[] = {
        {"plain", false, nullptr, 0, int64_t(text.size()), QByteArray::fromStdString(text)},
        {"with a byte-order mark", true, nullptr, 0, int64_t(text.size()),
         "\xEF\xBB\xBF" + QByteArray::fromStdString(text)},
        {"a range", false, nullptr, 8, int64_t(text.size()), "zwei"},
        {"in Latin-1", false, "ISO-8859-1", 0, 8, "Gr\xFC\xDF" "e\n"},
        {"in UTF-16LE with its mark", true, "UTF-16LE", 0, 2, QByteArray("\xFF\xFEG\0r\0", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        // The result is an error text, empty on success. A null codec keeps the document's own
        // encoding.
        const QString error = document->SaveToFile(path, c.bom, c.codec ? QTextCodec::codecForName(c.codec) : nullptr,
                                                   c.start, c.end);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(fileBytes(path), c.expected);
    }
}

// Characters beyond the first plane take exactly four bytes in UTF-32, also where one straddles
// the edge between two pieces the save converts separately.
TEST(DocumentText, SavesCharactersBeyondTheFirstPlaneInUtf32)
{
    const std::string smile = "\xF0\x9F\x98\x80";
    // The four bytes of the character occupy 1023998 to 1024001, two on each side of offset
    // 1024000.
    const std::string straddling = std::string(1024000 - 2, 'a') + smile + "z";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const std::string& text : {"a" + smile + "z", straddling}) {
        const auto document = plainDocument(text);
        for (const char* codec : {"UTF-32LE", "UTF-32BE"}) {
            SCOPED_TRACE(codec);
            const QString path = folder.filePath(QString::fromLatin1(codec));
            const QString error = document->SaveToFile(path, false, QTextCodec::codecForName(codec), 0, -1);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            // toUcs4 joins surrogate pairs, so there is one entry for each character. The size
            // check below would catch a pair written as two separate units, which takes eight
            // bytes.
            const QVector<uint> expected = QString::fromStdString(text).toUcs4();
            const QByteArray bytes = fileBytes(path);
            ASSERT_EQ(bytes.size(), expected.size() * 4);
            const bool big = QByteArray(codec).endsWith("BE");
            // Looks at about 64 characters spread over the text. The maximum keeps the step at 1
            // for the three-character text, where 3 / 64 would be 0 and the loop would not
            // advance.
            for (int i = 0; i < expected.size(); i += std::max(1, expected.size() / 64)) {
                uint value = 0;
                // Assembles the value byte by byte: the first byte is shifted by 24 in big-endian
                // order and by 0 in little-endian order.
                for (int b = 0; b < 4; ++b)
                    value |= uint(uchar(bytes[i * 4 + b])) << (big ? 24 - 8 * b : 8 * b);
                EXPECT_EQ(value, expected[i]) << "character " << i;
            }
            // Checked on its own because the sampling can miss it: in the long text the step is
            // 16000 and the character has index 1023998.
            const int last = expected.size() - 2; // the smile in both texts
            EXPECT_EQ(bytes.mid(last * 4, 4), big ? QByteArray("\0\x01\xF6\0", 4) : QByteArray("\0\xF6\x01\0", 4));
        }
    }
}

TEST(DocumentText, FailingSaveReportsItsErrorAndLeavesTheTarget)
{
    const auto document = plainDocument("\xE2\x82\xAC 5");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missing = folder.filePath("no/such/folder/file.txt");
    EXPECT_FALSE(document->SaveToFile(missing, false, nullptr, 0, -1).isEmpty());
    EXPECT_FALSE(QFile::exists(missing));

    // The euro sign has no Latin-1 byte: the save must fail rather than write a '?'.
    const QString target = folder.filePath("kept.txt");
    {
        // The inner block closes the file, which writes out "old", before the save touches the
        // same path.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // The euro sign takes three bytes, so 0 to 5 is the whole text.
    EXPECT_FALSE(document->SaveToFile(target, false, QTextCodec::codecForName("ISO-8859-1"), 0, 5).isEmpty());
    // The old content must survive, so a failing save may not have emptied or partly overwritten
    // its target.
    EXPECT_EQ(fileBytes(target), QByteArray("old"));
}

TEST(DocumentText, BlankTests)
{
    //                                  0 1 2 3  4 5 6 7 8 9 0 1 2  3
    const auto document = plainDocument(" \t \r\nab  \n\xE3\x80\x80x");
    // The end is exclusive: 0 to 5 holds blanks and the CR LF, and the letter at 5 is first
    // included by the range 0 to 6 below.
    EXPECT_TRUE(document->IsRangeBlank(0, 5));
    EXPECT_TRUE(document->IsRangeBlank(5, 0));
    EXPECT_FALSE(document->IsRangeBlank(0, 6));
    EXPECT_TRUE(document->IsLineBlank(0));
    EXPECT_FALSE(document->IsLineBlank(1));
    struct Case {
        int64_t start;
        int64_t end;
        bool forward;
        int64_t expected;
    };
    // Forward looks at the character at the position, backward at the one before it. The end is
    // the limit, with -1 for the end of the text. From 9 back the blanks at 8 and 7 are skipped
    // and the b at 6 stops the walk, giving 7. The ideographic space is crossed as a whole, three
    // bytes either way.
    const Case cases[] = {
        {0, -1, true, 5},  // to the first letter, over CR LF
        {9, 5, false, 7},  // back from the end of "ab  ": right after the b
        {4, 0, false, 0},  // all blank back to the limit
        {10, -1, true, 13}, // an ideographic space is white space too
        {13, 10, false, 10},
        {7, 7, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << (c.forward ? " forward" : " backward"));
        EXPECT_EQ(document->SkipBlanks(c.start, c.end, c.forward), c.expected);
    }
}

TEST(DocumentText, ChangeCaseConvertsCharacterByCharacter)
{
    struct Case {
        const char* text;
        int mode;
        const char* expected;
    };
    // Mode 0 lowers, 1 raises, 2 capitalises each word and 3 swaps the case. The sharp s stays in
    // mode 1, as its upper-case form would be two characters.
    const Case cases[] = {
        {"hello wORLD", 0, "hello world"},
        {"hello wORLD", 1, "HELLO WORLD"},
        {"hello wORLD", 2, "Hello World"},
        {"aB", 3, "Ab"},
        {"stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9", 1, "STRA\xC3\x9F" "E \xC3\x89T\xC3\x89"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto document = plainDocument(c.text);
        EXPECT_EQ(document->ChangeCase(0, document->Length(), c.mode), 0);
        EXPECT_EQ(plainText(*document), c.expected);
    }
    // Only the range changes, and its ends move off the inside of a character.
    const auto document = plainDocument("\xC3\xA9t\xC3\xA9 abc");
    // The ends come swapped and both lie inside a two-byte character. Each moves back to the start
    // of its character, 1 to 0 and 4 to 3, so the first accented letter is converted and the
    // second is not.
    document->ChangeCase(4, 1, 1);
    EXPECT_EQ(plainText(*document), "\xC3\x89T\xC3\xA9 abc");
}

TEST(DocumentText, ChangeCaseFollowsLengthChangingCharacters)
{
    // The dotless i (two bytes) upper-cases to 'I' (one byte): the rest of the range must still
    // be converted and nothing after it.
    const auto document = plainDocument("\xC4\xB1" "abcd");
    // The range 0 to 4 holds the dotless i, a and b. The result -1 is the change in length. Once
    // the text has shrunk, c stands at 3, so an end left at 4 would convert it as well.
    EXPECT_EQ(document->ChangeCase(0, 4, 1), -1);
    EXPECT_EQ(plainText(*document), "IABcd");
}

// Lines are joined by line feeds. With a final line end the document has one more line than count,
// an empty one.
std::string numberedLines(int count, bool finalLineEnd)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line" + std::to_string(i) + (i + 1 < count || finalLineEnd ? "\n" : "");
    return text;
}

TEST(DocumentText, LinesMoveByDiffInTheMiddle)
{
    RecordingWatcher watcher; // outlives the document, which tells it of its end
    const auto document = plainDocument("head\nA\nB\nC\ntail\n");
    document->AddWatcher(&watcher);
    // Each entry is an old line counted from the first line of the block, in its new order: {2, 0,
    // 1} puts C first, then A and B.
    document->ReplaceLinesByDiff(1, {2, 0, 1});
    EXPECT_EQ(plainText(*document), "head\nC\nA\nB\ntail\n");
    // One deletion and one insertion: the lines that keep their order are not touched.
    const auto changes = watcher.callsOf(Kind::TextChanged);
    // Only C moves: its two bytes "C\n" are deleted and inserted again.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].record.deleted, 2);
    EXPECT_EQ(changes[1].record.inserted, 2);
}

TEST(DocumentText, LinesMoveByDiffAtTheEndWithoutFinalLineEnd)
{
    struct Case {
        const char* text;
        int64_t firstLine;
        std::vector<int32_t> order;
        const char* expected;
    };
    // When a line without a line end moves up, it needs one, and the new last line has to give its
    // own up. The CR LF case shows that the kind of line end is kept. "A\nB\n" counts as three
    // lines, the last one empty.
    const Case cases[] = {
        {"head\nA\nB\nC", 1, {2, 0, 1}, "head\nC\nA\nB"},
        {"head\nA\r\nB\r\nC", 1, {2, 1, 0}, "head\nC\r\nB\r\nA"},
        {"A\nB\nC", 0, {1, 2, 0}, "B\nC\nA"},
        {"A\nB\nC", 0, {0, 2, 1}, "A\nC\nB"},
        {"A\nB\nC", 0, {0, 1, 2}, "A\nB\nC"},
        {"A\nB\n", 0, {2, 0, 1}, "\nA\nB"},
        {"x\nA\nB\nC\nD", 1, {3, 1, 2, 0}, "x\nD\nB\nC\nA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto document = plainDocument(c.text);
        EXPECT_EQ(document->ReplaceLinesByDiff(c.firstLine, c.order), 0);
        EXPECT_EQ(plainText(*document), c.expected);
    }
}

TEST(DocumentText, LinesByDiffRefusesOrdersThatWouldLoseOrRepeatLines)
{
    const std::string text = "A\nB\nC\n";
    const auto document = plainDocument(text);
    // Refused in turn: a line named twice, a line that does not exist, a negative first line, and
    // a block that starts at the last line but names two. The text stays as it was.
    EXPECT_EQ(document->ReplaceLinesByDiff(0, {0, 0, 1}), 0);
    EXPECT_EQ(document->ReplaceLinesByDiff(0, {0, 7}), 0);
    EXPECT_EQ(document->ReplaceLinesByDiff(-1, {1, 0}), 0);
    EXPECT_EQ(document->ReplaceLinesByDiff(3, {1, 0}), 0);
    EXPECT_EQ(plainText(*document), text);
    // A shorter order drops the lines of the block it does not name.
    document->ReplaceLinesByDiff(0, {2, 0});
    EXPECT_EQ(plainText(*document), "C\nA\n");
}

TEST(DocumentText, RandomLineOrdersMatchAPlainModel)
{
    std::mt19937 random(11);
    for (int round = 0; round < 60; ++round) {
        const int lines = 1 + int(random() % 12);
        const bool finalLineEnd = random() % 2 == 0;
        const std::string text = numberedLines(lines, finalLineEnd);
        const auto document = plainDocument(text);
        // Includes the empty line after a final line end, so that line can be moved too.
        const int64_t total = document->Lines();
        const int64_t first = int64_t(random() % uint32_t(total));
        // The count runs from 1 to total - first, so the block always fits between first and the
        // last line.
        const int64_t count = 1 + int64_t(random() % uint32_t(total - first));
        std::vector<int32_t> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);

        std::vector<std::string> model;
        // The model is read before the rewrite and holds the lines without their ends.
        for (int64_t line = 0; line < total; ++line)
            model.push_back(document->GetTextRange(document->LineStart(line), document->LineEnd(line)));
        std::vector<std::string> expectedLines(model.begin(), model.begin() + first);
        for (const int32_t i : order)
            expectedLines.push_back(model[size_t(first + i)]);
        expectedLines.insert(expectedLines.end(), model.begin() + first + count, model.end());
        std::string expected;
        // Line feeds go only between lines. An empty last line therefore reproduces a final line
        // end without a special case.
        for (size_t i = 0; i < expectedLines.size(); ++i)
            expected += expectedLines[i] + (i + 1 < expectedLines.size() ? "\n" : "");

        SCOPED_TRACE(testing::Message() << "round " << round);
        document->ReplaceLinesByDiff(first, order);
        EXPECT_EQ(plainText(*document), expected);
    }
}

TEST(DocumentText, HugeDiffsRunInTheFastModeFromTheThreshold)
{
    for (const size_t lines : {HugeLineDiff - 1, HugeLineDiff}) {
        std::vector<int32_t> order(lines);
        std::iota(order.begin(), order.end(), 0);
        std::rotate(order.begin(), order.begin() + 1, order.end());
        const LineDiff diff = diffLines(int32_t(lines), order);
        EXPECT_EQ(diff.huge, lines >= HugeLineDiff) << lines;
        EXPECT_EQ(diff.edits, 2) << lines;
    }
    // The longest run of lines that keep their order, not necessarily adjacent: 0, 1, 4, 5 or 0,
    // 1, 2, 5.
    EXPECT_EQ(commonLineCount({3, 0, 1, 4, 2, 5}), 4);
}

TEST(DocumentText, HugeShuffleIsRewrittenAsOneBlock)
{
    const int lines = int(HugeLineDiff);
    const std::string text = "first\n" + numberedLines(lines, false);
    RecordingWatcher watcher;
    const auto document = plainDocument(text);
    std::vector<int32_t> order(static_cast<size_t>(lines));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    document->AddWatcher(&watcher);
    document->ReplaceLinesByDiff(1, order);

    // The whole rewrite reaches the watcher as a single change, not as thousands of small ones.
    ASSERT_EQ(watcher.callsOf(Kind::TextChanged).size(), 1u);
    std::string expected = "first\n";
    for (int i = 0; i < lines; ++i)
        expected += "line" + std::to_string(order[size_t(i)]) + (i + 1 < lines ? "\n" : "");
    EXPECT_EQ(plainText(*document), expected);

    // A huge block where one line moves still edits only that line.
    watcher.clear();
    // These indexes refer to the lines as they stand after the shuffle, so only the line now at
    // the top of the block moves.
    std::vector<int32_t> rotated(static_cast<size_t>(lines));
    std::iota(rotated.begin(), rotated.end(), 0);
    std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
    document->ReplaceLinesByDiff(1, rotated);
    // The last line borrows a line end while the first line moves behind it: four edits.
    EXPECT_EQ(watcher.callsOf(Kind::TextChanged).size(), 4u);
}

} // namespace

// In two-byte text a line starts after the whole unit of its line feed, CR LF is one line end
// and the last line feed leaves an empty line behind.
TEST(DocumentText, TwoByteTextLinesStartAfterWholeLineEnds)
{
    const QString text = QStringLiteral("a\nb\r\nc\n");
    // The units are copied in the machine's own byte order, which has to be little-endian to match
    // the encoding set below. The seven units make 14 bytes.
    const QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    Document document;
    // The encoding is set before the text goes in, so the line ends are recognised in two-byte
    // units.
    ASSERT_TRUE(document.SetEncoding(&CallbackEncodingUTF16_LE));
    document.InsertText(0, bytes.constData(), bytes.size());
    EXPECT_EQ(document.Lines(), 4);
    // The offsets are bytes: a at 0, line feed at 2, b at 4, CR at 6, line feed at 8, c at 10,
    // line feed at 12. The last line starts at 14, the end of the text.
    EXPECT_EQ(document.LineStart(1), 4);
    EXPECT_EQ(document.LineStart(2), 10);
    EXPECT_EQ(document.LineStart(3), 14);
    EXPECT_EQ(document.LineEnd(0), 2);
    // The end of a line lies before its CR, not between the CR and the line feed.
    EXPECT_EQ(document.LineEnd(1), 6);
    EXPECT_EQ(document.LineEnd(2), 12);
}
