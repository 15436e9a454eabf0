#pragma once
#include "widgets/TreeView.h"

// The outline pane's tree: Return activates the current item as a double-click does; printable
// keys go to the attached filter edit.
class OutlineTree : public TreeView
{
    Q_OBJECT
public:
    explicit OutlineTree(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
