#include "services/JsEngine.h"

#include "services/Orsk.h"
#include "services/ScriptWatchdog.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QMetaEnum>
#include <QQmlEngine>
#include <QWidget>

#include <atomic>

namespace {

std::atomic<quint64> nextGeneration{1};

} // namespace

QString scriptStringLiteral(const QString& text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\\') {
            literal += QLatin1Char('\\');
            literal += c;
        } else if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == 0x7f) {
            literal += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            literal += c;
        }
    }
    literal += QLatin1Char('"');
    return literal;
}

JsEngine::JsEngine(QObject* window, QObject* application)
    : QObject(window)
    , m_application(application ? application : QCoreApplication::instance())
{
    resetEngine();
}

JsEngine::~JsEngine() = default;

void JsEngine::resetEngine()
{
    if (m_engine)
        m_engine->deleteLater();
    m_engine = new QJSEngine(this);
    if (m_watchdog)
        m_watchdog->setEngine(m_engine);
    else
        m_watchdog = std::make_unique<ScriptWatchdog>(m_engine);
    m_generation = nextGeneration.fetch_add(1);
    m_engine->installExtensions(QJSEngine::AllExtensions);

    exposeEnumerations();
    exposeObject(QStringLiteral("application"), m_application);
    exposeObject(QStringLiteral("window"), parent());
    evaluateScript(QStringLiteral(
        "Object.defineProperty(this, 'editor', { get: function() { return window.editor; },"
        " configurable: false });"));
}

void JsEngine::exposeEnumerations()
{
    QJSValue velm = m_engine->newObject();
    const QMetaObject& meta = Orsk::staticMetaObject;
    for (int e = meta.enumeratorCount() - 1; e >= 0; --e) {
        const QMetaEnum enumeration = meta.enumerator(e);
        for (int k = enumeration.keyCount() - 1; k >= 0; --k)
            velm.setProperty(QString::fromLatin1(enumeration.key(k)), enumeration.value(k));
    }
    m_engine->globalObject().setProperty(QStringLiteral("Velm"), velm);
    evaluateScript(QStringLiteral("Object.freeze(Velm)"));
}

QJSValue JsEngine::evaluateScript(const QString& code)
{
    beginRun();
    const QJSValue result = m_engine->evaluate(QStringLiteral("'use strict';") + code, QString(), 1);
    endRun();
    return result;
}

QJSValue JsEngine::call(const QJSValue& function, const QJSValue& instance, const QJSValueList& args)
{
    QJSValue callable = function; // QJSValue::callWithInstance is not const in Qt 5
    // Strict mode would leave this undefined in a function expression, so what it keeps on this
    // (a timer's id) could never be read back on its next run; the global object is the this of
    // the script's own top level and of its arrow functions.
    const QJSValue self = instance.isUndefined() ? m_engine->globalObject() : instance;
    beginRun();
    const QJSValue result = callable.callWithInstance(self, args);
    endRun();
    return result;
}

bool JsEngine::reportIfStopped(const QString& what, const QString& afterwards)
{
    // A run nested in another (a script's call back into the program) leaves the word to the
    // outer one, which ends with it.
    if (m_runDepth != 0 || !m_lastRunStopped)
        return false;
    emit runStopped(tr("%1 was stopped after running for %2 s; %3")
                        .arg(what, QString::number(m_watchdog->lastStoppedSeconds()), afterwards));
    return true;
}

void JsEngine::beginRun()
{
    // The window whose title can tell the user how to stop a run that goes on and on.
    unsigned long window = 0;
    if (m_runDepth++ == 0) {
        if (auto* widget = qobject_cast<QWidget*>(parent()))
            window = widget->window()->internalWinId();
    }
    m_watchdog->begin(window);
}

void JsEngine::endRun()
{
    // Only the outermost run answers; a nested one leaves the flag to it.
    const bool stopped = m_watchdog->end();
    if (--m_runDepth == 0)
        m_lastRunStopped = stopped;
}

void JsEngine::exposeObject(const QString& name, QObject* object)
{
    m_engine->globalObject().setProperty(name, wrapObject(object));
    m_engine->evaluate(QStringLiteral("Object.defineProperty(this, %1, { writable: false, configurable: false });")
                           .arg(scriptStringLiteral(name)));
}

QJSValue JsEngine::wrapObject(QObject* object)
{
    if (!object)
        return QJSValue(QJSValue::NullValue);
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return m_engine->newQObject(object);
}
