#include "widgets/StatusBar.h"

#include "app/JsEngine.h"
#include "app/SuperApplication.h"
#include "kit/MainWindow.h"

#include <QJSEngine>
#include <QLabel>
#include <QToolButton>

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setSizeGripEnabled(false);
    const int margin = font().pointSize();
    setContentsMargins(margin, 0, margin, 0);
    m_messageLabel = new QLabel(tr("Ready"), this);
    insertPermanentWidget(0, m_messageLabel, 1);
}

QVariant StatusBar::addItem(const QVariantMap& item, int index)
{
    const QString type = item.value(QStringLiteral("type")).toString();
    QWidget* widget = nullptr;
    QVariant result;
    if (type == QLatin1String("button")) {
        auto* button = new QToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        widget = button;
        result = QVariant::fromValue(button);
    } else if (type == QLatin1String("label")) {
        auto* label = new QLabel(this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        label->setOpenExternalLinks(true);
        widget = label;
        result = QVariant::fromValue(label);
    } else {
        return QVariant();
    }

    const QString read = item.value(QStringLiteral("read")).toString().trimmed();
    if (!read.isEmpty()) {
        MainWindow* window = findMainWindow(this);
        if (JsEngine* engine = window ? window->jsEngine() : nullptr) {
            const QJSValue function = engine->evaluateScript(read);
            // Errors of an item's script are the script's business; the item stays.
            if (function.isCallable())
                QJSValue(function).call({engine->wrapObject(widget)});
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

    m_items.removeAll(nullptr);
    const int position = index < 0 || index >= m_items.size() ? -1 : index + 1;
    insertPermanentWidget(position, widget, 0);
    m_items.append(widget);
    return result;
}

int StatusBar::itemCount() const
{
    int count = 0;
    for (const QPointer<QWidget>& item : m_items)
        count += !item.isNull();
    return count;
}
