#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// Told of every announced change of a SharedConfig it is registered with.
class SharedConfigHandler
{
public:
    virtual ~SharedConfigHandler() = default;
    virtual void configChanged(const char* name, const QVariant& old, const QVariant& value) = 0;
};

// Named values with change notification, shared by the views that show one document ("Url",
// "State", "Loaded" and view settings). A stored value is never invalid. GUI thread only.
class SharedConfig
{
public:
    SharedConfig() = default;
    virtual ~SharedConfig() = default;

    QVariant value(const char* name, const QVariant& defaultValue = QVariant()) const;
    // Stores value (an invalid value removes the name). An equal value changes nothing; with
    // notify every handler hears of the change, in registration order, after it is made.
    void setValue(const char* name, const QVariant& value, bool notify = true);

    // A handler may be registered more than once and is then called once per registration.
    // Handlers must remove themselves before they are destroyed.
    void addHandler(SharedConfigHandler* handler);
    void removeHandler(SharedConfigHandler* handler);
    // The registered handlers, in registration order.
    const QList<SharedConfigHandler*>& handlers() const { return m_handlers; }

private:
    QList<SharedConfigHandler*> m_handlers;
    QMap<QString, QVariant> m_values;
};
