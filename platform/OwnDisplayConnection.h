#pragma once

struct xcb_connection_t;

// A connection of its own to the application's X display, for asking the server from a thread
// other than the GUI's (which may be busy). Opened on first use and closed with the object; one
// thread uses it at a time. Null where the application does not show its windows on X or the
// server cannot be reached.
class OwnDisplayConnection
{
public:
    // Call on the GUI thread: it notes whether the application shows its windows on X.
    OwnDisplayConnection();
    ~OwnDisplayConnection();
    OwnDisplayConnection(const OwnDisplayConnection&) = delete;
    OwnDisplayConnection& operator=(const OwnDisplayConnection&) = delete;

    // The connection, opened on the first call; null when there is none.
    xcb_connection_t* get();
    // Whether get() has been called (and so whether a null from it is final).
    bool tried() const { return m_tried; }

private:
    bool m_onX = false;
    bool m_tried = false;
    xcb_connection_t* m_connection = nullptr;
};
