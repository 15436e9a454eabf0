/*
 * Checks how a master password is set up, confirmed, unlocked, refused and switched off, with
 * options and answers held in memory. The two helpers build a new prompt and a new MasterPassword
 * for each call, so only the options map and the key passed in carry over; an empty key with the
 * old options plays the next process. The collected labels show how often and in which words the
 * person was asked. They are compared whole, so a change of wording has to be made here too.
 */
#include "support/MasterPasswordDoubles.h"

#include "terminal/MasterPassword.h"

#include <gtest/gtest.h>

namespace {

const QByteArray Credentials = R"({"Password":"hunter2","session.user":"alice"})";

const QString First = QStringLiteral("Please input master password, empty to disable:");
const QString Confirm = QStringLiteral("Please confirm master password:");
const QString Mismatch = QStringLiteral("The passwords differ. Please input master password, empty to disable:");
const QString Entry = QStringLiteral("Please input master password:");
const QString Wrong = QStringLiteral("Wrong master password. Please input master password:");

// The answers are used in order: nullopt cancels, while an empty QString is a real answer, the
// empty password. labels is overwritten and not appended to, so one list can serve several calls.
MasterPassword::Result setUp(MapOptions& options, std::vector<std::optional<QString>> answers, MasterKey& key,
                             QStringList* labels = nullptr)
{
    ScriptedPrompt prompt;
    prompt.answers = std::move(answers);
    const MasterPassword::Result result = MasterPassword(options, prompt).setUp(key);
    if (labels != nullptr)
        *labels = prompt.labels;
    return result;
}

// Works like setUp above but runs unlock, which asks for the password once per try and without a
// confirmation.
MasterPassword::Result unlock(MapOptions& options, std::vector<std::optional<QString>> answers, MasterKey& key,
                              QStringList* labels = nullptr)
{
    ScriptedPrompt prompt;
    prompt.answers = std::move(answers);
    const MasterPassword::Result result = MasterPassword(options, prompt).unlock(key);
    if (labels != nullptr)
        *labels = prompt.labels;
    return result;
}

} // namespace

TEST(MasterPassword, SetUpRecordsSaltAndCheckAndALaterProcessUnlocksOnce)
{
    MapOptions options;
    MasterKey key;
    QStringList labels;
    ASSERT_EQ(setUp(options, {QStringLiteral("s3cret"), QStringLiteral("s3cret")}, key, &labels), MasterPassword::Unlocked);
    EXPECT_EQ(labels, QStringList({First, Confirm}));
    EXPECT_EQ(options.values.value("application.fingerprint").toByteArray().size(), 88);
    EXPECT_EQ(options.values.value("application.masterPassword"), QVariant(true));
    EXPECT_FALSE(options.values.value("application.masterKeyCheck").toByteArray().isEmpty());
    ASSERT_TRUE(key.canEncrypt());
    const QByteArray stored = encryptCredentials(Credentials, key);
    // The password must not appear in clear in any recorded value, the salt and the check value
    // included.
    for (const QVariant& value : options.values)
        EXPECT_FALSE(value.toString().contains(QStringLiteral("s3cret")));

    // The next process holds no key: one prompt unlocks it, and the held key asks no more.
    MasterKey later;
    ASSERT_EQ(unlock(options, {QStringLiteral("s3cret")}, later, &labels), MasterPassword::Unlocked);
    EXPECT_EQ(labels, QStringList({Entry}));
    EXPECT_EQ(decryptCredentials(stored, later), std::optional<QByteArray>(Credentials));
    // later already holds a key, so set-up succeeds without a question; the empty list has no
    // answer to give if one were asked.
    EXPECT_EQ(setUp(options, {}, later, &labels), MasterPassword::Unlocked);
    EXPECT_TRUE(labels.isEmpty());
}

TEST(MasterPassword, WrongPasswordIsAskedAgainAndCancelLeavesNoKey)
{
    MapOptions options;
    MasterKey key;
    ASSERT_EQ(setUp(options, {QStringLiteral("right"), QStringLiteral("right")}, key), MasterPassword::Unlocked);

    MasterKey later;
    QStringList labels;
    EXPECT_EQ(unlock(options, {QStringLiteral("wrong"), QStringLiteral("right")}, later, &labels), MasterPassword::Unlocked);
    EXPECT_EQ(labels, QStringList({Entry, Wrong}));
    // Salt and password are the same as at set-up, so the derived key has to be the same too;
    // otherwise stored logins could not be read.
    EXPECT_EQ(later.key(), key.key());

    MasterKey refused;
    // One wrong try followed by a cancel must not leave the key of the wrong password behind.
    EXPECT_EQ(unlock(options, {QStringLiteral("wrong"), std::nullopt}, refused, &labels), MasterPassword::Cancelled);
    EXPECT_TRUE(refused.isEmpty());
}

TEST(MasterPassword, MismatchedConfirmationAsksAgainAndRecordsNothingUntilTheyAgree)
{
    MapOptions options;
    MasterKey key;
    QStringList labels;
    // "one" and "two" differ, so the first question returns with the mismatch text, and the cancel
    // there ends the set-up.
    EXPECT_EQ(setUp(options, {QStringLiteral("one"), QStringLiteral("two"), std::nullopt}, key, &labels),
              MasterPassword::Cancelled);
    EXPECT_EQ(labels, QStringList({First, Confirm, Mismatch}));
    // Not even the salt may remain, because a recorded fingerprint alone makes unlock ask for a
    // password.
    EXPECT_TRUE(options.values.isEmpty());
    EXPECT_TRUE(key.isEmpty());

    // Two rounds: "one" against "two" fails, then "two" against "two" agrees.
    EXPECT_EQ(setUp(options, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("two"), QStringLiteral("two")}, key),
              MasterPassword::Unlocked);
    const QByteArray salt = options.values.value("application.fingerprint").toByteArray();
    ASSERT_EQ(salt.size(), 88);
    // The key comes from the password both entries agreed on and from the recorded salt, not from
    // the failed round.
    EXPECT_EQ(key.key(), deriveCredentialKey("two", salt));
}

TEST(MasterPassword, EmptyPasswordAtSetUpStoresNoCredentialsButOldRecordsStillRead)
{
    MapOptions options;
    MasterKey key;
    // Two empty strings are an empty password and its confirmation, not a cancel.
    ASSERT_EQ(setUp(options, {QString(), QString()}, key), MasterPassword::Disabled);
    EXPECT_EQ(options.values.value("application.masterPassword"), QVariant(false));
    EXPECT_EQ(options.values.value("application.fingerprint").toByteArray().size(), 88);
    // There is no password to check later, so only the salt and the false flag are recorded.
    EXPECT_FALSE(options.values.contains("application.masterKeyCheck"));
    EXPECT_TRUE(key.isEmpty());

    // Unlocking asks nothing and gives only the key for records without prefix.
    QStringList labels;
    EXPECT_EQ(unlock(options, {}, key, &labels), MasterPassword::Disabled);
    EXPECT_TRUE(labels.isEmpty());
    EXPECT_FALSE(key.canEncrypt());
    // The legacy key is derived from an empty password and the recorded salt. It serves for
    // reading old records, while canEncrypt() stays false so that no new ones are written.
    EXPECT_EQ(key.legacyKey(), deriveLegacyCredentialKey(QByteArray(), options.values.value("application.fingerprint").toByteArray()));
}

TEST(MasterPassword, NotSetUpAsksNothing)
{
    MapOptions options;
    MasterKey key;
    QStringList labels;
    // The answer is there in case a question comes; the empty labels prove that none did.
    EXPECT_EQ(unlock(options, {QStringLiteral("x")}, key, &labels), MasterPassword::NotSetUp);
    EXPECT_TRUE(labels.isEmpty());
    EXPECT_TRUE(key.isEmpty());
}

TEST(MasterPassword, ProfileWithoutCheckValueRecordsOneAfterAGoodDecryption)
{
    MapOptions options;
    // A salt without a check value or a masterPassword flag still counts as set up, unlike the
    // empty options in the test above.
    options.values["application.fingerprint"] = QString::fromLatin1(makeFingerprint());
    const QByteArray salt = options.values["application.fingerprint"].toByteArray();
    MasterKey key;
    // There is no check value to compare with, so unlock cannot tell a wrong password from the
    // right one here. That is why the check should be recorded only for a key that has proved
    // itself.
    ASSERT_EQ(unlock(options, {QStringLiteral("old")}, key), MasterPassword::Unlocked);
    ScriptedPrompt unused;
    MasterPassword(options, unused).recordCheck(key);
    EXPECT_EQ(options.values.value("application.masterKeyCheck").toByteArray(), masterKeyCheck(MasterKey::derive("old", salt)));

    MasterKey later;
    QStringList labels;
    // With the check recorded, "0ld", spelled with a zero, is turned down and the question comes
    // again.
    EXPECT_EQ(unlock(options, {QStringLiteral("0ld"), QStringLiteral("old")}, later, &labels), MasterPassword::Unlocked);
    EXPECT_EQ(labels, QStringList({Entry, Wrong}));
}
