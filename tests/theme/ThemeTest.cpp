// The text-style theme loaded from scheme files: named styles and scope rules, inheritance
// from the default style, zoom, terminal styles and font measurements.
#include "theme/CharMetrics.h"
#include "theme/Theme.h"
#include "support/GuiPrinters.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an unloaded, unzoomed
// theme and its own folder; only loads within one test build on each other.
class ThemeTest : public ::testing::Test
{
protected:
    // Each call writes a new file, scheme0.theme, then scheme1.theme, so a second load reads a
    // different path. The QFile closes when it goes out of scope, which flushes the text before
    // the caller can load it.
    QString write(const QByteArray& json)
    {
        const QString path = m_dir.filePath(QStringLiteral("scheme%1.theme").arg(m_files++));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        return path;
    }

    bool load(const QByteArray& json) { return m_theme.load(write(json)); }

    // Finds the name of each scope rule by looking for its style's address among the named styles.
    // The names come in the order of the rules, not of the style map, and a rule whose style is
    // not in that map adds nothing.
    std::vector<std::string> scopeNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : m_theme.scopes())
            for (const auto& [name, style] : m_theme.styles())
                if (style.get() == entry->style)
                    names.push_back(name);
        return names;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
    Theme m_theme;
};

// Sets no font size, so the built-in 10 points stay in force; the zoom tests count from that.
const QByteArray kMonoDefault =
    R"({"styles": [{"name": "text.default", "style": {"fontFamily": "DejaVu Sans Mono",
        "foreground": "#202020", "background": "#fafafa"}}]})";

} // namespace

TEST_F(ThemeTest, SchemeWithoutDefaultStyleFallsBackToTheBuiltInOne)
{
    EXPECT_TRUE(load(R"({"styles": [{"name": "line.caret", "style": {"foreground": "red"}}]})"));
    TextStyle* standard = m_theme.defaultStyle();
    ASSERT_NE(standard, nullptr);
    // Both ways of asking must lead to the same object, not to equal copies.
    EXPECT_EQ(m_theme.style(Theme::kDefaultStyleName), standard);
    EXPECT_EQ(standard->font().family(), QStringLiteral("Consolas"));
    EXPECT_EQ(standard->font().pointSize(), 10);
    EXPECT_EQ(standard->font().weight(), 50);
    EXPECT_EQ(standard->foreground(0), QColor(Qt::black));
    EXPECT_EQ(standard->background(0), QColor(Qt::white));
    // Every bit is set because the scheme gave the default style nothing; the values above are all
    // built in.
    EXPECT_EQ(standard->unsetMask(), 0xFFFF);
    EXPECT_NE(standard->metrics(), nullptr);

    // Other styles inherit what they do not set.
    TextStyle* caret = m_theme.style("line.caret");
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->foreground(0), QColor(Qt::red));
    EXPECT_EQ(caret->background(0), QColor(Qt::white));
    EXPECT_EQ(caret->font(), standard->font());
}

TEST_F(ThemeTest, UnreadableSchemesLeaveOnlyTheDefaultStyle)
{
    // Loads a good scheme first, so that the return from DejaVu Sans Mono to Consolas shows that a
    // failed load drops the old styles.
    ASSERT_TRUE(load(kMonoDefault));
    EXPECT_FALSE(m_theme.load(m_dir.filePath(QStringLiteral("missing.theme"))));
    EXPECT_EQ(m_theme.styles().size(), 1u);
    EXPECT_EQ(m_theme.defaultStyle()->font().family(), QStringLiteral("Consolas"));
    // Text that opens but does not parse must end the same way as a missing file.
    EXPECT_FALSE(load("{ \"styles\": [ "));
    EXPECT_EQ(m_theme.styles().size(), 1u);
    EXPECT_TRUE(m_theme.scopes().empty());
}

TEST_F(ThemeTest, EveryStyleInheritsFromTheDefaultStyle)
{
    // Of the five style entries only two survive: the empty name, the missing name and the second
    // "grep.match" are all dropped.
    ASSERT_TRUE(load(R"({"styles": [
        {"name": "text.default", "style": {"fontFamily": "DejaVu Sans Mono", "fontSize": 12,
                                           "foreground": "navy", "background": "ivory"}},
        {"name": "grep.match", "style": {"background": "yellow", "fontWeight": "bold"}},
        {"name": "", "style": {"foreground": "red"}},
        {"style": {"foreground": "red"}},
        {"name": "grep.match", "style": {"background": "red"}}],
      "scopes": [{"scope": "comment", "style": {"foreground": "gray"}}]})"));
    EXPECT_EQ(m_theme.styles().size(), 3u); // default, grep.match, one scope rule
    TextStyle* match = m_theme.style("grep.match");
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->background(0), QColor(Qt::yellow)); // the first entry of a name wins
    // "navy" in a scheme is (0, 0, 128). Colour names follow the SVG list, where "gray" is (128,
    // 128, 128) and differs from Qt::gray, so such colours are spelled out in numbers here.
    EXPECT_EQ(match->foreground(0), QColor(0, 0, 128));
    EXPECT_EQ(match->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(match->font().pointSize(), 12);
    // 75 is QFont::Bold on the weight scale used here, and 50 is QFont::Normal.
    EXPECT_EQ(match->font().weight(), 75);
    ASSERT_EQ(m_theme.scopes().size(), 1u);
    // A scope rule inherits like a named style: it sets only its foreground, so its background is
    // the default's ivory.
    EXPECT_EQ(m_theme.scopes()[0]->style->background(0), QColor(255, 255, 240));
    EXPECT_EQ(m_theme.scopes()[0]->style->foreground(0), QColor(128, 128, 128));
}

TEST_F(ThemeTest, UnnamedScopesGetDistinctNamesThatContinueAcrossReloads)
{
    const QByteArray scheme = R"({"scopes": [
        {"scope": "comment", "style": {"foreground": "gray"}},
        {"scope": "string", "style": {"foreground": "green"}},
        {"name": "keywords", "scope": "keyword", "style": {"fontWeight": "bold"}}]})";
    ASSERT_TRUE(load(scheme));
    const std::vector<std::string> first = scopeNames();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[2], "keywords");
    // Must hold before std::stoi below, which throws if no number follows the first character.
    ASSERT_EQ(first[0][0], '^');
    // The first number is read, not assumed. If it is 1, the unnamed rules are ^1 and ^2, and
    // after the reload ^3 and ^4; the rule named "keywords" uses up no number.
    const int number = std::stoi(first[0].substr(1));
    EXPECT_EQ(first[1], "^" + std::to_string(number + 1));

    ASSERT_TRUE(load(scheme));
    const std::vector<std::string> second = scopeNames();
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0], "^" + std::to_string(number + 2));
    EXPECT_EQ(second[1], "^" + std::to_string(number + 3));
}

TEST_F(ThemeTest, NamedStyleWinsTheNameButTheScopeRuleKeepsItsStyle)
{
    ASSERT_TRUE(load(R"({
        "styles": [{"name": "comment", "style": {"foreground": "red"}}],
        "scopes": [{"name": "comment", "scope": "comment", "style": {"foreground": "blue"}},
                   {"name": "comment", "scope": "comment.doc", "style": {"foreground": "green"}}]})"));
    // Three entries claim the name "comment". Looking it up gives the one from "styles", while
    // each rule still reaches its own style through its scope entry.
    EXPECT_EQ(m_theme.style("comment")->foreground(0), QColor(Qt::red));
    ASSERT_EQ(m_theme.scopes().size(), 2u);
    EXPECT_EQ(m_theme.scopes()[0]->style->foreground(0), QColor(Qt::blue));
    // The scheme's "green" is (0, 128, 0), whereas Qt::green is (0, 255, 0).
    EXPECT_EQ(m_theme.scopes()[1]->style->foreground(0), QColor(0, 128, 0));
    // The rule's own style still inherits the default font.
    EXPECT_EQ(m_theme.scopes()[1]->style->font(), m_theme.defaultStyle()->font());
}

TEST_F(ThemeTest, ScopeTextsAndSkippedScopeEntries)
{
    // Four of the ten entries become rules. A string or an array is accepted as scope even when
    // empty; a number, null or missing scope, a missing or empty style, and an entry that is no
    // object are skipped.
    ASSERT_TRUE(load(R"({"scopes": [
        {"scope": ["source.c", "source.cpp"], "style": {"foreground": "red"}},
        {"scope": " /^source\\.x$/ ", "style": {"foreground": "red"}},
        {"scope": 5, "style": {"foreground": "red"}},
        {"scope": "", "style": {"foreground": "red"}},
        {"scope": [], "style": {"foreground": "red"}},
        {"scope": "kept.out", "style": {}},
        {"scope": "kept.out"},
        {"scope": null, "style": {"foreground": "red"}},
        {"style": {"foreground": "red"}},
        "not an object"]})"));
    std::vector<QByteArray> texts;
    for (const auto& entry : m_theme.scopes()) {
        ASSERT_NE(entry->selector, nullptr);
        // Loading only stores the selector's text; it is not compiled at this point.
        EXPECT_EQ(entry->selector->kind, Lang::ScopeSelector::NotCompiled);
        EXPECT_EQ(entry->selector->pattern, nullptr);
        texts.push_back(entry->selector->text);
    }
    // An array is joined with commas, and a single string keeps its surrounding blanks. An empty
    // string and an empty array both give an empty text.
    const std::vector<QByteArray> expected = {"source.c,source.cpp", " /^source\\.x$/ ", "", ""};
    EXPECT_EQ(texts, expected);
}

TEST_F(ThemeTest, ZoomAppliesToEveryFontAndIsRefusedWhenNothingFits)
{
    ASSERT_TRUE(load(R"({"styles": [{"name": "text.default", "style": {"fontFamily": "DejaVu Sans Mono"}},
        {"name": "calltip.text", "style": {"fontSize": 8}}],
        "scopes": [{"scope": "comment", "style": {"fontStyle": "italic"}}]})"));
    // 4 is bit 2, the bold attribute. The style is made before zooming so that the test can see
    // the zoom reach terminal styles that already exist, through the same pointer.
    TextStyle* terminal = m_theme.terminalStyle(4);
    // Zoom 0 is already in force, and 100 would ask for 110 and 108 points. Both are refused, and
    // a refusal must leave the zoom and the fonts untouched.
    EXPECT_FALSE(m_theme.setZoom(0, false));
    EXPECT_FALSE(m_theme.setZoom(100, false));
    EXPECT_EQ(m_theme.zoom(), 0);
    EXPECT_EQ(m_theme.defaultStyle()->font().pointSize(), 10);

    const int ascent = m_theme.maxAscent();
    // The zoom is added to each style's own base size: 10 + 4 = 14 for the default and 8 + 4 = 12
    // for "calltip.text". The base size itself stays 10.
    ASSERT_TRUE(m_theme.setZoom(4, false));
    EXPECT_EQ(m_theme.zoom(), 4);
    EXPECT_EQ(m_theme.defaultStyle()->font().pointSize(), 14);
    EXPECT_EQ(m_theme.defaultStyle()->baseSize(), 10);
    EXPECT_EQ(m_theme.style("calltip.text")->font().pointSize(), 12);
    EXPECT_EQ(m_theme.scopes()[0]->style->font().pointSize(), 14);
    EXPECT_EQ(terminal->font().pointSize(), 14);
    // The measurements must be renewed along with the font, or text would be laid out with the old
    // size.
    EXPECT_EQ(m_theme.defaultStyle()->metrics()->fontMetrics().ascent(),
              QFontMetrics(m_theme.defaultStyle()->font()).ascent());
    EXPECT_GT(m_theme.maxAscent(), ascent);

    // Sizes are clamped per style once some style fits.
    ASSERT_TRUE(m_theme.setZoom(-9, false));
    EXPECT_EQ(m_theme.defaultStyle()->font().pointSize(), 1);
    EXPECT_EQ(m_theme.style("calltip.text")->font().pointSize(), 1);
    // A zoom replaces the one before it and does not add to it: 10 - 8 = 2.
    ASSERT_TRUE(m_theme.setZoom(-8, false));
    EXPECT_EQ(m_theme.defaultStyle()->font().pointSize(), 2);

    // A reload keeps the zoom.
    ASSERT_TRUE(load(kMonoDefault));
    EXPECT_EQ(m_theme.zoom(), -8);
    // The new scheme names no size, so the built-in 10 and the kept zoom of -8 give 2.
    EXPECT_EQ(m_theme.defaultStyle()->font().pointSize(), 2);
}

TEST_F(ThemeTest, TerminalStyleMadeWhileZoomedReturnsToItsBaseSize)
{
    ASSERT_TRUE(load(kMonoDefault));
    ASSERT_TRUE(m_theme.setZoom(3, false));
    // Made at zoom 3, the style shows 10 + 3 = 13 points but must remember 10 as its base. Taking
    // 13 for the base would leave it at 13 once the zoom is back at 0.
    TextStyle* italic = m_theme.terminalStyle(1u << 4);
    EXPECT_EQ(italic->font().pointSize(), 13);
    ASSERT_TRUE(m_theme.setZoom(0, false));
    EXPECT_EQ(italic->font().pointSize(), 10);
    EXPECT_EQ(m_theme.terminalDefault()->font().pointSize(), 10);
}

TEST_F(ThemeTest, TerminalStylesDeriveFromTheirColourSetAndAttributes)
{
    ASSERT_TRUE(load(R"({"styles": [
        {"name": "text.default", "style": {"fontFamily": "DejaVu Sans Mono", "background": "white"}},
        {"name": "terminal.text", "style": {"foreground": "silver", "background": "black"}},
        {"name": "terminal.text.2", "style": {"foreground": "lime"}}]})"));
    // "terminal.text" serves as the terminal default, hence the black background in place of the
    // white of "text.default".
    TextStyle* standard = m_theme.terminalDefault();
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->background(0), QColor(Qt::black));
    EXPECT_EQ(m_theme.terminalStyle(0), standard);
    // Bits other than 0, 1, 2, 4 and 11 do not make another style.
    EXPECT_EQ(m_theme.terminalStyle(1u << 3 | 1u << 20), standard);

    // Bits 0 and 1 together give the number of the colour set, so 2 picks "terminal.text.2".
    TextStyle* second = m_theme.terminalStyle(2);
    EXPECT_EQ(second->foreground(0), QColor(0, 255, 0));
    EXPECT_EQ(second->background(0), QColor(Qt::white)); // inherited by "terminal.text.2" from the default
    // No "terminal.text.1": the terminal default stands in.
    EXPECT_EQ(m_theme.terminalStyle(1)->foreground(0), QColor(192, 192, 192));

    // Bit 4 asks for italic and bit 11 for double width, which is a font stretch of 200.
    TextStyle* italicWide = m_theme.terminalStyle(1u << 4 | 1u << 11);
    EXPECT_EQ(italicWide->font().style(), QFont::StyleItalic);
    EXPECT_EQ(italicWide->font().stretch(), 200);
    // An attribute counts as set by the style itself, so its bit is cleared in the mask of
    // inherited properties.
    EXPECT_FALSE(italicWide->unsetMask() & TextStyle::FontStyle);
    // Asking again with the same bits gives the same object, so a terminal style is made once and
    // then reused.
    EXPECT_EQ(m_theme.terminalStyle(1u << 4 | 1u << 11), italicWide);

    // The monospaced bold face keeps the cell width, so bold is used.
    EXPECT_EQ(m_theme.terminalStyle(1u << 2)->font().weight(), 75);
}

TEST_F(ThemeTest, TerminalBoldKeepsNormalWeightWhenTheBoldFaceIsWider)
{
    ASSERT_TRUE(load(R"({"styles": [{"name": "terminal.text", "style": {"fontFamily": "DejaVu Sans"}}]})"));
    QFont normal(QStringLiteral("DejaVu Sans"), 10);
    QFont bold = normal;
    bold.setWeight(QFont::Bold);
    // The test proves something only if the installed bold face really differs in width, so it
    // stops here if the two are equal.
    ASSERT_NE(QFontMetrics(normal).averageCharWidth(), QFontMetrics(bold).averageCharWidth());
    // Bit 2 asks for bold, but a wider face would break the terminal's cell grid, so the weight
    // stays at QFont::Normal.
    EXPECT_EQ(m_theme.terminalStyle(1u << 2)->font().weight(), 50);
}

TEST_F(ThemeTest, MeasuresSpacesAscentsAndPageBackgrounds)
{
    ASSERT_TRUE(load(R"({"styles": [
        {"name": "text.default", "style": {"fontFamily": "DejaVu Sans Mono", "background": "#fafafa, #eeeeee"}},
        {"name": "terminal.text", "style": {"fontSize": 20}},
        {"name": "margin.number", "style": {"fontSize": 30}}]})"));
    // A reference into the default style, so it must not be used after the next load replaces the
    // styles.
    const QFont& font = m_theme.defaultStyle()->font();
    EXPECT_EQ(m_theme.spaceWidth(false), QFontMetrics(font).horizontalAdvance(QChar(u' ')));
    EXPECT_EQ(m_theme.defaultStyle()->metrics()->widthCount(), 64);
    // The flag selects the font measured: true takes the terminal default at 20 points, false the
    // default style at 10, hence the wider space.
    EXPECT_EQ(m_theme.spaceWidth(true),
              QFontMetrics(m_theme.terminalDefault()->font()).horizontalAdvance(QChar(u' ')));
    EXPECT_GT(m_theme.spaceWidth(true), m_theme.spaceWidth(false));

    // "margin.number" has the largest size and inherits its family, so a copy of the default font
    // at 30 points gives the expected maximum over all styles.
    QFont large = font;
    large.setPointSize(30);
    EXPECT_EQ(m_theme.maxAscent(), QFontMetrics(large).ascent());
    EXPECT_EQ(m_theme.maxDescent(), QFontMetrics(large).descent());

    // The argument does not index the colour list: 0, 1 and 2 all answer the first colour,
    // #fafafa, and none of them #eeeeee.
    EXPECT_EQ(m_theme.backgroundColor(1), QColor(0xfa, 0xfa, 0xfa));
    EXPECT_EQ(m_theme.backgroundColor(0), QColor(0xfa, 0xfa, 0xfa));
    EXPECT_EQ(m_theme.backgroundColor(2), QColor(0xfa, 0xfa, 0xfa));
    // An empty object is a valid scheme, unlike text that does not parse, so the load succeeds and
    // the built-in white background returns.
    ASSERT_TRUE(load("{}"));
    EXPECT_EQ(m_theme.backgroundColor(1), QColor(Qt::white));
}
