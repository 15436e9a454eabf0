#pragma once
// Master-password questions as input dialogs with password echo, titled "Master Password".

#include "terminal/MasterPassword.h"

#include <QPointer>
#include <QWidget>

class InputDialogPrompt : public MasterPasswordPrompt
{
public:
    explicit InputDialogPrompt(QWidget* parent) : parent(parent) {}
    std::optional<QString> askPassword(const QString& label) override;

private:
    QPointer<QWidget> parent;
};
