/*
 * Turns Return into the tree's doubleClicked signal for the current index and hands the other keys
 * to TreeView.
 */
#include "editkit/OutlineTree.h"

#include <QKeyEvent>

OutlineTree::OutlineTree(QWidget* parent)
    : TreeView(parent)
{
    setObjectName(QStringLiteral("OutlineTree"));
}

void OutlineTree::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return) {
        emit doubleClicked(currentIndex());
        event->accept();
        return;
    }
    TreeView::keyPressEvent(event);
}
