#pragma once
#include "theme/SvgDrawingCache.h"

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>

class Theme;

// GUI themes: one folder per theme in the "Themes" folder of the built-in files, with its
// style sheet "gui.theme", text styles "scheme.theme", the marker "icon.theme" and icon sheets
// "images/<name>.svg". The folder "default" holds the fallback icon sheets. Folder names are
// matched without regard to case.

// Applies the named theme. True only when a theme was loaded and another one had been loaded
// before (the caller then announces the change); false when nothing changed, when the name is
// unknown, and on the very first load.
bool loadTheme(const QString& name);
// The names of the installed themes, read once. The fallback folder is listed only when it
// is a theme of its own (holds a style sheet or text styles).
QStringList listThemes();
// The name of the theme applied last; empty before the first successful loadTheme.
QString currentGuiThemeName();
// The path of file in the folder of theme.
QString themeFilePath(const QString& theme, const QString& file);
// The named text styles of the current theme; never null.
Theme* schemeTheme();

// Tests only: forgets the listed names, the current theme and every cache, as at start-up.
void resetGuiTheme();

// The process-wide state behind the functions above. GUI thread only.
class GuiTheme
{
public:
    static GuiTheme& instance();

    GuiTheme();
    ~GuiTheme();
    GuiTheme(const GuiTheme&) = delete;
    GuiTheme& operator=(const GuiTheme&) = delete;

    QString currentTheme;
    QStringList themeNames;
    std::unique_ptr<Theme> scheme;
    std::map<QByteArray, QIcon> icons;   // every icon made by iconByName, by UTF-8 name
    SvgDrawingCache drawings;
    // Counts the themes loaded: icons drawn for an older one are drawn again. GUI thread.
    uint32_t generation = 0;
};
