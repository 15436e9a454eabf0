// What the editor gives the document's mark scanners, and the save-range message, over a real
// document with its worker pool and real files.
#include "EngineScanner.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/MarkScanner.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "editor/SearchScope.h"
#include "regex/OnigCompile.h"
#include "regex/RegexLibrary.h"
#include "support/CompilePattern.h"
#include "support/HeadlessEngine.h"
#include "support/WaitUntil.h"
#include "view/ScrollState.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

void setText(HeadlessEngine& engine, const std::string& text)
{
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
}

// Polls until the engine reports that no scan is at work. The result is false when the wait gives
// up, so callers assert on it instead of reading half-finished results.
bool scanDone(HeadlessEngine& engine)
{
    return waitUntil([&] { return !engine.send(Message::isScanning).toBool(); });
}

} // namespace

// Sends the same search twice and uses the scanner's step count to tell whether the second one did
// any work.
TEST(ScannerPatterns, FindPatternScansOnceAndReportsTheMatchAtTheSelection)
{
    HeadlessEngine engine;
    setText(engine, "ab xx ab xx ab");
    EXPECT_FALSE(engine.send(Message::hasFindPattern).toBool());
    const OnigRegexHandle pattern = compilePattern("ab");
    engine.send(Message::highlightSearch, QVariant::fromValue(pattern), false);
    EXPECT_TRUE(engine.send(Message::hasFindPattern).toBool());
    // The event and isScanning are separate signals, so both are awaited before Steps() is read. A
    // step count taken earlier could still grow and fail the comparison below.
    ASSERT_TRUE(waitUntil([&] { return engine.eventsOf(DocEvent::FindResultsScanned).size() == 1; }));
    ASSERT_TRUE(scanDone(engine));
    const int64_t steps = scanner(engine, 2).Steps();

    // The same pattern again (an equal one compiled anew) restarts nothing.
    engine.send(Message::highlightSearch, QVariant::fromValue(compilePattern("ab")), false);
    // A restarted scan would have to finish here first, so the step and event counts compared next
    // would include its work.
    ASSERT_TRUE(scanDone(engine));
    EXPECT_EQ(scanner(engine, 2).Steps(), steps);
    EXPECT_EQ(engine.eventsOf(DocEvent::FindResultsScanned).size(), 1u);

    engine.send(Message::selectRange, 6, 8);
    // The result packs two numbers into 64 bits: the low half is the match at the selection,
    // counted from 1, and the high half is the total. The matches start at 0, 6 and 12, so
    // selecting 6 to 8 gives 2 and 3.
    const int64_t info = engine.send(Message::scanResult).toLongLong();
    EXPECT_EQ(info & 0xFFFFFFFF, 2) << "the second match is selected";
    EXPECT_EQ(info >> 32, 3) << "three matches";

    // An invalid QVariant carries no pattern handle, and this is how a caller takes the search
    // away.
    engine.send(Message::highlightSearch, QVariant(), false);
    EXPECT_FALSE(engine.send(Message::hasFindPattern).toBool()) << "no pattern clears the find scanner";
}

// The last argument of highlightSearch decides whether the current selection becomes the search
// scope.
TEST(ScannerPatterns, FindPatternWithScopeKeepsTheSelectedRanges)
{
    HeadlessEngine engine;
    setText(engine, "ab ab ab ab");
    // Matches start at 0, 3, 6 and 9. The selection from 3 to 8 covers just those at 3 and 6,
    // hence the total of 2 below.
    engine.send(Message::selectRange, 3, 8);
    engine.send(Message::highlightSearch, QVariant::fromValue(compilePattern("ab")), true);
    ASSERT_NE(engine.searchScope(), nullptr);
    EXPECT_EQ(engine.searchScope()->ranges.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return (engine.send(Message::scanResult).toLongLong() >> 32) == 2; }))
        << "only the matches inside the scope count";
    // The same pattern without the scope flag must still drop the scope, even though the pattern
    // itself has not changed.
    engine.send(Message::highlightSearch, QVariant::fromValue(compilePattern("ab")), false);
    EXPECT_TRUE(!engine.searchScope() || engine.searchScope()->ranges.empty());
}

// Each case runs in its own engine, so a pattern left by one case cannot make the next one pass.
TEST(ScannerPatterns, CaretWordNeedsAShortWordOnOneLine)
{
    struct Case {
        const char* name;
        std::string text;
        int64_t anchor;
        int64_t caret;
        bool highlighted;
    };
    const std::string longWord(200, 'w');
    // Offsets count bytes, not characters. Each accented letter takes two bytes, so offset 2 lies
    // between the first and the second letter, while offset 6 in "alpha  beta" lies between the
    // two blanks.
    const Case cases[] = {
        {"inside a word", "alpha beta", 7, 7, true},
        {"at a word end", "alpha beta", 5, 5, true},
        {"the word selected", "alpha beta", 6, 10, true},
        {"between blanks", "alpha  beta", 6, 6, false},
        {"a word of 200 letters", "x " + longWord + " y", 100, 100, false},
        {"non-ASCII letters", "\xc3\xa9\xc3\xa9\xc3\xa9 z", 2, 2, false},
        {"a range over two lines", "alpha\nbeta", 2, 8, false},
        {"more than the word selected", "alpha beta", 4, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessEngine engine;
        setText(engine, c.text);
        engine.send(Message::selectRange, qlonglong(c.anchor), qlonglong(c.caret));
        engine.send(Message::highlightCaretWord);
        // This is read without waiting, so the pattern has to be in place, or absent, as soon as
        // the message returns.
        EXPECT_EQ(scanner(engine, 0).HasPatterns(), c.highlighted);
        ASSERT_TRUE(scanDone(engine));
    }
}

TEST(ScannerPatterns, SeveralRangesClearTheCaretWord)
{
    HeadlessEngine engine;
    setText(engine, "alpha beta gamma");
    engine.send(Message::selectRange, 2, 2);
    engine.send(Message::highlightCaretWord);
    EXPECT_TRUE(scanner(engine, 0).HasPatterns());
    engine.AddSelection(SelectionPosition(8), SelectionPosition(8));
    // The pattern from the single caret is still set at this point. With two ranges the message
    // must remove it, not just decline to set a new one.
    engine.send(Message::highlightCaretWord);
    EXPECT_FALSE(scanner(engine, 0).HasPatterns());
    ASSERT_TRUE(scanDone(engine));
}

// Compares the priority range before and after each refresh, since that range shows which part of
// the document the scanner visits first.
TEST(ScannerPatterns, RescanRestartsOnlyWhenTheVisibleRangeMoved)
{
    HeadlessEngine engine;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line mark " + std::to_string(i) + "\n";
    setText(engine, text);
    engine.send(Message::highlightMarks, QVariant::fromValue(compilePattern("mark")));
    ASSERT_TRUE(scanDone(engine));
    const auto range = scanner(engine, 1).PriorityRange();
    engine.send(Message::refreshScanners);
    EXPECT_EQ(scanner(engine, 1).PriorityRange(), range);
    EXPECT_FALSE(engine.send(Message::isScanning).toBool()) << "no visible change restarts nothing";

    // The first visible line moves: the scanner looks at the new visible range first.
    engine.scrollState().setVerticalPosition(1000);
    engine.send(Message::refreshScanners);
    EXPECT_NE(scanner(engine, 1).PriorityRange(), range);
    EXPECT_EQ(scanner(engine, 1).PriorityRange().first, engine.document()->LineStart(1000));
    ASSERT_TRUE(scanDone(engine));
}

// The arguments are a list of path, flag, codec, start and end. The reply is an error text, and an
// empty one means the range was written.
TEST(SaveRange, WritesTheRangeAndRefusesMalformedArguments)
{
    HeadlessEngine engine;
    setText(engine, "hello world");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("part.txt");

    // In order: one item too few, one too many, an empty path, a start that is no number, and an
    // unknown codec name.
    const QVariantList malformed[] = {
        {path, false, 0, qlonglong(0)},
        {path, false, 0, qlonglong(0), qlonglong(5), 1},
        {QString(), false, 0, qlonglong(0), qlonglong(5)},
        {path, false, 0, "start", qlonglong(5)},
        {path, false, "no-such-codec", qlonglong(0), qlonglong(5)},
    };
    for (const QVariantList& arguments : malformed) {
        EXPECT_FALSE(engine.send(Message::saveTo, arguments).toString().isEmpty());
        EXPECT_FALSE(QFile::exists(path)) << "nothing is written";
    }
    EXPECT_FALSE(engine.send(Message::saveTo, path).toString().isEmpty()) << "not a list";

    // The end is exclusive: bytes 6 to 11 of "hello world" are "world".
    EXPECT_EQ(engine.send(Message::saveTo, QVariantList{path, false, 0, qlonglong(6), qlonglong(11)}).toString(),
              QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("world"));

    // The list itself is well formed here, so the error has to come from opening the file in a
    // folder that does not exist.
    const QString missing = folder.filePath("no/such/folder/part.txt");
    EXPECT_FALSE(
        engine.send(Message::saveTo, QVariantList{missing, false, 0, qlonglong(0), qlonglong(5)}).toString().isEmpty());
}
