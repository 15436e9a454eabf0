#pragma once
// What a view widget may ask of the kit view it also is (a second base of the same object),
// without knowing the kit framework: kit views implement it.

#include <QVariantMap>

class QWidget;

class ViewHost
{
public:
    // The view host the widget also is; null when it is none.
    static ViewHost* of(QWidget* widget);

    // Shows a message map ("id", "text", "level", "buttons") as a bar in every view of the
    // document, updating a bar of the same id.
    virtual void showMessageInViews(const QVariantMap& message) = 0;
    // True when the application's focus widget lies in the view, or the view is the current
    // view of its group.
    virtual bool isFocusedOrCurrent() const = 0;

protected:
    ~ViewHost() = default;
};
