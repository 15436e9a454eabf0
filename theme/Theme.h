#pragma once
#include "theme/ScopeEntry.h"
#include "theme/TextStyle.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The named text styles of the current colour scheme ("text.default", "line.caret",
// "grep.match", ...), the scope rules that map grammar scopes to styles, the styles of
// terminal cells, and the view zoom. Loaded from a theme's "scheme.theme"; GUI thread only.
class Theme
{
public:
    static constexpr const char* kDefaultStyleName = "text.default";

    Theme();
    ~Theme();
    Theme(const Theme&) = delete;
    Theme& operator=(const Theme&) = delete;

    // Rebuilds the styles from a scheme file; false when the file could not be read as JSON
    // (the theme then holds only the built-in default style).
    bool load(const QString& path);
    void clear();

    TextStyle* style(const std::string& name) const;
    TextStyle* style(const char* name) const { return style(std::string(name)); }
    // Never null once a scheme was loaded (and from construction on).
    TextStyle* defaultStyle() const { return m_defaultStyle; }
    const std::vector<std::unique_ptr<ScopeEntry>>& scopes() const { return m_scopes; }
    const std::map<std::string, std::unique_ptr<TextStyle>>& styles() const { return m_styles; }

    // The style of terminal cells with these attributes (bits 0..1 colour set, 2 bold,
    // 4 italic, 11 double width); made on first use and kept until the next load.
    TextStyle* terminalStyle(uint64_t attributes);
    TextStyle* terminalDefault();

    // Adds zoom points to every font; refused (false) when unchanged and not forced, or when
    // no style would end up within 1..72 points.
    bool setZoom(int zoom, bool force = false);
    int zoom() const { return m_zoom; }

    int maxAscent() const;
    int maxDescent() const;
    int16_t spaceWidth(bool terminal);
    // Background of the editor area: mode 2 is the terminal screen, others the text page.
    QColor backgroundColor(int mode) const;

    const char* pageStyleName() const { return m_pageStyleName; }
    const char* altPageStyleName() const { return m_altPageStyleName; }

private:
    void addScope(const std::string& name, QByteArray scopeText, std::unique_ptr<TextStyle> style);
    void finishLoad();
    // Every style the theme owns except the terminal styles: the named ones and the styles
    // of scope rules whose name a named style had taken.
    template <typename Function>
    void forEachOwnedStyle(Function function) const;

    std::vector<std::unique_ptr<ScopeEntry>> m_scopes;
    std::map<std::string, std::unique_ptr<TextStyle>> m_styles;
    TextStyle* m_defaultStyle = nullptr;
    std::map<uint8_t, std::unique_ptr<TextStyle>> m_terminalStyles;
    TextStyle* m_terminalDefault = nullptr;
    int32_t m_zoom = 0;
    const char* const m_pageStyleName = kDefaultStyleName;
    const char* const m_altPageStyleName = kDefaultStyleName;
    const bool m_altUsesForeground = false;
};
