#include "kit/KitView.h"

#include "widgets/MessageBar.h"

#include <QApplication>
#include <QWidget>

KitView::~KitView() = default;

QWidget* KitView::viewWidget() const
{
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
    return false;
}

QList<KitView*> KitView::sharedViews()
{
    return {this};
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
            if (bar->id() != id || bar->isClosing())
                continue;
            found = true;
            if (message.contains(QStringLiteral("level")))
                bar->setLevel(message.value(QStringLiteral("level")).toInt());
            if (message.contains(QStringLiteral("text")))
                bar->setText(message.value(QStringLiteral("text")).toString());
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
