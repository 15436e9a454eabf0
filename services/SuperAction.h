#pragma once
#include <QByteArray>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>

class JsEngine;
class QAction;

// The action registry of one main window. Every action is a QAction whose behaviour is a
// script, defined by the built-in and user action files and found by identifier
// ("velm::copy"). Scripts run in the window's JsEngine.
//
// An action keeps in its data the script text, or the function it compiled to when the text
// is a function expression; its dynamic property "state" likewise holds a state function.
// Generated actions (toolbar copies, entries of dynamic lists) carry the registry action
// they stand for in their dynamic property "dynamic".
class SuperAction : public QObject
{
    Q_OBJECT
public:
    explicit SuperAction(QObject* window);

    // The engine every script runs in. A different engine drops the functions compiled by
    // the previous one; they are compiled again from their texts on next use.
    void setEngine(JsEngine* engine);
    JsEngine* engine() const;

    // Applies the members of an actions file, in key order.
    void load(const QVariantMap& actions);
    void defineAction(const QByteArray& id, const QVariantMap& definition);

    // The action of the trimmed identifier, created (enabled, without script, its text the
    // identifier) when unknown. Never null.
    QAction* actionFor(const QByteArray& id);
    // Every identifier of the registry, in no particular order.
    QList<QByteArray> ids() const { return m_actions.keys(); }
    // The identifier of a registry action; empty for any other action.
    QByteArray idOf(QAction* action) const;

    // Runs an action after updating its state; the called function's result, or an invalid
    // value for a plain script, a disabled action or nothing to run.
    QVariant executeAction(QAction* action);
    // Calls the action's state function (compiled on first use) with the action.
    void updateState(QAction* action);
    // The entries of a dynamic action, new actions the caller takes over. An entry may be a
    // JSON object: "text" shows, "data" is what the list's scripts see as the entry's text,
    // and "menu" names the submenu it goes in (the entry's property "submenu").
    QList<QAction*> dynamicActions(QAction* dynamicAction);
    // A copy for a toolbar or popup that runs the registry action.
    QAction* toolBarAction(const QByteArray& id);
    // Whether the action (or the registry action it stands for) has a script.
    static bool hasScript(QAction* action);
    // Calls function with undefined as this and the action as its argument, a dynamic-list
    // entry's data as the action's text for the call; an error value when the script failed.
    QJSValue callWithEntryData(const QJSValue& function, QAction* action);

    // The registry action a generated action stands for, or null.
    static QAction* registryActionOf(QAction* action);

signals:
    // Running action ended in a script error (a syntax error, an exception) or the user
    // stopped it; message names the action and says what happened.
    void scriptFailed(QAction* action, const QString& message);

private:
    // Says through scriptFailed why running action gave the error value result.
    void reportFailure(QAction* action, const QJSValue& result);
    QJSValue evaluate(const QString& code);
    void connectTrigger(QAction* action);

    // The texts as defined, so that functions compiled by a replaced engine can be rebuilt.
    struct Source
    {
        QString script;
        QString state;
    };

    QHash<QByteArray, QAction*> m_actions;
    QHash<QAction*, QByteArray> m_ids;
    QHash<QByteArray, Source> m_sources;
    QPointer<JsEngine> m_engine;
};

// Whether text is a function expression: an arrow function ("x => …", "(a, b) => …") or a
// parenthesised anonymous function ("(function (…"). A declaration "function f() {}" is not.
bool isFunctionText(const QString& text);

// Whether the action belongs to the kit named kitName: its "kits" list decides when it has
// one; otherwise an id prefix before the first "." that names a kit kind ("Browser",
// "Commander", "Editor", "Terminal") must be kitName, and any other prefix belongs to every kit.
bool isActionForKit(const QString& kitName, const QByteArray& actionId, QAction* action);
