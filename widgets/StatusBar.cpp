#include "widgets/StatusBar.h"

#include "services/JsEngine.h"
#include "widgets/StatusItems.h"
#include "widgets/WindowHost.h"

#include <QApplication>
#include <QChildEvent>
#include <QDesktopServices>
#include <QJSEngine>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setSizeGripEnabled(false);
    const int margin = font().pointSize();
    setContentsMargins(margin, 0, margin, 0);
    // The message takes what the items leave, and shortens first.
    m_messageLabel = new StatusLabel(this, true);
    insertPermanentWidget(0, m_messageLabel, 1);
    clearMessage();
}

StatusBar::~StatusBar()
{
    // The items go after this part of the bar; their destruction must not count down here.
    for (QObject* child : children())
        disconnect(child, &QObject::destroyed, this, nullptr);
}

QString StatusBar::message() const
{
    return m_messageLabel->text();
}

void StatusBar::showMessage(const QString& message, int timeout)
{
    if (timeout < 1) {
        delete m_messageTimer;
        m_messageTimer = nullptr;
    } else {
        if (!m_messageTimer) {
            m_messageTimer = new QTimer(this);
            m_messageTimer->setSingleShot(true);
            connect(m_messageTimer, &QTimer::timeout, this, &StatusBar::clearMessage);
        }
        m_messageTimer->start(timeout);
    }
    const QString text = message.isEmpty() ? tr("Ready") : message;
    if (text == m_messageLabel->text())
        return;
    m_messageLabel->setText(text);
    emit messageChanged(text);
}

void StatusBar::showMessage(const QString& message)
{
    showMessage(message, 0);
}

void StatusBar::clearMessage()
{
    delete m_messageTimer;
    m_messageTimer = nullptr;
    m_messageLabel->setText(tr("Ready"));
    setMessageLevel(QStringLiteral("Normal"));
    emit messageChanged(QString());
}

void StatusBar::setMessageLevel(const QString& level)
{
    const QString current = property("messageLevel").toString();
    const QString wanted = m_messageLabel->text() == tr("Ready") ? QString() : level;
    if (wanted == current)
        return;
    setUpdatesEnabled(false);
    setProperty("messageLevel", wanted.isEmpty() ? QVariant() : QVariant(wanted));
    // Descendants are styled by the bar's level too ("#StatusBar[messageLevel=...] QLabel").
    QList<QWidget*> widgets = findChildren<QWidget*>();
    widgets.append(this);
    for (QWidget* widget : widgets) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->repaint();
    }
    setUpdatesEnabled(true);
}

QVariant StatusBar::addItem(const QVariantMap& item, int index)
{
    static const bool registered = [] {
        qRegisterMetaType<QToolButton*>();
        qRegisterMetaType<QLabel*>();
        return true;
    }();
    Q_UNUSED(registered);

    const QString type = item.value(QStringLiteral("type")).toString();
    QWidget* widget = nullptr;
    QVariant result;
    if (type == QLatin1String("button")) {
        auto* button = new StatusButton(this);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        widget = button;
        result = QVariant::fromValue(static_cast<QToolButton*>(button));
    } else if (type == QLatin1String("label")) {
        auto* label = new StatusLabel(this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // Links reach whoever connects to linkActivated; only web and mail links go to the
        // desktop, so a label's text can never make the desktop open a local file or program.
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, label, [](const QString& link) {
            const QUrl url(link);
            if (isDesktopLink(url))
                QDesktopServices::openUrl(url);
        });
        widget = label;
        result = QVariant::fromValue(static_cast<QLabel*>(label));
    } else {
        return QVariant();
    }
    connect(widget, &QObject::destroyed, this, [this] { --m_itemCount; });

    const QString read = item.value(QStringLiteral("read")).toString().trimmed();
    if (!read.isEmpty()) {
        WindowHost* window = WindowHost::of(this);
        if (JsEngine* engine = window ? window->jsEngine() : nullptr) {
            const QJSValue function = engine->evaluateScript(read);
            // Errors of an item's script are the script's business; the item stays.
            if (function.isCallable())
                engine->call(function, QJSValue(), {engine->wrapObject(widget)});
            engine->reportIfStopped(tr("The script of the status item %1").arg(m_itemCount + 1),
                                    tr("the item stays as far as it got."));
        }
    }
    const QString iconFile = item.value(QStringLiteral("iconFile")).toString().trimmed();
    if (!iconFile.isEmpty())
        widget->setProperty("iconFile", iconFile);
    const QString write = item.value(QStringLiteral("write")).toString().trimmed();
    if (!write.isEmpty()) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setCursor(Qt::PointingHandCursor);
        widget->setProperty("write", write);
    }

    if (index < 0 || index >= m_itemCount)
        addPermanentWidget(widget, 0);
    else
        insertPermanentWidget(index + 1, widget, 0);
    ++m_itemCount;
    return result;
}

void StatusBar::childEvent(QChildEvent* event)
{
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget*>(event->child())->setFont(QApplication::font("QStatusBar"));
    QStatusBar::childEvent(event);
}

QVector<int> StatusBar::itemHeights() const
{
    QVector<int> heights{fontMetrics().height()};
    for (QObject* child : children()) {
        const auto* item = qobject_cast<const QWidget*>(child);
        if (item && !item->isHidden())
            heights << item->sizeHint().height() << item->minimumSizeHint().height() << item->minimumHeight()
                    << item->maximumHeight();
    }
    return heights;
}

bool StatusBar::event(QEvent* event)
{
    // QStatusBar repaints itself whole, every item and the window behind it, on each layout
    // request: with the caret's position in a label, on every key. While none of the heights
    // the bar takes its own from has changed, the items that moved or changed repaint
    // themselves, and that is all that needs painting.
    if (event->type() == QEvent::LayoutRequest) {
        QVector<int> heights = itemHeights();
        if (heights == m_laidOutHeights)
            return QWidget::event(event);
        m_laidOutHeights = std::move(heights);
    }
    return QStatusBar::event(event);
}

bool isDesktopLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}
