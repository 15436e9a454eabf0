#include "platform/WindowTitleNote.h"

#include <QGuiApplication>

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

WindowTitleNote::WindowTitleNote()
    : m_onX(QGuiApplication::platformName() == QLatin1String("xcb"))
{
}

WindowTitleNote::~WindowTitleNote()
{
    hide();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool WindowTitleNote::connect()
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
    m_nameAtom = internAtom(m_connection, "_NET_WM_NAME");
    m_utf8Atom = internAtom(m_connection, "UTF8_STRING");
    return m_nameAtom != XCB_ATOM_NONE && m_utf8Atom != XCB_ATOM_NONE;
}

void WindowTitleNote::show(unsigned long window, const QString& note)
{
    hide();
    if (!m_tried)
        connect();
    if (!m_connection || !m_nameAtom || !m_utf8Atom || !window)
        return;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, xcb_window_t(window), m_nameAtom, m_utf8Atom, 0, kTitleUnits), nullptr);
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
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, xcb_window_t(m_window), m_nameAtom, m_utf8Atom, 8,
                        uint32_t(utf8.size()), utf8.constData());
    xcb_flush(m_connection);
}
