/*
 * Checks what an engine derives from its document for pair highlighting and for margin widths. A
 * fixed analyzer in the document's pairs pointer supplies the parts of a pair, and the update
 * message turns them into ranges, a style name, an optional guide column and redraws. The margin
 * tests add their margins before the text, so the widths have to follow later changes. Expected
 * widths are measured with the engine's own text measuring, which keeps the tests independent of
 * the font.
 */
#include "document/Document.h"
#include "document/PairAnalyzerInterface.h"
#include "editor/EngineMessages.h"
#include "editor/PairHighlight.h"
#include "support/FixedAnalyzer.h"
#include "support/HeadlessEngine.h"
#include "view/ViewStyle.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <string>

namespace {

// A pair analyzer whose answer the test sets: the parts of the pair around any position inside
// [from, to], nothing elsewhere.
class FixedPairs : public FixedAnalyzer<PairAnalyzer>
{
public:
    void findPair(int64_t position, PairQueryResult& result) override
    {
        result = PairQueryResult();
        if (position >= from && position <= to)
            result = answer;
    }
    // Nothing to analyse: the answer is fixed.

    int64_t from = 0;
    // An end below the start means that no position matches, so the analyzer finds nothing until a
    // test widens the span.
    int64_t to = -1;
    PairQueryResult answer;
};

FixedPairs& installPairs(HeadlessEngine& engine)
{
    auto pairs = std::make_unique<FixedPairs>();
    // The reference is taken before the move and stays valid after it, because the move hands over
    // ownership and leaves the object where it is. Tests use it to set the answer once the
    // analyzer is installed.
    FixedPairs& ref = *pairs;
    engine.document()->pairs = std::move(pairs);
    return ref;
}

void fill(HeadlessEngine& engine, const std::string& text)
{
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
}

QVariantMap margin(const char* name, const char* type, int width)
{
    QVariantMap map;
    map.insert("name", QByteArray(name));
    map.insert("type", QByteArray(type));
    map.insert("width", width);
    return map;
}

int numberMarginWidth(HeadlessEngine& engine)
{
    // A map without a width entry reads as 0 here, the same as a margin of zero width.
    return engine.send(Message::margin, QByteArray("numbers")).toMap().value("width").toInt();
}

} // namespace

TEST(PairHighlight, GuideOnlyAtAnIndentColumn)
{
    struct Case {
        int firstColumn;
        uint8_t status;
        // -1 stands for no guide.
        int32_t guide;
        const char* style;
    };
    // Parts at columns 4 and 8 with indent 4 get a guide; 3 and 8 do not; an error never does.
    for (const Case& c : {Case{4, 0, 4, "pair.highlight"}, Case{3, 0, -1, "pair.highlight"},
                          Case{4, 1, -1, "pair.error"}}) {
        HeadlessEngine engine;
        const std::string first = std::string(size_t(c.firstColumn), ' ') + "{\n";
        fill(engine, first + "        }\n");
        FixedPairs& pairs = installPairs(engine);
        // The first line's size includes its newline, so it is also the start of the second line,
        // and the brace follows 8 spaces. For column 4 that is 6 + 8 = 14.
        const int64_t close = int64_t(first.size()) + 8;
        // The span reaches past the end of the text, so the caret is inside the pair wherever
        // filling left it.
        pairs.to = 100;
        pairs.answer.status = c.status;
        // The two parts have different styles, which lets the check of the second range show that
        // each part keeps its own.
        pairs.answer.parts = {{c.firstColumn, c.firstColumn + 1, 7}, {close, close + 1, 9}};
        engine.redraws.clear();
        engine.send(Message::updatePairHighlight);
        EXPECT_EQ(engine.send(Message::pairGuideColumn).toInt(), c.guide) << c.firstColumn;
        EXPECT_EQ(engine.pairHighlight().kind, c.status);
        EXPECT_STREQ(engine.pairHighlight().styleName, c.style);
        ASSERT_EQ(engine.pairHighlight().ranges.size(), 2u);
        EXPECT_EQ(engine.pairHighlight().ranges[1].style, 9);
        // With a guide one span is redrawn; without, each part.
        EXPECT_EQ(engine.redraws.size(), c.guide == -1 ? 2u : 1u);
    }
}

TEST(PairHighlight, AnUnchangedPairRedrawsNothing)
{
    HeadlessEngine engine;
    fill(engine, "(abc)\n");
    FixedPairs& pairs = installPairs(engine);
    // Caret positions 0 and 2 used below fall inside this span, and 6, the end of the document,
    // falls outside.
    pairs.to = 5;
    pairs.answer.status = 0;
    pairs.answer.parts = {{0, 1, 1}, {4, 5, 1}};
    engine.SetEmptySelection(SelectionPosition(0));
    engine.send(Message::updatePairHighlight);
    EXPECT_EQ(engine.pairHighlight().kind, 0);
    // The caret moves before the log is cleared, so redraws made by the move itself are not
    // counted. The analyzer gives the same parts for 2 as for 0, and the update must notice that
    // nothing changed.
    engine.SetEmptySelection(SelectionPosition(2));
    engine.redraws.clear();
    engine.send(Message::updatePairHighlight);
    EXPECT_TRUE(engine.redraws.empty());
    // Leaving the pair clears it and redraws the old span under its guide.
    engine.SetEmptySelection(SelectionPosition(6));
    engine.redraws.clear();
    engine.send(Message::updatePairHighlight);
    // Kind 2 means that there is no pair, and it is also what an engine without an analyzer
    // reports below.
    EXPECT_EQ(engine.pairHighlight().kind, 2);
    EXPECT_TRUE(engine.pairHighlight().ranges.empty());
    EXPECT_EQ(engine.redraws.size(), 1u);
    // Without an analyzer nothing happens.
    HeadlessEngine plain;
    plain.send(Message::updatePairHighlight);
    EXPECT_EQ(plain.pairHighlight().kind, 2);
}

TEST(MarginWidths, NumberMarginFollowsTheDigits)
{
    struct Case {
        // The document has one line more than it has newlines: 8 give 9 lines and one digit, 9
        // give 10 lines and two digits, and 99999 give 100000 lines and six.
        int lines;   // newlines in the text
        // 70000 is 11170 in hex, five digits, but the margin makes room for six, and an empty
        // document still gets four.
        int64_t bytes; // with hex mode: the document length
        bool hex;
        int digits;
    };
    for (const Case& c : {Case{8, 0, false, 1}, Case{9, 0, false, 2}, Case{99999, 0, false, 6},
                          Case{0, 70000, true, 6}, Case{0, 0, true, 4}}) {
        HeadlessEngine engine;
        // The starting width must not be 0, because a margin of zero width is hidden and stays at
        // 0.
        engine.send(Message::setMargin, margin("numbers", "number", 10));
        if (c.hex)
            engine.send(Message::setViewMode, 0);
        const std::string text = c.hex ? std::string(size_t(c.bytes), 'x') : std::string(size_t(c.lines), '\n');
        fill(engine, text);
        const int digit = engine.TextWidth("margin.number", "9");
        if (!c.hex) {
            EXPECT_EQ(numberMarginWidth(engine), c.digits * digit) << c.lines;
            continue;
        }
        // Addresses use A-F too: room for the widest address of that many digits.
        int widest = c.digits * digit;
        // In a proportional font a letter can be wider than 9, so a full row of each of the
        // sixteen characters is measured, with one pixel added, and the largest width wins.
        for (const char d : std::string("0123456789ABCDEF"))
            widest = std::max(widest, engine.TextWidth("margin.number", QByteArray(c.digits, d)) + 1);
        EXPECT_EQ(numberMarginWidth(engine), widest) << c.bytes;
    }
}

TEST(MarginWidths, HiddenMarginsAndEmptyFormatsKeepTheirWidths)
{
    HeadlessEngine engine;
    engine.send(Message::setMargin, margin("numbers", "number", 0));
    engine.send(Message::setMargin, margin("stamps", "timestamp", 7));
    // The width is read back after it was set, and later compared with itself, so the test does
    // not rely on how 7 is stored.
    const int stampWidth = engine.send(Message::margin, QByteArray("stamps")).toMap().value("width").toInt();
    fill(engine, std::string(100, '\n'));
    EXPECT_EQ(numberMarginWidth(engine), 0);
    // No format is set yet, so there is no text to measure and the recalculation must leave the
    // width alone.
    engine.UpdateTimestampMarginWidth();
    EXPECT_EQ(engine.send(Message::margin, QByteArray("stamps")).toMap().value("width").toInt(), stampWidth);
    // A format sizes the margin to the formatted time.
    engine.send(Message::setTimestampFormat, QByteArray("yyyy"));
    // A format of just the year gives the same text, and so the same width, however the seconds
    // pass between the engine's measurement and this one.
    const int wanted = engine.TextWidth("margin.timestamp", QDateTime::currentDateTime().toString("yyyy").toLocal8Bit());
    EXPECT_EQ(engine.send(Message::margin, QByteArray("stamps")).toMap().value("width").toInt(), wanted);
}
