#pragma once
// A theme for view tests: every style name that painting looks up, each with its own foreground,
// background and decoration colours (no two styles share one), all in DejaVu Sans Mono 10 pt, so
// that a pixel or a width tells which style was used. Run the tests with QT_FONT_DPI=96.
//
// Header-only: the test executables that use it link the theme's library themselves.

#include "app/Theme.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

class ViewTheme
{
public:
    static constexpr const char* FontFamily = "DejaVu Sans Mono";
    static constexpr int FontSize = 10;

    // The style names painting uses; grow the list as painting looks up more.
    static const std::vector<std::string>& styleNames()
    {
        static const std::vector<std::string> names = {
            "text.default",   "text.selection",   "text.controlChar", "text.folded",     "text.hotSpot",
            "text.whiteSpace", "text.margins",    "text.readOnly",    "line.caret",      "line.highlight",
            "line.background", "line.columnMarker", "line.indentGuide", "line.wrapSymbol", "line.modified",
            "line.saved",     "line.unsaved",     "line.bookmark",    "margin.blank",    "margin.fold",
            "margin.number",  "margin.symbol",    "margin.text",      "margin.timestamp", "pair.highlight",
            "pair.error",     "fold.highlight",   "fold.error",       "grep.match",      "grep.mark",
            "hex.column",     "hex.division",     "calltip.text",     "terminal.text",   "terminal.text.1",
            "terminal.text.2", "terminal.text.3",
            // Margins and call tips.
            "calltip.highlight",
        };
        return names;
    }

    // Distinct colours by the style's index: the three roles never meet (red 0x10.., 0x90..,
    // 0xD0.. ranges) and two styles never share a value.
    static QColor foreground(int index) { return QColor(0x10 + index, 0x20, 0x40 + index); }
    static QColor background(int index) { return QColor(0x90 + index, 0xF0, 0xA0 + index); }
    static QColor decoration(int index) { return QColor(0xD0 + index % 0x30, 0x60 + index, 0x08); }
    static int indexOf(const std::string& name)
    {
        const auto& names = styleNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return int(i);
        return -1;
    }
    static QColor foreground(const std::string& name) { return foreground(indexOf(name)); }
    static QColor background(const std::string& name) { return background(indexOf(name)); }

    ViewTheme()
    {
        const QString path = m_folder.filePath(QStringLiteral("scheme.theme"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(schemeJson());
        file.close();
        m_theme = std::make_unique<Theme>();
        m_loaded = m_theme->load(path);
    }

    Theme* theme() const { return m_theme.get(); }
    bool loaded() const { return m_loaded; }

    static QByteArray schemeJson()
    {
        QByteArray json = "{\n    \"styles\": [\n";
        const auto& names = styleNames();
        for (size_t i = 0; i < names.size(); ++i) {
            const int index = int(i);
            json += "        {\"name\": \"" + QByteArray::fromStdString(names[i]) + "\", \"style\": {";
            json += "\"fontFamily\": \"" + QByteArray(FontFamily) + "\", \"fontSize\": "
                + QByteArray::number(FontSize) + ", ";
            json += "\"foreground\": \"" + foreground(index).name().toLatin1() + "\", ";
            json += "\"background\": \"" + background(index).name().toLatin1() + "\", ";
            json += "\"decorationForeground\": \"" + decoration(index).name().toLatin1() + "\", ";
            json += "\"decorationBackground\": \"" + decoration(index).name().toLatin1() + "\"}}";
            json += i + 1 < names.size() ? ",\n" : "\n";
        }
        json += "    ]\n}\n";
        return json;
    }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Theme> m_theme;
    bool m_loaded = false;
};
