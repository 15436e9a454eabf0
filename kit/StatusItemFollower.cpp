/*
 * Runs a script function that shows the active view in a status item. A kit signal about its views
 * leads to follow(), which moves the connections from the former view to the active one and ends
 * in refresh(); key mode changes and the view's own signals go straight to refresh(). A script
 * that had to be stopped ends the follower.
 */
#include "kit/StatusItemFollower.h"

#include "services/JsEngine.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"

#include <QJSEngine>
#include <QMetaMethod>

namespace {

// The signals of obj named name, whatever their parameters.
QList<QMetaMethod> signalsNamed(const QObject* obj, const QString& name)
{
    // methodCount() includes inherited methods, so signals of base classes and all overloads of
    // the name are found.
    QList<QMetaMethod> found;
    const QMetaObject* meta = obj->metaObject();
    const QByteArray wanted = name.toLatin1();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == wanted)
            found << method;
    }
    return found;
}

} // namespace

StatusItemFollower::StatusItemFollower(MainWindow* window, KitWindow* kit, QObject* item,
                                       const QStringList& viewSignals, const QJSValue& show)
    : QObject(item)
    , m_window(window)
    , m_item(item)
    , m_viewSignals(viewSignals)
    , m_show(show)
{
    // Without a kit nothing calls follow() again: the item stays with the view that is active now.
    if (kit) {
        connect(kit, QOverload<KitView*>::of(&KitWindow::viewActivated), this, &StatusItemFollower::follow);
        connect(kit, QOverload<KitView*>::of(&KitWindow::viewGotFocus), this, &StatusItemFollower::follow);
        connect(kit, QOverload<KitView*>::of(&KitWindow::viewClosed), this, &StatusItemFollower::follow);
        connect(kit, &KitWindow::keyModeChanged, this, &StatusItemFollower::refresh);
    }
    follow();
}

void StatusItemFollower::follow()
{
    // Otherwise a view that is no longer active would go on refreshing the item.
    for (const QMetaObject::Connection& connection : qAsConst(m_viewConnections))
        disconnect(connection);
    m_viewConnections.clear();
    m_view = m_window ? m_window->activeView().value<QObject*>() : nullptr;
    if (m_view) {
        // The view's signals are known only by name at run time, so the slot is looked up too. It
        // must stay a slot without parameters, which fits a signal with any parameters.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("refresh()"));
        for (const QString& name : qAsConst(m_viewSignals)) {
            for (const QMetaMethod& signal : signalsNamed(m_view, name))
                m_viewConnections << connect(m_view, signal, this, slot);
        }
    }
    refresh();
}

void StatusItemFollower::refresh()
{
    JsEngine* engine = m_window ? m_window->jsEngine() : nullptr;
    if (!engine || !m_show.isCallable())
        return;
    const QVariant view = m_window->activeView();
    // With no active view the function is called with null, so it can clear the item.
    const QJSValue argument = view.isValid() ? engine->engine()->toScriptValue(view) : QJSValue(QJSValue::NullValue);
    const QString name = itemName(); // before a failed run empties the item
    const QJSValue result = engine->call(m_show, QJSValue(), {argument});
    if (result.isError())
        m_item->setProperty("text", QString());
    // It would loop again at the next change of the view.
    if (engine->reportIfStopped(tr("The status item script of %1").arg(name),
                                tr("the item no longer follows the view."))) {
        // deleteLater() acts only on a later turn of the event loop; the emptied m_show makes
        // refresh() return early for signals that arrive before then.
        m_show = QJSValue();
        deleteLater();
    }
}

QString StatusItemFollower::itemName() const
{
    const QString text = m_item->property("text").toString();
    if (!text.isEmpty())
        return QStringLiteral("\"%1\"").arg(text);
    const QString tip = m_item->property("toolTip").toString();
    return tip.isEmpty() ? tr("an item without text") : QStringLiteral("\"%1\"").arg(tip);
}
