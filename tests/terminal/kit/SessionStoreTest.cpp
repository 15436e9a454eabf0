/*
 * Exercises SessionStore over the session list and use counts held in the CTerminalConfig
 * singleton, and over the file that save writes. The fixture empties both before each test, and a
 * test then fills the list through storeSessions, append or a direct assignment. The list checks
 * look identifiers up, remove and append records, and count uses. The saving checks read the file
 * back, look at its permissions, and make the write fail to see the error text and the warning
 * dialog.
 */
#include "TerminalKitFixture.h"

#include "support/ModalDialogCloser.h"
#include "terminal/SessionStore.h"

#include <sys/stat.h>

namespace {

using SessionStoreTest = TerminalKitFixture;

QString uuidAt(const Json::Value& sessions, int index)
{
    return QString::fromStdString(sessions[index]["session.uuid"].asString());
}

} // namespace

TEST_F(SessionStoreTest, FindAndRemoveTakeTheFirstOfTwoEqualIdentifiers)
{
    storeSessions(R"([{"session.uuid": "a", "session.label": "first"}, {"session.uuid": "b"},
                      {"session.uuid": "a", "session.label": "second"}])");
    SessionStore store;
    // The two records share the identifier "a", so the label is what tells which of them was
    // answered.
    EXPECT_EQ(store.find("a", false)["session.label"].asString(), "first");
    EXPECT_TRUE(store.find("missing", false).isNull());
    EXPECT_TRUE(store.find("", false).isNull());

    store.remove("a");
    ASSERT_EQ(store.sessions().size(), 2u);
    // Removing the first "a" moves "b" from index 1 to 0, and the second "a" becomes the one that
    // find answers.
    EXPECT_EQ(uuidAt(store.sessions(), 0), "b");
    EXPECT_EQ(store.find("a", false)["session.label"].asString(), "second");
    store.remove(""); // no identifier: nothing goes
    EXPECT_EQ(store.sessions().size(), 2u);
}

TEST_F(SessionStoreTest, OnlyACountedFindOfAStoredSessionCountsAUse)
{
    storeSessions(R"([{"session.uuid": "a"}])");
    SessionStore store;
    store.find("a", false);
    EXPECT_EQ(store.useCount("a"), 0);
    store.find("a", true);
    EXPECT_EQ(store.useCount("a"), 1);
    store.find("a", true);
    EXPECT_EQ(store.useCount("a"), 2);
    store.find("nobody", true);
    // Looks in the map itself, because a count of 0 from useCount would not show whether an entry
    // had been made.
    EXPECT_FALSE(config()->sessionUseCounts.contains("nobody"));
}

TEST_F(SessionStoreTest, AppendMakesAnArrayOfAListThatIsNone)
{
    SessionStore store;
    Json::Value record(Json::objectValue);
    record["session.uuid"] = "x";
    for (const char* before : {"null", R"({"session.uuid": "old"})"}) {
        // The list is replaced after the store was built, so append has to work on the
        // configuration's current list. In the second round the object with "old" is dropped,
        // which leaves "x" alone at index 0.
        config()->sessions = parseJson(before);
        if (config()->sessions.isNull())
            config()->sessions = Json::Value();
        store.append(record);
        ASSERT_TRUE(store.sessions().isArray()) << before;
        ASSERT_EQ(store.sessions().size(), 1u) << before;
        EXPECT_EQ(uuidAt(store.sessions(), 0), "x");
    }
}

TEST_F(SessionStoreTest, SaveWritesAFileOnlyItsOwnerReads)
{
    SessionStore store;
    EXPECT_TRUE(store.save()); // no list: nothing written, nothing wrong
    EXPECT_FALSE(QFile::exists(store.path()));

    Json::Value record(Json::objectValue);
    record["session.uuid"] = "x";
    record["session.autoLogin"] = "secret";
    store.append(record);
    QString error;
    ASSERT_TRUE(store.save(&error)) << error.toStdString();
    Json::Value written;
    ASSERT_TRUE(readJsonFile(store.path(), written));
    EXPECT_EQ(written, store.sessions());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store.path()).constData(), &info), 0);
    // st_mode carries the file type as well; the mask leaves the permission bits, and 0600 is read
    // and write for the owner with nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SessionStoreTest, AFailedSaveIsAnsweredAndShown)
{
    // A folder where the file should be fails the write whoever runs the test.
    QDir().mkpath(config()->sessionsPath());
    SessionStore store;
    // Without a list save writes nothing and succeeds, so a record is needed for the write to be
    // tried at all.
    store.append(Json::Value(Json::objectValue));
    QString error;
    EXPECT_FALSE(store.save(&error));
    EXPECT_FALSE(error.isEmpty());

    // Has to exist before saveOrWarn, which shows a modal dialog and would otherwise wait for
    // someone to close it.
    ModalDialogCloser closer;
    EXPECT_FALSE(store.saveOrWarn(nullptr));
    EXPECT_EQ(closer.count(), 1);
    EXPECT_TRUE(closer.lastText().contains(QStringLiteral("user.sessions"))) << closer.lastText().toStdString();
}
