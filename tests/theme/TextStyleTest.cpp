// Text styles as a scheme file describes them: parsing, colour lists, inheritance from the
// default style, control character names and the character width caches.
#include "theme/CharMetrics.h"
#include "theme/TextStyle.h"
#include "base/JsonFile.h"
#include "support/GuiPrinters.h"
#include "support/QtPrinters.h"

#include <QFontMetrics>
#include <gtest/gtest.h>
#include <json/value.h>

namespace {

// Checks how a scheme's JSON becomes a text style, how styles inherit, and how character widths
// are cached. Parsing sets a style's own properties and clears their bits in unsetMask; inherit
// then copies from the parent only where a bit is still set. The mask stays as parsed, so a style
// can still tell its own values from inherited ones. Font metrics hang off the style and are
// shared with the parent when the child has no font properties of its own. Expected widths come
// from QFontMetrics on the same font, not from fixed numbers.
std::unique_ptr<TextStyle> styleFrom(const char* json)
{
    return parseStyle(parseJson(QByteArray(json)));
}

// Qt substitutes another family when this one is not installed, and the uniform width test holds
// only if the substitute is monospaced too.
const char* const kMono = "DejaVu Sans Mono";

} // namespace

TEST(TextStyle, NewStyleHasBuiltInDefaultsAndInheritsEverything)
{
    TextStyle style;
    EXPECT_EQ(style.font().family(), QStringLiteral("Consolas"));
    EXPECT_EQ(style.font().pointSize(), 10);
    EXPECT_EQ(style.baseSize(), 10);
    // Weights here are on the Qt 5 scale, where 50 is normal, 63 demi-bold and 75 bold.
    EXPECT_EQ(style.font().weight(), 50);
    EXPECT_EQ(style.font().style(), QFont::StyleNormal);
    EXPECT_EQ(int(style.font().styleStrategy()), 192);
    EXPECT_EQ(style.font().styleHint(), QFont::Monospace);
    // All bits set means that nothing is the style's own yet, so a parent may supply every
    // property.
    EXPECT_EQ(style.unsetMask(), TextStyle::AllProperties);
    EXPECT_EQ(style.foreground(0), QColor(Qt::black));
    // With no colour list, an index above zero still gives the default colour.
    EXPECT_EQ(style.background(5), QColor(Qt::white));
    EXPECT_EQ(style.decorationStyle(), 0);
}

// One row of the parsing table: the input, the mask bits it must clear, and a check of the values.
// An empty check means that the mask alone is tested.
struct StyleCase
{
    const char* json;
    uint16_t clearedBits;          // bits the style set itself
    std::function<void(const TextStyle&)> check;
};

TEST(TextStyle, ParsesStyleObjects)
{
    // A font value equal to the default, such as size 10 or Consolas, leaves its bit set and so
    // counts as not given. Sizes are cut to whole numbers and kept within 1 to 72, so 200 gives 72
    // and 12.7 gives 12. Values of the wrong JSON type and unknown keys are ignored. Keys and font
    // keywords match in any case, but decoration names do not: "WavyLine" gives code 0 and, unlike
    // a default font value, still clears its bit.
    const StyleCase cases[] = {
        {R"({"fontWeight": "BOLD"})", TextStyle::Weight,
         [](const TextStyle& s) { EXPECT_EQ(s.font().weight(), 75); }},
        {R"({"fontweight": "demiBold"})", TextStyle::Weight,
         [](const TextStyle& s) { EXPECT_EQ(s.font().weight(), 63); }},
        {R"({"fontWeight": "heavy"})", 0,   // unknown keyword: normal, equal to the default
         [](const TextStyle& s) { EXPECT_EQ(s.font().weight(), 50); }},
        {R"({"fontSize": 200})", TextStyle::PointSize,
         [](const TextStyle& s) { EXPECT_EQ(s.font().pointSize(), 72); EXPECT_EQ(s.baseSize(), 72); }},
        {R"({"fontSize": 0})", TextStyle::PointSize,
         [](const TextStyle& s) { EXPECT_EQ(s.font().pointSize(), 1); }},
        {R"({"fontSize": 12.7})", TextStyle::PointSize,
         [](const TextStyle& s) { EXPECT_EQ(s.font().pointSize(), 12); }},
        {R"({"fontSize": "14"})", 0,
         [](const TextStyle& s) { EXPECT_EQ(s.font().pointSize(), 10); }},
        {R"({"fontSize": 10})", 0, nullptr},
        {R"({"fontFamily": "Consolas"})", 0, nullptr},
        {R"({"FONTFAMILY": "DejaVu Sans"})", TextStyle::FontFamily,
         [](const TextStyle& s) { EXPECT_EQ(s.font().family(), QStringLiteral("DejaVu Sans")); }},
        {R"({"foreground": "red, #00ff00, nocolour"})", TextStyle::Foreground,
         [](const TextStyle& s) {
             // The unknown name is dropped, leaving two entries, so it does not take up an index.
             EXPECT_EQ(s.data().foreground.size(), 2);
             EXPECT_EQ(s.foreground(0), QColor(Qt::red));
             // An index past the end still gives a colour: with two entries, index 3 yields the
             // second.
             EXPECT_EQ(s.foreground(3), QColor(0, 255, 0));
         }},
        {R"({"foreground": "nocolour"})", 0,
         [](const TextStyle& s) { EXPECT_TRUE(s.data().foreground.isEmpty()); }},
        {R"({"background": " transparent , #80ff0000"})", TextStyle::Background,
         [](const TextStyle& s) {
             // Spaces around a list entry are ignored.
             EXPECT_EQ(s.background(0).alpha(), 0);
             // With eight digits the alpha comes first: 0x80 is about half opaque, followed by
             // pure red.
             EXPECT_EQ(s.background(1), QColor::fromRgba(0x80ff0000));
         }},
        {R"({"fontStyle": "italic underline"})", TextStyle::FontStyle | TextStyle::Underline,
         [](const TextStyle& s) {
             // One string may hold several words, and each clears the bit of its own property.
             EXPECT_EQ(s.font().style(), QFont::StyleItalic);
             EXPECT_TRUE(s.font().underline());
         }},
        {R"({"fontStyle": "Oblique  StrikeOut overline"})",
         TextStyle::FontStyle | TextStyle::StrikeOut | TextStyle::Overline,
         [](const TextStyle& s) {
             // The double space and mixed case in this row must not matter.
             EXPECT_EQ(s.font().style(), QFont::StyleOblique);
             EXPECT_TRUE(s.font().strikeOut());
             EXPECT_TRUE(s.font().overline());
         }},
        {R"({"fontStyle": "normal"})", 0, nullptr},
        {R"({"fontStretch": "expanded"})", TextStyle::Stretch,
         [](const TextStyle& s) { EXPECT_EQ(s.font().stretch(), 125); }},
        {R"({"fontStretch": "unstretched"})", 0, nullptr},
        {R"({"fontCapitalize": "UpperCase"})", TextStyle::Capitalization,
         [](const TextStyle& s) { EXPECT_EQ(s.font().capitalization(), QFont::AllUppercase); }},
        {R"({"decorationStyle": "wavyLine"})", TextStyle::DecorationStyle,
         [](const TextStyle& s) { EXPECT_EQ(s.decorationStyle(), 11); }},
        {R"({"decorationStyle": "WavyLine"})", TextStyle::DecorationStyle,
         [](const TextStyle& s) { EXPECT_EQ(s.decorationStyle(), 0); }},
        {R"({"decorationForeground": "blue", "decorationBackground": "yellow"})",
         TextStyle::DecorationForeground | TextStyle::DecorationBackground,
         [](const TextStyle& s) {
             EXPECT_EQ(s.decorationForeground(0), QColor(Qt::blue));
             EXPECT_EQ(s.decorationBackground(0), QColor(Qt::yellow));
         }},
        {R"({"colour": "red", "foreground": ["red"]})", 0, nullptr},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.json);
        const std::unique_ptr<TextStyle> style = styleFrom(c.json);
        // Compares the whole mask, so a bit cleared by mistake fails as surely as one that was
        // missed. The cast is needed because ~ promotes to int and would leave the result wider
        // than the mask.
        EXPECT_EQ(style->unsetMask(), uint16_t(TextStyle::AllProperties & ~c.clearedBits));
        if (c.check)
            c.check(*style);
    }
}

TEST(TextStyle, DecorationNamesMapToTheirCodes)
{
    // The position in this array is the expected code, so the order matters: "box" at index 15
    // must give 15.
    const char* const names[] = {"null", "hidden", "solidLine", "doubleLine", "thickLine",
                                 "hotspot", "dotLine", "dashLine", "dashDotLine", "dashDotDotLine",
                                 "strikeLine", "wavyLine", "background", "lineBackground",
                                 "lineEndingBackground", "box", "roundBox", "dashedBox", "dottedBox"};
    for (int code = 0; code < int(std::size(names)); ++code)
        EXPECT_EQ(decorationStyleCode(QLatin1String(names[code])), code) << names[code];
    // Matching is case-sensitive, and an unknown or empty name gives 0, the same code as "null".
    EXPECT_EQ(decorationStyleCode(QStringLiteral("RoundBox")), 0);
    EXPECT_EQ(decorationStyleCode(QString()), 0);
}

TEST(TextStyle, DecorationColoursFallBackToTextColoursOnlyWhenTheStyleSetThem)
{
    const auto plain = styleFrom("{}");
    // With neither decoration nor text colours of its own, the style reports a fully transparent
    // colour.
    EXPECT_EQ(plain->decorationForeground(0).alpha(), 0);
    EXPECT_EQ(plain->decorationBackground(0).alpha(), 0);

    const auto coloured = styleFrom(R"({"foreground": "red, blue", "background": "green"})");
    // The fallback passes the index on, so index 1 gives the second text colour.
    EXPECT_EQ(coloured->decorationForeground(1), QColor(Qt::blue));
    // The colour name "green" means (0, 128, 0), unlike Qt::green, which is (0, 255, 0).
    EXPECT_EQ(coloured->decorationBackground(0), QColor(0, 128, 0));

    // Inherited text colours do not count as the style's own.
    auto inheriting = styleFrom("{}");
    inheriting->inherit(*coloured);
    EXPECT_EQ(inheriting->foreground(0), QColor(Qt::red));
    // The foreground is red by now, but its bit is still set in the mask, so the fallback does not
    // use it.
    EXPECT_EQ(inheriting->decorationForeground(0).alpha(), 0);
}

TEST(TextStyle, InheritFillsOnlyWhatTheStyleLeftUnset)
{
    auto parent = styleFrom(R"({"fontFamily": "DejaVu Sans Mono", "fontSize": 14,
        "foreground": "red", "background": "white", "fontStyle": "underline",
        "decorationStyle": "box", "decorationForeground": "blue"})");
    auto child = styleFrom(R"({"fontWeight": "bold", "foreground": "green", "fontStyle": "overline"})");
    // Taken before inheriting, to show below that inherited values are not recorded as the child's
    // own.
    const uint16_t mask = child->unsetMask();

    child->inherit(*parent);
    EXPECT_EQ(child->unsetMask(), mask);
    EXPECT_EQ(child->font().family(), QString::fromLatin1(kMono));
    EXPECT_EQ(child->font().pointSize(), 14);
    // The base size must follow the inherited point size, or the two would disagree.
    EXPECT_EQ(child->baseSize(), 14);
    EXPECT_EQ(child->font().weight(), 75);
    // Underline comes from the parent and overline from the child. Each has its own bit, so the
    // child's fontStyle does not replace the parent's as a whole.
    EXPECT_TRUE(child->font().underline());
    EXPECT_TRUE(child->font().overline());
    EXPECT_EQ(child->foreground(0), QColor(0, 128, 0));
    EXPECT_EQ(child->background(0), QColor(Qt::white));
    // 15 is the code of "box".
    EXPECT_EQ(child->decorationStyle(), 15);
    EXPECT_EQ(child->decorationForeground(0), QColor(Qt::blue));
    // A font of its own gets metrics of its own.
    EXPECT_NE(child->metrics(), parent->metrics());
    // The metrics must be built from the merged font, here 14 point bold, and not from the font
    // the child had before inheriting.
    EXPECT_EQ(child->metrics()->fontMetrics().height(), QFontMetrics(child->font()).height());
}

TEST(TextStyle, StyleWithoutFontPropertiesSharesTheParentsFontAndMetrics)
{
    auto parent = styleFrom(R"({"fontFamily": "DejaVu Sans Mono", "fontSize": 13})");
    auto child = styleFrom(R"({"foreground": "red", "fontStyle": "strikeout"})");
    child->inherit(*parent);
    EXPECT_EQ(child->font().family(), QString::fromLatin1(kMono));
    EXPECT_EQ(child->font().pointSize(), 13);
    // Strike-out is set on the child's font, yet it does not count as a font property that calls
    // for separate metrics.
    EXPECT_TRUE(child->font().strikeOut());
    // Compares pointers: both styles use one metrics object, and with it one width cache.
    EXPECT_EQ(child->metrics(), parent->metrics());
}

TEST(TextStyle, ControlCharactersHaveDisplayNames)
{
    const struct
    {
        // Codes up to 0x1F and from 0x7F to 0x9F have names. Others give their value in upper-case
        // hex without padding, so 0x20 gives "20" and 0xA0, just past the named range, gives "A0".
        char16_t unit;
        const char* name;
    } cases[] = {{0x00, "NUL"}, {0x09, "HT"}, {0x19, "EOM"}, {0x1B, "ESC"}, {0x1F, "US"},
                 {0x7F, "DEL"}, {0x85, "NEL"}, {0x9B, "CSI"}, {0x9F, "APC"}, {0x20, "20"},
                 {0xA0, "A0"},  {0xAD, "AD"},  {0x2028, "2028"}, {0xFFFF, "FFFF"}};
    for (const auto& c : cases)
        EXPECT_EQ(controlCharName(c.unit), QLatin1String(c.name)) << int(c.unit);
}

TEST(CharMetrics, MonospacedFontHasUniformAsciiWidth)
{
    QFont mono(QString::fromLatin1(kMono), 10);
    CharMetrics metrics(mono);
    EXPECT_GT(metrics.uniformWidth(), 0);
    EXPECT_EQ(metrics.uniformWidth(), metrics.width(u'W'));
    EXPECT_EQ(metrics.uniformWidth(), QFontMetrics(mono).horizontalAdvance(QChar(u' ')));

    CharMetrics proportional(QFont(QStringLiteral("DejaVu Sans"), 10));
    // -1 marks a font whose ASCII widths differ, so it must not be used as a width.
    EXPECT_EQ(proportional.uniformWidth(), -1);
}

TEST(CharMetrics, WidthCacheGrowsToPowersOfTwoAndMeasuresControlsByName)
{
    QFont mono(QString::fromLatin1(kMono), 10);
    const QFontMetrics reference(mono);
    CharMetrics metrics(mono);
    // Nothing is measured on construction; the first lookup fills the cache.
    EXPECT_EQ(metrics.widthCount(), 0);
    EXPECT_EQ(metrics.width(u'A'), reference.horizontalAdvance(QChar(u'A')));
    // The table grows to the next power of two that holds the code, with 128 as the first size:
    // 0x41 fits into 128, 0x9B needs 256, 0x1080 (4224) needs 8192 and 0xFFFF needs 65536.
    EXPECT_EQ(metrics.widthCount(), 128);
    // A control character is as wide as its display name plus 3 pixels. 0x1B lies below 128, so
    // this lookup needs no growth.
    EXPECT_EQ(metrics.width(u'\x1b'), reference.horizontalAdvance(QStringLiteral("ESC")) + 3);
    EXPECT_EQ(metrics.width(u'\x9b'), reference.horizontalAdvance(QStringLiteral("CSI")) + 3);
    EXPECT_EQ(metrics.widthCount(), 256);
    EXPECT_EQ(metrics.width(char16_t(0x1080)), reference.horizontalAdvance(QChar(0x1080)));
    EXPECT_EQ(metrics.widthCount(), 8192);
    EXPECT_EQ(metrics.width(u'\xffff'), reference.horizontalAdvance(QChar(0xFFFF)));
    EXPECT_EQ(metrics.widthCount(), 65536);
}

TEST(CharMetrics, SurrogatePairsAreCachedOtherTextsMeasured)
{
    QFont mono(QString::fromLatin1(kMono), 10);
    const QFontMetrics reference(mono);
    CharMetrics metrics(mono);
    // This character lies above U+FFFF and so takes two UTF-16 units, which the per-unit width
    // table can't describe.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    ASSERT_EQ(pair.size(), 2);
    const int advance = metrics.horizontalAdvance(pair.constData(), 2);
    EXPECT_EQ(advance, reference.horizontalAdvance(pair));
    EXPECT_EQ(metrics.pairCacheSize(), 1);
    EXPECT_EQ(metrics.horizontalAdvance(pair.constData(), 2), advance);
    // The second call finds the stored pair, so the count does not rise.
    EXPECT_EQ(metrics.pairCacheSize(), 1);

    const QString word = QStringLiteral("abc");
    EXPECT_EQ(metrics.horizontalAdvance(word.constData(), 3), reference.horizontalAdvance(word));
    // Text that is not a single pair is measured on each call and adds no entry.
    EXPECT_EQ(metrics.pairCacheSize(), 1);
}
