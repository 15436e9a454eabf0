/*
 * Builds the tables of text styles from a scheme file and answers lookups, font metrics and
 * colours from them. A load empties the tables, parses the named styles and then the scope rules,
 * and ends in finishLoad, which fills inherited properties from the default style and applies the
 * zoom again. Named styles come first because the first owner of a name keeps it. Terminal styles
 * are derived from the named ones on request and dropped together with them.
 */
#include "theme/Theme.h"

#include "theme/CharMetrics.h"
#include "base/JsonFile.h"

#include <QStringList>
#include <algorithm>
#include <json/value.h>

namespace {

// Unnamed scope rules are named "^1", "^2", ...; the counter is never reset, so names stay
// unique across reloads.
int g_unnamedScopeCount = 0;

// True for a missing or null member and for [] or {}. An empty string does not count, so a rule
// with the scope "" is still added.
bool isEmptyMember(const Json::Value& value)
{
    return value.isNull() || ((value.isArray() || value.isObject()) && value.empty());
}

// A string is taken as it is, and ["a", "b"] becomes "a,b". An object or a bare number gives an
// empty text.
QByteArray scopeText(const Json::Value& scope)
{
    if (scope.isString())
        return QByteArray::fromStdString(scope.asString());
    if (!scope.isArray())
        return QByteArray();
    QByteArray text;
    for (Json::ArrayIndex i = 0; i < scope.size(); ++i) {
        if (i)
            text += ',';
        const Json::Value& part = scope[i];
        if (part.isString() || part.isNumeric() || part.isBool())
            text += QByteArray::fromStdString(part.asString());
    }
    return text;
}

} // namespace

Theme::Theme()
{
    finishLoad();
}

Theme::~Theme()
{
    clear();
}

// Scope entries go first because they hold raw pointers to styles that m_styles may own. The zoom
// is kept, so a reload comes up at the same zoom.
void Theme::clear()
{
    m_scopes.clear();
    m_styles.clear();
    m_terminalStyles.clear();
    m_defaultStyle = nullptr;
    m_terminalDefault = nullptr;
}

TextStyle* Theme::style(const std::string& name) const
{
    auto it = m_styles.find(name);
    return it == m_styles.end() ? nullptr : it->second.get();
}

// The style goes to m_styles when the name is free and otherwise to the entry itself. A rule whose
// name is taken thus still styles its scope, while style(name) returns the earlier style.
void Theme::addScope(const std::string& name, QByteArray text, std::unique_ptr<TextStyle> style)
{
    auto entry = std::make_unique<ScopeEntry>();
    entry->style = style.get();
    entry->selector = std::make_unique<Lang::ScopeSelector>(std::move(text));
    if (m_styles.count(name))
        entry->ownStyle = std::move(style);
    else
        m_styles.emplace(name, std::move(style));
    m_scopes.push_back(std::move(entry));
}

bool Theme::load(const QString& path)
{
    clear();
    Json::Value root;
    const bool read = readJsonFile(path, root);
    if (read && root.isObject()) {
        const Json::Value& styles = root["styles"];
        if (styles.isArray()) {
            for (const Json::Value& entry : styles) {
                if (!entry.isObject())
                    continue;
                const Json::Value& name = entry["name"];
                if (!name.isString() || name.asString().empty())
                    continue;
                if (!m_styles.count(name.asString()))
                    m_styles.emplace(name.asString(), parseStyle(entry["style"]));
            }
        }
        const Json::Value& scopes = root["scopes"];
        if (scopes.isArray()) {
            for (const Json::Value& entry : scopes) {
                if (!entry.isObject())
                    continue;
                const Json::Value& scope = entry["scope"];
                const Json::Value& style = entry["style"];
                if (isEmptyMember(scope) || isEmptyMember(style))
                    continue;
                const Json::Value& givenName = entry["name"];
                std::string name = givenName.isString() ? givenName.asString() : std::string();
                if (name.empty())
                    name = "^" + std::to_string(++g_unnamedScopeCount);
                addScope(name, scopeText(scope), parseStyle(style));
            }
        }
    }
    // Needed after a failed read too, since clear() left no default style.
    finishLoad();
    // Reports the reading alone: valid JSON whose root is an array returns true as well.
    return read;
}

void Theme::finishLoad()
{
    m_defaultStyle = style(kDefaultStyleName);
    if (!m_defaultStyle) {
        auto created = std::make_unique<TextStyle>();
        m_defaultStyle = created.get();
        m_styles.emplace(kDefaultStyleName, std::move(created));
    }
    m_defaultStyle->rebuildMetrics();

    for (const auto& entry : m_scopes)
        entry->style->inherit(*m_defaultStyle);
    for (const auto& [name, style] : m_styles)
        style->inherit(*m_defaultStyle);
    // From here on sets() is false for every property of the default style. terminalStyle copies
    // this mask when it falls back to that style, so this has to precede terminalDefault().
    m_defaultStyle->setUnsetMask(0xFFFF);

    // Made before the zoom is applied so that setZoom reaches it too. The zoom is forced because
    // m_zoom is unchanged while the fonts are new.
    terminalDefault();
    setZoom(m_zoom, true);
}

// Visits each style once, as an entry has an ownStyle only where m_styles does not hold its style.
// Though const, it hands out modifiable styles, so maxAscent can build metrics on first use.
template <typename Function>
void Theme::forEachOwnedStyle(Function function) const
{
    for (const auto& [name, style] : m_styles)
        function(*style);
    for (const auto& entry : m_scopes)
        if (entry->ownStyle)
            function(*entry->ownStyle);
}

TextStyle* Theme::terminalDefault()
{
    if (!m_terminalDefault)
        m_terminalDefault = terminalStyle(0);
    return m_terminalDefault;
}

TextStyle* Theme::terminalStyle(uint64_t attributes)
{
    // Packs five attribute bits into the key: double width in bit 0, italic in 1, bold in 2,
    // colour set in 3 and 4. Attributes 0x806 (double width, bold, set 2) give 1 + 4 + 16 = 21.
    // Other bits are ignored, so at most 32 styles are kept.
    const uint8_t key = uint8_t((attributes >> 11) & 1) | uint8_t(((attributes >> 4) & 1) << 1)
                        | uint8_t(((attributes >> 2) & 1) << 2) | uint8_t((attributes & 3) << 3);
    auto cached = m_terminalStyles.find(key);
    if (cached != m_terminalStyles.end())
        return cached->second.get();

    const int colourSet = int(attributes & 3);
    TextStyle* base = style(colourSet ? "terminal.text." + std::to_string(colourSet)
                                      : std::string("terminal.text"));
    // Reads the member because calling terminalDefault() here would recurse without end in a
    // scheme that has no "terminal.text".
    if (!base)
        base = m_terminalDefault ? m_terminalDefault : m_defaultStyle;
    if (!base)
        return nullptr;

    auto created = std::make_unique<TextStyle>();
    created->inherit(*base);
    created->setUnsetMask(base->unsetMask());

    if (attributes & (1u << 2)) {
        // Bold only when the bold face keeps the width of a character cell.
        created->setWeight(QFont::Normal);
        // Both widths are measured before slant and stretch are set, so only the weight can make
        // them differ. A mismatch ends at normal weight, whatever the base had.
        const int normalWidth = created->metrics()->fontMetrics().averageCharWidth();
        created->setWeight(QFont::Bold);
        if (created->metrics()->fontMetrics().averageCharWidth() != normalWidth)
            created->setWeight(QFont::Normal);
    }
    // Set in both cases, so an italic or stretched base does not carry over to cells without the
    // attribute.
    created->setFontStyle((attributes & (1u << 4)) ? QFont::StyleItalic : QFont::StyleNormal);
    created->setStretch((attributes & (1u << 11)) ? QFont::UltraExpanded : QFont::Unstretched);

    TextStyle* result = created.get();
    m_terminalStyles.emplace(key, std::move(created));
    return result;
}

bool Theme::setZoom(int zoom, bool force)
{
    if (zoom == m_zoom && !force)
        return false;
    // One named style that fits is enough. With every base size at 10, zoom -9 passes (1 point)
    // and -10 is refused (0 points), even when forced.
    bool fits = false;
    for (const auto& [name, style] : m_styles) {
        const int size = style->baseSize() + zoom;
        if (size >= TextStyle::kMinPointSize && size <= TextStyle::kMaxPointSize) {
            fits = true;
            break;
        }
    }
    if (!fits)
        return false;

    m_zoom = zoom;
    // Sizes start from the base size, so zooming does not add up: 10 points at zoom 2 and then 3
    // show as 12 and 13.
    auto apply = [zoom](TextStyle& style) { style.setDisplayPointSize(style.baseSize() + zoom); };
    forEachOwnedStyle(apply);
    for (const auto& [key, style] : m_terminalStyles)
        apply(*style);
    return true;
}

// Terminal styles are not counted, and the result is at least 1 even after clear().
int Theme::maxAscent() const
{
    int ascent = 1;
    forEachOwnedStyle([&](TextStyle& style) {
        ascent = std::max(ascent, style.metrics()->fontMetrics().ascent());
    });
    return ascent;
}

int Theme::maxDescent() const
{
    int descent = 1;
    forEachOwnedStyle([&](TextStyle& style) {
        descent = std::max(descent, style.metrics()->fontMetrics().descent());
    });
    return descent;
}

// Gives 0 after clear(), when there is no style to measure.
int16_t Theme::spaceWidth(bool terminal)
{
    TextStyle* chosen = terminal ? terminalDefault() : m_defaultStyle;
    if (!chosen)
        return 0;
    return chosen->metrics()->width(u' ');
}

// White is reached only after clear(). With the header's constants both branches read the
// background of the default style.
QColor Theme::backgroundColor(int mode) const
{
    if (mode == 2) {
        const TextStyle* page = style(m_altPageStyleName);
        if (!page)
            page = m_defaultStyle;
        if (!page)
            return QColor(Qt::white);
        return m_altUsesForeground ? page->foreground(0) : page->background(0);
    }
    const TextStyle* page = style(m_pageStyleName);
    if (!page)
        page = m_defaultStyle;
    return page ? page->background(0) : QColor(Qt::white);
}
