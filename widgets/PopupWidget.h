#pragma once
#include <QFrame>

// A balloon that floats beside the widget that opened it (usually a checkable tool button)
// without taking the keyboard focus. Deleting it closes it.
class PopupWidget : public QFrame
{
    Q_OBJECT
public:
    explicit PopupWidget(QWidget* parent);

    // Makes content (which must have a layout) the popup's only widget and sizes the popup to it.
    void setWidget(QWidget* content);

    // Shows the popup beside its parent. horizontal 0: right edges aligned, otherwise left
    // edges. vertical 3: above the parent, below it when there is no room above; 4: below.
    void popup(int horizontal, int vertical);
};
