#pragma once
// Encryption of stored login credentials ("session.autoLogin") under a key derived from the
// user's master password.
//
// Stored form: "v2:" + Base64(nonce (12 bytes) | AES-256-GCM ciphertext | tag (16 bytes)), a
// fresh random nonce for every encryption, so the same credentials never give the same text and
// any changed byte fails to decrypt. The key is PBKDF2-HMAC-SHA256 of the password (UTF-8),
// salted with the profile's fingerprint text, 600,000 iterations, 32 bytes.
//
// Records written by earlier versions have no prefix: Base64 of AES-256-CBC (PKCS#7) under the
// first 32 bytes of PBKDF2-HMAC-SHA3-512 (100,000 iterations, 48 bytes), whose last 16 bytes are
// the initialisation vector. They are only read; the next save writes them in the "v2:" form.

#include <QByteArray>
#include <QString>

#include <optional>

// The unlocked master key; zeroed when cleared or destroyed. Never written anywhere.
class MasterKey
{
public:
    static constexpr int KeySize = 32;       // AES-256-GCM key of "v2:" records
    static constexpr int LegacyKeySize = 48; // AES-256-CBC key and IV of records without prefix

    MasterKey() = default;
    // key: KeySize bytes or empty; legacyKey: LegacyKeySize bytes or empty. Other sizes are
    // dropped (taken as empty).
    MasterKey(const QByteArray& key, const QByteArray& legacyKey);
    MasterKey(const MasterKey& other);
    MasterKey& operator=(const MasterKey& other);
    ~MasterKey();

    // Derives both keys from password and salt (the fingerprint text); the two run in parallel.
    static MasterKey derive(const QString& password, const QByteArray& salt);
    // Only the key for records without prefix: a profile set up without a master password
    // still reads what it stored, but stores nothing new.
    static MasterKey deriveLegacyOnly(const QString& password, const QByteArray& salt);

    bool isEmpty() const { return m_key.isEmpty() && m_legacyKey.isEmpty(); }
    // True when new credentials can be encrypted (the "v2:" key is held).
    bool canEncrypt() const { return !m_key.isEmpty(); }
    void clear();

    const QByteArray& key() const { return m_key; }
    const QByteArray& legacyKey() const { return m_legacyKey; }

private:
    QByteArray m_key;       // KeySize bytes or empty
    QByteArray m_legacyKey; // LegacyKeySize bytes or empty
};

// PBKDF2-HMAC-SHA256, 600,000 iterations, 32 bytes: the key of "v2:" records.
QByteArray deriveCredentialKey(const QByteArray& password, const QByteArray& salt);
// PBKDF2-HMAC-SHA3-512, 100,000 iterations, 48 bytes: the key and IV of records without prefix.
QByteArray deriveLegacyCredentialKey(const QByteArray& password, const QByteArray& salt);

// Decrypts a stored "session.autoLogin" text: "v2:" records with AES-256-GCM, older records with
// the legacy CBC form. nullopt for an empty text, a wrong key, a tampered text, or bytes that
// are not a JSON object.
std::optional<QByteArray> decryptCredentials(const QByteArray& stored, const MasterKey& key);
// Encrypts compact JSON bytes into the "v2:" form; empty when the key cannot encrypt.
QByteArray encryptCredentials(const QByteArray& json, const MasterKey& key);
// True for a non-empty stored text without the "v2:" prefix: re-encrypt it at the next save.
bool isLegacyCredentials(const QByteArray& stored);

// The value of "application.masterKeyCheck" for a key: Base64 of HMAC-SHA256 under the key of a
// fixed label. It tells a wrong master password apart without revealing anything of the key.
QByteArray masterKeyCheck(const MasterKey& key);
// A new "application.fingerprint": Base64 of SHA-512 of the decimal text of a random unsigned
// 64-bit number from the system's secure generator (88 characters).
QByteArray makeFingerprint();
