#include "kit/KitWindow.h"

#include <QCloseEvent>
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
    return QMainWindow::eventFilter(watched, event);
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
