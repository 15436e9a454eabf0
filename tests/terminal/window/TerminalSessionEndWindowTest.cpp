// A session in the program's real window whose connection fails, stalls or cannot log in ends
// with one line in the view saying why, with Reconnect enabled and Disconnect disabled: a serial
// line whose far end is killed, an SSH login to a server that stops answering (SIGSTOP), never
// greets or ends the login itself, a port nobody listens on, and a server that takes public keys
// only.
#include "support/FreePort.h"
#include "support/OpenSshServer.h"
#include "support/PtyPair.h"
#include "services/SuperAction.h"
#include "terminal/SuperSession.h"
#include "widgets/MessageBar.h"
#include "terminal/SshBridge.h"
#include "terminal/window/TerminalKitWindowFixture.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <chrono>

namespace {

class TerminalSessionEndWindowTest : public TerminalKitWindowFixture
{
protected:
    ~TerminalSessionEndWindowTest() override { SshBridge::setStepLimit(std::chrono::seconds(60)); }

    // The view of a stored session opened in a new window, once it is the kit's current one.
    TerminalView* openRecord(const Json::Value& record, MainWindow** window)
    {
        if (openStoredSession(record, window) == nullptr
            || !QTest::qWaitFor([&] { return terminalView(*window) != nullptr; }, kTerminalWaitMs))
            return nullptr;
        (*window)->activateWindow();
        return terminalView(*window);
    }
    // Whether the registry action id is enabled for the window's current view, as its menu
    // entry and toolbar button show it.
    static bool enabled(MainWindow* window, const char* id)
    {
        QAction* action = window->actions()->actionFor(id);
        window->actions()->updateState(action);
        return action->isEnabled();
    }
    // The view has ended its session: the screen says so once, with reason, and only Reconnect
    // is offered.
    void expectEndedWith(MainWindow* window, TerminalView* view, const QString& reason)
    {
        const QString line = QStringLiteral("[Session ended: %1]").arg(reason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screenText(view).contains(line); }, kTerminalWaitMs))
            << screenText(view).toStdString();
        EXPECT_EQ(screenText(view).count(QStringLiteral("[Session ended")), 1) << screenText(view).toStdString();
        EXPECT_EQ(wizard(view), nullptr) << "the screen shows, not a login page";
        EXPECT_FALSE(view->isConnected());
        EXPECT_TRUE(QTest::qWaitFor([&] { return enabled(window, "Terminal.reconnect"); }, kTerminalWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !enabled(window, "Terminal.disconnect"); }, kTerminalWaitMs));
    }
    static QWidget* wizard(TerminalView* view)
    {
        QWidget* login = view->findChild<QWidget*>(QStringLiteral("LoginWizard"));
        return login != nullptr && login->isVisible() ? login : nullptr;
    }
    static QPushButton* button(TerminalView* view, QDialogButtonBox::StandardButton which)
    {
        return wizard(view)->findChild<QDialogButtonBox*>()->button(which);
    }
    // The texts the login page shows.
    static QString shownText(TerminalView* view)
    {
        QStringList texts;
        QWidget* login = wizard(view);
        for (QLabel* label : login ? login->findChildren<QLabel*>() : QList<QLabel*>())
            if (label->isVisible())
                texts << label->text();
        return texts.join(QStringLiteral(" | "));
    }
    // Types the test user on the host page and continues.
    static void continueAsTestUser(TerminalView* view)
    {
        QLineEdit* user = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (user = field(view, QLineEdit::Normal)) != nullptr; }, kTerminalWaitMs));
        user->setText(QString::fromLatin1(OpenSshServer::user()));
        QTest::mouseClick(button(view, QDialogButtonBox::Ok), Qt::LeftButton);
    }
};

} // namespace

TEST_F(TerminalSessionEndWindowTest, ASerialLineWhoseFarEndIsKilledEndsOnceAndStaysQuiet)
{
    PtyPair pair;
    if (!pair.start())
        GTEST_SKIP() << "socat is not installed";
    Json::Value record(Json::objectValue);
    record["session.uuid"] = "1a2b3c4d-5e6f-4a70-8b91-a2b3c4d5e6f7";
    record["session.protocol"] = "Serial";
    record["session.target"] = pair.a.toStdString();
    MainWindow* window = nullptr;
    QPointer<TerminalView> view = openRecord(record, &window);
    ASSERT_FALSE(view.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isConnected() && view->isLoaded(); }, kTerminalWaitMs));
    std::atomic<int> events{0};
    QObject::connect(view->session(), &SuperSession::error, view->session(), [&] { ++events; }, Qt::DirectConnection);
    QObject::connect(view->session(), &SuperSession::ended, view->session(), [&] { ++events; }, Qt::DirectConnection);

    pair.socat.kill();
    pair.socat.waitForFinished();
    expectEndedWith(window, view, QStringLiteral("the line was closed at the other end"));
    EXPECT_EQ(events.load(), 1) << "the end, and no error before or after it";

    // Typing into the ended session changes nothing and raises nothing.
    const QString screen = screenText(view);
    for (int i = 0; i < 20; ++i)
        view->sendText(QStringLiteral("typed after the end\r"));
    QTest::qWait(200); // a storm would show within a moment; a quiet line stays quiet
    EXPECT_EQ(events.load(), 1);
    EXPECT_EQ(screenText(view), screen);
    EXPECT_EQ(view->findChild<MessageBar*>(), nullptr) << "no error bar beside the line";
}

TEST_F(TerminalSessionEndWindowTest, AnSshLoginToAServerThatStopsAnsweringShowsProgressThenEnds)
{
    OpenSshServer server;
    QString why;
    if (!server.start(why))
        GTEST_SKIP() << why.toStdString();
    enum Ending { TimeOut, Cancel, Disconnect };
    struct Case {
        const char* name;
        Ending ending;
        const char* uuid;
        QString reason;
    };
    const Case cases[] = {
        {"the time-out", TimeOut, "2b3c4d5e-6f70-4b81-9ca2-b3c4d5e6f7a8", QStringLiteral("Time out, please try again.")},
        {"Cancel", Cancel, "3c4d5e6f-7081-4c92-adb3-c4d5e6f7a8b9", QStringLiteral("login canceled")},
        {"Disconnect", Disconnect, "4d5e6f70-8192-4da3-bec4-d5e6f7a8b9ca", QStringLiteral("disconnected")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session's time-out, shortened where it is the ending so that the test does not wait
        // a minute for it, and kept where Cancel or Disconnect must come first on a busy machine.
        SshBridge::setStepLimit(c.ending == TimeOut ? std::chrono::seconds(3) : std::chrono::seconds(60));
        MainWindow* window = nullptr;
        QPointer<TerminalView> view = openRecord(sshRecord(server.port(), c.uuid, "stalling sshd"), &window);
        ASSERT_FALSE(view.isNull());
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard(view) && wizard(view)->findChild<QLineEdit*>(); }, kTerminalWaitMs));
        server.pauseConnections(true);
        continueAsTestUser(view);
        // While the server is silent the page shows that it waits, and Continue waits too.
        QProgressBar* busy = wizard(view)->findChild<QProgressBar*>();
        ASSERT_NE(busy, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return busy->isVisible(); }, kTerminalWaitMs));
        EXPECT_FALSE(button(view, QDialogButtonBox::Ok)->isEnabled());
        bool saysWhat = false;
        for (QLabel* label : wizard(view)->findChildren<QLabel*>())
            saysWhat = saysWhat || (label->isVisible() && label->text().contains(QStringLiteral("Logging in as velmtest")));
        EXPECT_TRUE(saysWhat);
        switch (c.ending) {
        case TimeOut: break;
        case Cancel: QTest::mouseClick(button(view, QDialogButtonBox::Cancel), Qt::LeftButton); break;
        case Disconnect: window->actions()->executeAction(window->actions()->actionFor("Terminal.disconnect")); break;
        }
        expectEndedWith(window, view, c.reason);
        server.pauseConnections(false);
        closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TerminalSessionEndWindowTest, AnSshPortNobodyListensOnSaysSoInTheView)
{
    const quint16 port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    MainWindow* window = nullptr;
    QPointer<TerminalView> view = openRecord(sshRecord(port, "5e6f7081-92a3-4eb4-8fd5-e6f7a8b9cadb", "nobody there"), &window);
    ASSERT_FALSE(view.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenText(view).contains(QStringLiteral("[Session ended: ")); }, kTerminalWaitMs));
    EXPECT_TRUE(screenText(view).contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << screenText(view).toStdString();
    const QString line = screenText(view).section(QStringLiteral("[Session ended: "), 1).section(QLatin1Char(']'), 0, 0);
    expectEndedWith(window, view, line);
}

TEST_F(TerminalSessionEndWindowTest, AKeyOnlyServerGetsASentenceAndCancelOrDisconnectEndsWithIt)
{
    OpenSshServer server;
    server.acceptPublicKeyOnly();
    QString why;
    if (!server.start(why))
        GTEST_SKIP() << why.toStdString();
    const QString reason = QStringLiteral("the server accepts only Public Key; this terminal offers Password, Keyboard Interactive");
    struct Case {
        const char* name;
        bool cancel; // else Disconnect
        const char* uuid;
    };
    for (const Case& c : {Case{"Cancel", true, "6f708192-a3b4-4fc5-90e6-f7a8b9cadbec"},
                          Case{"Disconnect", false, "708192a3-b4c5-40d6-a1f7-a8b9cadbecfd"}}) {
        SCOPED_TRACE(c.name);
        MainWindow* window = nullptr;
        QPointer<TerminalView> view = openRecord(sshRecord(server.port(), c.uuid, "key-only sshd"), &window);
        ASSERT_FALSE(view.isNull());
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard(view) && wizard(view)->findChild<QLineEdit*>(); }, kTerminalWaitMs));
        continueAsTestUser(view);
        QWidget* sentence = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            sentence = wizard(view) ? wizard(view)->findChild<QWidget*>(QStringLiteral("NoUsableMethod")) : nullptr;
            return sentence != nullptr && sentence->isVisible();
        }, kTerminalWaitMs));
        QLabel* text = sentence->findChild<QLabel*>();
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->text().contains(reason)) << text->text().toStdString();
        EXPECT_FALSE(button(view, QDialogButtonBox::Ok)->isEnabled()) << "Continue has nothing to do";
        EXPECT_TRUE(button(view, QDialogButtonBox::Cancel)->isEnabled());
        for (QLineEdit* field : wizard(view)->findChildren<QLineEdit*>())
            EXPECT_FALSE(field->isVisible() && field->echoMode() == QLineEdit::Password) << "no field asks for a secret";

        if (c.cancel)
            QTest::mouseClick(button(view, QDialogButtonBox::Cancel), Qt::LeftButton);
        else
            window->actions()->executeAction(window->actions()->actionFor("Terminal.disconnect"));
        expectEndedWith(window, view, reason);
        closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The server saw the user ask nothing but the listing of methods ("none").
    const QByteArray log = server.log();
    EXPECT_FALSE(log.contains("Failed password")) << log.constData();
    EXPECT_FALSE(log.contains("keyboard-interactive")) << log.constData();
}

// A server that takes the connection and then keeps silent, before its greeting or after it: from
// the moment the session opens, the login page says what it waits for and counts the seconds,
// and Cancel ends the attempt at once (the session's own time-out is far off).
TEST_F(TerminalSessionEndWindowTest, AnSshServerThatKeepsSilentShowsWhatIsAwaitedUntilCancel)
{
    SshBridge::setStepLimit(std::chrono::hours(1));
    struct Case {
        const char* name;
        QByteArray greeting; // what the server sends on accepting, then nothing
        QString awaited;
        const char* uuid;
    };
    const Case cases[] = {
        {"no greeting", QByteArray(), QStringLiteral("Connected to 127.0.0.1; waiting for the server's greeting"),
         "8192a3b4-c5d6-4e07-b2a8-b9cadbecfd0e"},
        {"greeting only", QByteArrayLiteral("SSH-2.0-Silent_1.0\r\n"), QStringLiteral("Agreeing on keys with 127.0.0.1"),
         "92a3b4c5-d6e7-4f18-83b9-cadbecfd0e1f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* peer = server.nextPendingConnection())
                peer->write(c.greeting);
        });
        MainWindow* window = nullptr;
        QPointer<TerminalView> view = openRecord(sshRecord(server.serverPort(), c.uuid, "silent server"), &window);
        ASSERT_FALSE(view.isNull());
        // "… 1 s": the count goes on while the server keeps silent.
        const QRegularExpression counting(QRegularExpression::escape(c.awaited) + QStringLiteral(" \u2026 [1-9][0-9]* s"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(view).contains(counting); }, kTerminalWaitMs))
            << shownText(view).toStdString() << " | " << screenText(view).toStdString() << " | "
            << (view->findChild<QWidget*>(QStringLiteral("LoginWizard")) != nullptr);
        EXPECT_TRUE(wizard(view)->findChild<QProgressBar*>()->isVisible());
        EXPECT_FALSE(button(view, QDialogButtonBox::Ok)->isEnabled()) << "nothing to continue with yet";
        EXPECT_TRUE(button(view, QDialogButtonBox::Cancel)->isEnabled());
        EXPECT_TRUE(view->isConnected());

        QTest::mouseClick(button(view, QDialogButtonBox::Cancel), Qt::LeftButton);
        expectEndedWith(window, view, QStringLiteral("login canceled"));
        closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The server ends the login itself: after too many failed passwords (with its reason), by a
// dropped connection, or at its own login time-out while the page waits for the person. The
// attempt ends at once, on a line that says why, as other ended sessions do.
TEST_F(TerminalSessionEndWindowTest, AnSshLoginTheServerEndsEndsAtOnceWithItsReason)
{
    enum Ending { WrongPasswords, Drop, ServerTimeOut };
    struct Case {
        const char* name;
        Ending ending;
        QByteArray config; // the server's own lines
        QString reason;
        const char* uuid;
    };
    const QString closed = QStringLiteral("the server closed the connection");
    const Case cases[] = {
        {"too many failures", WrongPasswords, "MaxAuthTries 2\nKbdInteractiveAuthentication no\n",
         closed + QStringLiteral(": Too many authentication failures"), "a3b4c5d6-e7f8-4029-94ca-dbecfd0e1f20"},
        {"dropped on the host page", Drop, QByteArray(), closed, "b4c5d6e7-f809-413a-a5db-ecfd0e1f2031"},
        {"the server's login time-out", ServerTimeOut, "LoginGraceTime 3\n", closed, "c5d6e7f8-091a-424b-b6ec-fd0e1f203142"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenSshServer server;
        server.addConfigLines(c.config);
        QString why;
        if (!server.start(why))
            GTEST_SKIP() << why.toStdString();
        MainWindow* window = nullptr;
        QPointer<TerminalView> view = openRecord(sshRecord(server.port(), c.uuid, "ending sshd"), &window);
        ASSERT_FALSE(view.isNull());
        // The server's clock runs from its accepting the connection: on a busy machine it may end
        // the login before the host page shows, which ends the same way.
        if (c.ending != ServerTimeOut) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return field(view, QLineEdit::Normal) != nullptr; }, kTerminalWaitMs));
        }
        switch (c.ending) {
        case WrongPasswords: {
            continueAsTestUser(view);
            QLineEdit* password = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (password = field(view, QLineEdit::Password)) != nullptr; }, kTerminalWaitMs));
            QTest::keyClicks(password, QStringLiteral("not-the-password"));
            // Each refusal keeps the page and what was typed; the server gives up after its tries.
            for (int tries = 0; tries < 5 && wizard(view) != nullptr; ++tries) {
                QTest::mouseClick(button(view, QDialogButtonBox::Ok), Qt::LeftButton);
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    return wizard(view) == nullptr || shownText(view).contains(QStringLiteral("Authentication denied"));
                }, kTerminalWaitMs)) << shownText(view).toStdString();
            }
            break;
        }
        case Drop: server.dropConnections(); break;
        case ServerTimeOut: break;
        }
        expectEndedWith(window, view, c.reason);
        closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
