// The kit window's keys: key presses go to the main window's keymap in the kit's key mode, and
// Qt's shortcuts are kept from taking keys inside views.
#include "kit/KitWindow.h"

#include "services/CGlobalConfig.h"
#include "services/Orsk.h"
#include "services/OptionChanges.h"
#include "services/SuperKeymap.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <functional>

namespace {

using OptionHandler = std::function<void(KitWindow* window, const QVariant& value)>;

// Handlers of per-kit options by their generic name ("kit.keyMode"), one table for all windows.
const QHash<QByteArray, OptionHandler>& optionHandlers()
{
    static const QHash<QByteArray, OptionHandler> handlers{
        {QByteArrayLiteral("kit.keyMode"),
         [](KitWindow* window, const QVariant& value) {
             window->setKeyMode(value.toInt());
             // Whatever was half typed belongs to the mode that is gone.
             window->clearPendingKeys();
         }},
    };
    return handlers;
}

bool isDigitKey(int key)
{
    return key >= Qt::Key_0 && key <= Qt::Key_9;
}

// The watched edit is the filter line of a list that takes Alt+digit itself.
bool isAltDigitFilterEdit(QObject* watched)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    QWidget* parent = edit ? edit->parentWidget() : nullptr;
    if (!parent)
        return false;
    for (ListView* list : parent->findChildren<ListView*>()) {
        if (list->altShortcuts)
            return true;
    }
    return false;
}

bool insideView(QObject* watched)
{
    QWidget* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (kitViewOf(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace

bool KitWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride)
        return filterShortcutOverride(watched, static_cast<QKeyEvent*>(event));
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    // A key the focused widget leaves unhandled travels up through its parents, and the
    // application's filter sees it once more at each; the keymap has decided already.
    QWidget* focus = QApplication::focusWidget();
    if (watched->isWidgetType() && focus && watched != focus && static_cast<QWidget*>(watched)->isAncestorOf(focus))
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int code = keyCodeOfKeyPress(keyEvent->key(), keyEvent->modifiers(), keyEvent->text());
    if (!code)
        return false;
    MainWindow* window = findMainWindow(this);
    SuperKeymap* keymap = window ? window->keymap() : nullptr;
    if (!keymap || !keymap->handleKey(code, keyMode(), &m_pendingKeys, kitName()))
        return false;
    keyEvent->accept();
    return true;
}

bool KitWindow::filterShortcutOverride(QObject* watched, QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool altOnly = modifiers == Qt::AltModifier;
    if (altOnly && isDigitKey(event->key()) && isAltDigitFilterEdit(watched)) {
        event->accept();
        return true;
    }
    // Outside views Qt's shortcuts work as usual.
    if (!insideView(watched))
        return false;
    if (altOnly) {
        if (auto* bar = qobject_cast<QMenuBar*>(menuWidget())) {
            const QKeySequence pressed(int(Qt::ALT) | event->key());
            for (QAction* action : bar->actions()) {
                if (action->menu() && action->isVisible() && QKeySequence::mnemonic(action->text()) == pressed)
                    return false;
            }
        }
    }
    event->accept();
    return true;
}

void KitWindow::clearPendingKeys()
{
    m_pendingKeys.candidates.clear();
    m_pendingKeys.sequence.clear();
}

int KitWindow::keyMode() const
{
    return option("kit.keyMode", int(Orsk::NormalMode)).toInt();
}

void KitWindow::setKeyMode(int mode)
{
    const QByteArray name = kitName().toLower().toUtf8() + ".keyMode";
    if (OptionChanges::instance()->setOption(name, mode))
        emit keyModeChanged(mode);
}

QVariant KitWindow::option(const char* name, const QVariant& defaultValue) const
{
    static const QRegularExpression kitPrefix(QStringLiteral("^kit(?=\\.)"));
    CGlobalConfig* config = CGlobalConfig::instance();
    if (!config)
        return defaultValue;
    QString key = QString::fromUtf8(name);
    key.replace(kitPrefix, kitName().toLower());
    return config->option(key.toUtf8(), defaultValue);
}

void KitWindow::optionChanged(const QByteArray& name, const QVariant& value)
{
    if (!value.isValid())
        return;
    const QByteArray kit = kitName().toLower().toUtf8();
    QByteArray generic = name;
    if (name.startsWith(kit + '.'))
        generic = "kit" + name.mid(kit.size());
    const auto it = optionHandlers().constFind(generic);
    if (it != optionHandlers().constEnd())
        (*it)(this, value);
}
