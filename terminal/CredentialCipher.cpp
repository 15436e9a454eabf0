/*
 * Derives the master key from a password and uses it to seal and open credential JSON. Sealed text
 * is "v2:" followed by the Base64 of nonce, AES-256-GCM ciphertext and tag; text without that
 * prefix is the legacy AES-256-CBC form, which is read here but not written. decryptCredentials()
 * picks the form and the matching half of the MasterKey, and encryptCredentials() writes the new
 * one. Failures come back as nullopt or an empty array, without a reason. Buffers for passwords,
 * keys and plaintext are held in Wiped or cleared with wipe().
 */
#include "terminal/CredentialCipher.h"

#include <QJsonDocument>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <thread>

namespace {

// The iteration counts are part of the key: with another count the same password gives a different
// key, and text sealed before no longer opens.
constexpr int Iterations = 600000;
constexpr int LegacyIterations = 100000;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
// The colon is not in the Base64 alphabet, so legacy text, being plain Base64, cannot begin with
// this prefix.
const QByteArray Prefix = QByteArrayLiteral("v2:");
// Fixed and public: the check value is only as strong as the key it is made under.
const QByteArray CheckLabel = QByteArrayLiteral("Velmora master key check");

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// OPENSSL_cleanse is not optimised away, as a plain memset before a release may be. data()
// detaches an array that shares its bytes, and then only the new copy would be zeroed, so the
// bytes must belong to this array alone.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// Zeroes a buffer that held plaintext or key bytes when it goes out of scope.
struct Wiped {
    QByteArray bytes;
    ~Wiped() { wipe(bytes); }
};

QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations, const EVP_MD* digest, int size)
{
    QByteArray out(size, Qt::Uninitialized);
    // A failed derivation gives an empty array, which the size checks in the MasterKey constructor
    // then leave out.
    if (PKCS5_PBKDF2_HMAC(password.constData(), password.size(), reinterpret_cast<const unsigned char*>(salt.constData()),
                          salt.size(), iterations, digest, size, reinterpret_cast<unsigned char*>(out.data())) != 1)
        wipe(out);
    return out;
}

std::optional<QByteArray> decodeBase64(const QByteArray& text)
{
    // Without this option Qt skips invalid characters, and damaged text would decode to other
    // bytes instead of failing here.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<QByteArray> decryptGcm(const QByteArray& sealed, const QByteArray& key)
{
    if (key.size() != MasterKey::KeySize || sealed.size() < NonceSize + TagSize)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The layout is nonce, ciphertext, tag: 40 sealed bytes hold 40 - 12 - 16 = 12 bytes of
    // ciphertext. Exactly 28 bytes is allowed and means an empty plaintext.
    const int length = sealed.size() - NonceSize - TagSize;
    CipherContext context(EVP_CIPHER_CTX_new());
    Wiped plain{QByteArray(length + 16, Qt::Uninitialized)};
    auto* out = reinterpret_cast<unsigned char*>(plain.bytes.data());
    int written = 0;
    int last = 0;
    QByteArray tag = sealed.right(TagSize);
    // The order matters: the cipher comes first, then the nonce length, then key and nonce. The
    // tag has to be set before the final step, which compares it; until that succeeds the
    // decrypted bytes are unverified, so none are returned earlier.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), bytes) != 1
        || EVP_DecryptUpdate(context.get(), out, &written, bytes + NonceSize, length) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1)
        return std::nullopt;
    // The buffer is larger than the result, so left() makes a real copy instead of sharing the
    // bytes that Wiped is about to zero.
    return plain.bytes.left(written + last);
}

std::optional<QByteArray> decryptLegacy(const QByteArray& sealed, const QByteArray& legacyKey)
{
    // CBC ciphertext with padding consists of whole 16-byte blocks and has at least one.
    if (legacyKey.size() != MasterKey::LegacyKeySize || sealed.isEmpty() || sealed.size() % 16 != 0)
        return std::nullopt;
    // The first 32 bytes are the AES key and the 16 after them the initialisation vector, so the
    // stored text carries no vector of its own.
    const auto* material = reinterpret_cast<const unsigned char*>(legacyKey.constData());
    CipherContext context(EVP_CIPHER_CTX_new());
    Wiped plain{QByteArray(sealed.size() + 32, Qt::Uninitialized)};
    auto* out = reinterpret_cast<unsigned char*>(plain.bytes.data());
    int written = 0;
    int last = 0;
    // A wrong key shows as bad padding in the final step; nothing of a failed pass is returned.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, material, material + 32) != 1
        || EVP_DecryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(sealed.constData()), sealed.size()) != 1
        || EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1)
        return std::nullopt;
    return plain.bytes.left(written + last);
}

bool isJsonObject(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

} // namespace

MasterKey::MasterKey(const QByteArray& key, const QByteArray& legacyKey)
{
    // A key of the wrong size is dropped and its member stays empty. deriveLegacyOnly() relies on
    // this when it passes an empty first key.
    if (key.size() == KeySize)
        m_key = QByteArray(key.constData(), key.size()); // a deep copy this object alone wipes
    if (legacyKey.size() == LegacyKeySize)
        m_legacyKey = QByteArray(legacyKey.constData(), legacyKey.size());
}

MasterKey::MasterKey(const MasterKey& other) : MasterKey(other.m_key, other.m_legacyKey) {}

MasterKey& MasterKey::operator=(const MasterKey& other)
{
    // Assigning an object to itself would otherwise wipe the key before copying it.
    if (this != &other) {
        clear();
        m_key = QByteArray(other.m_key.constData(), other.m_key.size());
        m_legacyKey = QByteArray(other.m_legacyKey.constData(), other.m_legacyKey.size());
    }
    return *this;
}

MasterKey::~MasterKey() { clear(); }

void MasterKey::clear()
{
    // Detached deep copies (see the constructor), so this zeroes the only copy of the bytes.
    wipe(m_key);
    wipe(m_legacyKey);
}

MasterKey MasterKey::derive(const QString& password, const QByteArray& salt)
{
    Wiped utf8{password.toUtf8()};
    // Declared before the thread that writes into it, and read only after join(). Both derivations
    // merely read the password and salt, so they need no lock.
    Wiped legacy;
    // The two derivations are independent; side by side they take as long as the slower one.
    std::thread other([&] { legacy.bytes = deriveLegacyCredentialKey(utf8.bytes, salt); });
    Wiped key{deriveCredentialKey(utf8.bytes, salt)};
    other.join();
    return MasterKey(key.bytes, legacy.bytes);
}

MasterKey MasterKey::deriveLegacyOnly(const QString& password, const QByteArray& salt)
{
    Wiped utf8{password.toUtf8()};
    Wiped legacy{deriveLegacyCredentialKey(utf8.bytes, salt)};
    // With an empty first key decryptGcm() refuses at its size check, so this key opens only
    // legacy text.
    return MasterKey(QByteArray(), legacy.bytes);
}

QByteArray deriveCredentialKey(const QByteArray& password, const QByteArray& salt)
{
    return pbkdf2(password, salt, Iterations, EVP_sha256(), MasterKey::KeySize);
}

QByteArray deriveLegacyCredentialKey(const QByteArray& password, const QByteArray& salt)
{
    return pbkdf2(password, salt, LegacyIterations, EVP_sha3_512(), MasterKey::LegacyKeySize);
}

std::optional<QByteArray> decryptCredentials(const QByteArray& stored, const MasterKey& key)
{
    if (stored.isEmpty())
        return std::nullopt;
    const bool legacy = isLegacyCredentials(stored);
    const std::optional<QByteArray> sealed = decodeBase64(legacy ? stored : stored.mid(Prefix.size()));
    if (!sealed)
        return std::nullopt;
    std::optional<QByteArray> plain = legacy ? decryptLegacy(*sealed, key.legacyKey()) : decryptGcm(*sealed, key.key());
    // A wrong key can by chance leave valid CBC padding, roughly once in 256 tries, so legacy text
    // needs this second test. It also means that only a JSON object can be read back.
    if (!plain || !isJsonObject(*plain)) {
        if (plain)
            wipe(*plain);
        return std::nullopt;
    }
    return plain;
}

QByteArray encryptCredentials(const QByteArray& json, const MasterKey& key)
{
    if (!key.canEncrypt())
        return QByteArray();
    // 100 bytes of JSON make 12 + 100 + 16 = 128 bytes, which is 172 characters in Base64 and 175
    // with the prefix.
    QByteArray sealed(NonceSize + json.size() + TagSize, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<unsigned char*>(sealed.data());
    CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int last = 0;
    // Each call draws a new nonce, because GCM loses its protection when one is repeated under the
    // same key. The tag can be fetched only after the final step and goes right behind the
    // ciphertext.
    if (RAND_bytes(bytes, NonceSize) != 1 || !context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.key().constData()), bytes) != 1
        || EVP_EncryptUpdate(context.get(), bytes + NonceSize, &written, reinterpret_cast<const unsigned char*>(json.constData()), json.size()) != 1
        || EVP_EncryptFinal_ex(context.get(), bytes + NonceSize + written, &last) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, TagSize, bytes + NonceSize + written + last) != 1)
        return QByteArray();
    return Prefix + sealed.toBase64();
}

bool isLegacyCredentials(const QByteArray& stored)
{
    // Empty text is neither form; it means that nothing is stored.
    return !stored.isEmpty() && !stored.startsWith(Prefix);
}

QByteArray masterKeyCheck(const MasterKey& key)
{
    if (!key.canEncrypt())
        return QByteArray();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The same key gives the same text, 32 bytes as 44 characters, so a key can be compared with
    // an earlier one without opening any credentials.
    if (HMAC(EVP_sha256(), key.key().constData(), key.key().size(), reinterpret_cast<const unsigned char*>(CheckLabel.constData()),
             size_t(CheckLabel.size()), mac, &length) == nullptr)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(mac), int(length)).toBase64();
}

QByteArray makeFingerprint()
{
    quint64 number = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&number), sizeof number) != 1)
        return QByteArray();
    // The hash runs over the decimal digits of the random number. The 64 bytes of SHA-512 become
    // 88 characters, and each call starts from a new number.
    const QByteArray text = QByteArray::number(number);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.constData(), size_t(text.size()), digest, &length, EVP_sha512(), nullptr) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toBase64();
}
