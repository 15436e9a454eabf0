#pragma once
// Icons by name for the folders below the GUI theme, which draws them: the theme installs its
// look-up when it is linked in (theme/ThemeIcons.cpp); before that every name gives a null icon.
// GUI thread only, like the theme's icons.

#include <QIcon>
#include <QString>

using IconLookup = QIcon (*)(const QString& name);

// Installs the look-up that lookupIcon asks; null gives null icons again.
void setIconLookup(IconLookup lookup);

// The icon of a name (an action identifier such as "velm::copy", an SVG, image or resource
// file) through the installed look-up.
QIcon lookupIcon(const QString& name);
