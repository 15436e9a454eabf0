#pragma once
#include <QJSValue>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

class KitWindow;
class MainWindow;

// Keeps one status item in step with the active view: it calls show(view) whenever the kit
// switches, focuses or closes a view, changes its key mode, or the view emits one of the named
// signals. Every status item uses this one mechanism, so each only says what it shows.
class StatusItemFollower : public QObject
{
    Q_OBJECT
public:
    // A child of item: it ends with the item.
    StatusItemFollower(MainWindow* window, KitWindow* kit, QObject* item, const QStringList& viewSignals,
                       const QJSValue& show);

public slots:
    // Shows the active view again; a script error empties the item's text.
    void refresh();

private:
    // Moves the view-signal connections to the now active view, then shows it.
    void follow();
    // The item for a person: its text, else its tooltip, in quotes.
    QString itemName() const;

    QPointer<MainWindow> m_window;
    QObject* m_item;
    QStringList m_viewSignals;
    QJSValue m_show;
    QPointer<QObject> m_view;
    QList<QMetaObject::Connection> m_viewConnections;
};
