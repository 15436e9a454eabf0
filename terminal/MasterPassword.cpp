/*
 * Turns a typed master password into the key that encrypts stored logins, and remembers in the
 * options how to recognise that password later. A recorded fingerprint is the sign that set-up has
 * happened: setUp hands over to unlock when it finds one, and unlock answers NotSetUp without it.
 * Both write the caller's key only once an answer is accepted, so a cancelled prompt leaves it as
 * it was.
 */
#include "terminal/MasterPassword.h"

#include "services/CGlobalConfig.h"
#include "services/OptionChanges.h"

#include <QCoreApplication>

namespace {

const QByteArray FingerprintOption = QByteArrayLiteral("application.fingerprint");
const QByteArray HasPasswordOption = QByteArrayLiteral("application.masterPassword");
const QByteArray CheckOption = QByteArrayLiteral("application.masterKeyCheck");

QString tr(const char* text) { return QCoreApplication::translate("MasterPassword", text); }

// Overwrites the typed password once it is no longer needed.
void wipe(std::optional<QString>& text)
{
    // fill detaches a shared QString first, so the typed characters are overwritten only while no
    // other copy shares the buffer.
    if (text)
        text->fill(QLatin1Char('\0'));
    text.reset();
}

} // namespace

QVariant ApplicationMasterPasswordOptions::option(const QByteArray& name) const
{
    // Without a configuration every option reads as an invalid QVariant, which unlock sees as an
    // empty fingerprint and reports as NotSetUp.
    const CGlobalConfig* config = CGlobalConfig::instance();
    return config != nullptr ? config->option(name) : QVariant();
}

void ApplicationMasterPasswordOptions::setOption(const QByteArray& name, const QVariant& value)
{
    OptionChanges::instance()->setOption(name, value);
}

MasterPassword::MasterPassword(MasterPasswordOptions& options, MasterPasswordPrompt& prompt)
    : options(options), prompt(prompt)
{
}

MasterPassword::Result MasterPassword::setUp(MasterKey& key)
{
    if (key.canEncrypt())
        return Unlocked;
    // The fingerprint goes into the key derivation, so an existing one is kept; a new one would
    // yield a different key from the same password.
    if (!options.option(FingerprintOption).toByteArray().isEmpty())
        return unlock(key);
    QString label = tr("Please input master password, empty to disable:");
    for (;;) {
        std::optional<QString> first = prompt.askPassword(label);
        if (!first)
            return Cancelled;
        std::optional<QString> second = prompt.askPassword(tr("Please confirm master password:"));
        if (!second) {
            wipe(first);
            return Cancelled;
        }
        const bool same = *first == *second;
        wipe(second);
        if (!same) {
            // Nothing is recorded and no key is made until the two answers agree.
            wipe(first);
            label = tr("The passwords differ. Please input master password, empty to disable:");
            continue;
        }
        const QByteArray fingerprint = makeFingerprint();
        // An empty fingerprint would read back as "not set up", so stop before any option is
        // written.
        if (fingerprint.isEmpty()) {
            wipe(first);
            return Cancelled;
        }
        const bool hasPassword = !first->isEmpty();
        MasterKey made = hasPassword ? MasterKey::derive(*first, fingerprint) : MasterKey();
        wipe(first);
        // Recorded even when the password is empty: the next setUp then goes to unlock, which
        // returns Disabled without asking again.
        options.setOption(FingerprintOption, QString::fromLatin1(fingerprint));
        options.setOption(HasPasswordOption, hasPassword);
        if (!hasPassword)
            return Disabled; // no password would mean a key anyone can derive: store nothing
        options.setOption(CheckOption, QString::fromLatin1(masterKeyCheck(made)));
        key = made;
        return Unlocked;
    }
}

MasterPassword::Result MasterPassword::unlock(MasterKey& key)
{
    if (!key.isEmpty())
        return key.canEncrypt() ? Unlocked : Disabled;
    const QByteArray fingerprint = options.option(FingerprintOption).toByteArray();
    if (fingerprint.isEmpty())
        return NotSetUp;
    const QVariant hasPassword = options.option(HasPasswordOption);
    // Only an explicit false means no password; a missing or null option falls through to the
    // prompt.
    if (hasPassword.isValid() && !hasPassword.isNull() && !hasPassword.toBool()) {
        // Records stored under no password by earlier versions stay readable.
        key = MasterKey::deriveLegacyOnly(QString(), fingerprint);
        return Disabled;
    }
    const QByteArray check = options.option(CheckOption).toByteArray();
    QString label = tr("Please input master password:");
    for (;;) {
        std::optional<QString> password = prompt.askPassword(label);
        if (!password)
            return Cancelled;
        MasterKey candidate = MasterKey::derive(*password, fingerprint);
        wipe(password);
        // Without a check value (a profile from an earlier version) the key cannot be verified
        // here; recordCheck adds one after the first record decrypts.
        if (check.isEmpty() || masterKeyCheck(candidate) == check) {
            key = candidate;
            return Unlocked;
        }
        label = tr("Wrong master password. Please input master password:");
    }
}

// Call only with a key that has decrypted a record: a check value taken from a wrong key would
// make unlock reject the right password. An existing value is never replaced.
void MasterPassword::recordCheck(const MasterKey& key)
{
    if (key.canEncrypt() && options.option(CheckOption).toByteArray().isEmpty())
        options.setOption(CheckOption, QString::fromLatin1(masterKeyCheck(key)));
}
