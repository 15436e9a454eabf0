#pragma once
#include <QAbstractItemView>

// What the filterable views do with the keys typed into their filter edit. Derived only to
// name the views' protected cursor actions; never instantiated.
class ItemViewKeys : public QAbstractItemView
{
public:
    ItemViewKeys() = delete;

    // The cursor action that Up, Down, Page Up or Page Down asks of the view, else -1.
    static int cursorActionForKey(int key)
    {
        switch (key) {
        case Qt::Key_Up:
            return MoveUp;
        case Qt::Key_Down:
            return MoveDown;
        case Qt::Key_PageUp:
            return MovePageUp;
        case Qt::Key_PageDown:
            return MovePageDown;
        default:
            return -1;
        }
    }
};
