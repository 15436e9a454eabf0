#pragma once
#include "platform/OwnDisplayConnection.h"

#include <QByteArray>
#include <QString>

// Adds a note to a top-level window's title on the display server and takes it away again, on a
// connection of its own: while the GUI thread is held (a script that does not return), the
// title the window manager draws is the one thing that can still tell the user something. One
// object is used from one thread at a time; where the display is not X, it does nothing.
class WindowTitleNote
{
public:
    // Call on the GUI thread: it notes whether the application shows its windows on X.
    WindowTitleNote() = default;
    ~WindowTitleNote();
    WindowTitleNote(const WindowTitleNote&) = delete;
    WindowTitleNote& operator=(const WindowTitleNote&) = delete;

    // Appends " - " and note to the title of window (a native window id); the title as it was
    // is kept for hide().
    void show(unsigned long window, const QString& note);
    // Puts back the title that show() changed; nothing when none is shown.
    void hide();

private:
    // The connection with the atoms looked up; null when titles cannot be set.
    xcb_connection_t* connection();
    void setTitle(const QByteArray& utf8);

    OwnDisplayConnection m_display;
    unsigned m_nameAtom = 0;
    unsigned m_utf8Atom = 0;
    unsigned long m_window = 0;
    QByteArray m_original;
};
