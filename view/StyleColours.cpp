/*
 * Looks a style up by name in a theme and returns one of its colours where sets() reports the
 * matching property, and an invalid QColor otherwise. The three lookups share named(), so a null
 * theme and a null or empty name end as an absent style does.
 */
#include "view/StyleColours.h"

#include "theme/TextStyle.h"
#include "theme/Theme.h"

namespace {

const TextStyle* named(const Theme* theme, const char* name)
{
    return theme && name && *name ? theme->style(name) : nullptr;
}

} // namespace

namespace StyleColours {

QColor background(const Theme* theme, const char* name, int i)
{
    const TextStyle* style = named(theme, name);
    return style && style->sets(TextStyle::Background) ? style->background(i) : QColor();
}

QColor foreground(const Theme* theme, const char* name, int i)
{
    const TextStyle* style = named(theme, name);
    return style && style->sets(TextStyle::Foreground) ? style->foreground(i) : QColor();
}

QColor firstSet(const Theme* theme, const char* name)
{
    const TextStyle* style = named(theme, name);
    if (!style)
        return QColor();
    // The order of the tests is the priority: a style with both a decoration foreground and a
    // plain background yields the former.
    if (style->sets(TextStyle::DecorationForeground))
        return style->decorationForeground(0);
    if (style->sets(TextStyle::DecorationBackground))
        return style->decorationBackground(0);
    if (style->sets(TextStyle::Foreground))
        return style->foreground(0);
    if (style->sets(TextStyle::Background))
        return style->background(0);
    return QColor();
}

} // namespace StyleColours
