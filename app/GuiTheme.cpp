#include "app/GuiTheme.h"

// Placeholder until the theme loader lands: no themes, nothing changes.
bool loadTheme(const QString&) { return false; }
QStringList listThemes() { return {}; }
QString currentGuiThemeName() { return {}; }
