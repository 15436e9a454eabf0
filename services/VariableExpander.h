#pragma once
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;
class VariableScope;

// Replaces references written "$(Name)" in a text with the values of the main window's
// variables. A reference or a ")" preceded by an odd number of backslashes is escaped and
// stays as written; backslashes are never removed. A name whose value is invalid leaves its
// reference in place.
class VariableExpander
{
public:
    // context: the main window that resolves names, or null for the active (else the first)
    // main window of the application.
    explicit VariableExpander(QWidget* context);

    // The text with every reference resolved; unchanged when there is no main window.
    QString expand(const QString& text) const;

    using Resolver = std::function<QVariant(const QString& name)>;
    // The scan itself, resolving trimmed names with resolve. Nested references resolve the
    // inner one first; the outer one then resolves the name that results.
    static QString expandWith(const QString& text, const Resolver& resolve);

private:
    VariableScope* resolvingWindow() const;

    QPointer<QWidget> m_context;
};

// The value of a variable as window resolves it: the member "value" of the variables entry of
// that name (a text is evaluated as script in the window's engine, a function result called;
// a script error gives its error text), else the environment variable (empty when unset).
QVariant windowVariable(VariableScope* window, const QString& name);
