#pragma once
// The terminal kit's configuration: the saved sessions and their use counts, the kit-wide
// option defaults, the terminal definitions, the Telnet pattern and the terminal schemes.
// Made once on the GUI thread; the definitions, the pattern and the defaults never change once
// loaded, so session threads read them without locks. The sessions are GUI-thread only.

#include "kit/CKitConfig.h"
#include "services/JsonSettings.h"
#include "terminal/CredentialCipher.h"
#include "terminal/TerminalDefinition.h"

#include <json/value.h>

#include <QMap>
#include <QVector>

namespace Lang {
class Language;
}

class CTerminalConfig : public CKitConfig
{
public:
    CTerminalConfig();
    ~CTerminalConfig() override;

    QString kitName() const override;
    // Reads definitions, pattern, defaults, schemes and sessions once; true when done.
    bool loadKitData() override;

    // The first definition whose name equals name without regard to case; null when none.
    TerminalDefinitionRef findDefinition(const QByteArray& name) const;
    const QVector<TerminalDefinitionRef>& definitions() const { return m_definitions; }
    const TerminalGrammarRef& telnetPattern() const { return m_telnetPattern; }
    // A kit-wide default of a session option; invalid when there is none.
    QVariant defaultOption(const char* key) const;
    // The scheme of a sub-folder of Terminal/Schemes, by name without regard to case.
    Lang::Language* findScheme(const QString& name) const;
    // Every terminal scheme, in folder order.
    const QVector<Lang::Language*>& schemes() const { return m_schemes; }
    // Why definitions or files were left out at load.
    const QStringList& loadErrors() const { return m_errors; }

    Json::Value sessions;                     // the records of "/user.sessions"; null when none
    QMap<QString, int32_t> sessionUseCounts;  // by session identifier
    MasterKey masterKey;                      // empty while locked; zeroed when the application ends
    QString lastSessionKind;                  // the protocol of the session last made or edited; empty at first

    QString sessionsPath() const { return kitProfilePath(QStringLiteral("/user.sessions")); }
    QString reopenHistoryPath() const { return kitProfilePath(QStringLiteral("/reopen.history")); }
    QString sshPath() const { return kitProfilePath(QStringLiteral("/Ssh/")); }

    // The process-wide terminal kit configuration, made and loaded on the first call (GUI thread).
    static CTerminalConfig* instance();

private:
    QVector<TerminalDefinitionRef> m_definitions;
    TerminalGrammarRef m_telnetPattern;
    mutable JsonSettings m_defaults; // loaded whole before any session reads it
    QVector<Lang::Language*> m_schemes; // owned
    QStringList m_errors;
};
