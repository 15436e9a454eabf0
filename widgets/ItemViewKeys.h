#pragma once
#include <QAbstractItemView>
#include <QKeyEvent>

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

    // Return and Enter activate the view's current row; Up, Down, Page Up and Page Down make
    // move(action) current. True when the key was used.
    template <typename Move>
    static bool handleFilterEditKey(QAbstractItemView* view, QKeyEvent* key, Move move)
    {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit view->activated(view->currentIndex());
            key->accept();
            return true;
        }
        const int action = cursorActionForKey(key->key());
        if (action < 0)
            return false;
        view->setCurrentIndex(move(static_cast<CursorAction>(action)));
        key->accept();
        return true;
    }
};
