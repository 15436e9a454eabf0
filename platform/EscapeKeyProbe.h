#pragma once
#include "platform/OwnDisplayConnection.h"

#include <cstdint>

// Whether the user holds down the Escape key, asked straight of the display server on a
// connection of its own. It answers while the GUI thread is busy (a script that does not return),
// which is what it is for; one object is used from one thread at a time. Where the display
// cannot be asked (not an X display, no server), the key never counts as held.
class EscapeKeyProbe
{
public:
    // Call on the GUI thread: it notes whether the application shows its windows on X.
    EscapeKeyProbe() = default;
    EscapeKeyProbe(const EscapeKeyProbe&) = delete;
    EscapeKeyProbe& operator=(const EscapeKeyProbe&) = delete;

    // Connects on the first call.
    bool isDown();

private:
    // The key code that the keyboard's layout gives Escape; 0 when none.
    uint8_t findKeycode(xcb_connection_t* connection) const;

    OwnDisplayConnection m_display;
    uint8_t m_keycode = 0;
};
