/*
 * Checks the measurements, margins, markers and token styles that the engine derives from a loaded
 * theme. Most tests build a ThemedEngine, change settings through messages, and compare the view
 * style or the answers to query messages with values computed from the theme's own metrics. Calls
 * to LineHeight between a change and a check bring the styles up to date first. For token styles,
 * a table-driven lexer takes the place of a real one and counts how often its scope paths are
 * requested.
 */
#include "editor/EngineMessages.h"
#include "theme/CharMetrics.h"
#include "theme/TextStyle.h"
#include "theme/ThemeIcons.h"
#include "theme/Theme.h"
#include "document/Document.h"
#include "document/LexerAnalyzerInterface.h"
#include "editor/EngineEvents.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"
#include "support/ShippedThemes.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <cmath>
#include <string>

namespace {

// The shipped default theme (its monospace font resolves to DejaVu Sans Mono here).
struct ThemedEngine
{
    ThemedEngine()
    {
        EXPECT_TRUE(theme.load(shippedThemesFolder() + QStringLiteral("/Default/scheme.theme")));
        engine.send(Message::setTheme, QVariant::fromValue(ThemeRef{&theme}));
    }
    // The engine is given the address of this theme, so a ThemedEngine must not be copied or
    // moved. Members are destroyed in reverse order, which ends the engine before the theme it
    // points to.
    Theme theme;
    HeadlessEngine engine;
};

// Builds the argument of setMargin. A field given twice keeps its last value, as inserting into
// the map replaces the earlier one.
QVariantMap margin(std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    QVariantMap map;
    for (const auto& [key, value] : fields)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

// A tokenizer whose values come from a table and whose scope paths are counted.
class TableLexer : public LexerAnalyzer
{
public:
    // Declares the whole text styled from the start. Step does nothing here, so a lexer that began
    // at 0 would never report its table values as ready.
    explicit TableLexer(int64_t length) : LexerAnalyzer(length) { styledUpTo.store(length); }
    void Step(const std::atomic<uint8_t>&) override {}
    void Invalidate(int64_t, int64_t) override {}
    // Stack 1 is a comment and any other stack a string. The counter is mutable because this
    // method is const, and its value shows whether a style came from a cache.
    QByteArray scopePathText(uint32_t value) const override
    {
        ++pathRequests;
        return TokenValue::stackId(value) == 1 ? QByteArrayLiteral("source.test comment.line")
                                               : QByteArrayLiteral("source.test string.quoted");
    }
    mutable int pathRequests = 0;
};

// Margin sizes are given at 96 dots per inch and grow by half on larger screens.
uint32_t scaled(int pixels) { return uint32_t(double(pixels) * (displayScaleFactor() > 1 ? 1.5 : 1.0)); }

} // namespace

// The extra height is split evenly above and below, and integer division drops an odd pixel: a
// font of 15 pixels at factor 0.2 gives a height of 18, of which 3 are extra, so ascent and
// descent grow by 1 each. Factors above 5 are cut to 5.
TEST(ViewStyle, LineHeightFollowsTheSpacingFactor)
{
    ThemedEngine themed;
    HeadlessEngine& engine = themed.engine;
    const int ascent = themed.theme.maxAscent();
    const int descent = themed.theme.maxDescent();
    for (float factor : {0.0f, 0.1f, 0.2f, 0.5f, 1.0f}) {
        engine.send(Message::setLineSpaceFactor, factor);
        const int expected = int(std::ceil((factor + 1.0f) * float(ascent + descent)));
        EXPECT_EQ(engine.send(Message::lineHeightNow).toInt(), expected) << factor;
        const int half = (expected - ascent - descent) / 2;
        EXPECT_EQ(engine.viewStyle().ascent, ascent + half) << factor;
        EXPECT_EQ(engine.viewStyle().descent, descent + half) << factor;
    }
    engine.send(Message::setLineSpaceFactor, 7.0);
    EXPECT_EQ(engine.viewStyle().lineSpaceFactor, 5.0f);
    // Finishes the layout that the changed factor calls for, so that redraws recorded after the
    // clear can only come from the repeated message.
    engine.LineHeight();
    engine.redraws.clear();
    engine.send(Message::setLineSpaceFactor, 5.0);
    EXPECT_TRUE(engine.redraws.empty()) << "the same factor again changes nothing";
    EXPECT_TRUE(engine.stylesValid());
}

TEST(ViewStyle, SinglePrecisionProductKeepsTheCeilingDown)
{
    // 15 pixels of font at 1.2 is exactly 18 in single precision; in double it is a hair above.
    EXPECT_EQ(std::ceil((0.2f + 1.0f) * 15.0f), 18.0f);
    // Here the product is about 16.5, well away from a whole number, so it rounds up to 17 in
    // either precision.
    EXPECT_EQ(std::ceil((0.1f + 1.0f) * 15.0f), 17.0f);
}

TEST(ViewStyle, AverageWidthComesFromTheDefaultStyle)
{
    ThemedEngine themed;
    const int width = themed.theme.defaultStyle()->metrics()->fontMetrics().averageCharWidth();
    EXPECT_EQ(themed.engine.AverageCharWidth(), width);
    EXPECT_EQ(themed.engine.viewStyle().spaceWidth, themed.theme.spaceWidth(false));
}

// Odd input is corrected and not refused: type names ignore case, an unknown type becomes a symbol
// margin, a width of 5000 is cut to 4095 and a negative padding becomes 0. Only a margin without a
// name is dropped, which leaves three in the list.
TEST(ViewStyle, MarginsAreDefinedByNameAndReadBack)
{
    ThemedEngine themed;
    HeadlessEngine& engine = themed.engine;
    engine.send(Message::setMargin,
                margin({{"name", "numbers"}, {"type", "Number"}, {"width", 30}, {"border", "line"}}));
    engine.send(Message::setMargin, margin({{"name", "marks"}, {"type", "squiggle"}, {"width", 16}, {"mask", 0x0F},
                               {"cursor", "arrow"}, {"alignment", "left"}, {"leftPadding", 2}}));
    engine.send(Message::setMargin,
                margin({{"name", "folds"}, {"type", "fold"}, {"width", 5000}, {"rightPadding", -5}}));
    engine.send(Message::setMargin, margin({{"type", "fold"}, {"width", 12}})); // no name: nothing

    EXPECT_EQ(engine.send(Message::margins).toStringList(), (QStringList{"numbers", "marks", "folds"}));
    const QVariantMap numbers = engine.send(Message::margin, QByteArray("numbers")).toMap();
    EXPECT_EQ(numbers.value("type").toString(), "number");
    EXPECT_EQ(numbers.value("border").toString(), "line");
    EXPECT_EQ(numbers.value("cursor").toString(), "reverseArrow");
    EXPECT_EQ(numbers.value("alignment").toString(), "right");
    EXPECT_EQ(numbers.value("index").toUInt(), 0u);
    const QVariantMap marks = engine.send(Message::margin, QByteArray("marks")).toMap();
    EXPECT_EQ(marks.value("type").toString(), "symbol") << "an unknown type is a symbol margin";
    EXPECT_EQ(marks.value("mask").toUInt(), 0x0Fu);
    EXPECT_EQ(marks.value("cursor").toString(), "arrow");
    EXPECT_EQ(marks.value("alignment").toString(), "left");
    EXPECT_EQ(marks.value("leftPadding").toUInt(), scaled(2));
    EXPECT_EQ(marks.value("width").toUInt(), scaled(16));
    EXPECT_FALSE(marks.contains("border"));
    const QVariantMap folds = engine.send(Message::margin, QByteArray("folds")).toMap();
    EXPECT_EQ(folds.value("width").toUInt(), 4095u) << "too wide is the widest, not masked";
    EXPECT_EQ(folds.value("rightPadding").toUInt(), 0u);
    EXPECT_TRUE(engine.send(Message::margin, QByteArray("missing")).toMap().isEmpty());

    // Text starts after the left blank and every shown margin; symbol margins take their mask.
    // The number margin sizes itself to the digits of the line count.
    const uint32_t numberWidth = engine.send(Message::margin, QByteArray("numbers")).toMap().value("width").toUInt();
    EXPECT_EQ(numberWidth, uint32_t(engine.TextWidth("margin.number", "9")));
    // The 1 is the left blank, and 18 is the 16 of width plus the 2 of left padding of marks. On a
    // larger screen that is 24 + 3 = 27, the same as scaling 18 at once.
    EXPECT_EQ(engine.TextStart(), 1 + numberWidth + scaled(18) + 4095);
    // Markers 0 to 3 are drawn in the marks margin, so their bits leave the mask of markers shown
    // in the text. Hiding the margin below must give them back, or they would appear nowhere.
    EXPECT_EQ(engine.viewStyle().maskInLine, ~0x0Fu);

    engine.send(Message::setHiddenMargins, QStringList{"marks"});
    EXPECT_FALSE(engine.send(Message::margin, QByteArray("marks")).toMap().value("visible").toBool())
        << "a hidden margin reads back hidden";
    EXPECT_EQ(engine.TextStart(), 1 + numberWidth + 4095);
    EXPECT_EQ(engine.viewStyle().maskInLine, ~0u);
    // The new list replaces the old one instead of adding to it, so marks is shown again although
    // it was never named as visible.
    engine.send(Message::setHiddenMargins, QStringList{"nothing"});
    EXPECT_TRUE(engine.send(Message::margin, QByteArray("marks")).toMap().value("visible").toBool());

    // Defining a name that exists changes that margin instead of adding a second one; index 0
    // moves it to the front.
    engine.send(Message::setMargin, margin({{"name", "folds"}, {"index", 0}}));
    EXPECT_EQ(engine.send(Message::margins).toStringList(), (QStringList{"folds", "numbers", "marks"}));
    engine.send(Message::removeMargin, QByteArray("numbers"));
    EXPECT_EQ(engine.send(Message::margins).toStringList(), (QStringList{"folds", "marks"}));
    engine.send(Message::clearMargins);
    EXPECT_TRUE(engine.send(Message::margins).toStringList().isEmpty());
    EXPECT_EQ(engine.TextStart(), 1);
}

// A margin without width cannot show its markers, so bits 0 and 1 of its mask stay with the text.
TEST(ViewStyle, ZeroWidthSymbolMarginKeepsItsMarkersInTheText)
{
    ThemedEngine themed;
    themed.engine.send(Message::setMargin, margin({{"name", "empty"}, {"type", "symbol"}, {"width", 0}, {"mask", 3}}));
    EXPECT_EQ(themed.engine.TextStart(), 1);
    EXPECT_EQ(themed.engine.viewStyle().maskInLine, ~0u);
}

// The zoom step is added after the screen scaling, one pixel a step: 16 becomes 18, or 24 becomes
// 26 on a larger screen. The width of 30 given for numbers has no effect, as that margin is
// measured from its digits.
TEST(ViewStyle, ZoomStepsWidenSymbolMarginsButNotNumberMargins)
{
    ThemedEngine themed;
    HeadlessEngine& engine = themed.engine;
    engine.send(Message::setMargin, margin({{"name", "marks"}, {"type", "symbol"}, {"width", 16}}));
    engine.send(Message::setMargin, margin({{"name", "numbers"}, {"type", "number"}, {"width", 30}}));
    engine.LineHeight();
    engine.send(Message::setZoomFactor, 2);
    EXPECT_EQ(engine.send(Message::zoomFactor).toInt(), 2);
    engine.LineHeight();
    EXPECT_EQ(engine.send(Message::margin, QByteArray("marks")).toMap().value("width").toUInt(), scaled(16) + 2);
    // The number margin is measured again in the zoomed font instead of taking the zoom step.
    EXPECT_EQ(engine.send(Message::margin, QByteArray("numbers")).toMap().value("width").toUInt(),
              uint32_t(engine.TextWidth("margin.number", "9")));
    EXPECT_FALSE(engine.eventsOf(EngineEvent::Zoom).empty());
}

TEST(ViewStyle, MarkerAndFoldColoursComeFromTheTheme)
{
    ThemedEngine themed;
    const ViewStyle& style = themed.engine.viewStyle();
    EXPECT_EQ(style.markers[0].colour1, QColor("#5b9bd5"));
    EXPECT_EQ(style.markers[16].colour2, QColor("#2e6aa6"));
    EXPECT_EQ(style.markers[17].colour1, QColor(Qt::black)) << "markers past 16 keep their colours";
    EXPECT_EQ(style.foldMarks[0].kind, 10);
    EXPECT_EQ(style.foldMarks[4].kind, 14);
    EXPECT_EQ(style.foldMarks[2].colour1, QColor("#8c8c8c"));
    EXPECT_EQ(style.foldMarks[2].colour2, QColor("#f6f6f6"));
    // The same colour as the second one of marker 16 above, here asked for by style name.
    EXPECT_EQ(themed.engine.send(Message::styleColor, QByteArray("line.bookmark"), true).value<QColor>(),
              QColor("#2e6aa6"));

    themed.engine.send(Message::defineMarker, 3, 18);
    EXPECT_EQ(themed.engine.send(Message::markerKind, 3).toInt(), 18);
    EXPECT_EQ(themed.engine.send(Message::markerKind, 40).toInt(), 0);
}

// Positions 2 and 4 share stack 1 and differ only in kind, so the zero requests after the first
// two lookups show that the kind decides whether scope rules are scored. The comment and the
// string then cost one request each, and positions 5 and 7 reuse those results because they hold
// the same values.
TEST(ViewStyle, StyleAtScoresScopeRulesOncePerValue)
{
    ThemedEngine themed;
    HeadlessEngine& engine = themed.engine;
    engine.document()->InsertText(0, "abcdefgh", 8);
    auto lexer = std::make_unique<TableLexer>(8);
    // Kept to fill the table and read the counter after the document has taken over ownership; it
    // is valid only while this lexer stays installed.
    TableLexer* table = lexer.get();
    engine.document()->lexer = std::move(lexer);
    // 0-1 no stack, 2-3 a stack without a kind, 4-5 a comment, 6-7 a string.
    table->styles.fillRange(2, TokenValue::make(1, TokenValue::NoKind), 2);
    table->styles.fillRange(4, TokenValue::make(1, TokenValue::Content), 2);
    table->styles.fillRange(6, TokenValue::make(2, TokenValue::Begin), 2);
    engine.LineHeight();
    ViewStyle& style = engine.viewStyle();
    TextStyle* fallback = themed.theme.defaultStyle();

    EXPECT_EQ(style.StyleAt(0), fallback);
    EXPECT_EQ(style.StyleAt(2), fallback);
    EXPECT_EQ(table->pathRequests, 0) << "values without a kind never consult the scope rules";
    TextStyle* comment = style.StyleAt(4);
    TextStyle* string = style.StyleAt(6);
    EXPECT_NE(comment, fallback);
    EXPECT_NE(string, fallback);
    EXPECT_NE(comment, string);
    EXPECT_EQ(table->pathRequests, 2);
    EXPECT_EQ(style.StyleAt(5), comment);
    EXPECT_EQ(style.StyleAt(7), string);
    EXPECT_EQ(style.StyleAt(4), comment);
    EXPECT_EQ(table->pathRequests, 2) << "known values come from the caches";
}
