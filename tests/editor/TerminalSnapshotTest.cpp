/*
 * Feeds terminal snapshots to a headless engine and checks what the document, caret and scrollback
 * look like afterwards. Tests switch the engine to view mode 2 first, then apply snapshots one
 * after another. State builds up in the engine's document: a snapshot's text replaces the lines
 * from screenTopLine on, so what a later snapshot yields depends on the earlier ones. Positions
 * are byte offsets into the text, while cursor columns count characters.
 */
#include "document/ChangeTimeLayer.h"
#include "document/Document.h"
#include "document/MarkScanner.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"
#include "support/RecordingWatcher.h"
#include "support/WaitUntil.h"
#include "editor/TerminalSnapshot.h"
#include "view/ScrollState.h"

#include <gtest/gtest.h>

#include <string>

namespace {


TerminalSnapshotRef screen(const std::string& text, int rows, int cursorRow, int cursorColumn)
{
    auto snapshot = std::make_shared<TerminalSnapshot>();
    snapshot->screenText = QByteArray::fromStdString(text);
    snapshot->screenRows = rows;
    snapshot->cursorRow = cursorRow;
    snapshot->cursorColumn = cursorColumn;
    return snapshot;
}

// A screen whose first `scrolled` lines have become history.
TerminalSnapshotRef scrolledScreen(const std::string& text, int rows, int cursorRow, int cursorColumn, int scrolled)
{
    // The scrolled count takes effect together with the flag, so both are set here. A plain
    // screen() leaves the flag alone, and the screen-top line then stays where it was.
    TerminalSnapshotRef snapshot = screen(text, rows, cursorRow, cursorColumn);
    snapshot->scrolledLines = scrolled;
    snapshot->scrollFlag = 1;
    return snapshot;
}

void applySnapshot(HeadlessEngine& engine, const TerminalSnapshotRef& snapshot)
{
    engine.send(Message::applyTerminalSnapshot, QVariant::fromValue(snapshot));
}

std::string text(HeadlessEngine& engine)
{
    return engine.document()->TextBytes(0, engine.document()->Length()).toStdString();
}

// A terminal engine showing a two-row screen "$ ls\nfile".
void setUp(HeadlessEngine& engine)
{
    engine.send(Message::setViewMode, 2);
    applySnapshot(engine, screen("$ ls\nfile", 2, 1, 4));
}

} // namespace

TEST(TerminalSnapshot, OnlyTheDifferingTailIsReplaced)
{
    HeadlessEngine engine;
    setUp(engine);
    EXPECT_EQ(text(engine), "$ ls\nfile");
    EXPECT_TRUE(engine.document()->IsReadOnly()) << "the document stays read-only";
    EXPECT_EQ(engine.document()->screenFirstLine, 0);
    // Row 1 starts at byte 5, after "$ ls" and its line end, and column 4 makes 9.
    EXPECT_EQ(engine.terminalCaret(), SelectionPosition(9));

    RecordingWatcher watcher;
    // The watcher joins after the first snapshot, so it records only what the later ones change.
    engine.document()->AddWatcher(&watcher);
    applySnapshot(engine, screen("$ ls\nfile", 2, 1, 4));
    EXPECT_EQ(text(engine), "$ ls\nfile");
    EXPECT_TRUE(watcher.callsOf(RecordingWatcher::Kind::TextChanged).empty()) << "an identical screen changes nothing";

    applySnapshot(engine, screen("$ ls\nfiles", 2, 1, 5));
    EXPECT_EQ(text(engine), "$ ls\nfiles");
    // The first 9 bytes of both texts agree, so the single change is an insertion of one byte at
    // 9. Replacing the whole screen would report 9 bytes deleted.
    const auto changes = watcher.callsOf(RecordingWatcher::Kind::TextChanged);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.front().record.position, 9);
    EXPECT_EQ(changes.front().record.inserted, 1);
    EXPECT_EQ(changes.front().record.deleted, 0);
    // The watcher is destroyed before the engine, as it was declared later, so it must be taken
    // off the document while both still exist.
    engine.document()->RemoveWatcher(&watcher);
    // The appended character is stamped for the timestamp margin.
    ASSERT_NE(engine.document()->changeTimes, nullptr);
}

TEST(TerminalSnapshot, CaretBeyondTheLineEndCarriesVirtualSpace)
{
    HeadlessEngine engine;
    setUp(engine);
    applySnapshot(engine, screen("$ ls\nfile", 2, 0, 10));
    // Row 0 holds four characters. Column 10 therefore becomes byte 4 plus 6 columns of virtual
    // space, and the column message below adds the two up to 10 again.
    EXPECT_EQ(engine.terminalCaret(), SelectionPosition(4, 6));
    EXPECT_EQ(engine.send(Message::terminalCaretPosition).toLongLong(), 4);
    EXPECT_EQ(engine.send(Message::caretVirtualSpace).toInt(), 6);
    EXPECT_EQ(engine.send(Message::terminalCaretColumn).toLongLong(), 10);
    EXPECT_EQ(engine.send(Message::terminalCaretLine).toInt(), 0);
    // No screen rows: no screen region, no top offset.
    auto none = screen("$ ls\nfile", 0, 0, 0);
    // A nonzero offset shows that it is dropped when there is no screen, rather than being zero
    // from the start.
    none->topOffset = 1;
    applySnapshot(engine, none);
    // INT64_MAX lies beyond any real line or position, so no part of the text counts as screen.
    EXPECT_EQ(engine.document()->screenFirstLine, INT64_MAX);
    EXPECT_EQ(engine.document()->screenStart, INT64_MAX);
    EXPECT_EQ(engine.terminalTopOffset(), 0);
}

TEST(TerminalSnapshot, HostileFieldsStayInsideTheDocument)
{
    HeadlessEngine engine;
    setUp(engine);
    // The text has three lines and 14 bytes. The oversized row ends up on the last line, 2, and
    // the negative column at its start, without virtual space.
    auto hostile = screen("$ ls\nfile\nmore", 1 << 30, 1 << 30, -7);
    hostile->topOffset = -1000;
    hostile->scrolledLines = -5;
    // None of these three records may leave a trace: the text expected below is exactly the screen
    // text.
    hostile->changedLines.push_back({-3, 2, "evil", nullptr});
    hostile->changedLines.push_back({1000, 1, "far", nullptr});
    hostile->changedLines.push_back({0, -4, "negative", nullptr});
    // The attribute runs reach far beyond the 14 bytes of text. The values that fall inside it
    // must still arrive, from byte 5 up to the last byte, 13.
    hostile->screenAttributes = std::make_shared<Uint64RunStyles>(1 << 20);
    hostile->screenAttributes->FillRange(5, 0x42, 1 << 19);
    applySnapshot(engine, hostile);
    EXPECT_EQ(text(engine), "$ ls\nfile\nmore");
    const int64_t length = engine.document()->Length();
    EXPECT_GE(engine.terminalCaret().position, 0);
    EXPECT_LE(engine.terminalCaret().position, length);
    EXPECT_EQ(engine.document()->LineFromPosition(engine.terminalCaret().position), 2);
    EXPECT_EQ(engine.terminalCaret().virtualSpace, 0);
    EXPECT_GE(engine.document()->screenFirstLine, 0);
    EXPECT_EQ(engine.terminalTopOffset(), 0);
    EXPECT_EQ(engine.document()->scrolledLines, 0);
    EXPECT_EQ(engine.document()->AttributeAt(5), 0x42u);
    EXPECT_EQ(engine.document()->AttributeAt(length - 1), 0x42u);
    // A huge column is clamped.
    applySnapshot(engine, screen("$ ls\nfile\nmore", 3, 0, INT32_MAX));
    // Columns stop at 1073741823, which is 2^30 - 1. Four of them are covered by "$ ls" and the
    // rest is virtual space.
    EXPECT_EQ(engine.terminalCaret().virtualSpace, 1073741823 - 4);
}

TEST(TerminalSnapshot, ChangedLineRecordsReplaceTheirLines)
{
    HeadlessEngine engine;
    engine.send(Message::setViewMode, 2);
    // Without the scroll flag the screen-top line stays 0 although the screen has just one row, so
    // the next snapshot replaces all four lines.
    applySnapshot(engine, screen("one\ntwo\nthree\n$ ", 1, 0, 2));
    auto snapshot = screen("$ ", 1, 0, 2);
    snapshot->changedLines.push_back({1, 1, "TWO\n", nullptr});
    applySnapshot(engine, snapshot);
    EXPECT_EQ(text(engine), "$ ") << "the screen starts at the screen-top line, 0 here";
    HeadlessEngine second;
    second.send(Message::setViewMode, 2);
    applySnapshot(second, screen("one\ntwo\nthree\n$ ", 4, 3, 2));
    auto record = screen("one\ntwo\nthree\n$ ", 4, 3, 2);
    // The screen text still says "two", so "TWO" can come only from the record. The record's text
    // brings its own line end.
    record->changedLines.push_back({1, 1, "TWO\n", nullptr});
    applySnapshot(second, record);
    EXPECT_EQ(text(second), "one\nTWO\nthree\n$ ");
}

TEST(TerminalSnapshot, ClearScrollbackKeepsTheDocumentReadOnly)
{
    HeadlessEngine engine;
    engine.send(Message::setViewMode, 2);
    applySnapshot(engine, screen("old\nolder\n$ ", 1, 0, 2));
    engine.document()->screenTopLine = 2;
    engine.send(Message::clearScrollback);
    EXPECT_EQ(text(engine), "$ ");
    EXPECT_TRUE(engine.document()->IsReadOnly());
    EXPECT_EQ(engine.document()->screenTopLine, 0);
}

TEST(TerminalSnapshot, ClearedScrollbackNoLongerCountsAgainstTheLimit)
{
    HeadlessEngine engine;
    engine.send(Message::setViewMode, 2);
    engine.send(Message::setScrollbackLimit, 3);
    applySnapshot(engine, screen("a\nb", 2, 1, 1));
    applySnapshot(engine, scrolledScreen("a\nb\nc\nd", 2, 1, 1, 2));
    EXPECT_EQ(engine.send(Message::scrollbackLines).toLongLong(), 2);
    // The count has to drop along with the lines. If the two cleared lines still counted, the
    // three that follow would make five against a limit of three, and two of them would be
    // trimmed.
    engine.send(Message::clearScrollback);
    EXPECT_EQ(engine.send(Message::scrollbackLines).toLongLong(), 0);
    EXPECT_EQ(text(engine), "c\nd");
    // Three new history lines fit the limit of three: none of them is trimmed.
    applySnapshot(engine, scrolledScreen("c\nd\ne\nf\ng", 2, 1, 1, 3));
    EXPECT_EQ(engine.send(Message::scrollbackLines).toLongLong(), 3);
    EXPECT_EQ(text(engine), "c\nd\ne\nf\ng");
}

TEST(TerminalSnapshot, ScrollbackLimitStoresNegativeAsZero)
{
    HeadlessEngine engine;
    engine.send(Message::setViewMode, 2);
    // A positive limit comes first, so that the zero below is known to come from the negative
    // value and not from a default.
    engine.send(Message::setScrollbackLimit, 25);
    EXPECT_EQ(engine.send(Message::scrollbackLimit).toLongLong(), 25);
    engine.send(Message::setScrollbackLimit, -7);
    EXPECT_EQ(engine.send(Message::scrollbackLimit).toLongLong(), 0);
}

TEST(TerminalSnapshot, FlaggedLinesBecomeHistoryWithinTheLimit)
{
    HeadlessEngine engine;
    engine.send(Message::setViewMode, 2);
    engine.send(Message::setScrollbackLimit, 3);
    applySnapshot(engine, screen("a\nb", 2, 1, 1));
    // Two lines scrolled off: the screen text starts with them.
    applySnapshot(engine, scrolledScreen("a\nb\nc\nd", 2, 1, 1, 2));
    EXPECT_EQ(text(engine), "a\nb\nc\nd");
    EXPECT_EQ(engine.document()->screenTopLine, 2);
    EXPECT_EQ(engine.terminalCaret(), SelectionPosition(7));

    // The next snapshot carries only its own history; the oldest line goes past the limit.
    applySnapshot(engine, scrolledScreen("c\nd\ne\nf", 2, 1, 0, 2));
    EXPECT_EQ(text(engine), "b\nc\nd\ne\nf");
    EXPECT_EQ(engine.document()->screenTopLine, 3);
    EXPECT_EQ(engine.terminalCaret(), SelectionPosition(8));

    // Without the flag the screen-top line stays where it is.
    applySnapshot(engine, screen("e\nF", 2, 1, 1));
    EXPECT_EQ(text(engine), "b\nc\nd\ne\nF");
    EXPECT_EQ(engine.document()->screenTopLine, 3);
}

TEST(TerminalSnapshot, ReconnectKeepsTheOldScreenAsScrollback)
{
    HeadlessEngine engine;
    engine.send(Message::setViewMode, 2);
    applySnapshot(engine, screen("$ exit\nbye", 2, 1, 3));
    // After this the next snapshot starts below the old screen instead of replacing it.
    engine.send(Message::reconnect);
    applySnapshot(engine, screen("$ ", 1, 0, 2));
    EXPECT_EQ(text(engine), "$ exit\nbye\n$ ");
    EXPECT_EQ(engine.document()->screenTopLine, 2);
    // The old screen takes 10 bytes and the line end added after "bye" one more, so the new prompt
    // starts at 11 and column 2 is 13.
    EXPECT_EQ(engine.terminalCaret(), SelectionPosition(13));
}

TEST(TerminalSnapshot, CaretColumnsCountCharacters)
{
    HeadlessEngine engine;
    engine.send(Message::setViewMode, 2);
    applySnapshot(engine, screen("h\xC3\xA9", 1, 0, 4)); // two characters, three bytes
    // Column 4 is two past the two characters: byte 3 with 2 columns of virtual space. Counting
    // bytes would leave only 1.
    EXPECT_EQ(engine.terminalCaret(), SelectionPosition(3, 2));
    applySnapshot(engine, screen("h\xC3\xA9llo", 1, 0, 2));
    EXPECT_EQ(engine.terminalCaret(), SelectionPosition(3));
}

// In a terminal the word at the caret is the word at the cursor, which the host moves; the
// selection, which stays where the text ended, does not choose it.
TEST(TerminalSnapshot, TheCaretWordIsTheWordAtTheCursor)
{
    HeadlessEngine engine;
    engine.send(Message::setViewMode, 2);
    applySnapshot(engine, screen("$ echo alpha beta gamma", 1, 0, 23));
    MarkScanner& caretWord = *engine.document()->scanners[0];
    // Highlighting is finished by a scan that runs on after the message, so the result is read
    // only once scanning has stopped. Each word occurs once in the text, so the start of the first
    // match tells which word was chosen; -1 stands for no pattern at all.
    auto highlighted = [&] {
        engine.send(Message::highlightCaretWord);
        EXPECT_TRUE(waitUntil([&] { return !engine.send(Message::isScanning).toBool(); }));
        return caretWord.HasPatterns() ? caretWord.NextMatchStart(0) : int64_t(-1);
    };
    EXPECT_EQ(highlighted(), 18) << "gamma, at the cursor after typing";
    applySnapshot(engine, screen("$ echo alpha beta gamma", 1, 0, 15));
    EXPECT_EQ(highlighted(), 13) << "beta, where the cursor moved";
    applySnapshot(engine, screen("$ echo alpha beta gamma", 1, 0, 1));
    EXPECT_EQ(highlighted(), -1) << "no word at the cursor";
}
