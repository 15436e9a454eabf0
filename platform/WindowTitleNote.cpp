/*
 * Appends a note to a window's _NET_WM_NAME property over xcb and later writes back the bytes it
 * read before. show() remembers the old title together with the window, and hide() restores the
 * one to the other. A nonzero m_window means that a note is showing; setTitle() relies on it and
 * on the atoms connection() looked up.
 */
#include "platform/WindowTitleNote.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Titles longer than this are not read back whole; 32-bit units, as the protocol counts them.
constexpr uint32_t kTitleUnits = 1024;

} // namespace

WindowTitleNote::~WindowTitleNote()
{
    hide();
}

// If either atom could not be looked up the result is null, so show() returns before it reads or
// changes the window.
xcb_connection_t* WindowTitleNote::connection()
{
    if (!m_display.tried()) {
        if (xcb_connection_t* connection = m_display.get()) {
            m_nameAtom = internAtom(connection, "_NET_WM_NAME");
            m_utf8Atom = internAtom(connection, "UTF8_STRING");
        }
    }
    return m_nameAtom != XCB_ATOM_NONE && m_utf8Atom != XCB_ATOM_NONE ? m_display.get() : nullptr;
}

void WindowTitleNote::show(unsigned long window, const QString& note)
{
    // Without this, a second show() would read the title with the first note in it and keep that
    // as the original.
    hide();
    xcb_connection_t* display = connection();
    if (!display || !window)
        return;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        display,
        xcb_get_property(display, 0, xcb_window_t(window), m_nameAtom, m_utf8Atom, 0, kTitleUnits), nullptr);
    if (!reply)
        return;
    m_original = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                            xcb_get_property_value_length(reply));
    std::free(reply);
    m_window = window;
    setTitle(m_original + " - " + note.toUtf8());
}

void WindowTitleNote::hide()
{
    if (!m_window)
        return;
    setTitle(m_original);
    m_window = 0;
    m_original.clear();
}

void WindowTitleNote::setTitle(const QByteArray& utf8)
{
    xcb_connection_t* display = m_display.get();
    xcb_change_property(display, XCB_PROP_MODE_REPLACE, xcb_window_t(m_window), m_nameAtom, m_utf8Atom, 8,
                        uint32_t(utf8.size()), utf8.constData());
    // xcb only queues the request; unflushed, the new title could wait in the buffer.
    xcb_flush(display);
}
