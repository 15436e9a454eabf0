#pragma once
// What every view shown as a tab of a kit group is besides its widget class: a second base of
// the view widget. The kit window and the text widget find it with dynamic_cast and use it
// without knowing the view's class.

#include <QList>
#include <QVariantMap>

class MessageBar;
class QWidget;

class KitView
{
public:
    virtual ~KitView();

    // The view widget this interface belongs to.
    QWidget* viewWidget() const;
    // True when the application's focus widget is the view widget or lies inside it.
    bool containsFocusWidget() const;
    // True when the view is the current view of its kit window.
    virtual bool isCurrentView() const;

    // The views that show the same document, this one included.
    virtual QList<KitView*> sharedViews();

    // Shows a message map ("id", "text", "level", "buttons", "userButtons") in every view of
    // the document: a bar with the map's id is updated, a view without one gets a new bar from
    // createMessageBar. Bars already closing are left alone. Answers the bars, view by view.
    QList<MessageBar*> showMessageBar(const QVariantMap& message);
    // Makes and shows a new bar for the map above the view's content.
    virtual MessageBar* createMessageBar(const QVariantMap& message) = 0;
};
