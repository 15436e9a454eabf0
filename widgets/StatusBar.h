#pragma once
#include <QList>
#include <QPointer>
#include <QStatusBar>
#include <QVariant>
#include <QVariantMap>

class QLabel;

// The status bar of a kit window: a message label first, then the status items (buttons and
// labels described by maps) that the kit's configuration and scripts add.
class StatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    // Adds an item: "type" "button" (a tool button) or "label"; any other type adds nothing
    // and gives an invalid value. "read" is a script run once with the item widget when it
    // evaluates to a function; "iconFile" and "write" are kept as the widget's properties.
    // index < 0 or past the items appends; otherwise the item goes before item index.
    // Returns the item widget.
    QVariant addItem(const QVariantMap& item, int index = -1);

    // The items that still exist.
    int itemCount() const;

private:
    QLabel* m_messageLabel = nullptr;
    // Items in bar order; an item deleted by its owner leaves a null entry behind.
    QList<QPointer<QWidget>> m_items;
};
