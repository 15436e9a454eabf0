/*
 * Exercises saving a selection to a compact byte string and restoring it. The bytes hold six
 * varint header fields, the last being the range count, then seven column lengths, then the seven
 * columns back to back. Most tests save from one engine and restore into a second that shares its
 * document, so that what they check can come only from the bytes. Others feed damaged or random
 * bytes and expect a refusal to leave the old selection in place, or compare the selection after
 * undo and redo with the one around the edit.
 */
#include "EditorText.h"
#include "document/Document.h"
#include "document/Varint.h"
#include "editor/EditGuard.h"
#include "editor/EngineMessages.h"
#include "editor/Selection.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped literal gives
// shorter bytes, not an error.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// The state bytes with the given header fields and columns, lengths computed.
QByteArray stateOf(std::initializer_list<uint64_t> header, std::initializer_list<QByteArray> columns)
{
    QByteArray bytes;
    // A small value v is written as the single byte 2v+1, so the header {0, 1, 0, 0, 0, 1} becomes
    // 01 03 01 01 01 03, the same six bytes that the one-caret test expects.
    for (uint64_t field : header)
        writePrefixVarint(field, bytes);
    // The columns are walked twice because all the lengths stand before the first column. Columns
    // 01 and 030005 give the lengths 03 and 07, that is 1 and 3, and then their four bytes.
    for (const QByteArray& column : columns)
        writePrefixVarint(uint64_t(column.size()), bytes);
    for (const QByteArray& column : columns)
        bytes.append(column);
    return bytes;
}

} // namespace

TEST(SelectionState, OneCaretGivesTheDocumentedBytes)
{
    HeadlessEngine engine;
    fill(engine, "0123456789");
    engine.SetEmptySelection(SelectionPosition(5));
    // The flags are part of the saved bytes, so they are set to a known value before comparing
    // with a fixed string.
    engine.selection().stateFlags = 0;
    // Read from the left: six header fields, seven lengths (four times 1, three times 3), then the
    // columns. The third column holds the position: 0x15 is 21, which stands for 10, the zigzag
    // form of 5.
    const QByteArray expected = hex("010301010103" "03030303070707" "01" "05" "15" "01" "010005" "030005" "010005");
    EXPECT_EQ(engine.SaveSelectionState().toHex(), expected.toHex());
    EXPECT_EQ(engine.send(Message::saveSelectionState).toByteArray().toHex(), expected.toHex());
}

TEST(SelectionState, CaretsOnEqualLinesCompressToSingleRuns)
{
    HeadlessEngine engine;
    std::string text;
    for (int line = 0; line < 1000; ++line)
        text += "line\n";
    fill(engine, text);
    Selection& selection = engine.selection();
    selection.SetSelection(SelectionRange(int64_t(0)));
    // Every line is five bytes long, so the carets stand at 0, 5, 10 up to 4995 and each differs
    // from the one before by the same step. That regularity is what the column sizes below depend
    // on.
    for (int line = 1; line < 1000; ++line)
        selection.AddSelection(SelectionRange(int64_t(line) * 5));
    const QByteArray state = engine.SaveSelectionState();
    // Header of six one-byte fields but the range count, then seven lengths.
    int offset = 0;
    // The header is read field by field instead of skipping six bytes, because the count of 1000
    // does not fit in one byte.
    for (int i = 0; i < 6; ++i)
        readPrefixVarint(state, offset);
    std::vector<int64_t> lengths;
    for (int i = 0; i < 7; ++i)
        lengths.push_back(readPrefixVarint(state, offset));
    for (int column : {0, 2, 4, 5, 6})
        EXPECT_LE(lengths[size_t(column)], 5) << "column " << column;
    // With 1000 ranges, fewer than 64 bytes leaves far less than one byte per range, so this fails
    // as soon as a column stops being stored as runs. It also bounds columns 1 and 3, which the
    // loop above leaves out.
    EXPECT_LT(state.size(), 64);

    HeadlessEngine other;
    other.SetDocument(engine.sharedDocument());
    ASSERT_TRUE(other.RestoreSelectionState(state));
    EXPECT_EQ(other.selection().Count(), 1000);
    EXPECT_EQ(other.selection().ranges[999].caret.position, 999 * 5);
    // Ids are given out from 1 in the order of adding, so the range at index 999 has id 1000.
    EXPECT_EQ(other.selection().ranges[999].Id(), 1000u);
    EXPECT_EQ(other.selection().MainIndex(), 999);
}

TEST(SelectionState, EveryFieldSurvivesARoundTrip)
{
    HeadlessEngine engine;
    fill(engine, "first line\nsecond\n\nlast");
    Selection& selection = engine.selection();
    // The anchor comes first, so this range runs backward from 9 to 2. Together with the rectangle
    // and the plain caret at 23, the end of the text, the three ranges differ in kind, direction
    // and virtual space.
    SelectionRange backward(SelectionPosition(9, 0, true), SelectionPosition(2), SelectionRange::Selecting);
    backward.caret.x = 16.75;
    selection.SetSelection(backward);
    SelectionRange block(SelectionPosition(17, 4), SelectionPosition(12, 0), SelectionRange::Rectangle);
    block.anchor.x = 80;
    selection.AddSelection(block);
    selection.AddSelection(SelectionRange(int64_t(23)));
    // The range added last would be the main one without this call, so index 1 shows that the main
    // index really is stored.
    selection.SetMainIndex(1);
    selection.stateFlags = 5;

    const QByteArray state = engine.SaveSelectionState();
    HeadlessEngine other;
    other.SetDocument(engine.sharedDocument());
    ASSERT_TRUE(other.RestoreSelectionState(state));
    const Selection& restored = other.selection();
    ASSERT_EQ(restored.Count(), 3);
    EXPECT_EQ(restored.MainIndex(), 1);
    EXPECT_EQ(restored.idCounter, 3);
    EXPECT_EQ(restored.stateFlags, 5);
    for (int i = 0; i < 3; ++i) {
        const SelectionRange& a = selection.ranges[size_t(i)];
        const SelectionRange& b = restored.ranges[size_t(i)];
        EXPECT_EQ(a.kind, b.kind) << i;
        // This holds for range 0 although its x goes from 16.75 to 16, so comparing positions does
        // not cover x. That is why x gets its own checks after the loop.
        EXPECT_EQ(a.caret, b.caret) << i;
        EXPECT_EQ(a.anchor, b.anchor) << i;
        EXPECT_EQ(a.anchor.lineEndFlag, b.anchor.lineEndFlag) << i;
    }
    EXPECT_EQ(restored.ranges[0].caret.x, 16.0) << "x is kept truncated";
    EXPECT_EQ(restored.ranges[1].anchor.x, 80.0);
    // An x of -1 means that none has been measured, and it has to come back as that and not as
    // column 0.
    EXPECT_EQ(restored.ranges[2].caret.x, -1.0);
}

TEST(SelectionState, HexViewDifferencesAdjustVirtualSpace)
{
    HeadlessEngine text;
    fill(text, "abc\ndef");
    // Position 3 is the end of "abc", and the caret stands six columns beyond it.
    text.SetEmptySelection(SelectionPosition(3, 6));
    EXPECT_EQ(text.selection().MainCaret().virtualSpace, 6);
    const QByteArray fromText = text.SaveSelectionState();

    HeadlessEngine hexView;
    hexView.SetDocument(text.sharedDocument());
    hexView.send(Message::setViewMode, 0);
    ASSERT_TRUE(hexView.RestoreSelectionState(fromText));
    EXPECT_EQ(hexView.selection().MainCaret().virtualSpace, 0) << "a different view mode drops virtual space";

    // In the hex view, virtual space picks the digit within a byte cell, so 0 and 1 are the values
    // that make sense there.
    hexView.selection().ranges[0].caret.virtualSpace = 1;
    const QByteArray fromHex = hexView.SaveSelectionState();
    ASSERT_TRUE(text.RestoreSelectionState(fromHex));
    EXPECT_EQ(text.selection().MainCaret().virtualSpace, 0);

    // The same view mode keeps it, clamped to the last digit of a byte cell in the hex view.
    hexView.selection().ranges[0].caret.virtualSpace = 5;
    const QByteArray wide = hexView.SaveSelectionState();
    // Reset first, so that the 1 found after restoring must come from the saved 5 being clamped
    // and not from what the view already held.
    hexView.selection().ranges[0].caret.virtualSpace = 0;
    ASSERT_TRUE(hexView.RestoreSelectionState(wide));
    EXPECT_EQ(hexView.selection().MainCaret().virtualSpace, 1);
    ASSERT_TRUE(hexView.RestoreSelectionState(fromHex));
    EXPECT_EQ(hexView.selection().MainCaret().virtualSpace, 1);
}

TEST(SelectionState, UndoAndRedoRestoreSeveralCarets)
{
    HeadlessEngine engine;
    fill(engine, "aaaa\nbbbb\ncccc\n");
    // Drops the step that filling the text may have left, so that the undo below meets the typing
    // alone.
    engine.document()->DeleteUndoHistory();
    engine.SetEmptySelection(SelectionPosition(1));
    engine.AddSelection(SelectionPosition(6), SelectionPosition(8));
    engine.AddSelection(SelectionPosition(11), SelectionPosition(11));
    {
        EditGuard guard(&engine, "Typing", 0, 0);
        // Inserting from the back keeps the smaller offsets valid: the X at 11 moves neither 6 nor
        // 1. Afterwards the first caret is at 2 and the last at 14, pushed by its own X and the
        // two before it.
        for (int64_t at : {11, 6, 1})
            engine.document()->InsertText(at, "X", 1);
    }
    EXPECT_EQ(engine.document()->Length(), 18);
    // Moves the selection away, so that the three ranges found after the undo must have been
    // restored by it. The same is done before the redo.
    engine.SetEmptySelection(SelectionPosition(0));

    engine.document()->UndoStep(false, &engine, true);
    ASSERT_EQ(engine.selection().Count(), 3);
    EXPECT_EQ(engine.selection().ranges[0].caret.position, 1);
    EXPECT_EQ(engine.selection().ranges[1].anchor.position, 6);
    EXPECT_EQ(engine.selection().ranges[1].caret.position, 8);
    EXPECT_EQ(engine.selection().ranges[2].caret.position, 11);

    engine.SetEmptySelection(SelectionPosition(0));
    engine.document()->UndoStep(true, &engine, true);
    ASSERT_EQ(engine.selection().Count(), 3);
    EXPECT_EQ(engine.selection().ranges[0].caret.position, 2);
    EXPECT_EQ(engine.selection().ranges[2].caret.position, 14);
}

TEST(SelectionState, DamagedBytesAreRefusedAndKeepTheSelection)
{
    HeadlessEngine engine;
    fill(engine, "0123456789");
    engine.SetEmptySelection(SelectionPosition(5));
    const QByteArray good = engine.SaveSelectionState();
    // The current selection differs from the one in the good bytes, so a restore that fails after
    // applying part of its input would show in the comparison with the saved state.
    engine.SetSelection(SelectionPosition(2), SelectionPosition(4));
    const QByteArray current = engine.SaveSelectionState();

    const QByteArray one = hex("01");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Position column 2D is 45, then 22, then 11, one past the ten characters; 03 decodes to -1 in
    // the same way. The overlong column length replaces byte 6, the first after the six header
    // bytes, with FF, which reads as 127.
    std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"no ranges", stateOf({0, 1, 0, 0, 0, 0}, {{}, {}, {}, {}, {}, {}, {}})},
        {"more ranges than the limit", stateOf({0, 1, 0, 0, 0, (uint64_t(1) << 26) + 1},
                                               {one, hex("03"), hex("01"), one, one, one, one})},
        {"a huge count the columns do not hold",
         stateOf({0, 1, 0, 0, 0, uint64_t(1) << 26}, {one, hex("03"), hex("15"), one, hex("0100"), hex("03"), one})},
        {"a run longer than the ranges",
         stateOf({0, 1, 0, 0, 0, 1}, {hex("010009"), hex("03"), hex("15"), one, hex("010005"), hex("030005"), hex("010005")})},
        {"a column one value short",
         stateOf({0, 1, 0, 0, 0, 1}, {one, hex("03"), hex("15"), one, hex("01"), hex("030005"), hex("010005")})},
        {"a position past the end", stateOf({0, 1, 0, 0, 0, 1}, {one, hex("03"), hex("2D"), one, hex("010005"),
                                                                 hex("030005"), hex("010005")})},
        {"a negative position", stateOf({0, 1, 0, 0, 0, 1}, {one, hex("03"), hex("03"), one, hex("010005"),
                                                             hex("030005"), hex("010005")})},
        {"a range type above 3", stateOf({0, 1, 0, 0, 0, 1}, {hex("09"), hex("03"), hex("15"), one, hex("010005"),
                                                              hex("030005"), hex("010005")})},
        {"a column length past the bytes", good.left(6) + hex("FF") + good.mid(7)},
        {"trailing bytes", good + hex("01")},
    };
    // Starts at 1 because the empty input is already in the list, and stops before the full size
    // because the whole string is valid.
    for (int cut = 1; cut < good.size(); ++cut)
        cases.push_back({"cut short", good.left(cut)});
    for (const Case& c : cases) {
        EXPECT_FALSE(engine.RestoreSelectionState(c.bytes)) << c.name << " " << c.bytes.toHex().constData();
        EXPECT_EQ(engine.SaveSelectionState(), current) << c.name;
    }
    EXPECT_TRUE(engine.RestoreSelectionState(good));
    EXPECT_EQ(engine.send(Message::restoreSelectionState, current).toBool(), true);
}

TEST(SelectionState, RandomGarbageNeverCrashes)
{
    HeadlessEngine engine;
    fill(engine, std::string(64, 'z'));
    engine.SetEmptySelection(SelectionPosition(5));
    const QByteArray good = engine.SaveSelectionState();
    // The fixed seed gives the same inputs on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        // Odd rounds start from valid bytes, so that damage also reaches the later stages of
        // reading; even rounds are made of random bytes alone.
        QByteArray bytes = round % 2 ? good : QByteArray();
        const int extra = int(random() % 40);
        for (int i = 0; i < extra; ++i)
            bytes.append(char(random() % 256));
        for (int flips = int(random() % 4); flips > 0 && !bytes.isEmpty(); --flips)
            bytes[int(random() % uint32_t(bytes.size()))] = char(random() % 256);
        // Either answer is fine, since changed bytes may still form a valid state. What counts is
        // that an accepted state keeps its positions inside the 64 characters.
        if (engine.RestoreSelectionState(bytes)) {
            for (const SelectionRange& range : engine.selection().ranges) {
                EXPECT_GE(range.caret.position, 0);
                EXPECT_LE(range.anchor.position, 64);
            }
        }
    }
}
