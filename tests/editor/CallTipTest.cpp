// Call tips over a headless engine: where the tip window goes, its highlight, and the commands
// that keep or end it.
#include "TransformTesting.h"
#include "editor/EngineMessages.h"

#include "document/CompletionList.h"
#include "editor/CaretMover.h"
#include "editor/CompletionListRef.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sends the position as qlonglong, so the message carries a 64-bit value. It says where the tip is
// placed; the position the tip then reports is a separate value, taken from the main caret.
void showTip(HeadlessEngine& engine, int64_t position, const QByteArray& text)
{
    engine.send(Message::showTip, qlonglong(position), text);
}

std::string lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "call(a, b)\n";
    return text;
}

} // namespace

TEST(CallTip, ShowsBelowItsLineAtTheMainCaret)
{
    HeadlessEngine engine;
    setText(engine, lines(3));
    engine.SetEmptySelection(SelectionPosition(16));
    showTip(engine, 11, "call(int a, int b)\nsecond line");
    EXPECT_TRUE(engine.send(Message::isTipActive).toBool());
    EXPECT_EQ(engine.send(Message::tipPosition).toLongLong(), 16) << "the main caret when it started";
    ASSERT_EQ(engine.callTipWindows.size(), 1u);
    const QRectF tip = engine.callTipWindows.back();
    const QPointF at = engine.LocationFromPosition(SelectionPosition(11));
    // LocationFromPosition gives the top of the line, so adding the line height gives its bottom;
    // the 1 taken off tolerates an overlap of less than a pixel.
    EXPECT_GT(tip.top(), at.y() + engine.LineHeight() - 1) << "below the line";
    EXPECT_GT(tip.height(), 2 * QFontMetricsF(engine.callTip().font).lineSpacing()) << "two lines";
    EXPECT_EQ(engine.callTip().text, "call(int a, int b)\nsecond line");

    // The start can be changed while the tip is up, and it need not match the caret, which is
    // still at 16.
    engine.send(Message::setCallTipStartPosition, qlonglong(3));
    EXPECT_EQ(engine.send(Message::tipPosition).toLongLong(), 3);
    engine.send(Message::cancelTip);
    EXPECT_FALSE(engine.send(Message::isTipActive).toBool());
}

TEST(CallTip, KeptInsideTheTextAreaAboveOrBelow)
{
    HeadlessEngine engine;
    setText(engine, lines(200));
    // The last line that fits on the screen has no room for a tip beneath it, which forces the tip
    // to the other side.
    const int64_t last = engine.LinesOnScreen(false) - 1;
    const int64_t position = engine.document()->LineStart(last);
    const QPointF at = engine.LocationFromPosition(SelectionPosition(position));
    showTip(engine, position, "near the bottom");
    ASSERT_EQ(engine.callTipWindows.size(), 1u);
    EXPECT_LE(engine.callTipWindows.back().bottom(), at.y() + 1.5) << "moved above its line";

    // A tip that would then reach above the text area goes back below.
    const int64_t second = engine.document()->LineStart(1);
    showTip(engine, second, "line\nline");
    const QRectF below = engine.callTipWindows.back();
    engine.setClientRectangle(QRectF(0, 0, 800, below.bottom() - 2));
    showTip(engine, second, "line\nline");
    EXPECT_EQ(engine.callTipWindows.back(), below) << "above would leave the top: back below";

    // The above flag asks for the other side from the start.
    HeadlessEngine upper;
    setText(upper, lines(20));
    upper.send(Message::setCallTipAbove, true);
    const int64_t middle = upper.document()->LineStart(10);
    showTip(upper, middle, "above");
    EXPECT_LE(upper.callTipWindows.back().bottom(), upper.LocationFromPosition(SelectionPosition(middle)).y());
    EXPECT_TRUE(upper.callTipAbove());
}

TEST(CallTip, HighlightStoresAnOrderedRange)
{
    HeadlessEngine engine;
    setText(engine, "f(x)");
    showTip(engine, 0, "f(int x)");
    // Offsets count into the tip's text, not the document: in "f(int x)", 2 to 7 covers "int x",
    // with the end exclusive.
    engine.send(Message::setTipHighlight, 2, 7);
    EXPECT_EQ(engine.callTip().highlightStart, 2);
    EXPECT_EQ(engine.callTip().highlightEnd, 7);
    // The two values are not swapped: the start stays 5 and the end is raised from 1 to meet it.
    engine.send(Message::setTipHighlight, 5, 1);
    EXPECT_EQ(engine.callTip().highlightStart, 5);
    EXPECT_EQ(engine.callTip().highlightEnd, 5) << "an end before the start is an empty highlight";
    engine.send(Message::setCallTipTabSize, 24);
    EXPECT_EQ(engine.callTipTabSize(), 24);
}

TEST(CallTip, CommandsThatKeepOrEndTheTip)
{
    HeadlessEngine engine;
    setText(engine, "call(ab");
    engine.SetEmptySelection(SelectionPosition(7));
    showTip(engine, 5, "call(a)");
    // The tip took its start from the caret at 7. Moving it to 5, just after the bracket, leaves
    // two characters, "ab", that can be deleted before the caret reaches the start.
    engine.send(Message::setCallTipStartPosition, qlonglong(5));

    engine.send(Message::tabKey);
    EXPECT_TRUE(engine.send(Message::isTipActive).toBool()) << "toggling overtype keeps it";
    engine.send(Message::moveTo, int(CaretMover::Char), -1);
    engine.send(Message::selectTo, int(CaretMover::Char), 1);
    EXPECT_TRUE(engine.send(Message::isTipActive).toBool()) << "moves keep it";
    // The moves above left 6 to 7 selected; an empty caret at 7 makes each deletion below take one
    // character.
    engine.SetEmptySelection(SelectionPosition(7));
    engine.send(Message::deleteBack);
    EXPECT_TRUE(engine.send(Message::isTipActive).toBool()) << "deleting back after the start keeps it";
    // This takes the caret from 6 to 5, exactly onto the start. Arriving there keeps the tip; only
    // a deletion that begins there ends it.
    engine.send(Message::deleteBack);
    EXPECT_TRUE(engine.send(Message::isTipActive).toBool());
    EXPECT_EQ(textOf(engine), "call(");
    engine.send(Message::deleteBack);
    EXPECT_FALSE(engine.send(Message::isTipActive).toBool()) << "deleting back at the start ends it";

    showTip(engine, 5, "call(a)");
    // Whether the tip survives depends on the argument here: 1 keeps it, while the deleteWord
    // below passes 0 and loses it.
    engine.send(Message::deleteLineToEnd, 1);
    EXPECT_TRUE(engine.send(Message::isTipActive).toBool()) << "argument 1 with the low byte 1 keeps it";
    engine.send(Message::deleteWord, 0);
    EXPECT_FALSE(engine.send(Message::isTipActive).toBool()) << "any other command ends it";
}

TEST(CallTip, TheTwoPopupsExcludeEachOther)
{
    HeadlessEngine engine;
    setText(engine, "ab");
    engine.SetEmptySelection(SelectionPosition(2));
    auto list = std::make_shared<CompletionList>();
    // Position and prefix match the document: the caret is at 2, after the two characters of "ab",
    // which the item "abc" completes.
    list->position = 2;
    list->prefix = "ab";
    list->prefixLength = 2;
    list->items.emplace_back("abc", QByteArray(), 0, 1, 3);
    engine.send(Message::showCompletionList, QVariant::fromValue(CompletionListRef(list)));
    // Without this stop, the check that the tip closed the list would also pass if the list had
    // never opened.
    ASSERT_TRUE(engine.send(Message::isAutoCompleteVisible).toBool());
    showTip(engine, 0, "tip");
    EXPECT_FALSE(engine.send(Message::isAutoCompleteVisible).toBool()) << "a tip closes the list";
    EXPECT_TRUE(engine.eventsOf(1003).empty()) << "without a cancel event";
    engine.send(Message::showCompletionList, QVariant::fromValue(CompletionListRef(list)));
    EXPECT_FALSE(engine.send(Message::isTipActive).toBool()) << "a list ends the tip";
    engine.MouseDown(QPointF(1, 1), 1000, 0);
    showTip(engine, 0, "tip");
    // Ends the tip with no cancelTip message sent.
    engine.StopActivity();
    EXPECT_FALSE(engine.send(Message::isTipActive).toBool());
}

TEST(CallTip, TheTextIsTakenAsBytesOrTextNeverAsAnAddress)
{
    HeadlessEngine engine;
    setText(engine, "x");
    // The explicit length, 6 + 1 + 4 = 11, keeps the NUL and "tail" in the array; built from the
    // literal alone it would stop at "secret" and the check would prove nothing.
    const QByteArray text("secret\0tail", 11);
    engine.send(Message::showTip, qlonglong(0), text);
    EXPECT_EQ(engine.callTip().text, "secret") << "read up to the NUL";
    engine.send(Message::showTip, qlonglong(0), QString("t\u00e9xt"));
    EXPECT_EQ(engine.callTip().text, QString("t\u00e9xt"));
    // The number is the address of a buffer that is still alive, so an engine that followed it
    // would show "secret" and fail the comparison below.
    engine.send(Message::showTip, qlonglong(0), qulonglong(reinterpret_cast<quintptr>(text.constData())));
    EXPECT_EQ(engine.callTip().text, QString()) << "a number is no text";
}
