// The margins of a real engine over the view tests' theme: the texts of number and timestamp
// margins, the change bars and the caret-line highlight, painted into a pixmap.
#include "PixelAt.h"
#include "MarginTesting.h"
#include "editor/EngineMessages.h"

#include "document/ChangeTimeLayer.h"
#include "document/LineChangeStates.h"
#include "editor/Selection.h"

#include <gtest/gtest.h>

namespace {

// Tests the margin painter on two levels: texts and bar styles are asked of MarginPainter
// directly, while painted results are read back as pixels from paintMargins(). numberMargin()
// describes a number margin whose two tracking switches the painting test varies. Tests that need
// an engine build their own MarginEngine and fill its document before they set up wrapping, view
// mode, marks or margins, which the painter then reads from the engine. Painted lines are located
// by line height: line n starts at n * h, and h / 2 more is its middle.
QVariantMap numberMargin(bool trackChange, bool trackSelection)
{
    return QVariantMap{{"name", "numbers"}, {"type", "number"}, {"width", 40}, {"leftPadding", 4},
                       {"rightPadding", 2}, {"trackChange", trackChange}, {"trackSelection", trackSelection},
                       {"alignment", "right"}, {"visible", true}};
}

} // namespace

TEST(MarginPainting, NumbersOnFirstDisplayLinesAndDashesOnContinuations)
{
    MarginEngine fixture;
    HeadlessEngine& engine = fixture.engine;
    fixture.setText("hello world foo bar\nnext\n");
    engine.send(Message::setWrapColumn, 2); // word wrap
    engine.send(Message::setWrapMode, 8); // at eight space widths
    // Wrapping proceeds in steps, so the loop runs until no work is left; before that, the display
    // lines may not reflect the wrap width yet.
    engine.SetupWrap();
    while (engine.WrapIdleStep()) {
    }
    // The text has three document lines, the last one empty, so more than three display lines
    // prove that wrapping took place.
    ASSERT_GT(engine.displayLines().lineCount(), 3);
    MarginPainter painter(engine);
    EXPECT_EQ(painter.numberText(0), "1");
    EXPECT_EQ(painter.numberText(1), "-");
    const int64_t second = engine.displayLines().displayFromDocLine(1);
    EXPECT_EQ(painter.numberText(second - 1), "-");
    EXPECT_EQ(painter.numberText(second), "2");
}

TEST(MarginPainting, HexOffsetsHaveTwoDigitsPerByteOfTheLength)
{
    const struct
    {
        int length;
        int64_t row;
        const char* text;
    } cases[] = {
        {70000, 4095, "00FFF0"},
        {200, 12, "00C0"},
        {200, 0, "0000"},
    };
    // A row holds 16 bytes: row 4095 starts at 65520 = FFF0, and the length 70000 = 11170 hex
    // needs three bytes, hence six digits. Row 12 starts at 192 = C0; the length 200 fits one
    // byte, yet four digits are expected.
    for (const auto& c : cases) {
        MarginEngine fixture;
        fixture.setText(std::string(size_t(c.length), 'a'));
        fixture.engine.SetViewMode(0);
        EXPECT_EQ(MarginPainter(fixture.engine).numberText(c.row), c.text) << c.length;
    }
}

TEST(MarginPainting, TimestampsNeedAFormatAndAStoredTime)
{
    MarginEngine fixture;
    fixture.setText("one\ntwo\n");
    // The same painter is used throughout, so it has to pick up the stamp and the format set after
    // its construction.
    MarginPainter painter(fixture.engine);
    EXPECT_EQ(painter.timestampText(0), "") << "no stored times";
    Document& document = *fixture.engine.document();
    document.EnsureChangeTimeLayer().Stamp(0, document.Length());
    EXPECT_EQ(painter.timestampText(0), "") << "no format";
    fixture.engine.send(Message::setTimestampFormat, QByteArray("yyyy"));
    // Only the length is compared, so the result does not depend on the current year.
    EXPECT_EQ(painter.timestampText(0).size(), 4);
}

TEST(MarginPainting, ChangeBarChoice)
{
    using S = LineChangeStates;
    // An entry with ChangedSinceLoad but not Saved makes the line unsaved, wherever it stands.
    // When the changed entries are all saved, an untouched entry (0) beside them turns saved into
    // modified. Saved without ChangedSinceLoad gives no bar.
    const struct
    {
        std::vector<uint8_t> states;
        const char* style;
    } cases[] = {
        {{S::Saved | S::ChangedSinceLoad, S::ChangedSinceLoad}, "line.unsaved"}, // unsaved wins in a row
        {{S::ChangedSinceLoad, S::Saved | S::ChangedSinceLoad}, "line.unsaved"},
        {{S::Saved | S::ChangedSinceLoad, 0}, "line.modified"},
        {{S::Saved | S::ChangedSinceLoad}, "line.saved"},
        {{S::Saved}, nullptr},
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        const char* style = MarginPainter::changeStyleOf(c.states);
        EXPECT_STREQ(style ? style : "none", c.style ? c.style : "none");
    }
}

TEST(MarginPainting, ChangeBarsAndCaretLineHighlight)
{
    MarginEngine fixture;
    HeadlessEngine& engine = fixture.engine;
    fixture.setText(MarginEngine::numbered(20));
    Document& document = *engine.document();
    document.ClearChangeMarks();
    document.InsertText(document.LineStart(2), "x", 1);
    engine.SetEmptySelection(SelectionPosition(document.LineStart(4)));
    fixture.defineMargin(numberMargin(true, false));
    const int h = fixture.lineHeight();
    const int width = int(engine.viewStyle().margins.front().totalWidth());
    // Guarantees that the sample column x 5 lies inside the margin.
    ASSERT_GT(width, 6);

    const QImage plain = fixture.paintMargins();
    const QColor marginBack = ViewTheme::background("margin.number");
    // The left padding is 4, so x 5 is on the bar and x 2 is still in the padding.
    EXPECT_EQ(at(plain, 5, 2 * h + h / 2), ViewTheme::background("line.unsaved")) << "changed line";
    EXPECT_EQ(at(plain, 2, 2 * h + h / 2), marginBack) << "the bar keeps out of the padding";
    EXPECT_EQ(at(plain, 5, 1 * h + h / 2), marginBack) << "unchanged line";
    EXPECT_EQ(at(plain, width + 5, h / 2), QColor(Qt::white)) << "nothing right of the margins";

    // The caret line's highlight covers the bar.
    document.InsertText(document.LineStart(4), "y", 1);
    fixture.defineMargin(numberMargin(true, true));
    const QImage lit = fixture.paintMargins();
    EXPECT_EQ(at(lit, 2, 4 * h + 1), ViewTheme::background("line.highlight"));
    EXPECT_EQ(at(lit, 5, 2 * h + h / 2), ViewTheme::background("line.unsaved"));

    // The number is drawn right-aligned in the number style's colour.
    bool numberInk = false;
    for (int x = width / 2; x < width - 2; ++x)
        for (int y = h; y < 2 * h; ++y)
            numberInk = numberInk || at(lit, x, y) == ViewTheme::foreground("margin.number");
    EXPECT_TRUE(numberInk);

    // Only the text view shows change bars.
    engine.SetViewMode(2);
    EXPECT_EQ(MarginPainter(engine).changeBarStyle(2), nullptr);
}

TEST(MarginPainting, SymbolMarkersOnTheirLinesAndBorders)
{
    MarginEngine fixture;
    HeadlessEngine& engine = fixture.engine;
    fixture.setText(MarginEngine::numbered(6));
    fixture.defineMargin(QVariantMap{{"name", "symbols"}, {"type", "symbol"}, {"width", 16}, {"mask", 0x4},
                                     {"border", "line"}, {"visible", true}});
    LineMarker& marker = engine.viewStyle().markers[2];
    marker.kind = 19; // fills the cell
    marker.colour2 = QColor(1, 2, 3);
    // Both markers look the same, so only the mask can tell them apart: 0x4 has bit 2 set, which
    // admits marker 2 and leaves out marker 3.
    engine.viewStyle().markers[3] = marker;
    engine.document()->MarkerAdd(1, 2);
    engine.document()->MarkerAdd(3, 3); // not in the margin's mask
    const int h = fixture.lineHeight();
    const QImage image = fixture.paintMargins();
    EXPECT_EQ(at(image, 5, h + h / 2), QColor(1, 2, 3));
    EXPECT_EQ(at(image, 5, h / 2), ViewTheme::background("margin.symbol"));
    EXPECT_EQ(at(image, 5, 3 * h + h / 2), ViewTheme::background("margin.symbol")) << "masked out";
    // x 15 is the last column of the 16-pixel margin, sampled on a line without a marker.
    EXPECT_EQ(at(image, 15, 2 * h + 2), ViewTheme::foreground("margin.symbol")) << "the solid border";
}
