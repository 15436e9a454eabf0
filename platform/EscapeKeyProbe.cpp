/*
 * Looks up Escape's key code once, then tests that key's bit in the server's key state at each
 * isDown(). The connection and the code are kept between calls.
 */
#include "platform/EscapeKeyProbe.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;

} // namespace

uint8_t EscapeKeyProbe::findKeycode(xcb_connection_t* connection) const
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
        return 0;
    uint8_t keycode = 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perCode = mapping->keysyms_per_keycode;
    // The symbols lie in rows of perCode, one row per key code from min_keycode on: with a minimum
    // of 8 and 7 per code, syms[7] is the first symbol of key code 9.
    for (int k = 0; k < count && !keycode; ++k) {
        for (int j = 0; j < perCode; ++j) {
            if (syms[k * perCode + j] == kEscapeKeysym) {
                keycode = uint8_t(setup->min_keycode + k);
                break;
            }
        }
    }
    std::free(mapping);
    return keycode;
}

bool EscapeKeyProbe::isDown()
{
    // tried() is asked before get(), which marks the attempt as made, so the lookup runs only
    // once, even when it finds nothing.
    if (!m_display.tried()) {
        if (xcb_connection_t* connection = m_display.get())
            m_keycode = findKeycode(connection);
    }
    xcb_connection_t* connection = m_display.get();
    if (!connection || !m_keycode)
        return false;
    xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (!keymap)
        return false;
    // One bit per key code: code 9 is bit 1 of keys[1].
    const bool down = keymap->keys[m_keycode / 8] & (1u << (m_keycode % 8));
    std::free(keymap);
    return down;
}
