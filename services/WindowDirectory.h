#pragma once
// The list of main windows, kept by the application object, which implements it; lower layers
// find it through QCoreApplication::instance() instead of knowing the application's class.

#include <QList>

class QWidget;

class WindowDirectory
{
public:
    // The running application's directory; null when the application keeps none.
    static WindowDirectory* instance();

    // Every main window, in creation order.
    virtual QList<QWidget*> mainWindows() const = 0;

protected:
    ~WindowDirectory() = default;
};
