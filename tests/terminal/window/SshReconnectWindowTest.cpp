// An SSH session in the program's real window to a real OpenSSH server on loopback, logged in
// through the login pages as a person does: once the session has ended, Reconnect shows the
// host page with the user name of the last login already in it, and Continue logs in again.
#include "support/OpenSshServer.h"
#include "terminal/window/TerminalKitWindowFixture.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {


class SshReconnectWindowTest : public TerminalKitWindowFixture
{
protected:
    static QWidget* wizard(TerminalView* view) { return view->findChild<QWidget*>(QStringLiteral("LoginWizard")); }
    static bool waitForField(TerminalView* view, QLineEdit::EchoMode mode)
    {
        return QTest::qWaitFor([&] { return field(view, mode) != nullptr; }, kTerminalWaitMs);
    }
    static void clickContinue(TerminalView* view)
    {
        QTest::mouseClick(wizard(view)->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    // Logs in with the password once the password page shows; true when the shell answers.
    bool logIn(TerminalView* view, const OpenSshServer& server, const QString& tag)
    {
        if (!waitForField(view, QLineEdit::Password))
            return false;
        QTest::keyClicks(field(view, QLineEdit::Password), QString::fromLatin1(server.password()));
        clickContinue(view);
        if (!QTest::qWaitFor([&] { return wizard(view) == nullptr && view->isConnected(); }, kTerminalWaitMs))
            return false;
        view->sendText(QStringLiteral("echo %1_$((6*7))\r").arg(tag));
        return QTest::qWaitFor([&] { return screenText(view).contains(tag + QStringLiteral("_42")); }, kTerminalWaitMs);
    }
};

} // namespace

TEST_F(SshReconnectWindowTest, ReconnectOffersTheUserOfTheLastLogin)
{
    OpenSshServer server;
    QString why;
    if (!server.start(why))
        GTEST_SKIP() << why.toStdString();
    MainWindow* window = nullptr;
    QPointer<TerminalView> view = openSshLogin(server.port(), "8e9fa0b1-c2d3-4e5f-8a6b-7c8d9e0f1a2b", "loopback sshd", &window);
    ASSERT_FALSE(view.isNull()) << "the login's host page shows once the connection is up";
    ASSERT_TRUE(waitForField(view, QLineEdit::Normal));
    EXPECT_TRUE(field(view, QLineEdit::Normal)->text().isEmpty()) << "the session names no user";
    QTest::keyClicks(field(view, QLineEdit::Normal), QString::fromLatin1(OpenSshServer::user()));
    clickContinue(view);
    ASSERT_TRUE(logIn(view, server, QStringLiteral("first"))) << screenText(view).right(300).toStdString();

    view->sendText(QStringLiteral("exit\r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isConnected(); }, kTerminalWaitMs)) << "the session ended";
    view->reconnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard(view) != nullptr && wizard(view)->isVisible(); }, kTerminalWaitMs))
        << "the host page shows again";
    ASSERT_TRUE(waitForField(view, QLineEdit::Normal));
    EXPECT_EQ(field(view, QLineEdit::Normal)->text(), QString::fromLatin1(OpenSshServer::user()));
    // Continue without typing a name logs in as that user.
    clickContinue(view);
    EXPECT_TRUE(logIn(view, server, QStringLiteral("again"))) << screenText(view).right(300).toStdString();
    // Ended, the session lets the window close unasked.
    view->sendText(QStringLiteral("exit\r"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isConnected(); }, kTerminalWaitMs));
}
