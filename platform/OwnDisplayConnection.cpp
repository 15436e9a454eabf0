/*
 * Opens a separate X connection at the first get() and keeps the outcome, failure included, until
 * destruction.
 */
#include "platform/OwnDisplayConnection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

OwnDisplayConnection::OwnDisplayConnection()
    : m_onX(QGuiApplication::platformName() == QLatin1String("xcb"))
{
}

OwnDisplayConnection::~OwnDisplayConnection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_connection_t* OwnDisplayConnection::get()
{
    if (m_tried)
        return m_connection;
    m_tried = true;
    if (!m_onX)
        return nullptr;
    m_connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that too must be disconnected to free it.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    return m_connection;
}
