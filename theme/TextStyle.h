#pragma once
#include "theme/StyleData.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <memory>

namespace Json {
class Value;
}

// One named style of the text-style theme: a font, foreground, background and decoration
// colour lists, a decoration style code, and a mask of the properties the style did not set
// itself and therefore inherits from the theme's default style.
class TextStyle
{
public:
    // Bits of unsetMask(): a set bit means the property is inherited.
    enum Property : uint16_t {
        Foreground = 1u << 0,
        Background = 1u << 1,
        FontFamily = 1u << 2,
        PointSize = 1u << 3,
        Capitalization = 1u << 4,
        Weight = 1u << 5,
        FontStyle = 1u << 6,   // italic or oblique
        Stretch = 1u << 7,
        Overline = 1u << 8,
        StrikeOut = 1u << 9,
        Underline = 1u << 10,
        DecorationStyle = 1u << 11,
        DecorationForeground = 1u << 12,
        DecorationBackground = 1u << 13,
        AllFontProperties = FontFamily | PointSize | Capitalization | Weight | FontStyle | Stretch,
        AllProperties = 0x3FFF,
    };

    // Decoration style codes; painting draws by these numbers.
    enum Decoration : uint8_t {
        NoDecoration = 0,
        Hidden = 1,
        SolidLine = 2,
        DoubleLine = 3,
        ThickLine = 4,
        Hotspot = 5,
        DotLine = 6,
        DashLine = 7,
        DashDotLine = 8,
        DashDotDotLine = 9,
        StrikeLine = 10,
        WavyLine = 11,
        BackgroundDecoration = 12,
        LineBackground = 13,
        LineEndingBackground = 14,
        Box = 15,
        RoundBox = 16,
        DashedBox = 17,
        DottedBox = 18,
    };

    static constexpr int kMinPointSize = 1;
    static constexpr int kMaxPointSize = 72;

    TextStyle();
    ~TextStyle();
    TextStyle(const TextStyle&) = delete;
    TextStyle& operator=(const TextStyle&) = delete;

    const StyleData& data() const { return *m_data; }
    const QFont& font() const { return m_data->font; }
    int baseSize() const { return m_data->baseSize; }
    uint8_t decorationStyle() const { return m_data->decorationStyle; }

    uint16_t unsetMask() const { return m_unsetMask; }
    void setUnsetMask(uint16_t mask) { m_unsetMask = mask; }
    bool sets(Property property) const { return !(m_unsetMask & property); }

    // The metrics of the current font, built on first use.
    CharMetrics* metrics();

    // Colour i of a list cycles through the list (i mod its length).
    QColor foreground(int i = 0) const;
    QColor background(int i = 0) const;
    // Without a list of its own a decoration takes the text colours, unless the style left
    // those to the default style too: then it is drawn transparent.
    QColor decorationForeground(int i = 0) const;
    QColor decorationBackground(int i = 0) const;

    // Colour lists: "red, #00ff00"; parts that are no colour are dropped, and a list without
    // any colour leaves the property inherited.
    void setForeground(const QString& colours);
    void setBackground(const QString& colours);
    void setDecorationForeground(const QString& colours);
    void setDecorationBackground(const QString& colours);

    // Font setters change the style (and clear the property's inherited bit) only when the
    // value differs from the current font, so a value equal to the built-in default stays
    // inherited.
    void setFamily(const QString& family);
    void setPointSize(int size);   // clamped to 1..72, also the base size for zooming
    void setCapitalization(QFont::Capitalization capitalization);
    void setWeight(int weight);
    void setFontStyle(QFont::Style style);
    void setStretch(int stretch);
    void setOverline(bool on);
    void setUnderline(bool on);
    void setStrikeOut(bool on);
    void setDecorationStyle(uint8_t code);

    // The theme's zoom: shows the font at size without changing the base size or the mask.
    void setDisplayPointSize(int size);

    // Fills every inherited property from parent; the mask is unchanged.
    void inherit(const TextStyle& parent);

    void rebuildMetrics();

private:
    static QVector<QColor> parseColours(const QString& colours);
    void setColours(QVector<QColor> StyleData::*list, Property property, const QString& colours);
    template <typename Get, typename Set, typename Value>
    void changeFont(Get get, Set set, const Value& value, Property property, bool affectsMetrics);

    std::unique_ptr<StyleData> m_data;
    uint16_t m_unsetMask = AllProperties;
    CharMetrics* m_metrics = nullptr;   // points into m_data->metricsHolder
};

// A style built from a scheme file's style object (keys without regard to case, applied in
// the sorted order of the object's member names).
std::unique_ptr<TextStyle> parseStyle(const Json::Value& styleObject);

// The decoration code of a name ("wavyLine" gives 11); unknown names give 0. Case matters.
uint8_t decorationStyleCode(const QString& name);
