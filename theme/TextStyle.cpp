/*
 * Holds the font, colours and decoration of one text style, reads them from a JSON object and
 * fills the gaps from a parent style. A bit in m_unsetMask means the style has not set that
 * property itself: the setters clear bits, and inherit copies just the properties whose bits are
 * still set, so own values go in first and inherit follows. Character metrics follow the font:
 * changes that alter widths replace the metrics object, and a style that inherits its whole font
 * shares the parent's.
 */
#include "theme/TextStyle.h"

#include "theme/CharMetrics.h"

#include <QStringList>
#include <algorithm>
#include <json/value.h>

namespace {

const QColor kDefaultForeground(Qt::black);
const QColor kDefaultBackground(Qt::white);
const QColor kNoColour(Qt::transparent);

QColor cycle(const QVector<QColor>& list, int i)
{
    // The list must not be empty, as a remainder by 0 is undefined. With three colours, index 4
    // gives entry 1, and a negative index gives entry 0.
    return list.at(std::max(i, 0) % list.size());
}

struct Keyword
{
    const char* name;
    int value;
};

// A keyword's value, matched without regard to case; fallback for anything else.
template <size_t N>
int keywordValue(const Keyword (&table)[N], const QString& word, int fallback)
{
    for (const Keyword& k : table)
        if (word.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.value;
    return fallback;
}

const Keyword kCapitalizations[] = {{"mixedCase", 0}, {"upperCase", 1}, {"lowerCase", 2}};
const Keyword kWeights[] = {
    {"light", 25}, {"normal", 50}, {"demiBold", 63}, {"bold", 75}, {"black", 87}};
const Keyword kStretches[] = {
    {"ultraCondensed", 50}, {"extraCondensed", 62}, {"condensed", 75}, {"semiCondensed", 87},
    {"unstretched", 100},   {"semiExpanded", 112},  {"expanded", 125}, {"extraExpanded", 150},
    {"ultraExpanded", 200}};

// The position in this table is the code kept in a style, so reordering the names changes what the
// codes mean: "solidLine" is 2. "null" has to stay first, as 0 is also the result for an unknown
// name.
const char* const kDecorationNames[] = {
    "null",    "hidden",        "solidLine",      "doubleLine",     "thickLine",
    "hotspot", "dotLine",       "dashLine",       "dashDotLine",    "dashDotDotLine",
    "strikeLine", "wavyLine",   "background",     "lineBackground", "lineEndingBackground",
    "box",     "roundBox",      "dashedBox",      "dottedBox"};

// Scheme values are meant to be texts; numbers and booleans are read as their text form,
// anything else as empty.
QString jsonText(const Json::Value& value)
{
    if (value.isString())
        return QString::fromStdString(value.asString());
    if (value.isNumeric() || value.isBool())
        return QString::fromStdString(value.asString());
    return QString();
}

} // namespace

uint8_t decorationStyleCode(const QString& name)
{
    for (size_t i = 0; i < std::size(kDecorationNames); ++i)
        if (name == QLatin1String(kDecorationNames[i]))
            return static_cast<uint8_t>(i);
    return 0;
}

TextStyle::TextStyle() : m_data(std::make_unique<StyleData>()) {}

TextStyle::~TextStyle() = default;

// Builds the metrics at the first request. The pointer belongs to this style's metrics holder and
// is good only until the font changes, so ask again after such a change rather than keeping it.
CharMetrics* TextStyle::metrics()
{
    if (!m_metrics)
        rebuildMetrics();
    return m_metrics;
}

void TextStyle::rebuildMetrics()
{
    // A new object is made instead of altering the old one, because styles that inherited the font
    // may still share it.
    m_data->metricsHolder = std::make_shared<CharMetrics>(m_data->font);
    m_metrics = m_data->metricsHolder.get();
}

QColor TextStyle::foreground(int i) const
{
    return m_data->foreground.isEmpty() ? kDefaultForeground : cycle(m_data->foreground, i);
}

QColor TextStyle::background(int i) const
{
    return m_data->background.isEmpty() ? kDefaultBackground : cycle(m_data->background, i);
}

QColor TextStyle::decorationForeground(int i) const
{
    if (!m_data->decorationForeground.isEmpty())
        return cycle(m_data->decorationForeground, i);
    // The bit stays set after inherit, so a style whose foreground was only inherited gets a
    // transparent decoration instead of that colour.
    if (m_unsetMask & Foreground)
        return kNoColour;
    return foreground(i);
}

QColor TextStyle::decorationBackground(int i) const
{
    if (!m_data->decorationBackground.isEmpty())
        return cycle(m_data->decorationBackground, i);
    if (m_unsetMask & Background)
        return kNoColour;
    return background(i);
}

QVector<QColor> TextStyle::parseColours(const QString& colours)
{
    QVector<QColor> list;
    const QStringList parts = colours.split(QLatin1Char(','));
    for (const QString& part : parts) {
        // "red, nosuch, #00f" gives red and blue: names QColor cannot read are left out, and an
        // empty text gives an empty list.
        const QColor colour(part.trimmed());
        if (colour.isValid())
            list.append(colour);
    }
    return list;
}

void TextStyle::setColours(QVector<QColor> StyleData::*list, Property property,
                           const QString& colours)
{
    m_data.get()->*list = parseColours(colours);
    // The list is replaced even when no colour was read, but the bit is then left as it was, so
    // inherit can still fill an unset property.
    if (!(m_data.get()->*list).isEmpty())
        m_unsetMask &= ~property;
}

void TextStyle::setForeground(const QString& colours)
{
    setColours(&StyleData::foreground, Foreground, colours);
}

void TextStyle::setBackground(const QString& colours)
{
    setColours(&StyleData::background, Background, colours);
}

void TextStyle::setDecorationForeground(const QString& colours)
{
    setColours(&StyleData::decorationForeground, DecorationForeground, colours);
}

void TextStyle::setDecorationBackground(const QString& colours)
{
    setColours(&StyleData::decorationBackground, DecorationBackground, colours);
}

// Changes one font property when value differs from the font's, and then counts it as set by
// the style itself.
template <typename Get, typename Set, typename Value>
void TextStyle::changeFont(Get get, Set set, const Value& value, Property property, bool affectsMetrics)
{
    QFont& font = m_data->font;
    // An equal value leaves the bit untouched: a weight of normal on a new style matches the
    // built-in font, so it does not by itself keep a parent's bold out.
    if ((font.*get)() == value)
        return;
    (font.*set)(value);
    if (affectsMetrics)
        rebuildMetrics();
    m_unsetMask &= ~property;
}

void TextStyle::setFamily(const QString& family)
{
    changeFont(&QFont::family, &QFont::setFamily, family, FontFamily, true);
}

void TextStyle::setPointSize(int size)
{
    size = std::clamp(size, kMinPointSize, kMaxPointSize);
    // Stored before changeFont, which returns early when the font already shows this size, as it
    // can under zoom.
    m_data->baseSize = size;
    changeFont(&QFont::pointSize, &QFont::setPointSize, size, PointSize, true);
}

void TextStyle::setCapitalization(QFont::Capitalization capitalization)
{
    changeFont(&QFont::capitalization, &QFont::setCapitalization, capitalization, Capitalization, true);
}

void TextStyle::setWeight(int weight)
{
    changeFont(&QFont::weight, &QFont::setWeight, weight, Weight, true);
}

void TextStyle::setFontStyle(QFont::Style style)
{
    changeFont(&QFont::style, &QFont::setStyle, style, FontStyle, true);
}

void TextStyle::setStretch(int stretch)
{
    changeFont(&QFont::stretch, &QFont::setStretch, stretch, Stretch, true);
}

void TextStyle::setOverline(bool on)
{
    changeFont(&QFont::overline, &QFont::setOverline, on, Overline, false);
}

void TextStyle::setUnderline(bool on)
{
    changeFont(&QFont::underline, &QFont::setUnderline, on, Underline, false);
}

void TextStyle::setStrikeOut(bool on)
{
    changeFont(&QFont::strikeOut, &QFont::setStrikeOut, on, StrikeOut, false);
}

void TextStyle::setDecorationStyle(uint8_t code)
{
    // Code 0 counts as set too, so "null" in a scheme keeps the parent's decoration out, and so
    // does an unknown name.
    m_data->decorationStyle = code;
    m_unsetMask &= ~DecorationStyle;
}

void TextStyle::setDisplayPointSize(int size)
{
    // Only the shown size changes here: baseSize and the mask stay, so the size without zoom is
    // not lost.
    size = std::clamp(size, kMinPointSize, kMaxPointSize);
    if (m_data->font.pointSize() == size)
        return;
    m_data->font.setPointSize(size);
    rebuildMetrics();
}

// Copies the properties this style has not set, working on the data directly rather than through
// the setters, which would clear the bits. As the mask is the same afterwards, a second call takes
// the inherited values anew, for example from a changed parent.
void TextStyle::inherit(const TextStyle& parent)
{
    const uint16_t mask = m_unsetMask;
    const QFont& from = parent.font();
    QFont& font = m_data->font;
    // Read before the whole-font copy below, which overwrites these three flags with the parent's.
    const bool overline = font.overline();
    const bool strikeOut = font.strikeOut();
    const bool underline = font.underline();

    if (mask & Foreground)
        m_data->foreground = parent.m_data->foreground;
    if (mask & Background)
        m_data->background = parent.m_data->background;
    if (mask & DecorationForeground)
        m_data->decorationForeground = parent.m_data->decorationForeground;
    if (mask & DecorationBackground)
        m_data->decorationBackground = parent.m_data->decorationBackground;
    if (mask & DecorationStyle)
        m_data->decorationStyle = parent.m_data->decorationStyle;

    // The base size comes from the parent's base size rather than its displayed size: a
    // style made while the theme is zoomed would otherwise count the zoom twice.
    if ((mask & AllFontProperties) == AllFontProperties) {
        font = from;
        m_data->baseSize = parent.m_data->baseSize;
        // The fonts now have equal widths, so the parent's metrics and their filled caches are
        // shared. When the parent has none yet, m_metrics becomes null and metrics() builds them
        // later.
        m_data->metricsHolder = parent.m_data->metricsHolder;
        m_metrics = m_data->metricsHolder.get();
    } else {
        bool changed = false;
        // Comparing before setting lets the metrics be rebuilt once, after the last property, and
        // not at all when nothing differs.
        auto take = [&](Property property, auto get, auto set) {
            if ((mask & property) && (font.*get)() != (from.*get)()) {
                (font.*set)((from.*get)());
                changed = true;
            }
        };
        take(FontFamily, &QFont::family, &QFont::setFamily);
        // A parent of base size 10 shown at 14 gives this style a font of 14 and a base size of
        // 10.
        if (mask & PointSize)
            m_data->baseSize = parent.m_data->baseSize;
        take(PointSize, &QFont::pointSize, &QFont::setPointSize);
        take(Capitalization, &QFont::capitalization, &QFont::setCapitalization);
        take(Weight, &QFont::weight, &QFont::setWeight);
        take(FontStyle, &QFont::style, &QFont::setStyle);
        take(Stretch, &QFont::stretch, &QFont::setStretch);
        if (changed)
            rebuildMetrics();
    }

    const bool wantOverline = (mask & Overline) ? from.overline() : overline;
    const bool wantStrikeOut = (mask & StrikeOut) ? from.strikeOut() : strikeOut;
    const bool wantUnderline = (mask & Underline) ? from.underline() : underline;
    if (font.overline() != wantOverline)
        font.setOverline(wantOverline);
    if (font.strikeOut() != wantStrikeOut)
        font.setStrikeOut(wantStrikeOut);
    if (font.underline() != wantUnderline)
        font.setUnderline(wantUnderline);

    m_unsetMask = mask;
}

// The result is never null: anything but an object gives a style with the built-in values, and
// members with unknown names are skipped.
std::unique_ptr<TextStyle> parseStyle(const Json::Value& styleObject)
{
    auto style = std::make_unique<TextStyle>();
    if (!styleObject.isObject())
        return style;

    for (const std::string& memberName : styleObject.getMemberNames()) {
        const QString key = QString::fromStdString(memberName).toLower();
        const Json::Value& value = styleObject[memberName];
        const QString text = jsonText(value);
        if (key == QLatin1String("foreground")) {
            style->setForeground(text);
        } else if (key == QLatin1String("background")) {
            style->setBackground(text);
        } else if (key == QLatin1String("fontfamily")) {
            style->setFamily(text);
        } else if (key == QLatin1String("fontsize")) {
            // A size that is no number is ignored rather than read as 0.
            if (value.isNumeric()) {
                // Clamped while still a double, because converting one beyond the range of int is
                // undefined. The cast then drops the fraction.
                const double size = std::clamp(value.asDouble(), double(TextStyle::kMinPointSize),
                                               double(TextStyle::kMaxPointSize));
                style->setPointSize(static_cast<int>(size));
            }
        } else if (key == QLatin1String("fontcapitalize")) {
            // An unknown word falls back to the built-in value, which changeFont treats as no
            // change on a fresh font, so the parent's value can still come through; weight and
            // stretch work the same way.
            style->setCapitalization(
                QFont::Capitalization(keywordValue(kCapitalizations, text, QFont::MixedCase)));
        } else if (key == QLatin1String("fontweight")) {
            style->setWeight(keywordValue(kWeights, text, QFont::Normal));
        } else if (key == QLatin1String("fontstyle")) {
            // Words add up, as in "italic underline", but italic and oblique set one property and
            // the later wins. No word turns a line off, and unknown words are ignored.
            const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& word : words) {
                if (word.compare(QLatin1String("italic"), Qt::CaseInsensitive) == 0)
                    style->setFontStyle(QFont::StyleItalic);
                else if (word.compare(QLatin1String("oblique"), Qt::CaseInsensitive) == 0)
                    style->setFontStyle(QFont::StyleOblique);
                else if (word.compare(QLatin1String("underline"), Qt::CaseInsensitive) == 0)
                    style->setUnderline(true);
                else if (word.compare(QLatin1String("strikeout"), Qt::CaseInsensitive) == 0)
                    style->setStrikeOut(true);
                else if (word.compare(QLatin1String("overline"), Qt::CaseInsensitive) == 0)
                    style->setOverline(true);
            }
        } else if (key == QLatin1String("fontstretch")) {
            style->setStretch(keywordValue(kStretches, text, QFont::Unstretched));
        } else if (key == QLatin1String("decorationstyle")) {
            style->setDecorationStyle(decorationStyleCode(text));
        } else if (key == QLatin1String("decorationforeground")) {
            style->setDecorationForeground(text);
        } else if (key == QLatin1String("decorationbackground")) {
            style->setDecorationBackground(text);
        }
    }
    return style;
}
