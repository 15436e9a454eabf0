#include "platform/EscapeKeyProbe.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;

} // namespace

EscapeKeyProbe::EscapeKeyProbe()
    : m_onX(QGuiApplication::platformName() == QLatin1String("xcb"))
{
}

EscapeKeyProbe::~EscapeKeyProbe()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool EscapeKeyProbe::connect()
{
    m_tried = true;
    if (!m_onX)
        return false;
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    // The key code that the keyboard's layout gives Escape.
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (mapping) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perCode = mapping->keysyms_per_keycode;
        for (int k = 0; k < count && !m_keycode; ++k) {
            for (int j = 0; j < perCode; ++j) {
                if (syms[k * perCode + j] == kEscapeKeysym) {
                    m_keycode = uint8_t(setup->min_keycode + k);
                    break;
                }
            }
        }
        std::free(mapping);
    }
    return m_keycode != 0;
}

bool EscapeKeyProbe::isDown()
{
    if (!m_tried)
        connect();
    if (!m_connection || !m_keycode)
        return false;
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
    if (!keymap)
        return false;
    const bool down = keymap->keys[m_keycode / 8] & (1u << (m_keycode % 8));
    std::free(keymap);
    return down;
}
