#pragma once
// Setting up and unlocking the master password that guards stored login credentials, without
// any widget: the questions go to a prompt (input dialogs in the program, direct answers in
// tests) and the set-up is recorded in options of the user configuration:
// - "application.fingerprint": the salt, made once at set-up; absent until then;
// - "application.masterPassword": false when the user chose no master password (default true);
// - "application.masterKeyCheck": tells a mistyped password apart (see masterKeyCheck).
// The password itself is never stored; the derived key lives in memory only.

#include "terminal/CredentialCipher.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Asks the user for a master password (password echo, title "Master Password").
class MasterPasswordPrompt
{
public:
    virtual ~MasterPasswordPrompt() = default;
    // The typed text; nullopt when the user cancels.
    virtual std::optional<QString> askPassword(const QString& label) = 0;
};

// Where the set-up is recorded.
class MasterPasswordOptions
{
public:
    virtual ~MasterPasswordOptions() = default;
    virtual QVariant option(const QByteArray& name) const = 0;
    virtual void setOption(const QByteArray& name, const QVariant& value) = 0;
};

// The application's user configuration (GUI thread).
class ApplicationMasterPasswordOptions : public MasterPasswordOptions
{
public:
    QVariant option(const QByteArray& name) const override;
    void setOption(const QByteArray& name, const QVariant& value) override;
};

class MasterPassword
{
public:
    enum Result {
        Unlocked,  // the key can encrypt and decrypt
        Disabled,  // set up without a master password: old records still read, nothing new stored
        NotSetUp,  // no fingerprint yet (unlock only): automatic login is not attempted
        Cancelled, // the user refused; the key is unchanged
    };

    MasterPassword(MasterPasswordOptions& options, MasterPasswordPrompt& prompt);

    // When the user asks to store credentials: a first use sets up the master password (asked
    // twice; a mismatch asks again; empty stores no credentials), a later one unlocks.
    Result setUp(MasterKey& key);
    // Before an automatic login: unlocks a key held by an earlier set-up; never sets one up.
    // A wrong password (by the check value) is asked again until the user cancels.
    Result unlock(MasterKey& key);
    // Records the check value of a profile set up before it existed, once a stored record has
    // decrypted under key (so key is known to be right).
    void recordCheck(const MasterKey& key);

private:
    MasterPasswordOptions& options;
    MasterPasswordPrompt& prompt;
};
