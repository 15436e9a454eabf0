#include "base/IconLookup.h"

namespace {

// Constant-initialised, so an installation made during static initialisation is never undone.
IconLookup installedLookup = nullptr;

} // namespace

void setIconLookup(IconLookup lookup)
{
    installedLookup = lookup;
}

QIcon lookupIcon(const QString& name)
{
    return installedLookup ? installedLookup(name) : QIcon();
}
