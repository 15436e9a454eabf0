#pragma once
// The saved sessions of the terminal kit: one JSON array of session records held by the kit's
// configuration and written to the profile file "/user.sessions". Records are told apart by
// "session.uuid". GUI thread only.

#include <json/value.h>

#include <QObject>
#include <QString>

class CTerminalConfig;
class QWidget;

// Tells every window that the saved sessions changed (after each write of the list).
class SessionStoreNotifier : public QObject
{
    Q_OBJECT
signals:
    void changed();
};

class SessionStore
{
public:
    // The store of config; the process-wide terminal configuration when none is given.
    explicit SessionStore(CTerminalConfig* config = nullptr);

    // Removes the first record whose identifier is uuid; nothing for an empty uuid or no list.
    void remove(const QString& uuid);
    // The first record whose identifier is uuid, null when none. With countUse a found record's
    // use count grows by one (starting at 1).
    Json::Value find(const QString& uuid, bool countUse) const;
    // Appends a copy of session; a list value that is no array is replaced by a new array first.
    void append(const Json::Value& session);
    // Writes the list, readable by its owner only, through a temporary file: false (the old file
    // left as it was, error receiving the reason) when the write failed. Without a list nothing
    // is written and the answer is true. Every list written (or kept after a failed write) is
    // announced by the notifier.
    bool save(QString* error = nullptr);
    // save, telling the user in a warning over parent when it failed.
    bool saveOrWarn(QWidget* parent);

    // The first record of the same kind and settings as session (its identifier and stored
    // login aside); null when none.
    Json::Value findEqual(const Json::Value& session) const;
    // The records in order; null before the first one is appended.
    const Json::Value& sessions() const;
    int useCount(const QString& uuid) const;
    QString path() const;

    // The process-wide notifier of changes to the saved sessions (GUI thread).
    static SessionStoreNotifier* notifier();

private:
    CTerminalConfig* m_config;
};
