/*
 * Turns action definitions into QAction objects and runs the scripts behind them. load() passes
 * each definition to defineAction(), which fills the QAction found by actionFor() and keeps the
 * script texts in m_sources. A trigger reaches executeAction(), which lets the state script enable
 * or disable the action, compiles the action's text when needed and calls the resulting function.
 * Toolbar copies and list entries point to their registry action, so they share its scripts and
 * compiled functions. When setEngine() replaces an engine, compiled functions are swapped back for
 * their texts.
 */
#include "services/SuperAction.h"

#include "base/IconLookup.h"
#include "base/Mnemonic.h"
#include "services/JsEngine.h"
#include "services/ScriptWatchdog.h"

#include <QAction>
#include <QApplication>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QWidgetAction>

namespace {

const char* const stateProperty = "state";
// Holds one of two types: true on a registry action whose text is a list function, or a QAction
// pointer on a generated action. registryActionOf() tells them apart by type.
const char* const dynamicProperty = "dynamic";
const char* const dataProperty = "data";
const char* const submenuProperty = "submenu";

bool holdsFunction(const QVariant& value)
{
    return value.userType() == qMetaTypeId<QJSValue>() && value.value<QJSValue>().isCallable();
}

QString translated(const QString& text)
{
    return text.isEmpty() ? text : QCoreApplication::translate("SuperAction", text.toUtf8().constData());
}

// Accepts one name or a list of names. Items that are not strings are dropped, and a value of
// another type gives an empty list, which leaves the action's earlier kits in place.
QStringList kitNames(const QVariant& kits)
{
    if (kits.userType() == QMetaType::QString)
        return {kits.toString()};
    QStringList names;
    for (const QVariant& kit : kits.toList()) {
        if (kit.userType() == QMetaType::QString)
            names << kit.toString();
    }
    return names;
}

// The label and data of a dynamic-list entry written as a JSON object; anything else is
// plain text.
void readEntry(const QString& entry, QString& label, QString& data, QString& menu)
{
    const QJsonDocument document = QJsonDocument::fromJson(entry.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject object = document.object();
    const QJsonValue text = object.value(QLatin1String("text"));
    const QJsonValue payload = object.value(QLatin1String("data"));
    const QJsonValue submenu = object.value(QLatin1String("menu"));
    // One member of the wrong type turns the whole entry into plain text: {"text": "A", "data": 5}
    // is shown as written. The outputs are assigned after this check, so they are never half
    // filled.
    for (const QJsonValue& value : {text, payload, submenu}) {
        if (!value.isUndefined() && !value.isString())
            return;
    }
    label = text.toString();
    data = payload.toString();
    menu = submenu.toString();
}

} // namespace

bool isFunctionText(const QString& text)
{
    // The match is anchored at the start only, so the body is not checked: "x => x.text()" passes
    // by its head alone, and syntax errors show up when the text is evaluated.
    static const QRegularExpression pattern(QStringLiteral(R"(
        ^ \s* (?:
            (?: \w+ | \( [^\n]*? \) ) \s* =>     # arrow function head
          | \( \s* function \s* \(               # parenthesised anonymous function
        ))"),
                                            QRegularExpression::ExtendedPatternSyntaxOption
                                                | QRegularExpression::DontCaptureOption);
    return pattern.match(text).hasMatch();
}

SuperAction::SuperAction(QObject* window)
    : QObject(window)
{
}

void SuperAction::setEngine(JsEngine* engine)
{
    const bool replaced = m_engine && m_engine != engine;
    m_engine = engine;
    if (!replaced)
        return;
    // A compiled function belongs to the engine that made it, so it must not reach the new one.
    // Actions whose data is still text need no change.
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const Source source = m_sources.value(it.key());
        QAction* action = it.value();
        if (holdsFunction(action->data()))
            action->setData(source.script);
        // Setting an invalid value removes the dynamic property, so an action without a state text
        // ends up with no state at all.
        if (action->property(stateProperty).userType() == qMetaTypeId<QJSValue>())
            action->setProperty(stateProperty, source.state.isEmpty() ? QVariant() : QVariant(source.state));
    }
}

JsEngine* SuperAction::engine() const
{
    return m_engine;
}

void SuperAction::load(const QVariantMap& actions)
{
    for (auto it = actions.cbegin(); it != actions.cend(); ++it)
        defineAction(it.key().toUtf8(), it.value().toMap());
}

// Definitions of the same identifier build on each other: icon, kits and state keep their earlier
// value when the new definition gives none, but text and tooltip are replaced each time, even by
// empty ones.
void SuperAction::defineAction(const QByteArray& rawId, const QVariantMap& definition)
{
    const QByteArray id = rawId.trimmed();
    if (id.isEmpty())
        return;
    QAction* action = actionFor(id);
    // The reference stays valid to the end because nothing below inserts into m_sources.
    Source& source = m_sources[id];

    const QString script = definition.value(QStringLiteral("script")).toString().trimmed();
    if (!script.isEmpty()) {
        action->setData(script);
        source.script = script;
        action->setEnabled(true);
    } else if (definition.contains(QStringLiteral("script")) || !hasScript(action)) {
        // An empty script switches the action off; an entry that gives none leaves a script
        // defined earlier (by the built-in file) in force.
        action->setEnabled(false);
    }

    const QString icon = definition.value(QStringLiteral("icon")).toString();
    if (!icon.isEmpty()) {
        action->setIcon(lookupIcon(icon));
        action->setProperty("iconFile", icon);
    }

    const QString text = definition.value(QStringLiteral("text")).toString().trimmed();
    action->setText(translated(text));
    // The text itself is the script that dynamicActions() evaluates for the entries, so the action
    // is hidden instead of showing its code as a label.
    if (isFunctionText(text)) {
        action->setProperty(dynamicProperty, true);
        action->setVisible(false);
    } else if (action->property(dynamicProperty).isValid()) {
        // A list redefined with a plain text becomes an ordinary visible action again. Actions
        // that were never lists keep the visibility they have.
        action->setProperty(dynamicProperty, QVariant());
        action->setVisible(true);
    }

    action->setToolTip(translated(definition.value(QStringLiteral("tooltip")).toString().trimmed()));

    const QStringList kits = kitNames(definition.value(QStringLiteral("kits")));
    if (!kits.isEmpty())
        action->setProperty("kits", kits);

    const QString state = definition.value(QStringLiteral("state")).toString().trimmed();
    if (isFunctionText(state)) {
        action->setProperty(stateProperty, state);
        source.state = state;
    }
}

QAction* SuperAction::actionFor(const QByteArray& rawId)
{
    const QByteArray id = rawId.trimmed();
    // The lookup inserts a null pointer for an unknown identifier, and the reference lets the new
    // action fill that slot. m_ids must be filled with it, since idOf() relies on the reverse
    // entry.
    QAction*& action = m_actions[id];
    if (!action) {
        action = new QAction(QString::fromUtf8(id), this);
        m_ids.insert(action, id);
        connectTrigger(action);
    }
    return action;
}

QByteArray SuperAction::idOf(QAction* action) const
{
    return m_ids.value(action);
}

QAction* SuperAction::registryActionOf(QAction* action)
{
    const QVariant dynamic = action ? action->property(dynamicProperty) : QVariant();
    return dynamic.userType() == qMetaTypeId<QAction*>() ? dynamic.value<QAction*>() : nullptr;
}

void SuperAction::connectTrigger(QAction* action)
{
    // With this as context the connection ends with the registry, so a generated action that
    // outlives it triggers nothing.
    connect(action, &QAction::triggered, this, [this, action] { executeAction(action); });
}

QJSValue SuperAction::evaluate(const QString& code)
{
    // Undefined is neither an error nor callable, so callers treat a missing engine as nothing to
    // run.
    if (!m_engine)
        return QJSValue();
    return m_engine->evaluateScript(code);
}

QVariant SuperAction::executeAction(QAction* action)
{
    if (!action)
        return {};
    // The state script comes first because it may change whether the action is enabled, which the
    // next test reads.
    updateState(action);
    if (!action->isEnabled())
        return {};

    QAction* source = registryActionOf(action);
    if (!source)
        source = action;
    QVariant d = source->data();
    // Evaluating a plain script already runs it, so there is nothing left to call and its text
    // stays for the next run. A function expression such as "x => x.text()" only yields a
    // function, which replaces the text so that later runs skip the evaluation.
    if (d.userType() == QMetaType::QString) {
        const QJSValue value = evaluate(d.toString());
        if (value.isError())
            reportFailure(action, value);
        if (!value.isCallable())
            return {};
        d = QVariant::fromValue(value);
        source->setData(d);
    }
    if (!holdsFunction(d) || !m_engine)
        return {};

    // The function comes from the registry action, but its argument is the action that was
    // triggered, so a list script can tell which entry was chosen.
    const QJSValue result = callWithEntryData(d.value<QJSValue>(), action);
    if (result.isError()) {
        reportFailure(action, result);
        return {};
    }
    return result.toVariant();
}

QJSValue SuperAction::callWithEntryData(const QJSValue& function, QAction* action)
{
    // A dynamic-list entry hands its data to its list's scripts through its text for the call,
    // so the state script checks the entry by the same value its action script uses.
    QString savedText;
    const QVariant data = action->property(dataProperty);
    if (data.isValid()) {
        savedText = action->text();
        action->setText(data.toString());
    }
    // The engine's own call: a script that runs on can be stopped, and an error comes back.
    const QJSValue result = m_engine ? m_engine->call(function, QJSValue(), {m_engine->wrapObject(action)}) : QJSValue();
    // This also discards a text the script gave such an entry during the call. Actions without
    // entry data keep a text set by their script.
    if (!savedText.isEmpty())
        action->setText(savedText);
    return result;
}

void SuperAction::reportFailure(QAction* action, const QJSValue& result)
{
    QAction* registryAction = registryActionOf(action);
    const QByteArray id = idOf(registryAction ? registryAction : action);
    QString name = withoutMnemonic(action->text());
    // Gives "Copy (velm::copy)" for a labelled action. An action still showing its identifier as
    // text is not named twice.
    if (!id.isEmpty() && name != QString::fromUtf8(id))
        name += QStringLiteral(" (") + QString::fromUtf8(id) + QLatin1Char(')');
    QString message;
    if (m_engine && m_engine->lastRunStopped()) {
        message = tr("The action %1 was stopped after running for %2 s; the text and its undo history are kept.")
                      .arg(name, QString::number(m_engine->watchdog()->lastStoppedSeconds()));
    } else {
        // An error value without a line number yields 0 here, which selects the message without a
        // line.
        const int line = result.property(QStringLiteral("lineNumber")).toInt();
        // One arg() call: an error text with a "%" in it stays as it is.
        message = line > 0
            ? tr("The action %1 failed: %2 (line %3)").arg(name, result.toString(), QString::number(line))
            : tr("The action %1 failed: %2").arg(name, result.toString());
    }
    emit scriptFailed(action, message);
}

void SuperAction::updateState(QAction* action)
{
    if (!action)
        return;
    // An entry of a dynamic list shares its list's state script. The script is compiled once,
    // where it is kept: the periodic state refresh would otherwise compile it again each time.
    QAction* source = registryActionOf(action);
    if (!source)
        source = action;
    QVariant state = source->property(stateProperty);
    if (state.userType() == QMetaType::QString) {
        const QJSValue value = evaluate(state.toString());
        // A text that does not evaluate to a function is removed, so a broken state script is not
        // evaluated again at each refresh.
        state = value.isCallable() ? QVariant::fromValue(value) : QVariant();
        source->setProperty(stateProperty, state);
    }
    if (holdsFunction(state))
        callWithEntryData(state.value<QJSValue>(), action);
}

QList<QAction*> SuperAction::dynamicActions(QAction* dynamicAction)
{
    if (!dynamicAction)
        return {};
    // The text may evaluate to the entries themselves or to a function that returns them.
    QJSValue value = evaluate(dynamicAction->text());
    if (value.isCallable())
        value = value.callWithInstance(QJSValue());

    // A script may supply a ready widget action in place of a list of texts. Any other kind of
    // object gives no entries.
    if (value.isQObject()) {
        auto* widgetAction = qobject_cast<QWidgetAction*>(value.toQObject());
        if (!widgetAction)
            return {};
        widgetAction->setProperty(dynamicProperty, QVariant::fromValue(dynamicAction));
        if (QWidget* widget = widgetAction->defaultWidget()) {
            updateState(widgetAction);
            // The embedded widget is enabled or disabled along with its action, after the state
            // script has had its say.
            widget->setEnabled(widgetAction->isEnabled());
        }
        return {widgetAction};
    }

    QStringList entries;
    // A failed list script becomes one visible entry, the identifier followed by the error in
    // brackets, so the menu shows what went wrong.
    if (value.isError())
        entries << QString::fromUtf8(idOf(dynamicAction)) + QStringLiteral(" [") + value.toString() + QLatin1Char(']');
    else
        entries = value.toVariant().toStringList();

    QObject* owner = dynamicAction->parent();
    // Entries run the list's script, so without one they start disabled; the list's state script
    // may still change that for each entry.
    const bool enabled = dynamicAction->data().isValid();
    QList<QAction*> actions;
    for (const QString& rawEntry : entries) {
        const QString entry = rawEntry.trimmed();
        auto* action = new QAction(owner);
        // A blank entry is a separator and gets neither a link to the list nor a trigger.
        if (entry.isEmpty()) {
            action->setSeparator(true);
            actions << action;
            continue;
        }
        QString label;
        QString data;
        QString menu;
        readEntry(entry, label, data, menu);
        action->setText(label.isEmpty() ? entry : label);
        // The link and the data must be set before updateState(), which finds the state script
        // through the first and passes the second to it.
        action->setProperty(dynamicProperty, QVariant::fromValue(dynamicAction));
        if (!data.isEmpty())
            action->setProperty(dataProperty, data);
        if (!menu.isEmpty())
            action->setProperty(submenuProperty, menu);
        action->setEnabled(enabled);
        updateState(action);
        connectTrigger(action);
        actions << action;
    }
    return actions;
}

QAction* SuperAction::toolBarAction(const QByteArray& id)
{
    QAction* source = actionFor(id);
    // Icon, text, tooltip and shortcut are copied as they are now, and later changes to the
    // registry action do not reach the copy. Its script is looked up at each run, so a new script
    // does take effect.
    auto* copy = new QAction(source->icon(), source->text(), this);
    copy->setToolTip(source->toolTip());
    copy->setShortcut(source->shortcut());
    copy->setFont(QApplication::font("QMenu"));
    copy->setProperty(dynamicProperty, QVariant::fromValue(source));
    connectTrigger(copy);
    return copy;
}

bool SuperAction::hasScript(QAction* action)
{
    if (!action)
        return false;
    QAction* registryAction = registryActionOf(action);
    const QVariant d = (registryAction ? registryAction : action)->data();
    return !d.isNull() && (d.userType() == QMetaType::QString || holdsFunction(d));
}

bool isActionForKit(const QString& kitName, const QByteArray& actionId, QAction* action)
{
    const QStringList kits = action ? action->property("kits").toStringList() : QStringList();
    if (!kits.isEmpty())
        return kits.contains(kitName);
    const int dot = actionId.indexOf('.');
    // "Editor.find" has the prefix "Editor" and belongs to that kit alone, while "velm::copy" has
    // no dot, so the whole identifier is the prefix, names no kit kind and fits every kit.
    const QString prefix = QString::fromUtf8(dot < 0 ? actionId : actionId.left(dot));
    static const QStringList kitKinds = {QStringLiteral("Browser"), QStringLiteral("Commander"),
                                         QStringLiteral("Editor"), QStringLiteral("Terminal")};
    return !kitKinds.contains(prefix) || prefix == kitName;
}
