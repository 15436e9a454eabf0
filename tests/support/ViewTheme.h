#pragma once
// A theme for view tests: every style name that painting looks up, each with its own foreground,
// background, decoration and decoration fill colours (no two styles share one), all in DejaVu Sans Mono 10 pt, so
// that a pixel or a width tells which style was used. Run the tests with QT_FONT_DPI=96.
//
// Header-only: the test executables that use it link the theme's library themselves.

#include "theme/Theme.h"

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
            "terminal.text.2", "terminal.text.3", "deco.box",       "deco.roundBox",   "deco.line",
            "deco.background", "deco.wavy",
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
    // The decoration background (the fill of outlined ranges and background decorations).
    static QColor decorationFill(int index) { return QColor(0x50 + index, 0xC0, 0x30); }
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
    static QColor decoration(const std::string& name) { return decoration(indexOf(name)); }
    static QColor decorationFill(const std::string& name) { return decorationFill(indexOf(name)); }

    // Styles with more than one colour in a list: colour k of such a list.
    // "line.background" has three backgrounds, "hex.column" two, "terminal.text.3" four
    // foregrounds (for colours chosen by token).
    static QColor lineBackground(int k) { return listColour("line.background", 3, k, false); }
    static QColor hexColumn(int k) { return listColour("hex.column", 2, k, false); }
    static QColor multiForeground(int k) { return listColour("terminal.text.3", 4, k, true); }
    static int listLength(const std::string& name)
    {
        return name == "line.background" ? 3 : name == "hex.column" ? 2 : 1;
    }
    // The decoration code of the decorated test styles ("deco.*"), of "text.selection" and of
    // "grep.match" (found text).
    static int decorationCode(const std::string& name)
    {
        if (name == "deco.box")
            return 15;
        if (name == "deco.roundBox" || name == "text.selection")
            return 16;
        if (name == "deco.line" || name == "grep.match")
            return 2;
        if (name == "deco.background")
            return 12;
        if (name == "deco.wavy")
            return 11;
        return 0;
    }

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
            const bool multi = names[i] == "terminal.text.3";
            json += "\"foreground\": \"" + colourList(names[i], multi ? 4 : 1, true) + "\", ";
            json += "\"background\": \"" + colourList(names[i], multi ? 1 : listLength(names[i]), false) + "\", ";
            if (const int code = decorationCode(names[i]))
                json += "\"decorationStyle\": \"" + decorationName(code) + "\", ";
            json += "\"decorationForeground\": \"" + decoration(index).name().toLatin1() + "\", ";
            json += "\"decorationBackground\": \"" + decorationFill(index).name().toLatin1() + "\"}}";
            json += i + 1 < names.size() ? ",\n" : "\n";
        }
        json += "    ]\n}\n";
        return json;
    }

private:
    static QColor listColour(const std::string& name, int length, int k, bool foregroundList)
    {
        const int index = indexOf(name);
        k = ((k % length) + length) % length;
        if (k == 0)
            return foregroundList ? foreground(index) : background(index);
        // Further colours of a list: blue steps that no single-colour style uses.
        return foregroundList ? QColor(0x08, 0x30 + 0x20 * k, 0xF0) : QColor(0x40 + index, 0x40 + 0x30 * k, 0x20);
    }
    static QByteArray colourList(const std::string& name, int length, bool foregroundList)
    {
        QByteArray list;
        for (int k = 0; k < length; ++k)
            list += (k ? ", " : "") + listColour(name, length, k, foregroundList).name().toLatin1();
        return list;
    }
    static QByteArray decorationName(int code)
    {
        switch (code) {
        case 2: return "solidLine";
        case 11: return "wavyLine";
        case 12: return "background";
        case 15: return "box";
        default: return "roundBox";
        }
    }

    QTemporaryDir m_folder;
    std::unique_ptr<Theme> m_theme;
    bool m_loaded = false;
};
