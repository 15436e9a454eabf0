#pragma once
#include "lang/ScopeSelector.h"

#include <memory>

class TextStyle;

// One scope rule of the text-style theme: the style of the text whose scope path the
// selector matches.
struct ScopeEntry
{
    // Owned by the theme's named styles, or by ownStyle when a named style of the same name
    // came first (the rule then keeps a style the name no longer reaches).
    TextStyle* style = nullptr;
    std::unique_ptr<Lang::ScopeSelector> selector;
    std::unique_ptr<TextStyle> ownStyle;
};
