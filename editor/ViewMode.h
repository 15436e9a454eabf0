#pragma once
#include <cstdint>

// What an engine shows: its document's bytes, its text, or a terminal's screen. The numbers are
// those that scripts, messages and stored view states use.
enum class ViewMode : uint8_t
{
    Hex = 0,
    Text = 1,
    Terminal = 2,
};
