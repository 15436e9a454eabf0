#pragma once
// Colours that a theme style sets itself (not inherited from the default style), as margins and
// scroll-bar marks use them: a style without the property draws nothing.

#include <QColor>

class Theme;

namespace StyleColours {

// Colour i of the named style's background (or foreground) list; invalid when the theme has no
// such style or the style leaves the property to the default.
QColor background(const Theme* theme, const char* name, int i = 0);
QColor foreground(const Theme* theme, const char* name, int i = 0);
// The first colour the style sets among its decoration foreground, decoration background,
// foreground and background; invalid when it sets none.
QColor firstSet(const Theme* theme, const char* name);

} // namespace StyleColours
