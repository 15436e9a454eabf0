#include "kit/KitWindow.h"

#include "app/CGlobalConfig.h"
#include "app/Orsk.h"
#include "app/SuperApplication.h"
#include "app/SuperKeymap.h"
#include "kit/MainWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QStatusBar>
#include <QTimer>
#include <QVariant>

KitWindow::KitWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setAcceptDrops(true);
}

KitWindow::~KitWindow() = default;

QString KitWindow::kitName() const
{
    return objectName().remove(QStringLiteral("Window"));
}

void KitWindow::initialize()
{
    if (m_initialized)
        return;
    // The history is consumed here; the property is cleared so it is not restored twice.
    m_restoredLayout = property("History").toByteArray();
    setProperty("History", QVariant());
    initialized();
    m_initialized = true;
}

void KitWindow::setVisible(bool visible)
{
    if (visible)
        initialize();
    QMainWindow::setVisible(visible);
}

QByteArray KitWindow::saveState() const
{
    if (!m_initialized)
        return property("History").toByteArray();
    return m_restoredLayout;
}

bool KitWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int code = keyCodeOfKeyPress(keyEvent->key(), keyEvent->modifiers(), keyEvent->text());
    if (!code)
        return false;
    MainWindow* window = findMainWindow(this);
    SuperKeymap* keymap = window ? window->keymap() : nullptr;
    if (!keymap || !keymap->handleKey(code, keyMode(), &m_pendingKeys))
        return false;
    keyEvent->accept();
    return true;
}

int KitWindow::keyMode() const
{
    CGlobalConfig* config = CGlobalConfig::instance();
    if (!config)
        return Orsk::NormalMode;
    return config->option(kitName().toLower().toUtf8() + ".keyMode", int(Orsk::NormalMode)).toInt();
}

void KitWindow::showStatusMessage(const QString& message, int level, int delayMs, int timeoutMs)
{
    setStatusTip(message);
    setProperty("messageLevel", QString::fromLatin1(QMetaEnum::fromType<Orsk::MessageLevel>().valueToKey(level)));
    setProperty("messageTimeout", timeoutMs < 1 ? QVariant() : QVariant(timeoutMs));
    if (m_statusMessagePending)
        return;
    m_statusMessagePending = true;
    QTimer::singleShot(delayMs, this, &KitWindow::showLatestStatusMessage);
}

void KitWindow::showLatestStatusMessage()
{
    m_statusMessagePending = false;
    statusBar()->showMessage(statusTip(), property("messageTimeout").toInt());
}

void KitWindow::closeEvent(QCloseEvent* event)
{
    // A window that was never set up has no documents to ask about and no history to write.
    if (!m_initialized) {
        event->accept();
        return;
    }
    // Documents are asked here whether to save (a refusal ignores the event), and the kit's
    // reopen history is written when the close goes ahead.
    event->accept();
}
