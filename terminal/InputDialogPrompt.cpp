/*
 * Asks for the master password in a modal dialog; a cancelled dialog gives nullopt, while OK on an
 * empty field gives an empty string.
 */
#include "terminal/InputDialogPrompt.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>

std::optional<QString> InputDialogPrompt::askPassword(const QString& label)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QCoreApplication::translate("LoginWizard", "Master Password"), label,
                                               QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}
