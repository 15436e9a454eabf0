#pragma once
#include <cstdint>

struct xcb_connection_t;

// Whether the user holds down the Escape key, asked straight of the display server on a
// connection of its own. It answers while the GUI thread is busy (a script that does not return),
// which is what it is for; one object is used from one thread at a time. Where the display
// cannot be asked (not an X display, no server), the key never counts as held.
class EscapeKeyProbe
{
public:
    // Call on the GUI thread: it notes whether the application shows its windows on X.
    EscapeKeyProbe();
    ~EscapeKeyProbe();
    EscapeKeyProbe(const EscapeKeyProbe&) = delete;
    EscapeKeyProbe& operator=(const EscapeKeyProbe&) = delete;

    // Connects on the first call.
    bool isDown();

private:
    bool connect();

    bool m_onX = false;
    bool m_tried = false;
    xcb_connection_t* m_connection = nullptr;
    uint8_t m_keycode = 0;
};
