#pragma once
#include <QString>
#include <QtPlugin>

class QWidget;

// What the widget library needs of a kit's view group (a group of tabbed views inside a kit
// window): the area its views occupy. Kit groups implement it with Q_INTERFACES, so widgets
// find them with qobject_cast without depending on the kit framework.
class ViewGroupInterface
{
public:
    virtual ~ViewGroupInterface() = default;
    // The widget holding the group's views (a kit group's central widget).
    virtual QWidget* viewArea() const = 0;
    // The location of the group's current view, loading a deferred view first when load is
    // set; empty without a view.
    virtual QString currentViewUrl(bool load) { Q_UNUSED(load) return QString(); }
};

#define ViewGroupInterface_iid "org.velmora.ViewGroupInterface/1.0"
Q_DECLARE_INTERFACE(ViewGroupInterface, ViewGroupInterface_iid)
