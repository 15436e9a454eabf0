// The kit window's status messages: messages attached to widgets, shown after a delay, following
// the focused widget and counted down once a second.
#include "kit/KitWindow.h"

#include "services/Orsk.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "widgets/StatusBar.h"

#include <QMetaEnum>
#include <QTimer>

namespace {

// Keeps each message on the widget it belongs to, as its status tip plus two properties for level
// and remaining milliseconds, and copies the fitting one into the status bar. showStatusMessage
// stores a message and starts a delay, after which refreshStatusMessage shows it; focus changes
// call the same method with an empty text to find the message nearest the focus. While some widget
// has time left, a shared one-second timer reduces it, clears what has expired and refreshes the
// bar.
const char* const kLevel = "messageLevel";
const char* const kTimeout = "messageTimeout";

QString levelName(int level)
{
    return QString::fromLatin1(QMetaEnum::fromType<Orsk::MessageLevel>().valueToKey(level));
}

// A name that is no level counts as a normal message.
int levelOf(const QVariant& name)
{
    const int level = QMetaEnum::fromType<Orsk::MessageLevel>().keyToValue(name.toString().toLatin1().constData());
    return level < 0 ? int(Orsk::NormalMessage) : level;
}

void attachMessage(QWidget* widget, const QString& message, int level, int timeout)
{
    widget->setStatusTip(message);
    widget->setProperty(kLevel, levelName(level));
    // An invalid QVariant removes the property, so a message without a timeout is skipped by the
    // countdown and also cancels the time left from an earlier one.
    widget->setProperty(kTimeout, timeout >= 1 ? QVariant(timeout) : QVariant());
}

} // namespace

void KitWindow::showStatusMessage(QWidget* widget, const QString& message, int level, int delayMs, int timeoutMs)
{
    attachMessage(widget ? widget : this, message, level, timeoutMs);

    if (!m_statusDisplayTimer) {
        m_statusDisplayTimer = new QTimer(this);
        m_statusDisplayTimer->setObjectName(QStringLiteral("StatusDisplayTimer"));
        m_statusDisplayTimer->setSingleShot(true);
    }
    // A burst is shown once, delayMs after its first call, with its last message.
    m_statusDisplayTimer->disconnect();
    connect(m_statusDisplayTimer, &QTimer::timeout, this,
            [this, message, level] { refreshStatusMessage(message, level); });
    // A running delay isn't restarted: with 500 ms, calls at 0 and 300 ms show the second message
    // at 500 ms.
    if (!m_statusDisplayTimer->isActive())
        m_statusDisplayTimer->start(qMax(delayMs, 0));

    // One timer serves all widgets, so a later message joins ticks already under way. A timeout of
    // 2500 goes to 1500, then 500, and is cleared on the third tick.
    if (timeoutMs >= 1 && !m_statusCountdownTimer) {
        m_statusCountdownTimer = new QTimer(this);
        m_statusCountdownTimer->setObjectName(QStringLiteral("StatusCountdownTimer"));
        connect(m_statusCountdownTimer, &QTimer::timeout, this, &KitWindow::countDownStatusMessages);
        m_statusCountdownTimer->start(1000);
    }
}

void KitWindow::setStatusMessage(const QString& message, int level, int timeout)
{
    attachMessage(this, message, level, timeout);
    showInStatusBar(message, level, timeout);
}

// A given text is shown as it is. An empty one starts a search: from the focused widget up to the
// window, then the current view's widget, and if no tip is found the bar is cleared.
void KitWindow::refreshStatusMessage(const QString& message, int level)
{
    if (!message.isEmpty()) {
        showInStatusBar(message, level, 0);
        return;
    }
    for (QWidget* w = focusWidget() ? focusWidget() : this; w; w = w->parentWidget()) {
        if (!w->statusTip().isEmpty()) {
            showInStatusBar(w->statusTip(), levelOf(w->property(kLevel)), 0);
            return;
        }
        if (w == this)
            break;
    }
    KitGroup* group = currentGroup();
    KitView* view = group ? group->currentView(true) : nullptr;
    if (view && !view->viewWidget()->statusTip().isEmpty()) {
        QWidget* widget = view->viewWidget();
        showInStatusBar(widget->statusTip(), levelOf(widget->property(kLevel)), 0);
        return;
    }
    showInStatusBar(QString(), level, 0);
}

void KitWindow::showInStatusBar(const QString& message, int level, int timeout)
{
    StatusBar* bar = kitStatusBar();
    bar->showMessage(message, timeout);
    bar->setMessageLevel(levelName(level));
}

void KitWindow::countDownStatusMessages()
{
    bool expired = false;
    bool counting = false;
    // findChildren leaves out the window itself, which can carry a message too.
    QList<QWidget*> widgets = findChildren<QWidget*>();
    widgets.prepend(this);
    for (QWidget* widget : widgets) {
        const int left = widget->property(kTimeout).toInt();
        if (left < 1)
            continue;
        if (left <= 1000) {
            widget->setStatusTip(QString());
            widget->setProperty(kLevel, QVariant());
            widget->setProperty(kTimeout, QVariant());
            expired = true;
        } else {
            widget->setProperty(kTimeout, left - 1000);
            counting = true;
        }
    }
    if (!counting && m_statusCountdownTimer) {
        m_statusCountdownTimer->stop();
        // This runs inside the timer's own signal, so it mustn't be deleted at once. The null
        // pointer lets the next timed message create a new one.
        m_statusCountdownTimer->deleteLater();
        m_statusCountdownTimer = nullptr;
    }
    // Done once after the loop, when all expired tips are gone, so the search can't pick one of
    // them and finds a message that is still attached.
    if (expired)
        refreshStatusMessage(QString(), Orsk::NormalMessage);
}
