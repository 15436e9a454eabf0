#pragma once
// What resolving "$(Name)" references needs of a main window, without knowing the window's
// class: the main window implements it.

#include <QString>
#include <QVariant>

class JsEngine;
class QObject;

class VariableScope
{
public:
    // The nearest scope among object and its parents; null when none.
    static VariableScope* of(QObject* object);

    // The value of the variable name as this window resolves it (see windowVariable).
    virtual QVariant variable(const QString& name) = 0;
    // The window's script engine; null before the window has one.
    virtual JsEngine* jsEngine() const = 0;

protected:
    ~VariableScope() = default;
};
