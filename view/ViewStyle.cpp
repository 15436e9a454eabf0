/*
 * Derives a view's line metrics, margin columns and marker colours from a theme, and finds the
 * TextStyle for a text position. SetTheme stores the theme and recolours the markers, but line
 * metrics, text start and the style cache are renewed in Refresh, which therefore has to follow a
 * change of theme, zoom or margins. StyleAt relies on that cache, whose entries point to the
 * theme's styles. Margins are kept in display order and are created, moved and read back by name
 * through variant maps.
 */
#include "view/ViewStyle.h"

#include "theme/CharMetrics.h"
#include "theme/StyleData.h"
#include "theme/TextStyle.h"
#include "theme/Theme.h"
#include "document/Document.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/TokenValue.h"
#include "lang/ScopeSelector.h"

#include <QFontMetrics>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// The signed 64-bit input lets a negative value become 0 instead of wrapping, and the upper limit
// keeps a large one from spilling into the neighbouring bit field: with a maximum of 1023, -5
// gives 0 and 5000 gives 1023.
uint32_t clampedField(int64_t value, uint32_t maximum)
{
    return uint32_t(std::clamp<int64_t>(value, 0, maximum));
}

// Indexed by margin kind, so the order must match the numbers DefineMargin assigns to its type
// names and the keys in ThemeKey.
const char* const KindNames[] = {"blank", "fold", "number", "symbol", "text", "timestamp"};

} // namespace

// One 32-bit word holds three sizes: width in bits 0 to 11, right padding in 12 to 21, left
// padding in 22 to 31. Each setter clears its own field before writing, leaving the other two
// intact.
void MarginStyle::setWidth(int64_t value) { sizes = (sizes & ~0xFFFu) | clampedField(value, MaxWidth); }

void MarginStyle::setRightPadding(int64_t value)
{
    sizes = (sizes & ~(0x3FFu << 12)) | (clampedField(value, MaxPadding) << 12);
}

void MarginStyle::setLeftPadding(int64_t value)
{
    sizes = (sizes & ~(0x3FFu << 22)) | (clampedField(value, MaxPadding) << 22);
}

const char* MarginStyle::ThemeKey(int kind)
{
    static const char* const keys[] = {"margin.blank", "margin.fold", "margin.number",
                                       "margin.symbol", "margin.text", "margin.timestamp"};
    return kind >= 0 && kind < 6 ? keys[kind] : "";
}

ViewStyle::ViewStyle()
{
    for (int i = 0; i < 5; ++i)
        foldMarks[size_t(i)].kind = 10 + i;
}

ViewStyle::~ViewStyle() = default;

void ViewStyle::SetTheme(Theme* theme)
{
    // A null theme is ignored and the previous one stays in use.
    if (!theme)
        return;
    m_theme = theme;
    RefreshMarkerColours();
}

void ViewStyle::Refresh()
{
    if (!m_theme)
        return;
    ascent = std::max(1, m_theme->maxAscent());
    descent = std::max(1, m_theme->maxDescent());
    // The product is taken in single precision: 15 x 1.2 is exactly 18 there, not a hair above.
    const float product = (lineSpaceFactor + 1.0f) * float(ascent + descent);
    lineHeight = int32_t(std::ceil(product));
    // The extra line space is split evenly above and below the text. With ascent 12, descent 3 and
    // factor 0.2 the line is 18 high and half is 1, giving 13 and 4; the odd pixel stays in
    // lineHeight alone.
    const int32_t half = (lineHeight - (ascent + descent)) / 2;
    ascent += half;
    descent += half;
    TextStyle* base = terminalMetrics ? m_theme->terminalDefault() : m_theme->defaultStyle();
    if (base) {
        // A font with one advance for all printable ASCII has cells of that width; its declared
        // average may count wide glyphs the text never shows (one column too many after a few).
        const int uniform = base->metrics()->uniformWidth();
        aveCharWidth = std::max(1, uniform >= 0 ? uniform : base->metrics()->fontMetrics().averageCharWidth());
    }
    spaceWidth = std::max<int32_t>(1, m_theme->spaceWidth(terminalMetrics));
    numberDigitWidth = -1;
    fixedColumnWidth = leftMarginWidth;
    // Starts with all marker bits set; each shown symbol margin of non-zero width takes its own
    // out. A mask of 0x3 leaves 0xFFFFFFFC, the markers no such margin displays.
    maskInLine = 0xFFFFFFFF;
    const int32_t zoom = m_theme->zoom();
    for (MarginStyle& margin : margins) {
        if (margin.kind() != MarginStyle::Number && margin.kind() != MarginStyle::Timestamp && margin.width() != 0) {
            // The stamp records the zoom already included in the width, so a repeated Refresh adds
            // nothing: width 20 stamped 0 becomes 23 at zoom 3, and stays 23 next time. Zero
            // widths are skipped, as the minimum of 1 would make them visible.
            margin.setWidth(std::max<int64_t>(1, int64_t(margin.width()) + zoom - margin.zoomStamp));
            margin.zoomStamp = int16_t(zoom);
        }
        if (margin.shown()) {
            fixedColumnWidth += int32_t(margin.totalWidth());
            if (margin.width() != 0 && margin.kind() == MarginStyle::Symbol)
                maskInLine &= ~margin.mask;
        }
    }
    textStart = fixedColumnWidth;
    // Cached pointers belong to the theme's earlier state. Key 0 matches no lookup, because
    // StyleAt sets ValidBit in its keys.
    m_styleCache.clear();
    m_lastStyleKey = 0;
    m_lastStyle = m_theme->defaultStyle();
}

// Tries the sources in order: terminal attributes, the last key used, the cache, then a scan of
// the theme's scopes. Attributes of 0, or without a terminal style, fall through to the lexer.
TextStyle* ViewStyle::StyleAt(int64_t position)
{
    TextStyle* fallback = m_theme ? m_theme->defaultStyle() : nullptr;
    if (!m_theme || !document)
        return fallback;
    if (document->attributeRuns) {
        if (const uint64_t attributes = document->AttributeAt(position)) {
            if (TextStyle* style = m_theme->terminalStyle(attributes))
                return style;
        }
    }
    LexerAnalyzer* lexer = document->lexer.get();
    if (!lexer)
        return fallback;
    const uint32_t key = lexer->valueAt(position) | TokenValue::ValidBit;
    if (key == m_lastStyleKey && m_lastStyle)
        return m_lastStyle;
    auto found = m_styleCache.find(key);
    TextStyle* style = nullptr;
    if (found != m_styleCache.end()) {
        style = found->second;
    } else {
        if (key & TokenValue::KindMask) {
            const QByteArray path = lexer->scopePathText(key);
            // From -1 a score of 0 can still win, while a negative one cannot. The strict
            // comparison keeps the earliest of equals: scores 2, 4, 4 pick the second entry.
            int32_t best = -1;
            for (const auto& entry : m_theme->scopes()) {
                const int32_t score = matchScopeSelector(entry->selector.get(), path);
                if (score > best) {
                    best = score;
                    style = entry->style;
                }
            }
        }
        // The fallback is cached too, so a token value that matches no scope is not scanned for
        // again.
        if (!style)
            style = fallback;
        m_styleCache.emplace(key, style);
    }
    m_lastStyleKey = key;
    m_lastStyle = style;
    return style ? style : fallback;
}

QColor ViewStyle::StyleColour(const char* name, bool foreground) const
{
    const TextStyle* style = StyleByName(name);
    // StyleByName returns null when there is no theme, so m_theme can be used below without
    // another check.
    if (!style)
        return foreground ? QColor(Qt::black) : QColor(Qt::white);
    const QVector<QColor>& list = foreground ? style->data().foreground : style->data().background;
    if (!list.isEmpty())
        return list.front();
    const TextStyle* fallback = m_theme->defaultStyle();
    return foreground ? fallback->foreground(0) : fallback->background(0);
}

void ViewStyle::RefreshMarkerColours()
{
    if (!m_theme)
        return;
    for (int i = 0; i < 5; ++i) {
        LineMarker& mark = foldMarks[size_t(i)];
        mark.kind = 10 + i;
        mark.colour1 = StyleColour("margin.fold", true);
        mark.colour2 = StyleColour("margin.fold", false);
        mark.colour3 = StyleColour("fold.highlight", true);
        mark.colour4 = StyleColour("fold.error", true);
    }
    for (int i = 0; i <= 16; ++i) {
        // Bookmark colours are crossed compared with the fold marks: colour1 takes the background
        // and colour2 the foreground.
        markers[size_t(i)].colour1 = StyleColour("line.bookmark", false);
        markers[size_t(i)].colour2 = StyleColour("line.bookmark", true);
    }
}

void ViewStyle::CalcLargestMarkerHeight()
{
    largestMarkerHeight = 0;
    for (const LineMarker& marker : markers) {
        // Markers of other kinds, or without an image, do not count; if none qualifies the height
        // stays 0.
        if ((marker.kind == 18 || marker.kind == 23) && marker.image)
            largestMarkerHeight = std::max(largestMarkerHeight, marker.image->height());
    }
}

bool ViewStyle::IsMarginKindShown(int kind) const
{
    return std::any_of(margins.begin(), margins.end(),
                       [kind](const MarginStyle& margin) { return margin.kind() == kind && margin.IsShown(); });
}

TextStyle* ViewStyle::StyleByName(const char* name) const
{
    if (!m_theme)
        return nullptr;
    TextStyle* style = m_theme->style(name);
    return style ? style : m_theme->defaultStyle();
}

int32_t ViewStyle::Zoom() const { return m_theme ? m_theme->zoom() : 0; }

// Returns false without a theme. Line metrics and margin widths catch up in Refresh.
bool ViewStyle::SetZoom(int32_t zoom) { return m_theme && m_theme->setZoom(zoom, false); }

int ViewStyle::MarginIndex(const QByteArray& name) const
{
    for (size_t i = 0; i < margins.size(); ++i) {
        if (margins[i].name == name)
            return int(i);
    }
    return -1;
}

// Updates the named margin or creates it, at the end unless an index is given. Keys absent from
// the map leave their settings alone, except for the mask of a symbol margin. Fails only when the
// name is empty.
bool ViewStyle::DefineMargin(const QVariantMap& definition, double scale)
{
    const QByteArray name = definition.value(QStringLiteral("name")).toByteArray();
    if (name.isEmpty())
        return false;
    int index = MarginIndex(name);
    bool ok = false;
    const qlonglong wanted = definition.value(QStringLiteral("index")).toLongLong(&ok);
    if (ok && wanted >= 0) {
        MarginStyle margin = index >= 0 ? margins[size_t(index)] : MarginStyle();
        if (index >= 0)
            margins.erase(margins.begin() + index);
        // Clamped after the erase, against the shortened list: moving A in A, B, C to index 9
        // leaves two entries, so it lands at 2 and the order becomes B, C, A.
        index = int(std::min<qlonglong>(wanted, qlonglong(margins.size())));
        margins.insert(margins.begin() + index, margin);
    }
    if (index < 0) {
        margins.emplace_back();
        index = int(margins.size()) - 1;
    }
    // Taken after the erase, insert and append, since those can invalidate references into the
    // container.
    MarginStyle& margin = margins[size_t(index)];
    margin.name = name;
    auto text = [&](const char* key) { return definition.value(QLatin1String(key)).toString().toLower(); };
    auto has = [&](const char* key) { return definition.contains(QLatin1String(key)); };
    if (has("visible"))
        margin.setFlag(MarginStyle::ShownBit, definition.value(QStringLiteral("visible")).toBool());
    if (has("type")) {
        const QString type = text("type");
        // An unrecognised type becomes 3, the symbol kind.
        const uint16_t kind = type == QLatin1String("blank") ? 0 : type == QLatin1String("fold") ? 1
            : type == QLatin1String("number")                ? 2 : type == QLatin1String("text") ? 4
            : type == QLatin1String("timestamp")             ? 5 : 3;
        margin.setKind(kind);
    }
    if (has("border")) {
        const QString border = text("border");
        margin.setBorder(border == QLatin1String("dots") ? 1 : border == QLatin1String("line") ? 2 : 0);
    }
    if (has("cursor"))
        margin.setCursor(text("cursor") == QLatin1String("arrow") ? 2 : 7);
    if (has("alignment")) {
        const QString alignment = text("alignment");
        margin.setAlignment(alignment == QLatin1String("left") ? 0 : alignment == QLatin1String("right") ? 1 : 2);
    }
    if (has("trackChange"))
        margin.setFlag(0x2000, definition.value(QStringLiteral("trackChange")).toBool());
    if (has("trackSelection"))
        margin.setFlag(0x4000, definition.value(QStringLiteral("trackSelection")).toBool());
    auto pixels = [&](const char* key) {
        // Negative input becomes 0, and the scaled value is cut to whole pixels: 5 at scale 1.5
        // gives 7. The setters apply the upper limit.
        return int64_t(double(std::max<qlonglong>(0, definition.value(QLatin1String(key)).toLongLong())) * scale);
    };
    if (has("width"))
        margin.setWidth(pixels("width"));
    if (has("leftPadding"))
        margin.setLeftPadding(pixels("leftPadding"));
    if (has("rightPadding"))
        margin.setRightPadding(pixels("rightPadding"));
    // Tested after the type is applied, so it sees the new kind. A symbol margin defined without a
    // mask accepts all 32 marker bits, even if it had a narrower mask before.
    if (margin.kind() == MarginStyle::Symbol)
        margin.mask = has("mask") ? uint32_t(definition.value(QStringLiteral("mask")).toULongLong()) : 0xFFFFFFFF;
    return true;
}

// Uses the same keys as DefineMargin, but sizes are the stored, already scaled pixels: a width of
// 10 defined at scale 2 reads back as 20. An unknown name gives an empty map.
QVariantMap ViewStyle::MarginDefinition(const QByteArray& name) const
{
    const int index = MarginIndex(name);
    if (index < 0)
        return QVariantMap();
    const MarginStyle& margin = margins[size_t(index)];
    QVariantMap map;
    map.insert(QStringLiteral("name"), QString::fromUtf8(margin.name));
    map.insert(QStringLiteral("index"), uint(index));
    map.insert(QStringLiteral("visible"), margin.shown());
    map.insert(QStringLiteral("mask"), uint(margin.mask));
    map.insert(QStringLiteral("trackChange"), margin.flag(0x2000) ? 1 : 0);
    map.insert(QStringLiteral("trackSelection"), margin.flag(0x4000) ? 1 : 0);
    map.insert(QStringLiteral("width"), uint(margin.width()));
    map.insert(QStringLiteral("leftPadding"), uint(margin.leftPadding()));
    map.insert(QStringLiteral("rightPadding"), uint(margin.rightPadding()));
    if (margin.kind() < 6)
        map.insert(QStringLiteral("type"), QLatin1String(KindNames[margin.kind()]));
    if (margin.border() == 1)
        map.insert(QStringLiteral("border"), QStringLiteral("dots"));
    else if (margin.border() == 2)
        map.insert(QStringLiteral("border"), QStringLiteral("line"));
    if (margin.cursor() == 2)
        map.insert(QStringLiteral("cursor"), QStringLiteral("arrow"));
    else if (margin.cursor() == 7)
        map.insert(QStringLiteral("cursor"), QStringLiteral("reverseArrow"));
    static const char* const alignments[] = {"left", "right", "center", "center"};
    map.insert(QStringLiteral("alignment"), QLatin1String(alignments[margin.alignment()]));
    return map;
}

QStringList ViewStyle::MarginNames() const
{
    QStringList names;
    for (const MarginStyle& margin : margins) {
        if (!margin.name.isEmpty())
            names.append(QString::fromUtf8(margin.name));
    }
    return names;
}

void ViewStyle::HideMargins(const QStringList& names)
{
    // Sets the flag both ways: margins not in the list are shown, even if they were hidden before,
    // so an empty list shows them all.
    for (MarginStyle& margin : margins)
        margin.setFlag(MarginStyle::ShownBit, !names.contains(QString::fromUtf8(margin.name), Qt::CaseSensitive));
}

bool ViewStyle::RemoveMargin(const QByteArray& name)
{
    const auto end = std::remove_if(margins.begin(), margins.end(),
                                    [&name](const MarginStyle& margin) { return margin.name == name; });
    // Compared before the erase, which changes the container's end and invalidates this iterator.
    const bool removed = end != margins.end();
    margins.erase(end, margins.end());
    return removed;
}
