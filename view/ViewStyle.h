#pragma once
// What an editor's view takes from the theme: line height and font metrics, the named margins
// and their widths, the marker records and their colours, the view's display options, and the
// theme style that applies at a document position. The numbers are recomputed lazily, once per
// invalidation (Editor::RefreshStyles).

#include <QByteArray>
#include <QColor>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class Document;
class QFont;
class QImage;
class QRectF;
class Surface;
class TextStyle;
class Theme;

struct LineMarker
{
    int32_t kind = 1; // 18 an XPM image marker, 23 an RGBA image marker, 10-14 fold marks
    QColor colour1 = Qt::black;
    QColor colour2 = Qt::white;
    QColor colour3 = Qt::black;
    QColor colour4 = Qt::black;
    int32_t alpha = 255;
    std::shared_ptr<QImage> image; // the image of kinds 18 and 23, null when none

    // Draws the marker into a margin cell: colour1 outlines, colour2 fills, colour3 and colour4
    // replace colour1 for the line shapes in highlight states 1 and 2.
    void draw(Surface& surface, const QRectF& cell, const QFont& font, int highlight, double ascent) const;
};

struct MarginStyle
{
    enum Kind : uint16_t { Blank = 0, Fold = 1, Number = 2, Symbol = 3, Text = 4, Timestamp = 5 };
    static constexpr uint16_t ShownBit = 0x8000;
    static constexpr uint32_t MaxWidth = 0xFFF;
    static constexpr uint32_t MaxPadding = 0x3FF;

    QByteArray name;
    int16_t zoomStamp = 0;
    // Bits 0-3 kind, 4-6 border, 7-10 mouse cursor, 11-12 alignment, 13 "trackChange",
    // 14 "trackSelection", 15 shown.
    uint16_t flags = 0x8B83;
    uint32_t mask = 0xFFFFFFFF;
    // Bits 0-11 width, 12-21 right padding, 22-31 left padding.
    uint32_t sizes = 0;

    uint16_t kind() const { return flags & 0xF; }
    void setKind(uint16_t value) { flags = uint16_t((flags & ~0xF) | (value & 0xF)); }
    uint16_t border() const { return (flags >> 4) & 0x7; }
    void setBorder(uint16_t value) { flags = uint16_t((flags & ~0x70) | ((value & 0x7) << 4)); }
    uint16_t cursor() const { return (flags >> 7) & 0xF; }
    void setCursor(uint16_t value) { flags = uint16_t((flags & ~0x780) | ((value & 0xF) << 7)); }
    uint16_t alignment() const { return (flags >> 11) & 0x3; }
    void setAlignment(uint16_t value) { flags = uint16_t((flags & ~0x1800) | ((value & 0x3) << 11)); }
    bool flag(uint16_t bit) const { return flags & bit; }
    void setFlag(uint16_t bit, bool on) { flags = uint16_t(on ? flags | bit : flags & ~bit); }
    bool shown() const { return flags & ShownBit; }

    uint32_t width() const { return sizes & 0xFFF; }
    uint32_t rightPadding() const { return (sizes >> 12) & 0x3FF; }
    uint32_t leftPadding() const { return sizes >> 22; }
    // Values beyond a field's range are stored as the field's largest value.
    void setWidth(int64_t value);
    void setRightPadding(int64_t value);
    void setLeftPadding(int64_t value);
    uint32_t totalWidth() const { return width() + leftPadding() + rightPadding(); }
    // Shown and of non-zero total width.
    bool IsShown() const { return shown() && totalWidth() != 0; }
    // The theme style of the margin's kind ("margin.number", ...), empty for an unknown kind.
    static const char* ThemeKey(int kind);
};

class ViewStyle
{
public:
    ViewStyle();
    ~ViewStyle();

    std::array<LineMarker, 32> markers;
    int32_t largestMarkerHeight = 0;
    std::array<LineMarker, 5> foldMarks;
    int32_t technology = 0;
    int32_t lineHeight = 1;
    float lineSpaceFactor = 0.1f;
    int32_t ascent = 1;
    int32_t descent = 1;
    int32_t aveCharWidth = 8;
    int32_t spaceWidth = 8;
    int32_t numberDigitWidth = -1;
    bool hotspotSingleLine = true;
    int32_t leftMarginWidth = 1;
    int32_t rightMarginWidth = 1;
    uint32_t maskInLine = 0xFFFFFFFF;
    std::vector<MarginStyle> margins;
    int32_t fixedColumnWidth = 1;
    int32_t textStart = 1;
    int32_t whiteSpaceVisibility = 0;
    bool indentGuideVisible = false;
    int32_t indentGuideStyle = 0;
    bool eolVisible = false;
    bool highlightCaretLine = false;
    bool alternatingLineColors = false;
    bool alternatingHexColumnColors = false;
    int32_t hexDivisionColumns = 4;
    bool columnMarkerVisible = false;
    int32_t columnMarkerStyle = 0;
    std::set<int32_t> columnMarkerColumns;
    int32_t caretShape = 0;
    int32_t caretWidth = 1;
    bool wrapSymbolVisible = false;
    Document* document = nullptr;
    bool terminalMetrics = false;

    Theme* theme() const { return m_theme; }
    // A null theme is ignored.
    void SetTheme(Theme* theme);
    // Metrics, margin totals and caches from the theme.
    void Refresh();
    // The theme style at a document position; never null.
    TextStyle* StyleAt(int64_t position);
    void RefreshMarkerColours();
    void CalcLargestMarkerHeight();
    bool IsMarginKindShown(int kind) const;
    TextStyle* StyleByName(const char* name) const;
    int32_t Zoom() const;
    bool SetZoom(int32_t zoom);

    // ---- Margins by name ----
    int MarginIndex(const QByteArray& name) const;
    // Defines or changes a margin from its map; false when the map names no margin.
    // scale multiplies the pixel sizes.
    bool DefineMargin(const QVariantMap& definition, double scale);
    QVariantMap MarginDefinition(const QByteArray& name) const;
    QStringList MarginNames() const;
    void HideMargins(const QStringList& names);
    bool RemoveMargin(const QByteArray& name);

    // The colour of a theme style: the first foreground (or background) of its list, else the
    // theme default's.
    QColor StyleColour(const char* name, bool foreground) const;

private:
    Theme* m_theme = nullptr;
    std::unordered_map<uint32_t, TextStyle*> m_styleCache;
    uint32_t m_lastStyleKey = 0;
    TextStyle* m_lastStyle = nullptr;
};
