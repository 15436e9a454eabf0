// Timers that scripts start with setTimeout and setInterval.
#include "kit/MainWindow.h"

#include "services/JsEngine.h"

#include <QJSEngine>
#include <QPointer>
#include <QTimer>

namespace {

// A timer as its script knows it: how it was made, its id and its function's name.
QString scriptTimerName(int id, bool singleShot, const QJSValue& function)
{
    const QString kind = singleShot ? QStringLiteral("setTimeout") : QStringLiteral("setInterval");
    const QString name = function.property(QStringLiteral("name")).toString();
    return name.isEmpty() ? MainWindow::tr("The timer %1 (%2)").arg(QString::number(id), kind)
                          : MainWindow::tr("The timer %1 (%2, %3)").arg(QString::number(id), kind, name);
}

} // namespace

int MainWindow::startScriptTimer(const QJSValue& callback, int milliseconds, bool singleShot)
{
    // Ids of our own: QTimer ids are recycled, and a script holding an old id must not stop a
    // newer, unrelated timer.
    const int id = ++m_lastScriptTimerId;
    auto* timer = new QTimer(this);
    timer->setSingleShot(singleShot);
    m_scriptTimers.insert(id, timer);
    // A function of an engine that was rebuilt since is dead; it is never called.
    const QPointer<QJSEngine> engine(m_jsEngine ? m_jsEngine->engine() : nullptr);
    connect(timer, &QTimer::timeout, this, [this, id, callback, engine, singleShot] {
        // A copy: clearing the timer lets go of this function object.
        QJSValue function = callback;
        if (singleShot)
            clearTimer(id);
        // Through the window's engine, so that a callback that never returns can be stopped.
        if (!engine || !m_jsEngine || m_jsEngine->engine() != engine || !function.isCallable())
            return;
        m_jsEngine->call(function, QJSValue());
        // An interval that looped once loops again on its next turn: a stopped one is cleared.
        if (m_jsEngine->reportIfStopped(scriptTimerName(id, singleShot, function), tr("it will not run again."))
            && !singleShot)
            clearTimer(id);
    });
    timer->start(qMax(0, milliseconds));
    return id;
}

int MainWindow::setInterval(const QJSValue& callback, int milliseconds)
{
    return startScriptTimer(callback, milliseconds, false);
}

int MainWindow::setTimeout(const QJSValue& callback, int milliseconds)
{
    return startScriptTimer(callback, milliseconds, true);
}

void MainWindow::clearTimer(int timerId)
{
    QTimer* timer = m_scriptTimers.take(timerId);
    if (!timer)
        return;
    timer->stop();
    // The callback goes now, while its engine surely exists; the timer itself goes later.
    timer->disconnect(this);
    timer->deleteLater();
}

void MainWindow::dropScriptTimers()
{
    for (QTimer* timer : qAsConst(m_scriptTimers))
        delete timer;
    m_scriptTimers.clear();
}
