#include "terminal/TerminalWindow.h"

#include "base/NaturalSort.h"
#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "lang/Language.h"
#include "services/Key.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SessionDialog.h"
#include "terminal/TerminalView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace {

// Whether widget is a terminal view or lies inside one.
bool insideTerminalView(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (auto* view = dynamic_cast<KitView*>(widget))
            return view->typeName() == QLatin1String("Terminal");
    }
    return false;
}

} // namespace

TerminalWindow::TerminalWindow(QWidget* parent) : KitWindow(parent)
{
    qRegisterMetaType<KitGroup*>("KitGroup*");
    qRegisterMetaType<TerminalWindow*>("TerminalWindow*");
    setObjectName(QStringLiteral("TerminalWindow"));
}

TerminalWindow::~TerminalWindow() = default;

void TerminalWindow::registerKit()
{
    registerKitWindow(QStringLiteral("Terminal"), [](MainWindow* window) -> KitWindow* { return new TerminalWindow(window); });
}

CKitConfig* TerminalWindow::kitConfig()
{
    CTerminalConfig* config = CTerminalConfig::instance();
    config->prepareForWindows();
    return config;
}

namespace {

Qt::KeyboardModifiers chordModifiers(const QKeyEvent* key)
{
    return key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
}

// Keys Velmora keeps inside a terminal view, for its commands: its chords (Ctrl with Shift or
// Alt), and Ctrl+Insert and Shift+Insert (copy and paste, as in other terminals). Every other
// key, the function keys among them, belongs to the session.
bool reachesCommands(int key, Qt::KeyboardModifiers modifiers)
{
    modifiers &= ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if ((modifiers & Qt::ControlModifier) && (modifiers & (Qt::ShiftModifier | Qt::AltModifier)))
        return true;
    return key == Qt::Key_Insert && (modifiers == Qt::ControlModifier || modifiers == Qt::ShiftModifier);
}

bool reachesCommands(const QKeyEvent* key)
{
    return reachesCommands(key->key(), key->modifiers());
}

// Alt (alone or with Shift) and the key pressed with it belong to the session: the menu bar
// neither opens a menu by its letter nor takes the keyboard when Alt is released.
bool isSessionAltKey(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = chordModifiers(key);
    return (modifiers & Qt::AltModifier) && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

bool TerminalWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool override = event->type() == QEvent::ShortcutOverride;
    if ((override || event->type() == QEvent::KeyPress) && insideTerminalView(QApplication::focusWidget())) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (override && isSessionAltKey(key) && !reachesCommands(key)) {
            key->accept();
            return true;
        }
        if (!override && !reachesCommands(key))
            return false;
    }
    return KitWindow::eventFilter(watched, event);
}

bool TerminalWindow::keyReachesCommands(int code) const
{
    const int key = qtKeyOf(code);
    return reachesCommands(key & ~int(Qt::KeyboardModifierMask), Qt::KeyboardModifiers(key & int(Qt::KeyboardModifierMask)));
}

void TerminalWindow::openMenuBar()
{
    auto* bar = qobject_cast<QMenuBar*>(menuWidget());
    if (!bar)
        return;
    for (QAction* entry : bar->actions()) {
        if (entry->menu() && entry->isVisible() && entry->isEnabled()) {
            bar->setActiveAction(entry);
            return;
        }
    }
}

void TerminalWindow::returnKeyboardFromMenus()
{
    auto* bar = qobject_cast<QMenuBar*>(menuWidget());
    if (!bar)
        return;
    for (QAction* entry : bar->actions()) {
        QMenu* menu = entry->menu();
        if (!menu)
            continue;
        connect(menu, &QMenu::aboutToShow, this, [this, bar] {
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus != bar && !qobject_cast<QMenu*>(focus))
                m_focusBeforeMenus = focus;
        });
        // Escape leaves the menu bar holding the keyboard, where typed letters would open menus
        // instead of reaching the session; once no menu is open the keyboard goes back.
        connect(menu, &QMenu::aboutToHide, this, [this, bar] {
            if (!QApplication::activePopupWidget() && bar->hasFocus() && m_focusBeforeMenus)
                m_focusBeforeMenus->setFocus(Qt::PopupFocusReason);
        }, Qt::QueuedConnection);
    }
}

void TerminalWindow::openSessionDialog(const QString& url, KitGroup* group)
{
    MainWindow* window = findMainWindow(this);
    if (!window)
        return;
    const QString start = url.isEmpty() ? CTerminalConfig::instance()->sessionsPath() : url;
    // The list of filters replaces the single one in the dialog, so both name the session files.
    const QString filter = tr("Session Files (*.session)");
    QStringList files = window->fileDialog(QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, start, filter, filter);
    if (files.isEmpty())
        return;
    naturalSort(files);
    emit lazyOpenSessions(files, group);
}

void TerminalWindow::openSessionDialog(const QString& url)
{
    openSessionDialog(url, nullptr);
}

void TerminalWindow::openSessionDialog()
{
    openSessionDialog(QString(), nullptr);
}

QString TerminalWindow::newSession()
{
    SessionDialog dialog(tr("New Session"), Json::Value(Json::objectValue), this);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QString uuid = dialog.sessionUuid();
    emit userSessionAdded(uuid);
    open(uuid, true, QStringLiteral("Last"), nullptr);
    return uuid;
}

QStringList TerminalWindow::runningWork() const
{
    QStringList running = KitWindow::runningWork();
    for (KitView* view : const_cast<TerminalWindow*>(this)->views(QString(), false)) {
        if (auto* terminal = dynamic_cast<TerminalView*>(view)) {
            const QString work = terminal->runningWork();
            if (!work.isEmpty())
                running << work;
        }
    }
    return running;
}

QStringList TerminalWindow::schemes()
{
    QStringList names;
    for (const Lang::Language* scheme : CTerminalConfig::instance()->schemes()) {
        const QString name = QString::fromUtf8(scheme->name);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

void TerminalWindow::createDefaultLayout()
{
    showPane(QStringLiteral("SessionPane"));
    KitWindow::createDefaultLayout();
}

void TerminalWindow::initialized()
{
    connect(this, &TerminalWindow::lazyOpenSessions, this, qOverload<const QStringList&, KitGroup*>(&KitWindow::open),
            Qt::QueuedConnection);
    returnKeyboardFromMenus();
}
