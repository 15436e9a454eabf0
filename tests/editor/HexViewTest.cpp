/*
 * Drives the engine's hex view through a headless engine and checks typed digits, the state that
 * view mode switches change, and the layout of the byte columns. Each test fills the document with
 * bytes first and then sends setViewMode with 0, because the hex view works on the bytes already
 * there. In that view a caret's position is the byte and its virtualSpace is the digit inside the
 * byte, so both halves are set and checked.
 */
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"
#include "view/DisplayLines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The cast keeps the result in 0 to 255, so that 0xAF compares as 175 even where char is signed.
uint8_t byteAt(HeadlessEngine& engine, int64_t position) { return uint8_t(engine.document()->CharAt(position)); }

// The length is passed explicitly, so zero bytes in the string are inserted too.
void fillBytes(HeadlessEngine& engine, const std::string& bytes)
{
    engine.document()->InsertText(0, bytes.data(), int64_t(bytes.size()));
}

} // namespace

TEST(HexView, TypingDigitsTable)
{
    struct Case {
        int radix;
        bool overtype;
        uint8_t before;
        int64_t digit; // the caret's digit index
        const char* typed;
        uint8_t after;
        int64_t caretPosition, caretDigit;
        int64_t length;
    };
    // In the first row "a" replaces the high digit of 0x4F, giving 0xAF, and the caret moves to
    // digit 1 of the same byte. Decimal 900 does not fit a byte, so 255 is expected. In insert
    // mode "7" puts a new byte 0x70 before 0x41, and the length grows from 2 to 3.
    for (const Case& c : {
             Case{16, true, 0x4F, 0, "a", 0xAF, 0, 1, 2},
             Case{16, true, 0xAF, 1, "a", 0xAA, 1, 0, 2},
             Case{16, true, 0x00, 0, "12", 0x12, 1, 0, 2},
             Case{10, true, 0x00, 0, "9", 255, 0, 1, 2},
             Case{16, false, 0x41, 0, "7", 0x70, 1, 0, 3},
             Case{2, true, 0x00, 0, "1", 0x80, 0, 1, 2},
         }) {
        HeadlessEngine engine;
        // The second byte gives the caret somewhere to go once the first byte is complete.
        fillBytes(engine, std::string{char(c.before), 'z'});
        engine.send(Message::setViewMode, 0);
        engine.send(Message::setHexBase, c.radix);
        // Entering the hex view turns overtype on, so insert mode is requested after the mode
        // change.
        if (!c.overtype)
            engine.send(Message::setOvertypeEnabled, false);
        engine.SetEmptySelection(SelectionPosition(0, c.digit));
        engine.HexTypeDigits(c.typed, int(strlen(c.typed)));
        EXPECT_EQ(byteAt(engine, 0), c.after) << c.radix << " " << c.typed;
        EXPECT_EQ(engine.document()->Length(), c.length) << c.radix << " " << c.typed;
        EXPECT_EQ(engine.selection().Main().caret.position, c.caretPosition) << c.typed;
        EXPECT_EQ(engine.selection().Main().caret.virtualSpace, c.caretDigit) << c.typed;
    }
}

// The steps share one engine, so each block starts from the state the block before it left.
TEST(HexView, ModeSwitchesCarryTheirSideEffects)
{
    HeadlessEngine engine;
    fillBytes(engine, std::string(40, 'a'));
    engine.send(Message::setWrapColumn, 1);
    engine.send(Message::setViewMode, 0);
    EXPECT_TRUE(engine.send(Message::isHexMode).toBool());
    EXPECT_EQ(engine.send(Message::wrapMode).toInt(), 0) << "the hex view does not wrap";
    EXPECT_EQ(engine.hexRadix(), 16);
    EXPECT_EQ(engine.hexDigitsPerByte(), 2);
    EXPECT_TRUE(engine.IsOvertype());
    EXPECT_EQ(engine.viewStyle().caretShape, 1);
    EXPECT_FALSE(engine.document()->storageTextMode);
    // At sixteen bytes to a line, 40 bytes make 16 + 16 + 8.
    EXPECT_EQ(engine.displayLines().lineCount(), 3);
    // Radix 17 and 1 are ignored; radix 2 needs eight digits.
    engine.send(Message::setHexBase, 17);
    engine.send(Message::setHexBase, 1);
    EXPECT_EQ(engine.hexRadix(), 16);
    // Sets a digit index other than zero, which must be gone once the text view is back.
    engine.SetEmptySelection(SelectionPosition(3, 1));
    engine.send(Message::setHexBase, 2);
    EXPECT_EQ(engine.hexDigitsPerByte(), 8);
    // Back to text: no digit index, no overtype.
    engine.send(Message::setViewMode, 1);
    EXPECT_FALSE(engine.send(Message::isHexMode).toBool());
    EXPECT_FALSE(engine.IsOvertype());
    EXPECT_EQ(engine.selection().Main().caret.virtualSpace, 0);
    EXPECT_EQ(engine.viewStyle().caretShape, 0);
    EXPECT_TRUE(engine.document()->storageTextMode);
    // The terminal screen: read-only, no undo.
    engine.send(Message::setViewMode, 2);
    EXPECT_TRUE(engine.document()->IsReadOnly());
    EXPECT_FALSE(engine.document()->IsCollectingUndo());
    EXPECT_TRUE(engine.viewStyle().terminalMetrics);
}

TEST(HexView, GapsColumnsAndPositions)
{
    HeadlessEngine engine;
    fillBytes(engine, std::string(100, 'a'));
    engine.send(Message::setViewMode, 0);
    engine.send(Message::setHexGroupChars, 4);
    const double space = engine.viewStyle().spaceWidth;
    struct Case {
        int bytesPerLine;
        int64_t column;
        double spaces;
    };
    // With groups of four, a group boundary is one space wide and the middle of the line two:
    // column 8 of 16, but column 4 of 8.
    for (const Case& c : {Case{16, 0, 0}, Case{16, 4, 1}, Case{16, 8, 2}, Case{16, 5, 0}, Case{8, 4, 2},
                          Case{8, 2, 0}}) {
        engine.send(Message::setHexColumns, c.bytesPerLine);
        EXPECT_EQ(engine.HexGapWidth(SelectionPosition(c.column)), c.spaces * space)
            << c.bytesPerLine << " " << c.column;
    }
    EXPECT_EQ(engine.HexGapWidth(SelectionPosition(4, 1)), 0) << "inside a byte";
    // The last table row left eight bytes to a line; at sixteen, position 35 is 2 * 16 + 3.
    engine.send(Message::setHexColumns, 16);
    EXPECT_EQ(engine.send(Message::columnOf, 35).toLongLong(), 3);
    EXPECT_EQ(engine.send(Message::positionFromLine, 2, 3).toLongLong(), 35);
    // Digit cells walk the digits of each byte.
    SelectionPosition at(0);
    QString text;
    // The call also advances the position; 'a' is 0x61, so the cells read 6, then 1.
    engine.HexDigitCell(at, &text);
    EXPECT_EQ(text, "6");
    EXPECT_EQ(at.virtualSpace, 1);
    engine.HexDigitCell(at, &text);
    EXPECT_EQ(text, "1");
    EXPECT_EQ(at, SelectionPosition(1));
    // The digit area: digits, four spaces and the gaps before columns 4, 8 (two) and 12.
    const double width = 2 * engine.AverageCharWidth() * 16 + 4 * space + 4 * space;
    EXPECT_EQ(engine.HexAreaWidth(), width);
}
