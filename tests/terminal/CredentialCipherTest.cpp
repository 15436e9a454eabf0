/*
 * Checks key derivation and the encryption of stored credentials, using the openssl command line
 * as an independent reference for the derived keys and as the writer of legacy records. A password
 * and a salt give a MasterKey, which then encrypts and decrypts records. A failed decryption shows
 * as nullopt and a failed encryption as an empty text, and the tests provoke both with wrong keys,
 * changed bytes, malformed records and emptied keys. An openssl that knows the kdf command must be
 * installed where QProcess can find it.
 */
#include "terminal/CredentialCipher.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

// Used as the characters stand, without decoding, by the derivation functions and by openssl
// alike.
const QByteArray Salt = "hP0V2I8mN1y9Qd5mC0r6l4Yk3Jp8W2a9S7x1Z5e3T6u0R4o2L8i7K1j9H3g5F2d6B0c4V8n2M6q1A5s3D7f9G0h==";
// Has to be a JSON object, as decryption refuses any other plaintext.
const QByteArray Credentials = R"({"Password":"hunter2","session.user":"alice","ssh.serverFingerprint":"ab:cd"})";

// Runs the openssl command line and returns its standard output; fails the test on an error.
QByteArray openssl(const QStringList& arguments, const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    process.write(input);
    // Gives openssl its end of input. Without it enc would wait for more, and the wait below has
    // no time limit.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(-1));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return process.readAllStandardOutput().trimmed();
}

// "AB:CD:..." as printed by openssl kdf, as bytes.
QByteArray fromColonHex(const QByteArray& text) { return QByteArray::fromHex(QByteArray(text).replace(':', "")); }

// The size is in bytes. No shell takes part, so a password with a space reaches openssl as one
// argument without quoting.
QByteArray opensslPbkdf2(const QString& password, const char* digest, int iterations, int size)
{
    return fromColonHex(openssl({"kdf", "-keylen", QString::number(size), "-kdfopt", QStringLiteral("digest:") + digest,
                                 "-kdfopt", "pass:" + password, "-kdfopt", "salt:" + QString::fromLatin1(Salt),
                                 "-kdfopt", "iter:" + QString::number(iterations), "PBKDF2"}));
}

// A record as earlier versions stored it: Base64 of AES-256-CBC under the 48-byte legacy key.
QByteArray legacyRecord(const QByteArray& json, const QByteArray& legacyKey)
{
    // The first 32 bytes are the AES key and the remaining 16 the initialization vector, so equal
    // plaintexts under one password and salt give equal legacy records. The options -a and -A
    // write the Base64 on a single line.
    return openssl({"enc", "-aes-256-cbc", "-K", QString::fromLatin1(legacyKey.left(32).toHex()), "-iv",
                    QString::fromLatin1(legacyKey.mid(32).toHex()), "-a", "-A"},
                   json);
}

} // namespace

TEST(CredentialCipher, KeysEqualOpensslPbkdf2)
{
    // The second password has characters of two and three UTF-8 bytes, so the encoding of the
    // password is covered too.
    for (const QString& password : {QStringLiteral("correct horse"), QString::fromUtf8("p\xc3\xa4sswort \xe2\x82\xac")}) {
        SCOPED_TRACE(password.toStdString());
        const QByteArray utf8 = password.toUtf8();
        // Each derivation runs its many rounds once (they are most of the test's time).
        const QByteArray derived = deriveCredentialKey(utf8, Salt);
        const QByteArray legacy = deriveLegacyCredentialKey(utf8, Salt);
        // Digest, rounds and length are part of the stored format: a change to any of them gives
        // another key, and existing records would no longer decrypt.
        EXPECT_EQ(derived, opensslPbkdf2(password, "SHA256", 600000, 32));
        EXPECT_EQ(legacy, opensslPbkdf2(password, "SHA3-512", 100000, 48));
        // derive takes the password as a QString and must arrive at the same two keys as the
        // separate functions did from UTF-8.
        const MasterKey key = MasterKey::derive(password, Salt);
        EXPECT_EQ(key.key(), derived);
        EXPECT_EQ(key.legacyKey(), legacy);
    }
}

TEST(CredentialCipher, SameCredentialsEncryptToDifferentTextsThatBothDecrypt)
{
    const MasterKey key = MasterKey::derive(QStringLiteral("secret"), Salt);
    const QByteArray first = encryptCredentials(Credentials, key);
    const QByteArray second = encryptCredentials(Credentials, key);
    // The nonce makes the difference: with a repeated one, equal plaintexts under one key would
    // give equal texts.
    EXPECT_NE(first, second);
    for (const QByteArray& text : {first, second}) {
        // The prefix tells current records from legacy ones, and its three characters are cut off
        // before the Base64 is decoded.
        ASSERT_TRUE(text.startsWith("v2:"));
        EXPECT_FALSE(isLegacyCredentials(text));
        // nonce, ciphertext as long as the plaintext, tag
        EXPECT_EQ(QByteArray::fromBase64(text.mid(3)).size(), 12 + Credentials.size() + 16);
        EXPECT_FALSE(text.contains("hunter2"));
        EXPECT_EQ(decryptCredentials(text, key), std::optional<QByteArray>(Credentials));
    }
}

TEST(CredentialCipher, LegacyRecordDecryptsUnderTheSamePassword)
{
    const MasterKey key = MasterKey::derive(QStringLiteral("secret"), Salt);
    const QByteArray record = legacyRecord(Credentials, key.legacyKey());
    EXPECT_TRUE(isLegacyCredentials(record));
    EXPECT_EQ(decryptCredentials(record, key), std::optional<QByteArray>(Credentials));
    // A profile without a master password reads its old records with the legacy key alone.
    const MasterKey legacyOnly = MasterKey::deriveLegacyOnly(QStringLiteral("secret"), Salt);
    EXPECT_EQ(decryptCredentials(record, legacyOnly), std::optional<QByteArray>(Credentials));
    // A key of this kind can read but not write: encryption gives an empty text instead of falling
    // back to the legacy format.
    EXPECT_FALSE(legacyOnly.canEncrypt());
    EXPECT_TRUE(encryptCredentials(Credentials, legacyOnly).isEmpty());
}

TEST(CredentialCipher, WrongKeyTamperingAndNonObjectsFailToDecrypt)
{
    const MasterKey key = MasterKey::derive(QStringLiteral("secret"), Salt);
    // Differs from the right password only in the case of one letter.
    const MasterKey wrong = MasterKey::derive(QStringLiteral("Secret"), Salt);
    const QByteArray record = encryptCredentials(Credentials, key);
    const QByteArray legacy = legacyRecord(Credentials, key.legacyKey());
    EXPECT_EQ(decryptCredentials(record, wrong), std::nullopt);
    // A legacy record has no tag, so a wrong key shows only in what comes out: bad padding, or a
    // plaintext that is no JSON object.
    EXPECT_EQ(decryptCredentials(legacy, wrong), std::nullopt);

    // One changed bit in the nonce, the ciphertext or the tag.
    const QByteArray sealed = QByteArray::fromBase64(record.mid(3));
    // The offsets are the first and last byte of the 12-byte nonce, the first byte of the
    // ciphertext and one further in, and the first and last byte of the 16-byte tag.
    for (int at : {0, 11, 12, 20, sealed.size() - 16, sealed.size() - 1}) {
        QByteArray changed = sealed;
        changed[at] = char(changed[at] ^ 0x01);
        EXPECT_EQ(decryptCredentials("v2:" + changed.toBase64(), key), std::nullopt) << "byte " << at;
    }
    struct Case {
        const char* what;
        QByteArray stored;
    };
    // The cases fail at different steps: 20 bytes are fewer than the 28 of nonce and tag, some
    // texts are not Base64, and others decrypt under the right key but hold no JSON object.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"prefix only", "v2:"},
        {"shorter than nonce and tag", "v2:" + sealed.left(20).toBase64()},
        {"not Base64", "v2:" + record.mid(3, 10) + "*!" + record.mid(13)},
        {"legacy not Base64", "%%%%"},
        {"JSON array", encryptCredentials("[\"alice\"]", key)},
        {"not JSON", encryptCredentials("alice", key)},
        {"legacy plain text", legacyRecord("alice", key.legacyKey())},
        {"plaintext JSON", Credentials},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decryptCredentials(c.stored, key), std::nullopt) << c.what;
    EXPECT_EQ(decryptCredentials(record, MasterKey()), std::nullopt);
}

TEST(CredentialCipher, ClearedKeyIsEmptyAndCannotEncrypt)
{
    MasterKey key = MasterKey::derive(QStringLiteral("secret"), Salt);
    // Must be taken before clear(), to show that clearing one key leaves its copy whole.
    MasterKey copy = key;
    key.clear();
    EXPECT_TRUE(key.isEmpty());
    EXPECT_TRUE(encryptCredentials(Credentials, key).isEmpty());
    EXPECT_FALSE(copy.isEmpty()); // copies own their bytes
    EXPECT_EQ(copy.key().size(), MasterKey::KeySize);
}

TEST(CredentialCipher, FingerprintIs88Base64CharactersOfSha512)
{
    const QByteArray first = makeFingerprint();
    // 64 bytes are 21 groups of three and one byte over, which makes 22 groups of four characters,
    // the last padded with two equals signs.
    EXPECT_EQ(first.size(), 88);
    EXPECT_TRUE(first.endsWith("=="));
    EXPECT_EQ(QByteArray::fromBase64(first).size(), 64);
    EXPECT_NE(first, makeFingerprint());
}

TEST(CredentialCipher, CheckValueDependsOnTheKeyOnly)
{
    const MasterKey key = MasterKey::derive(QStringLiteral("secret"), Salt);
    const QByteArray check = masterKeyCheck(key);
    EXPECT_EQ(QByteArray::fromBase64(check).size(), 32);
    // The same key with an empty legacy part gives the same value, so the legacy key has no
    // influence on it.
    EXPECT_EQ(masterKeyCheck(MasterKey(key.key(), QByteArray())), check);
    EXPECT_NE(masterKeyCheck(MasterKey::derive(QStringLiteral("secreT"), Salt)), check);
    EXPECT_TRUE(masterKeyCheck(MasterKey()).isEmpty());
}
