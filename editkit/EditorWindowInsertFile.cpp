// The window's insert-file command: the dialog, then the current editor view inserts.

#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "editkit/InsertFileDialog.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QToolButton>

qlonglong EditorWindow::insertFileDialog()
{
    auto* editor = dynamic_cast<EditorView*>(currentView(true));
    if (!editor)
        return -1;
    const QPointer<EditorView> target(editor);
    InsertFileDialog dialog(this);
    connect(dialog.browseButton(), &QToolButton::clicked, &dialog, &InsertFileDialog::browse);
    connect(dialog.buttonBox(), &QDialogButtonBox::accepted, &dialog, &InsertFileDialog::accept);
    connect(dialog.buttonBox(), &QDialogButtonBox::rejected, &dialog, &InsertFileDialog::reject);
    // The view may be closed while the dialog runs its event loop.
    if (dialog.exec() != QDialog::Accepted || dialog.file().isEmpty() || !target)
        return -1;
    switch (dialog.positionChoice()) {
    case InsertFileDialog::AtCaret:
        return target->insertFile(dialog.file(), target->caretPosition());
    case InsertFileDialog::AtStart:
        return target->insertFile(dialog.file(), 0);
    case InsertFileDialog::AtEnd:
        return target->insertFile(dialog.file(), target->length());
    default:
        return -1;
    }
}
