#pragma once
#include <QString>
#include <QStringList>

// GUI themes: one folder per theme under "Global/Themes" beside the executable, with its
// style sheet, icon sheets and text-style scheme.

// Applies the named theme; true when the current theme changed (the caller then announces it).
bool loadTheme(const QString& name);
// The names of the installed themes (the fallback folder "default" is not listed).
QStringList listThemes();
// The name of the theme applied last; empty before the first successful loadTheme.
QString currentGuiThemeName();
