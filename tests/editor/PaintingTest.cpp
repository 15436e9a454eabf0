/*
 * Paints a headless engine into an off-screen pixmap and checks which lines are drawn, which
 * events are posted and which rectangles are marked for redrawing. The line painter logs the
 * lines, while the engine logs events and redraw rectangles. These logs keep growing until they
 * are cleared, so a test empties the one it reads just before the step it measures. The text and
 * the client rectangle are set before painting, and the surface is made as large as the client.
 */
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/PaintEvents.h"
#include "support/HeadlessEngine.h"
#include "view/SurfaceImpl.h"
#include "view/LinePainter.h"
#include "view/ScrollState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The final newline adds an empty line, so 100 numbered lines make a document of 101.
void fillNumberedText(HeadlessEngine& engine, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "some text " + std::to_string(i) + "\n";
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
}

// An engine over 100 lines showing 10 whole lines, with a 40-pixel margin.
void setUp(HeadlessEngine& engine)
{
    fillNumberedText(engine, 100);
    engine.send(Message::setLeftMarginWidth, 0, 40);
    engine.setClientRectangle(QRectF(0, 0, 500, 10 * engine.LineHeight()));
    engine.scrollState().updateScrollBars();
}

// The end is left out: range(20, 30) gives 20 to 29, and an end at or before the first line gives
// an empty list.
std::vector<int64_t> range(int64_t first, int64_t end)
{
    std::vector<int64_t> lines;
    for (int64_t line = first; line < end; ++line)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(Painting, PaintDrawsTheLinesOfTheArea)
{
    // Buffered and direct drawing must pick the same lines, so the whole check runs once for both
    // settings.
    for (const bool buffered : {true, false}) {
        HeadlessEngine engine;
        setUp(engine);
        engine.send(Message::setBufferedDraw, buffered);
        engine.ScrollTo(20);
        SurfaceImpl surface;
        surface.initPixmap(500, int(engine.ClientRectangle().height()), true);
        LinePainter& painter = engine.linePainter();
        engine.Paint(&surface, engine.ClientRectangle());
        EXPECT_EQ(painter.linesPainted, range(20, 30)) << buffered;
        EXPECT_EQ(painter.marginPaints, 1);
        // Only the lines the area meets: the third and fourth rows.
        painter.linesPainted.clear();
        const double height = engine.LineHeight();
        engine.Paint(&surface, QRectF(0, 2 * height, 500, 2 * height));
        EXPECT_EQ(painter.linesPainted, range(22, 24)) << buffered;
        // An area wholly inside the margin draws no text line.
        painter.linesPainted.clear();
        engine.Paint(&surface, QRectF(0, 0, engine.TextStart() - 5, engine.ClientRectangle().height()));
        EXPECT_TRUE(painter.linesPainted.empty()) << buffered;
    }
}

TEST(Painting, TheAreaAfterTheLastLineIsPaintedWhenShown)
{
    HeadlessEngine engine;
    fillNumberedText(engine, 3);
    engine.setClientRectangle(QRectF(0, 0, 500, 10 * engine.LineHeight()));
    SurfaceImpl surface;
    surface.initPixmap(500, int(engine.ClientRectangle().height()), true);
    engine.Paint(&surface, engine.ClientRectangle());
    EXPECT_EQ(engine.linePainter().linesPainted, range(0, 4));
    EXPECT_EQ(engine.linePainter().afterLastLinePaints, 1);
}

TEST(Painting, ScrollingOneLinePostsOneShownLinesEvent)
{
    HeadlessEngine engine;
    setUp(engine);
    SurfaceImpl surface;
    surface.initPixmap(500, int(engine.ClientRectangle().height()), true);
    // This first paint settles the shown lines before the event is subscribed, so that the next
    // paint of the same page has no change to report.
    engine.Paint(&surface, engine.ClientRectangle());
    // The subscription is a mask with one bit per event type, and the 64-bit constant keeps the
    // shift valid for high bit numbers.
    engine.send(Message::subscribeEvents, qulonglong(1) << PaintEventType::ShownLinesBit);
    engine.clearEvents();
    engine.Paint(&surface, engine.ClientRectangle());
    EXPECT_TRUE(engine.eventsOf(PaintEventType::ShownLinesChange).empty());
    engine.ScrollTo(1);
    engine.Paint(&surface, engine.ClientRectangle());
    // The list is kept in a named variable because the raw pointer taken below comes from the
    // smart pointer inside it.
    const auto shown = engine.eventsOf(PaintEventType::ShownLinesChange);
    ASSERT_EQ(shown.size(), 1u);
    const auto* event = static_cast<SciShownLinesChangeEvent*>(shown.front().get());
    EXPECT_EQ(event->topLine, 1);
    EXPECT_EQ(event->lineEnd, 11);
    EXPECT_EQ(engine.shownLines(), std::make_pair(int64_t(1), int64_t(11)));
    // A paint of one line's strip, as after a scroll by one line, shows the same page.
    engine.ScrollTo(2);
    engine.clearEvents();
    // Just the first row is painted here, yet the shown lines still cover the whole page from 2 to
    // 12, because they follow the view and not the painted area.
    engine.Paint(&surface, QRectF(0, 0, 500, engine.LineHeight()));
    EXPECT_EQ(engine.shownLines(), std::make_pair(int64_t(2), int64_t(12)));
    // Without the bit the paint event stays away; with it, one per paint.
    EXPECT_TRUE(engine.eventsOf(PaintEventType::Paint).empty());
    engine.send(Message::subscribeEvents, qulonglong(1) << PaintEventType::PaintBit);
    engine.Paint(&surface, engine.ClientRectangle());
    // The log needs no clearing first, as the check above found no paint event in it.
    EXPECT_EQ(engine.eventsOf(PaintEventType::Paint).size(), 1u);
}

TEST(Painting, InvalidationStaysOnScreen)
{
    HeadlessEngine engine;
    setUp(engine);
    engine.ScrollTo(10);
    engine.redraws.clear();
    const Document& doc = *engine.document();
    EXPECT_FALSE(engine.InvalidateRange(SelectionPosition(doc.LineStart(50)), SelectionPosition(doc.LineStart(51))));
    EXPECT_FALSE(engine.InvalidateDisplayLines(0, 9));
    EXPECT_TRUE(engine.redraws.empty());
    EXPECT_TRUE(engine.InvalidateDisplayLines(12, 12));
    ASSERT_EQ(engine.redraws.size(), 1u);
    EXPECT_EQ(engine.redraws.back().top(), 2 * engine.LineHeight());
    // The margin strip: nothing for a negative line, the margin's width otherwise.
    engine.redraws.clear();
    engine.RedrawSelMargin(-1, 3);
    EXPECT_TRUE(engine.redraws.empty());
    engine.RedrawSelMargin(11, 2);
    ASSERT_EQ(engine.redraws.size(), 1u);
    EXPECT_EQ(engine.redraws.back().width(), engine.viewStyle().fixedColumnWidth);
    EXPECT_EQ(engine.redraws.back().top(), engine.LineHeight());
}

TEST(Painting, ManySelectedRangesRedrawWhatEachRangeAloneWould)
{
    HeadlessEngine engine;
    setUp(engine);
    const Document& doc = *engine.document();
    // Ranges above, inside, below and across the view, ending at line starts, empty and
    // backwards: more than enough for the selection to pass over far ones by position.
    std::vector<SelectionRange> ranges;
    // Stopping at 98 keeps line + 1 on a numbered line, so next - 2 below is always a place near
    // the end of the same line.
    for (int64_t line = 0; line < 99; ++line) {
        const int64_t start = doc.LineStart(line);
        const int64_t next = doc.LineStart(line + 1);
        ranges.emplace_back(start, next, SelectionRange::Selecting);
        // The anchor is near the line's end and the caret at its fourth character, so this range
        // runs backwards.
        ranges.emplace_back(next - 2, start + 3, SelectionRange::Selecting);
        if (line % 5 == 0)
            ranges.emplace_back(start + 1, start + 1);
    }
    ranges.emplace_back(doc.LineStart(30), doc.LineStart(60) + 2, SelectionRange::Selecting);
    const double height = engine.LineHeight();
    // The second client starts at a fractional pixel and is not a whole number of lines high, so
    // partly shown rows are covered too.
    for (const QRectF& client : {QRectF(0, 0, 500, 10 * height), QRectF(0, 7.5, 500, 10.5 * height)}) {
        engine.setClientRectangle(client);
        for (const int64_t top : {0, 40, 85}) {
            engine.ScrollTo(top);
            // The expected list is gathered with one range selected at a time, in the order of the
            // ranges. The comparison below is therefore exact in order and number, not merely in
            // the area covered.
            std::vector<QRectF> alone;
            for (const SelectionRange& range : ranges) {
                engine.selection().SetSelection(range);
                engine.redraws.clear();
                engine.RedrawSelection();
                alone.insert(alone.end(), engine.redraws.begin(), engine.redraws.end());
            }
            engine.selection().SetSelection(ranges.front());
            for (size_t i = 1; i < ranges.size(); ++i)
                engine.selection().AddSelection(ranges[i]);
            engine.redraws.clear();
            engine.RedrawSelection();
            // Two empty lists would also be equal, so this makes sure there was something to
            // compare.
            EXPECT_FALSE(alone.empty());
            EXPECT_EQ(engine.redraws, alone) << "top line " << top << ", client top " << client.top();
        }
    }
}

TEST(Painting, CaretSettingsAndMeasures)
{
    HeadlessEngine engine;
    EXPECT_EQ(engine.send(Message::caretBlink).toInt(), 1);
    EXPECT_EQ(engine.send(Message::caretPeriod).toInt(), 500);
    engine.send(Message::setCaretPeriod, 20);
    // A period of 20 reads back as 100, so short periods are raised to a lower bound and not
    // stored as given.
    EXPECT_EQ(engine.send(Message::caretPeriod).toInt(), 100);
    engine.send(Message::setCaretBlink, false);
    EXPECT_EQ(engine.send(Message::caretBlink).toInt(), 0);
    EXPECT_TRUE(engine.caretState() & 4);
    // 2151 measures nothing.
    EXPECT_EQ(engine.send(Message::searchStub, true, qlonglong(0x100000007)).toInt(), 7);
    EXPECT_EQ(engine.send(Message::searchStub, false, 0).toInt(), 0);
    // An unknown style measures with the default style's font.
    const int known = engine.send(Message::measureText, QByteArray("default"), QByteArray("wwww")).toInt();
    // A width above zero makes the next comparison mean something: two failed measurements of 0
    // would match as well.
    EXPECT_GT(known, 0);
    EXPECT_EQ(engine.send(Message::measureText, QByteArray("no.such.style"), QByteArray("wwww")).toInt(), known);
    // Buffered drawing and the hidden selection.
    EXPECT_TRUE(engine.send(Message::bufferedDraw).toBool());
    engine.send(Message::setBufferedDraw, false);
    EXPECT_FALSE(engine.send(Message::bufferedDraw).toBool());
    // Emptied so that the last check sees the redraw caused by hiding the selection and not
    // earlier ones.
    engine.redraws.clear();
    engine.send(Message::setSelectionHidden, true);
    EXPECT_TRUE(engine.selectionHidden());
    EXPECT_FALSE(engine.redraws.empty());
}
