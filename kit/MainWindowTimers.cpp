// Timers that scripts start with setTimeout and setInterval.
#include "kit/MainWindow.h"

#include "services/JsEngine.h"

#include <QJSEngine>
#include <QPointer>
#include <QTimer>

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
        if (engine && m_jsEngine && m_jsEngine->engine() == engine && function.isCallable())
            m_jsEngine->call(function, QJSValue());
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
