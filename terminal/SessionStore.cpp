/*
 * Looks up, changes and writes the list of saved sessions that lives in the terminal
 * configuration. A store holds only a pointer to that configuration, so short-lived stores on the
 * same one see each other's changes at once. remove and append change memory alone; save or
 * saveOrWarn must follow for the change to reach the file and the panes.
 */
#include "terminal/SessionStore.h"

#include "base/AtomicFile.h"
#include "base/JsonWriter.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SessionKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QString recordUuid(const Json::Value& record)
{
    if (!record.isObject())
        return QString();
    const Json::Value& uuid = record[SessionKeys::Uuid];
    return uuid.isString() ? QString::fromStdString(uuid.asString()) : QString();
}

} // namespace

SessionStore::SessionStore(CTerminalConfig* config) : m_config(config ? config : CTerminalConfig::instance()) {}

void SessionStore::remove(const QString& uuid)
{
    Json::Value& sessions = m_config->sessions;
    if (uuid.isEmpty() || !sessions.isArray())
        return;
    // The index is stale once a record is removed, so the loop ends with the first match.
    for (Json::ArrayIndex i = 0; i < sessions.size(); ++i) {
        if (recordUuid(sessions[i]) == uuid) {
            Json::Value removed;
            sessions.removeIndex(i, &removed);
            return;
        }
    }
}

// The record is returned as a copy, which later changes to the list do not touch. The use counts
// belong to the configuration, so a const store can still raise them.
Json::Value SessionStore::find(const QString& uuid, bool countUse) const
{
    const Json::Value& sessions = m_config->sessions;
    if (uuid.isEmpty() || !sessions.isArray())
        return Json::Value();
    for (const Json::Value& record : sessions) {
        if (recordUuid(record) == uuid) {
            if (countUse)
                ++m_config->sessionUseCounts[uuid]; // a new entry starts at 0, so the first use is 1
            return record;
        }
    }
    return Json::Value();
}

void SessionStore::append(const Json::Value& session)
{
    Json::Value& sessions = m_config->sessions;
    if (!sessions.isArray())
        sessions = Json::Value(Json::arrayValue);
    sessions.append(session);
}

bool SessionStore::save(QString* error)
{
    // Null means no list was ever made. An empty array, as left by removing the last session, is
    // written, or the old records would stay in the file.
    if (m_config->sessions.isNull())
        return true;
    const QString file = path();
    if (file.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("SessionStore", "There is no profile folder.");
        return false;
    }
    // The folder of a kit appears with its first file.
    QDir().mkpath(QFileInfo(file).absolutePath());
    const std::string text = formatJson(m_config->sessions);
    const bool written = writePrivateFileAtomically(file, QByteArray(text.data(), int(text.size())), error);
    // The list in memory changed either way: every pane shows it.
    emit notifier()->changed();
    return written;
}

SessionStoreNotifier* SessionStore::notifier()
{
    static SessionStoreNotifier notifier;
    return &notifier;
}

Json::Value SessionStore::findEqual(const Json::Value& session) const
{
    const Json::Value& sessions = m_config->sessions;
    if (!session.isObject() || !sessions.isArray())
        return Json::Value();
    // Works on its own copy, so the stored record keeps both members. Two records that differ only
    // in identifier or stored login compare equal.
    const auto settingsOf = [](Json::Value record) {
        record.removeMember(SessionKeys::Uuid);
        record.removeMember(SessionKeys::AutoLogin);
        return record;
    };
    const Json::Value wanted = settingsOf(session);
    for (const Json::Value& record : sessions) {
        if (record.isObject() && settingsOf(record) == wanted)
            return record;
    }
    return Json::Value();
}

bool SessionStore::saveOrWarn(QWidget* parent)
{
    QString error;
    if (save(&error))
        return true;
    QMessageBox::warning(parent, QCoreApplication::translate("SessionStore", "Warning"),
                         QCoreApplication::translate("SessionStore", "Could not save the sessions to %1:\n%2")
                             .arg(QDir::toNativeSeparators(path()), error));
    return false;
}

const Json::Value& SessionStore::sessions() const
{
    return m_config->sessions;
}

int SessionStore::useCount(const QString& uuid) const
{
    // A session that was never counted has no entry and gives 0.
    return m_config->sessionUseCounts.value(uuid);
}

// An empty path means there is no place to write, and save then fails with a message.
QString SessionStore::path() const
{
    return m_config->sessionsPath();
}
