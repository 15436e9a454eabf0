#include "editkit/EditorWindow.h"

EditorWindow::EditorWindow(QWidget* parent)
    : KitWindow(parent)
{
    setObjectName(QStringLiteral("EditorWindow"));
}

EditorWindow::~EditorWindow() = default;

void EditorWindow::initialized()
{
}
