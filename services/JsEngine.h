#pragma once
#include <QJSValue>
#include <QObject>
#include <QPointer>

#include <memory>

class ScriptWatchdog;

class QJSEngine;

// The script environment of one main window: a thin owner of a QJSEngine whose globals are
// the frozen enumeration object "Velm", the application object "application", the window
// "window" and the getter "editor" (window.editor). Every script runs in strict mode; a
// script error comes back as an error value, never as an exception.
class JsEngine : public QObject
{
    Q_OBJECT
public:
    // window becomes the parent and the global "window"; application becomes "application"
    // (the running application object when null). The environment is built at once.
    explicit JsEngine(QObject* window, QObject* application = nullptr);
    ~JsEngine() override;

    // Builds a fresh environment; the previous engine is deleted on a later turn of the
    // event loop, so functions compiled by it are dead from now on (see generation()).
    void resetEngine();

    // Evaluates "'use strict';" directly followed by code, so line numbers in errors are
    // those of code itself.
    QJSValue evaluateScript(const QString& code);
    // Calls function with instance as this (the global object when instance is undefined, so a
    // function finds on this what it kept there on an earlier run). Runs that do not return can
    // be stopped (see ScriptWatchdog): evaluateScript and call then give an error value.
    QJSValue call(const QJSValue& function, const QJSValue& instance, const QJSValueList& args = {});
    // Whether the last run that returned to the program (not one nested in a script) was
    // stopped by the user.
    bool lastRunStopped() const { return m_lastRunStopped; }
    // After a run: when the user stopped it, says so through runStopped, naming what ran (what:
    // "The timer 3") and what now follows (afterwards), and returns true.
    bool reportIfStopped(const QString& what, const QString& afterwards);
    ScriptWatchdog* watchdog() const { return m_watchdog.get(); }

    // Makes object a read-only, non-configurable global of that name.
    void exposeObject(const QString& name, QObject* object);

    // The object as a script value; the script engine never takes ownership of it.
    QJSValue wrapObject(QObject* object);

    QJSEngine* engine() const { return m_engine; }

    // Distinct for every environment ever built in the process; callers that cache compiled
    // functions compare it to know whether their functions still belong to this engine.
    quint64 generation() const { return m_generation; }

signals:
    // A run that the user stopped, in a message for the user (see reportIfStopped).
    void runStopped(const QString& message);

private:
    void exposeEnumerations();
    void beginRun();
    void endRun();

    QPointer<QObject> m_application;
    QJSEngine* m_engine = nullptr;
    quint64 m_generation = 0;
    std::unique_ptr<ScriptWatchdog> m_watchdog;
    bool m_lastRunStopped = false;
    int m_runDepth = 0;
};

// text as a JavaScript string literal (quotes included). Data that goes into generated
// script text goes through this, so no name can end the literal and change the script.
QString scriptStringLiteral(const QString& text);
