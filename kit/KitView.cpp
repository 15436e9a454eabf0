/*
 * Ties a tab's view widget to the configuration that the views of one document share. The setters
 * for address, state and load flag write to that configuration, and configChanged carries the
 * changes over to the title, the tab and the waiting state bytes. A view starts lazy; ensureLoaded
 * or loadPending ends that, either by joining the document of another view or by loading. The
 * group and window are looked up through the widget's parents at each call, so a view can be moved
 * and also works without them.
 */
#include "kit/KitView.h"

#include "kit/MenuBuilder.h"
#include "kit/KitGroup.h"
#include "kit/KitWindow.h"
#include "platform/PathIdentity.h"
#include "widgets/MessageBar.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

namespace {

const char* const kUrl = "Url";
const char* const kState = "State";
const char* const kLoaded = "Loaded";

// Restores the state bytes waiting in the view widget's "History" property, once loaded.
void applyPendingHistory(KitView* view)
{
    // A lazy view keeps its bytes: history still answers them, and they are applied once the
    // content is there.
    QWidget* widget = view->viewWidget();
    if (!widget || view->isLazy())
        return;
    const QByteArray pending = widget->property("History").toByteArray();
    // Cleared before restoring, so that a later "Loaded" does not apply the same bytes a second
    // time.
    widget->setProperty("History", QVariant());
    view->restoreState(pending, false);
}

} // namespace

KitView::KitView()
    : m_config(std::make_shared<SharedConfig>())
{
    m_config->addHandler(this);
    m_config->setValue(kState, QStringLiteral("Normal"), false);
}

KitView::~KitView()
{
    // The configuration may live on in other views of the document and must not keep a pointer to
    // this one.
    if (m_config)
        m_config->removeHandler(this);
}

void KitView::configChanged(const char* name, const QVariant&, const QVariant& value)
{
    const QByteArray key(name);
    KitGroup* holder = group();
    if (key == kState) {
        refreshTabState();
    } else if (key == kUrl) {
        // Comes first, because the title and tooltip set below are read from the window file path
        // that this refreshes.
        updateTitle();
        const int index = holder ? holder->indexOf(this) : -1;
        if (index >= 0) {
            TabBar* bar = holder->tabGroup()->tabBar();
            // Not null here: the index was found through group(), which starts its walk at this
            // widget.
            QWidget* widget = viewWidget();
            if (bar->tabText(index) != title())
                bar->setTabText(index, title());
            bar->setTabIcon(index, widget->windowIcon());
            bar->setTabToolTip(index, widget->windowFilePath());
            holder->refreshAddressBars();
        }
    } else if (key == kLoaded && value.toBool()) {
        applyPendingHistory(this);
    }
}


QString KitView::typeName() const
{
    QWidget* widget = viewWidget();
    return widget ? widget->objectName().remove(QStringLiteral("View")) : QString();
}

bool KitView::isBlank() const
{
    return url().isEmpty();
}

void KitView::ensureLoaded()
{
    if (!m_lazy || !hasUrl())
        return;
    // Cleared before anything is loaded, so that a call arriving meanwhile does not load again and
    // applyPendingHistory no longer holds the bytes back.
    m_lazy = false;
    reset();
    KitWindow* window = kitWindow();
    if (m_mayShare && window) {
        const QString path = viewWidget()->windowFilePath();
        // Candidates are views of the same type that are past their lazy state, as a lazy one has
        // no document to offer yet. Files are compared by window file path through samePath, not
        // by the text of "Url".
        for (KitView* other : window->views(typeName(), false)) {
            if (other != this && !other->isLazy() && samePath(other->viewWidget()->windowFilePath(), path)) {
                // The first match is enough: the view joins that document, and load is not called
                // for it.
                shareWith(other);
                // A document loaded already announces no load: the stored state applies now.
                if (isLoaded())
                    applyPendingHistory(this);
                return;
            }
        }
    }
    load(url());
}

void KitView::loadPending()
{
    if (!m_lazy || !hasUrl())
        return;
    m_lazy = false;
    reset();
    load(url());
}

// The order of the tests matters: maybeSave may ask the user, so it is reached only by a loaded
// view that is alone on its document and is not forced.
bool KitView::canClose(bool force)
{
    // A view of a split closes without asking: its document stays open in the other views.
    return m_lazy || force || sharedViews().size() > 1 || maybeSave();
}

QByteArray KitView::history() const
{
    if (m_lazy) {
        QWidget* widget = viewWidget();
        return widget ? widget->property("History").toByteArray() : QByteArray();
    }
    return saveState();
}

bool KitView::setHistory(const QByteArray& state, bool force)
{
    // The bytes are not stored for a lazy view; whoever wants them restored later puts them into
    // the widget's "History" property.
    if (m_lazy)
        return true;
    // The state given now replaces the waiting one, which a later "Loaded" would otherwise restore
    // over it.
    if (QWidget* widget = viewWidget())
        widget->setProperty("History", QVariant());
    return restoreState(state, force);
}

bool KitView::load(const QString&)
{
    return false;
}

bool KitView::bindUrl(const QString& url)
{
    setUrl(url);
    return true;
}

void KitView::shareWith(KitView* other)
{
    shareConfig(other);
}

CKitConfig* KitView::kitConfig() const
{
    KitWindow* window = kitWindow();
    return window ? window->kitConfig() : nullptr;
}

QString KitView::title() const
{
    QWidget* widget = viewWidget();
    const QString path = widget ? widget->windowFilePath() : QString();
    // With "Url" set, the path "/a/b.txt" gives "b.txt"; without it the window file path is shown
    // whole.
    return hasUrl() && !path.isEmpty() ? QFileInfo(path).fileName() : path;
}

void KitView::updateTitle()
{
    if (QWidget* widget = viewWidget())
        widget->setWindowFilePath(url());
}

QWidget* KitView::createPropertiesWidget()
{
    return new QWidget;
}

void KitView::reset() {}

bool KitView::maybeSave()
{
    return true;
}

QByteArray KitView::saveState() const
{
    return QByteArray();
}

bool KitView::restoreState(const QByteArray&, bool)
{
    return true;
}

void KitView::emitReady() {}

QWidget* KitView::viewWidget() const
{
    // A cast across to the other base of the view class, so it needs the complete object: in the
    // constructor and destructor of KitView it gives null.
    return dynamic_cast<QWidget*>(const_cast<KitView*>(this));
}

bool KitView::containsFocusWidget() const
{
    QWidget* view = viewWidget();
    QWidget* focus = QApplication::focusWidget();
    return view && focus && (focus == view || view->isAncestorOf(focus));
}

bool KitView::isCurrentView() const
{
    KitGroup* holder = group();
    return holder && holder->currentView(false) == this;
}

KitGroup* KitView::group() const
{
    for (QObject* o = viewWidget(); o; o = o->parent()) {
        if (auto* found = qobject_cast<KitGroup*>(o))
            return found;
    }
    return nullptr;
}

KitWindow* KitView::kitWindow() const
{
    for (QObject* o = viewWidget(); o; o = o->parent()) {
        if (auto* found = qobject_cast<KitWindow*>(o))
            return found;
    }
    return nullptr;
}

QString KitView::url() const
{
    return m_config->value(kUrl).toString();
}

bool KitView::hasUrl() const
{
    // Asks whether a value is stored, not whether it has text: with an empty string in "Url" both
    // hasUrl and isBlank are true.
    return m_config->value(kUrl).isValid();
}

void KitView::setUrl(const QString& url)
{
    m_config->setValue(kUrl, url);
}

QString KitView::state() const
{
    return m_config->value(kState).toString();
}

void KitView::setState(const QString& state)
{
    m_config->setValue(kState, state);
}

QString KitView::tabState() const
{
    const QString value = state();
    const QWidget* widget = viewWidget();
    // Only the tab text is affected; "State" itself stays "Error", so other views of the document
    // are not changed by this.
    if (value == QLatin1String("Error") && widget && widget->isWindowModified())
        return QStringLiteral("Changed Error");
    return value;
}

void KitView::refreshTabState()
{
    KitGroup* holder = group();
    const int index = holder ? holder->indexOf(this) : -1;
    if (index >= 0)
        holder->tabGroup()->setTabState(index, tabState());
}

bool KitView::isLoaded() const
{
    return m_config->value(kLoaded).toBool();
}

void KitView::setLoaded(bool loaded)
{
    m_config->setValue(kLoaded, loaded);
    QWidget* widget = viewWidget();
    if (!widget)
        return;
    // The timers below use this, which is part of the same object as the widget, so the widget's
    // life stands for the view's.
    const QPointer<QWidget> guard(widget);
    QTimer::singleShot(0, widget, [this, guard] {
        if (!guard)
            return;
        // Looked up when the timer runs, so a view that was moved in the meantime refreshes the
        // group it is in now.
        if (KitGroup* holder = group())
            holder->refreshActionButtons();
    });
    if (loaded) {
        QTimer::singleShot(0, widget, [this, guard] {
            if (guard)
                emitReady();
        });
    }
}

void KitView::setConfig(std::shared_ptr<SharedConfig> config)
{
    // The same configuration must be turned away here: going on would remove this view's
    // registration and not add it again.
    if (!config || config == m_config)
        return;
    if (m_config)
        m_config->removeHandler(this);
    m_config = std::move(config);
    // No addHandler call here, since the new configuration has the view registered already; its
    // "State" starts over as "Normal".
    m_config->setValue(kState, QStringLiteral("Normal"), false);
}

void KitView::shareConfig(KitView* other)
{
    if (!other || other == this || other->m_config == m_config)
        return;
    m_config->removeHandler(this);
    other->m_config->addHandler(this);
    // No values are copied: from here on both views read and write one object. The former
    // configuration goes when its last owner lets go of it.
    m_config = other->m_config;
}

bool KitView::isShared() const
{
    // Counts handlers of every class, while sharedViews picks out the views among them.
    return m_config->handlers().size() > 1;
}

QList<KitView*> KitView::sharedViews()
{
    QList<KitView*> views;
    for (SharedConfigHandler* handler : m_config->handlers()) {
        if (auto* view = dynamic_cast<KitView*>(handler))
            views.append(view);
    }
    // Keeps the list from being empty when no view is registered, so the message bar methods still
    // reach this one.
    if (views.isEmpty())
        views.append(this);
    return views;
}

bool KitView::activate()
{
    KitGroup* holder = group();
    if (!holder)
        return false;
    const int index = holder->indexOf(this);
    if (index < 0)
        return false;
    holder->setCurrentTab(index);
    return true;
}

bool KitView::close(bool force)
{
    if (KitGroup* holder = group())
        return holder->closeView(this, force);
    // Asked before viewClosing goes out, so a refusal at this point sends no signal.
    if (!canClose(force))
        return false;
    KitWindow* window = kitWindow();
    if (window)
        emit window->viewClosing(this);
    const bool closed = viewWidget()->close();
    if (window)
        emit window->viewClosed(this);
    return closed;
}

QList<MessageBar*> KitView::showMessageBar(const QVariantMap& message)
{
    const QString id = message.value(QStringLiteral("id")).toString();
    QList<MessageBar*> bars;
    for (KitView* view : sharedViews()) {
        QWidget* widget = view ? view->viewWidget() : nullptr;
        if (!widget)
            continue;
        bool found = false;
        for (MessageBar* bar : widget->findChildren<MessageBar*>()) {
            // A bar on its way out does not count as found, so the same id gets a new bar instead
            // of a text that soon disappears.
            if (bar->id() != id || bar->isClosing())
                continue;
            found = true;
            // Keys missing from the map leave the bar as it is: a map with just "id" and "text"
            // changes the text and keeps level and buttons.
            if (message.contains(QStringLiteral("level")))
                bar->setLevel(message.value(QStringLiteral("level")).toInt());
            if (message.contains(QStringLiteral("text")))
                bar->setText(message.value(QStringLiteral("text")).toString());
            // The two button keys go together: when one is given, the other falls back to 0 or an
            // empty list, which replaces what the bar had.
            if (message.contains(QStringLiteral("buttons")) || message.contains(QStringLiteral("userButtons")))
                bar->setButtons(message.value(QStringLiteral("buttons")).toInt(),
                                message.value(QStringLiteral("userButtons")).toStringList());
            bars.append(bar);
        }
        if (!found) {
            if (MessageBar* bar = view->createMessageBar(message))
                bars.append(bar);
        }
    }
    return bars;
}

void KitView::closeMessageBar(const QString& id)
{
    for (KitView* view : sharedViews()) {
        QWidget* widget = view ? view->viewWidget() : nullptr;
        if (!widget)
            continue;
        for (MessageBar* bar : widget->findChildren<MessageBar*>()) {
            if (bar->id() == id)
                bar->close();
        }
    }
}

void KitView::showPopupMenu(QContextMenuEvent* event)
{
    KitWindow* window = kitWindow();
    if (!window || !event)
        return;
    // The group is preferred as parent, since a child of the view would be destroyed along with it
    // if a menu entry closed the view.
    QWidget* parent = group() ? static_cast<QWidget*>(group()) : viewWidget();
    QMenu* menu = MenuBuilder(window->kitConfig()).menu(popupMenuName(QStringLiteral("View "), event->modifiers()), parent);
    if (!menu)
        return;
    menu->exec(event->globalPos());
    // exec has returned, so the menu is finished; without this, each call would leave another one
    // with the parent.
    delete menu;
}

KitView* kitViewOf(QWidget* widget)
{
    return dynamic_cast<KitView*>(widget);
}

bool isInternalViewUrl(const QString& url)
{
    return url.startsWith(QLatin1String("::"));
}

QByteArray popupMenuName(const QString& prefix, Qt::KeyboardModifiers modifiers)
{
    // Other flags, such as the one for keypad keys, are masked out because they would spoil the
    // exact comparisons below.
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QString word;
    // With the prefix "View ", Control alone gives "View Ctrl Popup"; Control and Shift together
    // match no branch and give "View Popup".
    if (held == Qt::ShiftModifier)
        word = QStringLiteral("Shift ");
    else if (held == Qt::ControlModifier)
        word = QStringLiteral("Ctrl ");
    else if (held == Qt::AltModifier)
        word = QStringLiteral("Alt ");
    else if (held == Qt::MetaModifier)
        word = QStringLiteral("Meta ");
    return (prefix + word + QStringLiteral("Popup")).toUtf8();
}
