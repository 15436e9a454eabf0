#pragma once
// The list of main windows and the records from which the next start reopens them, kept by the
// application object, which implements it; lower layers find it through
// QCoreApplication::instance() instead of knowing the application's class.

#include <QList>

class QWidget;

class WindowDirectory
{
public:
    // The running application's directory; null when the application keeps none.
    static WindowDirectory* instance();

    // Every main window, in creation order.
    virtual QList<QWidget*> mainWindows() const = 0;

    // Records a main window for the next start unless it is recorded already or has no kits;
    // with keep false earlier records go first.
    virtual void rememberWindowState(QWidget* window, bool keep) = 0;
    // Drops every record (a kit refused to close).
    virtual void forgetWindowStates() = 0;
    // Writes what the next start needs: the windows to reopen, and the user's options and
    // variables when they changed. The last main window calls it while it closes, so a write
    // that fails is told before the window goes.
    virtual void saveSessionFiles() = 0;
    // Takes a closing main window out of the window list and announces it.
    virtual void removeWindow(QWidget* window) = 0;

protected:
    ~WindowDirectory() = default;
};
