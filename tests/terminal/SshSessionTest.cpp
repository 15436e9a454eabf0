/*
 * Tests SSH sessions against an OpenSSH server started once for the suite, from the host key check
 * through login and shell to the end of the connection. The fixture connects sessions, owns them
 * and gathers their errors, while every test gets a fresh folder, so the host starts out unknown.
 * Tests that swap the server's host key have it put back afterwards. The plain tests at the start
 * need no server: they check the known-hosts file and the ordering of algorithms. The last two
 * drive a terminal view and its login wizard with simulated keys and clicks, down to a login that
 * needs no input.
 */
#include "support/LoopbackSession.h"
#include "support/MessageBoxes.h"
#include "support/OpenSshServer.h"
#include "support/ScreenDump.h"
#include "support/TerminalViewSize.h"
#include "support/WaitUntil.h"

#include "terminal/CredentialCipher.h"
#include "terminal/KnownHosts.h"
#include "terminal/LoginWizard.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SessionKeys.h"
#include "terminal/SessionRequests.h"
#include "terminal/SessionStore.h"
#include "terminal/SshBridge.h"
#include "terminal/SshSession.h"
#include "terminal/SuperLoginSession.h"
#include "terminal/TerminalView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// A file that cannot be opened reads as empty, so a caller cannot tell a missing file from an
// empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One server for the suite: making its keys and its user takes a while.
class SshSessionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The object stays allocated even when the start fails. The reason left in skipReason is
        // what makes SetUp skip each test, so no test body runs against a server that is not
        // there.
        server = new OpenSshServer;
        if (!server->start(*skipReason))
            return;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    // The skip ends only SetUp and keeps the body from running; TearDown is still called and has
    // to cope with a test that did nothing.
    void SetUp() override
    {
        if (!skipReason->isEmpty())
            GTEST_SKIP() << qPrintable(*skipReason);
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        // Sessions go first, while the error list they append to still exists: errors is declared
        // after sessions, so the fixture's destructor would destroy it before them. It also ends
        // the clients before the server restarts.
        sessions.clear();
        QString why;
        // The server is shared, so a key left swapped would make later tests see the wrong host
        // key. Fixtures are made anew for each test, hence the flag starts false every time.
        if (swappedKey && !server->restart(OpenSshServer::Normal, why))
            ADD_FAILURE() << qPrintable(why);
    }

    // Restarts the shared server with another host key. The flag is set before the restart, so
    // TearDown puts the normal key back even when this restart fails.
    void swapHostKey(OpenSshServer::HostKey key)
    {
        QString why;
        swappedKey = true;
        ASSERT_TRUE(server->restart(key, why)) << qPrintable(why);
    }

    // The trailing slash matters: file names are appended to this path directly.
    QString sshFolder() const { return folder.filePath(QStringLiteral("Ssh/")); }
    QString knownHostsPath() const { return sshFolder() + "known_hosts"; }

    // A connected SSH session made the way the view makes it; errors are collected.
    SshSession* connectSession(QVariantMap extra = {})
    {
        QVariantMap record = {{"session.protocol", "SSH"}, {"session.target", "127.0.0.1"},
                              {"session.port", QString::number(server->port())}, {"session.term", "xterm"},
                              {"window.rows", 24}, {"window.columns", 80}};
        // Entries in extra replace the defaults of the same name, and new names are added beside
        // them.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            record.insert(it.key(), it.value());
        auto* session = qobject_cast<SshSession*>(SuperSession::create(sessionRecord(record)));
        if (session == nullptr)
            return nullptr;
        // The fixture owns the session from here on; callers get a plain pointer that is valid
        // until TearDown.
        sessions.emplace_back(session);
        session->setSshFolder(sshFolder());
        // Errors of all sessions of a test land in one list as code and text, for example "-1 Auto
        // login failed, please try again."
        QObject::connect(session, &SuperSession::error, [this](int code, const QString& text) {
            errors << QStringLiteral("%1 %2").arg(code).arg(text);
        });
        session->open();
        // Any error in the list ends the wait, even one from an earlier session. A test that
        // connects again after a failure must clear the list first, or it gets a null pointer at
        // once.
        if (!processEventsUntil([&] { return session->state() == Orsk::Connected || !errors.isEmpty(); }))
            return nullptr;
        return session->state() == Orsk::Connected ? session : nullptr;
    }

    // Known, logged in with the password, shell open at 24 by 80.
    SshSession* shellSession(const QVariantMap& extra = {})
    {
        SshSession* session = connectSession(extra);
        if (session == nullptr)
            return nullptr;
        // Login is refused while the host key is not accepted, so an unknown host is recorded
        // first. A changed or mismatched key is left alone here and makes the password step below
        // fail, which gives the caller null.
        if (session->verifyKnownHost() == Orsk::ServerUnknown)
            session->writeKnownHost();
        if (session->authPassword(server->password(), OpenSshServer::user()) != int(Orsk::AuthSuccess))
            return nullptr;
        session->openShell();
        return session;
    }

    // Keeps the event loop running until the text turns up in the screen dump, where each row ends
    // with "|". A wanted text such as "24 80|" therefore also pins the end of the row.
    static bool screenHas(SshSession* session, const char* text)
    {
        return processEventsUntil([&] {
            return usedScreenText(session->terminal().screen()).find(text) != std::string::npos;
        });
    }

    static OpenSshServer* server;
    // Empty means that the server is up. The string is created at program start, before
    // SetUpTestSuite writes to it.
    static QString* skipReason;
    QTemporaryDir folder;
    std::vector<std::unique_ptr<SshSession>> sessions;
    QStringList errors;
    // Set by swapHostKey and read by TearDown, which restarts the server only when needed.
    bool swappedKey = false;
};

OpenSshServer* SshSessionTest::server = nullptr;
QString* SshSessionTest::skipReason = new QString;

// The fingerprints OpenSSH itself gives for a public key file.
QByteArray sha1Hex(const QString& publicKeyPath)
{
    // A public key file holds the type, the key in base64 and a comment, parted by spaces. The
    // fingerprint is the hash of the decoded second field, here as hex pairs joined by colons.
    const QByteArray blob = QByteArray::fromBase64(readFile(publicKeyPath).split(' ').value(1));
    return QCryptographicHash::hash(blob, QCryptographicHash::Sha1).toHex(':');
}

QByteArray sha256Text(const QString& publicKeyPath)
{
    const QByteArray blob = QByteArray::fromBase64(readFile(publicKeyPath).split(' ').value(1));
    // OpenSSH prints SHA-256 fingerprints as base64 without the closing "=" signs, so the padding
    // is left off.
    return "SHA256:" + QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toBase64(QByteArray::OmitTrailingEquals);
}

// Logins that store or read a stored login derive a key from the master password, which is slow
// by design and slower still on a loaded machine.
constexpr std::chrono::seconds kKeyDerivationLimit(60);

// The login wizard a view shows, driven as a person does: which page is up, its first field,
// its check boxes by text and its Continue button.
struct WizardDriver
{
    // Not owned, and null until showsHostPage finds it. The view removes the wizard after a login,
    // so from then on the pointer must not be used; the tests ask the view for a LoginWizard child
    // instead.
    LoginWizard* wizard = nullptr;

    // Finds the wizard of view; true once it shows its host page.
    bool showsHostPage(QWidget& view)
    {
        // Looked up again on each call, because the wizard may be created only after the waiting
        // has begun.
        wizard = view.findChild<LoginWizard*>();
        return wizard != nullptr && wizard->isVisible() && onPage(LoginWizard::HostPage);
    }
    // Searches the page on top only and passes over hidden fields, so it gives the field a person
    // would type in first, or null when the page shows none.
    QLineEdit* firstField() const
    {
        for (QLineEdit* field : wizard->findChild<QStackedWidget*>()->currentWidget()->findChildren<QLineEdit*>())
            if (field->isVisible())
                return field;
        return nullptr;
    }
    bool onPage(int page) const
    {
        // The page number alone is not enough: a field must be visible too, so that the key clicks
        // that follow have a target.
        return wizard->findChild<QStackedWidget*>()->currentIndex() == page && firstField() != nullptr;
    }
    // The text must match in full, including the "&" that marks the shortcut letter. Returns null
    // when no box has it, and a hidden box is found as well, so callers check isVisible where that
    // matters.
    QCheckBox* box(const char* text) const
    {
        for (QCheckBox* found : wizard->findChildren<QCheckBox*>())
            if (found->text() == QLatin1String(text))
                return found;
        return nullptr;
    }
    void clickContinue() const
    {
        // The Continue button is found by its role as the box's Ok button, whatever its caption.
        QTest::mouseClick(wizard->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
};

} // namespace

TEST(KnownHostsFile, NamesCarryThePortUnlessItIs22)
{
    // Port 22 is the SSH default and leaves the bare name; another port gives the bracketed form,
    // so servers on one host with different ports keep separate entries.
    EXPECT_EQ(KnownHosts::hostName("127.0.0.1", 2222), "[127.0.0.1]:2222");
    EXPECT_EQ(KnownHosts::hostName("example.org", 22), "example.org");
}

TEST(KnownHostsFile, RemovesOnlyTheFirstMatchingLine)
{
    // Three lines begin with the name. Only the one with OLD1 goes; OLD2 stays, and so does the
    // last line, which has a name and no key.
    const QByteArray content = "a ssh-ed25519 AAA1\n[h]:2222 ssh-ed25519 OLD1\nb ssh-rsa BBB\n[h]:2222 ssh-rsa OLD2\n[h]:2222\n";
    EXPECT_EQ(KnownHosts::withoutFirstLineOf(content, "[h]:2222"),
              "a ssh-ed25519 AAA1\nb ssh-rsa BBB\n[h]:2222 ssh-rsa OLD2\n[h]:2222\n");
    // The name is compared whole: a prefix or a name inside a line does not match.
    EXPECT_EQ(KnownHosts::withoutFirstLineOf(content, "[h]:222"), content);
    EXPECT_EQ(KnownHosts::withoutFirstLineOf(content, "ssh-rsa"), content);
}

TEST(KnownHostsFile, RecordingMakesTheFileAndFolderOwnerOnly)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Ssh/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // These are Qt's hexadecimal permission digits, in the order owner, user, group and others:
    // the folder starts readable by everyone, so the test sees the rights being tightened.
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
    const QString path = folder + "known_hosts";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The last line has no newline on purpose: the new entry must start on a line of its own
        // and not be glued to KEEP.
        old.write("[h]:2222 ssh-ed25519 OLD\nother ssh-rsa KEEP");
    }
    QFile::setPermissions(path, QFileDevice::Permissions(0x6644));

    QString why;
    ASSERT_TRUE(KnownHosts::record(folder, "[h]:2222 ssh-ed25519 NEW\n", "[h]:2222", &why)) << qPrintable(why);
    // The old line of the name is gone, the other host's line has gained its newline and the new
    // entry stands last.
    EXPECT_EQ(readFile(path), "other ssh-rsa KEEP\n[h]:2222 ssh-ed25519 NEW\n");
    // The mask 0x0777 drops the owner digit, and 0x0600 is what remains: reading and writing for
    // the user, nothing for group and others.
    EXPECT_EQ(QFile::permissions(path) & QFileDevice::Permissions(0x0777), QFileDevice::Permissions(0x0600));
    EXPECT_EQ(QFile::permissions(folder) & QFileDevice::Permissions(0x0777), QFileDevice::Permissions(0x0700));
}

TEST(SshAlgorithmOrder, OrdersOnlyWhatIsEnabledByDefault)
{
    // Stands for the algorithms enabled by default, in their default order; a preference can move
    // these names but not add to them.
    const QStringList defaults = {"a", "b", "c", "d"};
    struct Case { QStringList preferred; QStringList expected; };
    const Case cases[] = {
        {{}, {"a", "b", "c", "d"}},
        {{"c", "a"}, {"c", "a", "b", "d"}},          // named first, the rest keep their order
        {{"weak", "d", "d", "b"}, {"d", "b", "a", "c"}}, // unknown names and repeats dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(SshAlgorithms::ordered(c.preferred, defaults), c.expected) << qPrintable(c.preferred.join(','));
    // Spaces around the names are trimmed, and the trailing comma does not yield an empty name.
    EXPECT_EQ(SshAlgorithms::namesOf(QStringLiteral(" aes256-ctr, aes128-ctr ,")), QStringList({"aes256-ctr", "aes128-ctr"}));
}

TEST_F(SshSessionTest, UnknownHostIsRecordedUnderItsPortThenKnown)
{
    SshSession* session = connectSession();
    ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
    // Each test has its own empty folder, so the first meeting with the server finds no entry.
    EXPECT_EQ(session->verifyKnownHost(), Orsk::ServerUnknown);
    // The expected values are computed from the server's key file, independently of the session's
    // own code.
    EXPECT_EQ(session->fingerprint(Orsk::Sha1).toLatin1(), sha1Hex(server->hostKeyPath(OpenSshServer::Normal) + ".pub"));
    EXPECT_EQ(session->fingerprint(Orsk::Sha256).toLatin1(), sha256Text(server->hostKeyPath(OpenSshServer::Normal) + ".pub"));
    EXPECT_TRUE(session->serverBanner().startsWith("SSH-2.0-OpenSSH")) << qPrintable(session->serverBanner());
    EXPECT_FALSE(session->opensshVersion().isEmpty());

    EXPECT_EQ(session->writeKnownHost(), 0);
    const QByteArray recorded = readFile(knownHostsPath());
    EXPECT_TRUE(recorded.startsWith("[127.0.0.1]:" + QByteArray::number(server->port()) + " ssh-ed25519 ")) << recorded.constData();
    // The mask 0x0077 keeps the digits of group and others, and both must be zero.
    EXPECT_EQ(QFile::permissions(knownHostsPath()) & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
    // Zero means that an entry was written. A key already on file gives ServerKnown instead, and
    // the next check shows the file was not touched.
    EXPECT_EQ(session->writeKnownHost(), Orsk::ServerKnown); // nothing more to write
    EXPECT_EQ(readFile(knownHostsPath()), recorded);

    // A second session reads the file anew, so the entry is proved to work from disk and not just
    // from the first session's memory.
    SshSession* again = connectSession();
    ASSERT_NE(again, nullptr) << qPrintable(errors.join('\n'));
    EXPECT_EQ(again->verifyKnownHost(), Orsk::ServerKnown);
}

TEST_F(SshSessionTest, ChangedKeyBlocksLoginUntilTheNewKeyReplacesOnlyItsLine)
{
    SshSession* first = connectSession();
    ASSERT_NE(first, nullptr) << qPrintable(errors.join('\n'));
    ASSERT_EQ(first->writeKnownHost(), 0);
    const QString recorded = first->fingerprint(Orsk::Sha256);
    const QByteArray name = "[127.0.0.1]:" + QByteArray::number(server->port());
    // Lines of other hosts around it, and a second line of the same name, stay as they are.
    const QByteArray original = readFile(knownHostsPath());
    {
        QFile file(knownHostsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The neighbouring lines carry real keys taken from the server's files, so they have the
        // form of true entries.
        const QByteArray client = readFile(server->clientKeyPath() + ".pub").split(' ').value(1);
        const QByteArray rsa = readFile(server->hostKeyPath(OpenSshServer::Rsa) + ".pub").split(' ').value(1);
        // The file now reads before, the recorded ed25519 key, an RSA key under the same name,
        // after. The entry to be replaced is thus neither the first line nor the only one of its
        // name.
        file.write("before ssh-ed25519 " + client + "\n" + original + name + " ssh-rsa " + rsa + "\nafter ssh-ed25519 "
                   + client + "\n");
    }

    // The first session has recorded the old key, so the new connection meets a different key of
    // the same type under a known name.
    swapHostKey(OpenSshServer::Changed);
    SshSession* session = connectSession();
    ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
    EXPECT_EQ(session->verifyKnownHost(), Orsk::ServerChanged);
    // The warning names the key an acceptance would replace beside the new one.
    EXPECT_EQ(session->knownFingerprint(), recorded);
    EXPECT_NE(session->fingerprint(Orsk::Sha256), recorded);
    // The password is right, so the error can only come from the key check. It is AuthError and
    // not AuthDenied, the code for a password the server turned down.
    EXPECT_EQ(session->authPassword(server->password(), OpenSshServer::user()), int(Orsk::AuthError));
    EXPECT_EQ(session->authNone(OpenSshServer::user()), int(Orsk::AuthError));
    EXPECT_FALSE(server->log().contains("Accepted password"));

    EXPECT_EQ(session->writeKnownHost(), 0);
    const QList<QByteArray> lines = readFile(knownHostsPath()).split('\n');
    // Four entries and the empty piece after the last newline make five. The old line has left
    // second place and its replacement stands at the end, so the RSA line moved up from third to
    // second.
    ASSERT_EQ(lines.size(), 5) << readFile(knownHostsPath()).constData(); // the last one is empty
    EXPECT_TRUE(lines[0].startsWith("before ssh-ed25519 "));
    EXPECT_TRUE(lines[1].startsWith(name + " ssh-rsa "));
    EXPECT_TRUE(lines[2].startsWith("after ssh-ed25519 "));
    EXPECT_TRUE(lines[3].startsWith(name + " ssh-ed25519 "));
    // Same name and same type as before, so this comparison is what shows that the key itself is
    // new.
    EXPECT_NE(lines[3] + "\n", original);
    // The same session sees the accepted key without connecting again, and this is what opens the
    // way for the login below.
    EXPECT_EQ(session->verifyKnownHost(), Orsk::ServerKnown);
    EXPECT_EQ(session->authPassword(server->password(), OpenSshServer::user()), int(Orsk::AuthSuccess));
    // The server logs accepted passwords: its silence above meant nothing was sent.
    EXPECT_TRUE(processEventsUntil([&] { return server->log().contains("Accepted password"); }));
}

TEST_F(SshSessionTest, KeyOfAnotherTypeIsMismatched)
{
    SshSession* first = connectSession();
    ASSERT_NE(first, nullptr) << qPrintable(errors.join('\n'));
    ASSERT_EQ(first->writeKnownHost(), 0);
    // The file holds only an ed25519 key for this host, and the server now offers RSA. That is
    // told apart from a changed key of the same type but blocks the login just the same.
    swapHostKey(OpenSshServer::Rsa);
    SshSession* session = connectSession();
    ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
    EXPECT_EQ(session->verifyKnownHost(), Orsk::ServerMismatched);
    EXPECT_EQ(session->authPassword(server->password(), OpenSshServer::user()), int(Orsk::AuthError));
}

TEST_F(SshSessionTest, NoneListsTheMethodsAndTheFirstUserNameSticks)
{
    SshSession* session = connectSession();
    ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
    QList<QVariant> states;
    // Only HostAuthing is kept: its extra value should be the same list of methods that authNone
    // returned.
    QObject::connect(session, &SuperSession::stateChanged, [&](Orsk::SessionState state, const QVariant& info) {
        if (state == Orsk::HostAuthing)
            states << info;
    });
    const QVariant methods = session->authNone(OpenSshServer::user());
    EXPECT_EQ(methods.toStringList(), QStringList({"Password", "Public Key", "Keyboard Interactive"}));
    // The state change may arrive later than the return value, so the event loop has to run first.
    ASSERT_TRUE(processEventsUntil([&] { return !states.isEmpty(); }));
    EXPECT_EQ(states.first().toStringList(), methods.toStringList());

    // A denied password leaves the connection usable, and the next attempt goes over the same
    // session.
    EXPECT_EQ(session->authPassword("wrong", "root"), int(Orsk::AuthDenied));
    // The user named first stays: "root" would be refused by AllowUsers.
    EXPECT_EQ(session->authPassword(server->password(), "root"), int(Orsk::AuthSuccess));
    session->openShell();
    // The name is filled in by the remote shell. The echoed command shows "$(id -un)" instead, so
    // it cannot satisfy the search.
    session->write("echo \"who=$(id -un)\"\r");
    EXPECT_TRUE(screenHas(session, "who=velmtest")) << usedScreenText(session->terminal().screen());
}

TEST_F(SshSessionTest, KeyboardInteractiveWaitsForEnoughAnswers)
{
    SshSession* session = connectSession();
    ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
    // Without answers the call starts the exchange and returns the server's prompts. The user is
    // named here only; the later calls pass an empty name.
    const QVariant prompts = session->authInteractive(QVariant(), OpenSshServer::user());
    ASSERT_EQ(prompts.type(), QVariant::StringList) << qPrintable(prompts.toString());
    ASSERT_EQ(prompts.toStringList().size(), 1);
    // Leaving out the first letter accepts both "Password" and "password".
    EXPECT_TRUE(prompts.toStringList().first().contains("assword")) << qPrintable(prompts.toStringList().first());
    // Fewer answers than prompts: nothing goes out, the same prompts come back.
    EXPECT_EQ(session->authInteractive(QVariantList(), QByteArray()).toStringList(), prompts.toStringList());
    // One prompt was asked, so a list with one answer completes the round.
    EXPECT_EQ(session->authInteractive(QVariantList({server->password()}), QByteArray()), int(Orsk::AuthSuccess));
}

TEST_F(SshSessionTest, ShellRunsAtTheAskedSizeAndFollowsResizes)
{
    SshSession* session = shellSession({{"window.autoAdjustRows", true}, {"window.autoAdjustColumns", true}});
    ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
    EXPECT_EQ(session->state(), Orsk::ShellOpened);
    // Three checks in one line: the terminal type, the size of 24 by 80 from the session record,
    // and that standard error reaches the same screen as standard output.
    session->write("echo \"t=$TERM\"; stty size; echo \"err=$((6*7))\" >&2\r");
    EXPECT_TRUE(screenHas(session, "t=xterm|24 80|err=42|")) << usedScreenText(session->terminal().screen());

    session->terminal().resize(30, 100);
    // The screen is cleared first, so the size found belongs to this command and not to the output
    // above.
    session->write("clear; stty size\r");
    EXPECT_TRUE(screenHas(session, "30 100|")) << usedScreenText(session->terminal().screen());
    EXPECT_EQ(session->send(QByteArray(), 0), 0);
    session->keepAlive(); // an ignore message: the connection goes on
    // A command that still gets its answer shows that the connection survived the keep-alive.
    session->write("echo \"k=$((5+5))\"\r");
    EXPECT_TRUE(screenHas(session, "k=10")) << usedScreenText(session->terminal().screen());
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join('\n'));
}

// A resize to the size the server already has sends no window change: the server's log shows
// one request per real change, in order, so a third real change proves none came between.
TEST_F(SshSessionTest, ResizeToTheSameSizeSendsNoWindowChange)
{
    SshSession* session = shellSession({{"window.autoAdjustRows", true}, {"window.autoAdjustColumns", true}});
    ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
    // The log gathers requests of the whole suite, so the test compares with the count taken
    // before its own resizes.
    const auto windowChanges = [&] { return server->log().count("request window-change"); };
    const int before = windowChanges();
    session->terminal().resize(30, 100);
    ASSERT_TRUE(processEventsUntil([&] { return windowChanges() == before + 1; })) << server->log().constData();
    session->terminal().resize(30, 100);
    // With n requests before, 30 by 100 makes n+1, its repetition adds none, and 31 by 100 makes
    // n+2. A request sent for the repetition would give n+3.
    session->terminal().resize(31, 100);
    session->write("clear; stty size\r");
    EXPECT_TRUE(screenHas(session, "31 100|")) << usedScreenText(session->terminal().screen());
    // The wait accepts more than two so that an extra request ends it at once; the exact
    // comparison after it then reports the surplus.
    ASSERT_TRUE(processEventsUntil([&] { return windowChanges() >= before + 2; }));
    EXPECT_EQ(windowChanges(), before + 2);
}

TEST_F(SshSessionTest, OutputBeforeTheShellEndsArrivesThenTheSessionCloses)
{
    SshSession* session = shellSession();
    ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
    // Output and exit are sent in one line, so the shell's end follows right behind its last text,
    // which must still reach the screen.
    session->write("echo \"bye=$((2*21))\"; exit\r");
    EXPECT_TRUE(screenHas(session, "bye=42")) << usedScreenText(session->terminal().screen());
    EXPECT_TRUE(processEventsUntil([&] { return session->state() == Orsk::Unconnected; }));
}

// The server's side of the connection is killed: the session ends once, saying why, and
// typing afterwards sends nothing and raises nothing.
TEST_F(SshSessionTest, ADroppedConnectionEndsOnceWithItsReason)
{
    SshSession* session = shellSession();
    ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
    session->write("echo \"up=$((2*21))\"\r");
    // The shell has to be answering before the cut, so that a running session is dropped and not
    // one still starting.
    ASSERT_TRUE(screenHas(session, "up=42")) << usedScreenText(session->terminal().screen());
    QSignalSpy ended(session, &SuperSession::ended);
    server->dropConnections();
    ASSERT_TRUE(processEventsUntil([&] { return ended.count() > 0; }));
    EXPECT_FALSE(ended.first().first().toString().isEmpty());
    EXPECT_EQ(session->state(), Orsk::Unconnected);
    // Errors raised by the drop itself are allowed; only those added by the typing afterwards
    // would fail the test.
    const int errorsAtEnd = errors.size();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(session->write("typed after the end\r"), 0);
    // Gives signals still queued by the writes a chance to arrive before they are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(errors.size(), errorsAtEnd);
    // Brings the screen up to date with what was written last, before its text is read.
    session->terminal().emitSnapshot();
    const std::string screen = usedScreenText(session->terminal().screen());
    const std::string line = "[Session ended: " + ended.first().first().toString().toStdString() + "]";
    EXPECT_NE(screen.find(line), std::string::npos) << screen;
    // The first and the last place of the notice are the same, which means it appears exactly
    // once.
    EXPECT_EQ(screen.find("[Session ended"), screen.rfind("[Session ended")) << screen;
}

TEST_F(SshSessionTest, RequestsFromAnotherThreadReachTheSession)
{
    SshSession* session = connectSession();
    ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
    EXPECT_FALSE(session->syncRequest(SessionRequests::HostName).isValid()); // not attached yet

    QThread thread;
    session->moveToThread(&thread);
    thread.start();
    // From here on requests are answered. The session already lives in the running thread, whose
    // event loop has to serve them while the caller waits.
    session->setAttached(true);
    EXPECT_EQ(session->syncRequest(SessionRequests::HostName).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(session->syncRequest(SessionRequests::HostAddress).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(session->syncRequest(SessionRequests::VerifyKnownHost).toInt(), Orsk::ServerUnknown);
    EXPECT_EQ(session->syncRequest(SessionRequests::WriteKnownHost).toInt(), 0);
    EXPECT_EQ(session->requestFingerprint().toLatin1(), sha1Hex(server->hostKeyPath(OpenSshServer::Normal) + ".pub"));
    EXPECT_EQ(session->syncRequest(SessionRequests::AuthNone, OpenSshServer::user()).type(), QVariant::StringList);
    // The password request takes no user: a user given beside it is not used.
    EXPECT_EQ(session->syncRequest(SessionRequests::AuthPassword, server->password(), "root").toInt(), Orsk::AuthSuccess);

    // Written in the session's thread and read in the test's, hence atomic.
    std::atomic<int> answeredCode{-1};
    QString answer;
    QObject::connect(session, &SuperSession::requestAnswered, session, [&](int code, const QVariant& result) {
        answer = result.toString();
        // Stored after the text, so once the test sees the code, the answer is complete and can be
        // read without a lock.
        answeredCode = code;
    }, Qt::DirectConnection);
    // The posted form returns at once, and its result comes through requestAnswered with the same
    // code. The argument picks SHA-256, whereas requestFingerprint above gave SHA-1.
    session->postRequest(SessionRequests::Fingerprint, int(Orsk::Sha256));
    ASSERT_TRUE(waitUntil([&] { return answeredCode == SessionRequests::Fingerprint; }));
    EXPECT_EQ(answer.toLatin1(), sha256Text(server->hostKeyPath(OpenSshServer::Normal) + ".pub"));

    std::atomic<int> lastState{-1};
    QObject::connect(session, &SuperSession::stateChanged, session,
                     [&](Orsk::SessionState state, const QVariant&) { lastState = state; }, Qt::DirectConnection);
    // Both messages go out as signals from the test's thread. The first list lacks the column
    // count and the second is complete; the shell has to open with the incomplete one sent ahead.
    emit session->asyncMessage(SessionRequests::OpenShellLater, QVariantList({"xterm", 24}), QVariant());
    emit session->asyncMessage(SessionRequests::OpenShellLater, QVariantList({"xterm", 24, 80}), QVariant());
    EXPECT_TRUE(waitUntil([&] { return lastState == Orsk::ShellOpened; }));

    // An object can be moved to another thread only from the one it lives in, so the session moves
    // itself back. The blocking call needs the worker's event loop and must come before quit, or
    // it would wait without end.
    QMetaObject::invokeMethod(session, [session] { session->moveToThread(QCoreApplication::instance()->thread()); },
                              Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    // The timers of the session and its children follow them back through queued calls, each
    // of which owns the list of its object's timers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

TEST_F(SshSessionTest, PlaintextStoredLoginIsRefusedAndReconnects)
{
    // The stored login is given as plain JSON, without the encryption that the next test applies.
    const QByteArray plain = QJsonDocument(QJsonObject{{"session.user", QString::fromLatin1(OpenSshServer::user())},
                                                       {"Password", QString::fromLatin1(server->password())}})
                                 .toJson(QJsonDocument::Compact);
    SshSession* session = connectSession({{"session.autoLogin", plain}});
    ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
    // Recording the host rules out an unknown key as the cause, so the refusal comes from the form
    // of the stored login.
    ASSERT_EQ(session->writeKnownHost(), 0);
    // A stored value is enough to offer automatic login; it is judged only when autoLogin is
    // called.
    EXPECT_TRUE(session->isAutoLogin());
    const int acceptedBefore = server->log().count("Accepted");
    EXPECT_FALSE(session->autoLogin());
    EXPECT_FALSE(session->isAutoLogin());
    EXPECT_TRUE(processEventsUntil([&] { return errors.contains("-1 Auto login failed, please try again."); }))
        << qPrintable(errors.join('\n'));
    // A fresh connection comes up; once logged in by hand, automatic login is offered again.
    ASSERT_TRUE(processEventsUntil([&] { return session->state() == Orsk::Connected; }));
    ASSERT_EQ(session->authPassword(server->password(), OpenSshServer::user()), int(Orsk::AuthSuccess));
    EXPECT_TRUE(processEventsUntil([&] { return session->isAutoLogin(); }));
    // Only that login was accepted: the password in the clear never went out.
    EXPECT_TRUE(processEventsUntil([&] { return server->log().count("Accepted") == acceptedBefore + 1; }));
}

TEST_F(SshSessionTest, AutomaticLoginOnlyWithMatchingKeyOfAKnownHost)
{
    CTerminalConfig* kit = CTerminalConfig::instance();
    const MasterKey saved = kit->masterKey;
    // A fixed key set directly needs no master password and no slow derivation. The settings
    // object is shared by the whole program, so the earlier key is put back at the end.
    kit->masterKey = MasterKey(QByteArray(MasterKey::KeySize, '\x5a'), QByteArray());
    const QString sha1 = QString::fromLatin1(sha1Hex(server->hostKeyPath(OpenSshServer::Normal) + ".pub"));
    const QString sha256 = QString::fromLatin1(sha256Text(server->hostKeyPath(OpenSshServer::Normal) + ".pub"));
    const QString user = QString::fromLatin1(OpenSshServer::user());
    const QString password = QString::fromLatin1(server->password());
    struct Case {
        const char* name;
        QJsonObject credentials;
        bool recordHost;
        bool loggedIn;
    };
    // A SHA-256 fingerprint decides whenever it is present, so a matching SHA-1 beside a wrong
    // SHA-256 does not help; SHA-1 counts only when it stands alone. A denied password falls
    // through to the keyboard-interactive answers. Without a recorded host or a user name there is
    // no login.
    const Case cases[] = {
        {"password, SHA-256 matches", {{"session.user", user}, {"ssh.serverFingerprintSha256", sha256}, {"Password", password}}, true, true},
        {"password, SHA-1 only", {{"session.user", user}, {"ssh.serverFingerprint", sha1}, {"Password", password}}, true, true},
        {"answers after a denied password",
         {{"session.user", user}, {"ssh.serverFingerprint", sha1}, {"Password", "wrong"}, {"Keyboard Interactive", QJsonArray{password}}},
         true, true},
        {"SHA-256 differs, SHA-1 matches",
         {{"session.user", user}, {"ssh.serverFingerprint", sha1}, {"ssh.serverFingerprintSha256", "SHA256:other"}, {"Password", password}},
         true, false},
        {"SHA-1 differs", {{"session.user", user}, {"ssh.serverFingerprint", "00:11"}, {"Password", password}}, true, false},
        {"host not recorded", {{"session.user", user}, {"ssh.serverFingerprint", sha1}, {"Password", password}}, false, false},
        {"no user", {{"ssh.serverFingerprint", sha1}, {"Password", password}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the entry written by an earlier case would make the host known in the case
        // that needs it unrecorded.
        QFile::remove(knownHostsPath());
        // A refused case leaves its error behind, and connectSession would take that for a failure
        // of the next connection.
        errors.clear();
        // Encrypted with the same key that the session finds in the settings, so decryption
        // succeeds and only the contents of the login decide the case.
        const QByteArray stored = encryptCredentials(QJsonDocument(c.credentials).toJson(QJsonDocument::Compact), kit->masterKey);
        SshSession* session = connectSession({{"session.autoLogin", stored}});
        ASSERT_NE(session, nullptr) << qPrintable(errors.join('\n'));
        if (c.recordHost) {
            ASSERT_EQ(session->writeKnownHost(), 0);
        }
        const int acceptedBefore = server->log().count("Accepted");
        EXPECT_EQ(session->autoLogin(), c.loggedIn);
        if (c.loggedIn) {
            EXPECT_TRUE(processEventsUntil([&] { return server->log().count("Accepted") == acceptedBefore + 1; }));
            // The rest of the loop deals with refusals only.
            continue;
        }
        EXPECT_FALSE(session->isAutoLogin());
        EXPECT_TRUE(processEventsUntil([&] { return errors.contains("-1 Auto login failed, please try again."); }))
            << qPrintable(errors.join('\n'));
        // The stored password never went out: the next login accepted is the one typed by hand.
        ASSERT_TRUE(processEventsUntil([&] { return session->state() == Orsk::Connected; }));
        ASSERT_EQ(session->authPassword(server->password(), OpenSshServer::user()), int(Orsk::AuthSuccess));
        EXPECT_TRUE(processEventsUntil([&] { return server->log().count("Accepted") == acceptedBefore + 1; }));
        EXPECT_EQ(server->log().count("Accepted"), acceptedBefore + 1);
    }
    kit->masterKey = saved;
}

// A person's path: the view shows the login wizard for an unknown host, the user name and the
// password typed there log in, and the shell answers in the view.
TEST_F(SshSessionTest, ViewLogsInThroughTheWizardAndShowsTheShell)
{
    SuperLoginSession::registerLoginPage();
    TerminalView view;
    view.resize(800, 500);
    view.show();
    const QVariantMap record = {{"session.protocol", "SSH"}, {"session.target", "127.0.0.1"},
                                {"session.port", QString::number(server->port())}, {"session.term", "xterm"},
                                {"window.rows", 24}, {"window.columns", 80}};
    auto* session = qobject_cast<SshSession*>(SuperSession::create(sessionRecord(record)));
    ASSERT_NE(session, nullptr);
    // Set before the view gets the session, so the host key is looked up in the test's folder and
    // not in the user's own.
    session->setSshFolder(sshFolder());
    view.setSession(session);

    WizardDriver login;
    ASSERT_TRUE(processEventsUntil([&] { return login.showsHostPage(view); }));
    QTest::keyClicks(login.firstField(), OpenSshServer::user());
    if (QCheckBox* remember = login.box("&Remember this host"))
        remember->setChecked(true);
    login.clickContinue();
    // Joins the texts of the visible labels, for instance an error on the page, to explain a
    // wizard that does not move on. It is evaluated only when the check fails.
    auto shown = [&] {
        QString text;
        for (QLabel* label : login.wizard->findChildren<QLabel*>())
            if (label->isVisible())
                text += label->text() + " | ";
        return text.toStdString();
    };
    ASSERT_TRUE(processEventsUntil([&] { return login.onPage(LoginWizard::AuthPage); })) << shown();
    QTest::keyClicks(login.firstField(), server->password());
    login.clickContinue();
    // The wizard disappears once the login has gone through, so its absence is the sign of
    // success.
    ASSERT_TRUE(processEventsUntil([&] { return view.findChild<LoginWizard*>() == nullptr; }));
    EXPECT_TRUE(QFile::exists(knownHostsPath())) << "the unknown host was remembered";

    view.sendText(QStringLiteral("echo ssh-$((6*7))\r"));
    EXPECT_TRUE(processEventsUntil([&] { return view.subString(0, view.length()).contains(QStringLiteral("ssh-42")); }))
        << view.subString(0, view.length()).toStdString();

    // The remote pseudo-terminal follows the view as it grows and shrinks.
    int queries = 0;
    // From 800 by 500 the view grows, shrinks and grows again. After each step the size reported
    // by the remote shell must equal the rows and columns the view has room for.
    for (const QSize size : {QSize(1000, 640), QSize(520, 300), QSize(900, 560)}) {
        const QSize told = resizeAndAskTheShell(view, size, queries);
        EXPECT_EQ(told, cellsInView(view)) << size.width() << "x" << size.height();
    }
}

// Automatic login as a person sets it up: ticked on the login page, it asks for the master
// password (a first use asks twice), the login goes on with one Continue and is stored; the
// next connection logs in by itself. The shell's exit then shows on the screen.
TEST_F(SshSessionTest, AutoLoginTakesOneContinueAndTheNextConnectionLogsInByItself)
{
    SuperLoginSession::registerLoginPage();
    CTerminalConfig* kit = CTerminalConfig::instance();
    const MasterKey savedKey = kit->masterKey;
    const Json::Value savedSessions = kit->sessions;
    // An empty key stands for a program in which the master password has not been entered yet, so
    // ticking automatic login has to ask for it.
    kit->masterKey = MasterKey();
    const QString uuid = SessionKeys::newUuid();
    Json::Value record(Json::objectValue);
    record["session.uuid"] = uuid.toStdString();
    record["session.protocol"] = "SSH";
    record["session.target"] = "127.0.0.1";
    record["session.port"] = QString::number(server->port()).toStdString();
    record["session.term"] = "xterm";
    // The record goes into the shared session list, because the login is saved under this
    // identifier and the second view reads it from there. The old list returns at the end.
    kit->sessions.append(record);
    int asked = 0;
    // Modal dialogs run their own event loop inside the click that opens them, so the test cannot
    // go on to answer them itself. The timer keeps firing in that loop and fills in whichever
    // dialog is on top.
    QTimer answerer;
    answerer.setInterval(5);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            // Counts the password questions only; message boxes are closed without being counted.
            ++asked;
            input->setTextValue(QStringLiteral("master-secret"));
            input->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->close(); // this test's profile has no folder to write the session list to
        }
    });
    answerer.start();
    auto screen = [](TerminalView& view) { return view.subString(0, view.length()); };
    // The saved session in a view, as opening it by its identifier does, with this test's
    // known-hosts folder.
    auto open = [&](TerminalView& view) {
        view.bindUrl(uuid);
        QVariantMap options;
        // Read from the store on each call, so the second view receives the automatic login that
        // the first one saved.
        const Json::Value stored = SessionStore().find(uuid, false);
        for (const std::string& key : stored.getMemberNames())
            options.insert(QString::fromStdString(key), QString::fromStdString(stored[key].asString()));
        // The store holds the values in JSON, and each was turned into a string above, the form in
        // which this record's port is kept as well.
        auto* session = qobject_cast<SshSession*>(SuperSession::create(sessionRecord(options)));
        ASSERT_NE(session, nullptr);
        session->setSshFolder(sshFolder());
        view.setSession(session);
    };
    const QString user = QString::fromLatin1(OpenSshServer::user());
    {
        TerminalView view;
        view.resize(800, 500);
        view.show();
        open(view);
        WizardDriver login;
        ASSERT_TRUE(processEventsUntil([&] { return login.showsHostPage(view); }))
            << messageBarText(&view, QStringLiteral("SessionErrorMessage")).toStdString() << " | "
            << screen(view).toStdString() << " | " << (login.wizard ? "wizard" : "no wizard");
        QTest::keyClicks(login.firstField(), OpenSshServer::user());
        // The box is ticked only when the page shows it; the lookup by text would find it hidden
        // too.
        if (login.box("&Remember this host")->isVisible())
            login.box("&Remember this host")->setChecked(true);
        login.clickContinue();
        ASSERT_TRUE(processEventsUntil([&] { return login.onPage(LoginWizard::AuthPage); }));
        QTest::keyClicks(login.firstField(), server->password());
        QCheckBox* autoLogin = login.box("&Auto login next time");
        ASSERT_TRUE(autoLogin->isVisible() && autoLogin->isEnabled());
        // The click lands at the left edge, on the tick mark itself, as a wide box may not react
        // everywhere. It returns only after the timer has answered both dialogs, which is why the
        // count can be checked right after.
        QTest::mouseClick(autoLogin, Qt::LeftButton, Qt::NoModifier, QPoint(4, autoLogin->height() / 2));
        EXPECT_TRUE(autoLogin->isChecked());
        EXPECT_EQ(asked, 2) << "the master password, then its confirmation";
        login.clickContinue();
        // Storing the login derives a key from the master password, slow by design.
        ASSERT_TRUE(processEventsUntil([&] { return view.findChild<LoginWizard*>() == nullptr; }, kKeyDerivationLimit))
            << "one Continue logs in";
        // The stored value is encrypted, so the test checks only that there is one.
        EXPECT_FALSE(QString::fromStdString(SessionStore().find(uuid, false)["session.autoLogin"].asString()).isEmpty());
        EXPECT_EQ(view.title(), user + QStringLiteral("@127.0.0.1"));

        // The shell answers first: an exit typed while the login is still starting it can be lost.
        view.sendText(QStringLiteral("echo up-$((6*7))\r"));
        ASSERT_TRUE(processEventsUntil([&] { return screen(view).contains(QStringLiteral("up-42")); }))
            << screen(view).toStdString();
        view.sendText(QStringLiteral("exit\r"));
        // The notice carries the shell's exit status, zero here because the last command before
        // exit succeeded.
        EXPECT_TRUE(processEventsUntil([&] { return screen(view).contains(QStringLiteral("[Session ended: exit status 0]")); }))
            << screen(view).toStdString();
        EXPECT_FALSE(view.isConnected());
    }
    {
        // The first view went away with its block, so this one has to make a connection of its
        // own.
        TerminalView view;
        view.resize(800, 500);
        view.show();
        open(view);
        // The "$" is the shell's prompt. No key was typed into this view, so seeing it means that
        // the stored login worked by itself.
        ASSERT_TRUE(processEventsUntil([&] { return screen(view).contains(QLatin1Char('$')); })) << screen(view).toStdString();
        view.sendText(QStringLiteral("echo auto-$((6*7))\r"));
        EXPECT_TRUE(processEventsUntil([&] { return screen(view).contains(QStringLiteral("auto-42")); }, kKeyDerivationLimit))
            << screen(view).toStdString();
        // No wizard may be left over a shell that already answers.
        EXPECT_EQ(view.findChild<LoginWizard*>(), nullptr);
        EXPECT_EQ(asked, 2) << "the key stays unlocked for the rest of the program's run";
    }
    kit->masterKey = savedKey;
    kit->sessions = savedSessions;
}
