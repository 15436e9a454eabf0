#pragma once
#include <QFrame>

// A balloon with an arrow that points at the widget that opened it (usually a checkable tool
// button), floating above the application without taking the keyboard focus. It closes, and
// deletes itself, when the user clicks elsewhere, presses Escape, moves the focus away,
// deactivates a window or changes a window's state; its button is unchecked then.
class PopupWidget : public QFrame
{
    Q_OBJECT
public:
    explicit PopupWidget(QWidget* parent);
    ~PopupWidget() override;

    // Makes content (which must have a layout) the popup's only widget and sizes the popup to it.
    void setWidget(QWidget* content);

    // Places the balloon beside its parent and fades it in; nothing without a parent.
    // horizontal 0: right edges aligned, any other value: left edges (each turned round when
    // the screen has no room). vertical 3: above the parent, 4: below it (the other side when
    // there is no room).
    void popup(int horizontal, int vertical);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool contains(QObject* object) const;
};
