/*
 * Delays building a pane's widgets until it really appears, and routes its keys, clicks and
 * context menus. setVisible and the show event both lead to buildLazyPane, which does its work
 * once: it builds the widgets, ends the lazy state and restores the waiting bytes. The toolbars
 * and context menus come from the configuration of the kit window found among the parents, so a
 * pane needs its place in a window before it is built.
 */
#include "kit/KitPane.h"

#include "kit/MenuBuilder.h"
#include "kit/KitDock.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "widgets/Splitter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

KitPane::KitPane(QWidget* parent)
    : QWidget(parent)
{
}

KitPane::~KitPane() = default;

QString KitPane::name() const
{
    return objectName().remove(QStringLiteral("Pane"));
}

void KitPane::setupTitle()
{
    // "SearchPane" gives the icon "velm::search" and the title "Search", translated in the context
    // of the concrete pane class.
    QString iconName = name();
    if (!iconName.isEmpty())
        iconName[0] = iconName.at(0).toLower();
    setWindowIcon(QIcon::fromTheme(QStringLiteral("velm::") + iconName));
    const QByteArray text = name().toUtf8();
    setWindowTitle(QCoreApplication::translate(metaObject()->className(), text.constData()));
}

QByteArray KitPane::history() const
{
    return m_lazy ? property("History").toByteArray() : saveState();
}

bool KitPane::setHistory(const QByteArray& state)
{
    // Bytes passed to a lazy pane are not kept here; they have to be in the "History" property to
    // be restored later.
    if (m_lazy || state.isEmpty())
        return true;
    setProperty("History", QVariant());
    return restoreState(state);
}

QList<QWidget*> KitPane::focusChain() const
{
    return {};
}

bool KitPane::acceptsContextMenu(QContextMenuEvent*) const
{
    return false;
}

int KitPane::escapeAction() const
{
    return 1;
}

void KitPane::buildLazyPane()
{
    if (!m_lazy)
        return;
    setupUi();
    // Cleared between building and restoring, so that restoreState already works on a pane that is
    // no longer lazy.
    m_lazy = false;
    const QByteArray pending = property("History").toByteArray();
    if (!pending.isEmpty()) {
        setProperty("History", QVariant());
        restoreState(pending);
    }
}

void KitPane::setVisible(bool visible)
{
    // A page of a hidden dock is "shown" without appearing; it is built when it really does.
    if (visible && (isWindow() || !parentWidget() || parentWidget()->isVisible()))
        buildLazyPane();
    QWidget::setVisible(visible);
}

KitWindow* KitPane::kitWindow() const
{
    for (QObject* o = parent(); o; o = o->parent()) {
        if (auto* window = qobject_cast<KitWindow*>(o))
            return window;
    }
    return nullptr;
}

bool KitPane::isShownInWindow() const
{
    KitDock* dock = findKitDock(const_cast<KitPane*>(this));
    KitWindow* window = kitWindow();
    if (!isVisible() || !dock || !dock->isVisible() || !window)
        return false;
    // A dock whose direct parent is not a splitter lies in no area, and its pane counts as not
    // shown.
    auto* area = qobject_cast<QSplitter*>(dock->parentWidget());
    return area && window->isDockAreaShown(window->dockAreaOf(area));
}

void KitPane::setupLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    layout->addLayout(header);
    KitWindow* window = kitWindow();
    // The layout stays, with an empty header row, when there is no window to supply toolbars.
    if (!window)
        return;
    for (QToolBar* bar : MenuBuilder(window->kitConfig()).toolBars(objectName().toUtf8(), this)) {
        header->addWidget(bar);
        for (QWidget* widget : bar->findChildren<QWidget*>()) {
            // Lets a click on a toolbar widget focus the pane. A FilterEdit is left out, as the
            // filter would move the focus away from it.
            if (!widget->inherits("FilterEdit"))
                widget->installEventFilter(this);
        }
    }
}

bool KitPane::event(QEvent* event)
{
    // Qt sends a show event but does not call setVisible when a child appears along with its
    // parent; this catches that case.
    if (event->type() == QEvent::Show)
        buildLazyPane();
    if (int(event->type()) == 11001) {
        setupTitle();
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool KitPane::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        setFocus(Qt::MouseFocusReason);
    return false;
}

void KitPane::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (escapeAction()) {
    case 0:
        emit hideRequest();
        break;
    case 1:
        emit focusViewRequest();
        break;
    case 2:
        QWidget::keyPressEvent(event);
        return;
    // Any other answer swallows the key without an action.
    default:
        break;
    }
    event->accept();
}

void KitPane::contextMenuEvent(QContextMenuEvent* event)
{
    KitWindow* window = kitWindow();
    if (!window || !acceptsContextMenu(event)) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // For "SearchPane" with Control held the menu is "Search Ctrl Popup".
    QMenu* menu = MenuBuilder(window->kitConfig()).menu(popupMenuName(name() + QLatin1Char(' '), event->modifiers()), this);
    if (!menu)
        return;
    menu->exec(event->globalPos());
    delete menu;
}

bool KitPane::focusNextPrevChild(bool next)
{
    const QList<QWidget*> chain = focusChain();
    QList<QWidget*> visible;
    for (QWidget* widget : chain) {
        if (widget && widget->isVisible())
            visible.append(widget);
    }
    if (visible.isEmpty())
        return QWidget::focusNextPrevChild(next);
    QWidget* focus = QApplication::focusWidget();
    int at = -1;
    for (int i = 0; i < chain.size(); ++i) {
        if (chain.at(i) && (chain.at(i) == focus || chain.at(i)->isAncestorOf(focus)))
            at = i;
    }
    // Both directions walk forward: the chain is short and Shift+Tab should not trap the focus.
    for (int step = 1; step <= chain.size(); ++step) {
        // With three widgets and the focus in the last, the first step gives (2 + 1 + 3) % 3 = 0.
        // With the focus outside the chain, at is -1 and the walk also starts at 0. The last step
        // comes back to the focused entry, so a lone visible widget keeps the focus.
        QWidget* candidate = chain.at((at + step + chain.size()) % chain.size());
        if (candidate && candidate->isVisible()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
    }
    return true;
}
