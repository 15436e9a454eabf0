// Closing a terminal tab, its window or the whole program while a session runs a program (a
// child of the shell) or holds a connection to another host asks first and names the session;
// No keeps everything as it was, Yes closes. A shell waiting at its prompt closes unasked.
#include "support/MessageBoxes.h"
#include "support/OpenSshServer.h"
#include "support/PtyPair.h"
#include "terminal/window/TerminalKitWindowFixture.h"

#include <QPointer>

namespace {


class TerminalCloseWindowTest : public TerminalKitWindowFixture
{
protected:
    enum Closing { Tab, Window, Program };

    // Closes the way a person would: the tab's close command, the window's close, Quit.
    void close(Closing closing, MainWindow* window, TerminalWindow* terminal, TerminalView* view)
    {
        switch (closing) {
        case Tab: terminal->closeView(view, false); break;
        case Window: window->close(); break;
        case Program: app()->exit(); break;
        }
        QCoreApplication::processEvents();
    }
    // A window whose Terminal kit shows a bash running sleep (a program besides the shell);
    // the view, null when it did not get there.
    TerminalView* bashRunningSleep(const char* uuid, QPointer<MainWindow>& window, TerminalWindow*& terminal)
    {
        MainWindow* opened = nullptr;
        terminal = openShellKit(uuid, &opened, "bash");
        window = opened;
        TerminalView* view = terminal != nullptr ? openFocusedView(window, terminal, uuid) : nullptr;
        if (view == nullptr)
            return nullptr;
        view->sendText(QStringLiteral("sleep 100\r"));
        const bool running =
            QTest::qWaitFor([&] { return terminal->runningWork().join(',').contains("sleep"); }, kTerminalWaitMs);
        EXPECT_TRUE(running) << screenText(view).toStdString();
        return running ? view : nullptr;
    }
};

const char* closingName(int closing)
{
    static const char* const names[] = {"tab", "window", "program"};
    return names[closing];
}

} // namespace

TEST_F(TerminalCloseWindowTest, ARunningProgramAsksBeforeTheTabTheWindowOrTheProgramCloses)
{
    for (int closing : {Tab, Window, Program}) {
        SCOPED_TRACE(closingName(closing));
        QPointer<MainWindow> window;
        TerminalWindow* terminal = nullptr;
        QPointer<TerminalView> view(bashRunningSleep("5b1f2a3c-4d5e-4f60-8a7b-9c0d1e2f3a4b", window, terminal));
        ASSERT_NE(view, nullptr);

        {
            BoxAnswerer no(QMessageBox::No);
            close(Closing(closing), window, terminal, view);
            EXPECT_EQ(no.asked, 1);
            EXPECT_TRUE(no.lastText.contains("bash (sleep)")) << no.lastText.toStdString();
        }
        ASSERT_FALSE(window.isNull());
        ASSERT_FALSE(view.isNull());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(view->isConnected());
        EXPECT_EQ(terminal->views(QStringLiteral("Terminal"), false).size(), 1);
        EXPECT_TRUE(terminal->runningWork().join(',').contains("sleep")) << "sleep still runs";

        {
            BoxAnswerer yes(QMessageBox::Yes);
            close(Closing(closing), window, terminal, view);
            EXPECT_EQ(yes.asked, 1);
            EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull() || !view->isVisible(); }, kTerminalWaitMs));
            if (closing == Tab)
                EXPECT_TRUE(window->isVisible()) << "closing the tab leaves the window";
            else
                EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }, kTerminalWaitMs));
        }
        closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TerminalCloseWindowTest, AShellAtItsPromptClosesUnasked)
{
    MainWindow* window = nullptr;
    TerminalWindow* terminal = openShellKit("6c2f3b4d-5e6f-4071-9b8c-0d1e2f3a4b5c", &window, "bash");
    ASSERT_NE(terminal, nullptr);
    QPointer<TerminalView> view(openFocusedView(window, terminal, "6c2f3b4d-5e6f-4071-9b8c-0d1e2f3a4b5c"));
    ASSERT_NE(view, nullptr);
    // A program that ran and ended leaves the shell idle again.
    view->sendText(QStringLiteral("sleep 0.2; echo slept_$((2*3))\r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenText(view).contains("slept_6"); }, kTerminalWaitMs)) << screenText(view).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal->runningWork().isEmpty(); }, kTerminalWaitMs));
    BoxAnswerer any(QMessageBox::No);
    terminal->closeView(view, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull() || !view->isVisible(); }, kTerminalWaitMs));
    EXPECT_TRUE(window->close());
    EXPECT_EQ(any.asked, 0);
}

// A session to another host counts as running whatever runs there: closing its tab asks, naming
// the host.
TEST_F(TerminalCloseWindowTest, AnOpenSshSessionAsksBeforeItsTabCloses)
{
    OpenSshServer server;
    QString why;
    if (!server.start(why))
        GTEST_SKIP() << why.toStdString();
    MainWindow* window = nullptr;
    QPointer<TerminalView> view = openSshLogin(server.port(), "7d3a4c5e-6f70-4182-8c9d-1e2f3a4b5c6d", "loopback sshd", &window);
    ASSERT_FALSE(view.isNull()) << "the login's host page shows once the connection is up";
    auto* terminal = qobject_cast<TerminalWindow*>(window->terminalKit());
    ASSERT_NE(terminal, nullptr);
    {
        BoxAnswerer no(QMessageBox::No);
        terminal->closeView(view, false);
        EXPECT_EQ(no.asked, 1);
        EXPECT_TRUE(no.lastText.contains("loopback sshd")) << no.lastText.toStdString();
    }
    ASSERT_FALSE(view.isNull());
    EXPECT_TRUE(view->isConnected());
    {
        BoxAnswerer yes(QMessageBox::Yes);
        terminal->closeView(view, false);
        EXPECT_EQ(yes.asked, 1);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull() || !view->isVisible(); }, kTerminalWaitMs));
}

// An open serial line counts as a running session like a connection to a host: closing the
// program asks once and names every session that runs, the line among them, and closing the
// line's tab alone asks too.
TEST_F(TerminalCloseWindowTest, TheQuestionNamesEverySessionSerialLinesIncluded)
{
    PtyPair pair;
    if (!pair.start())
        GTEST_SKIP() << "socat is not installed";
    QPointer<MainWindow> window;
    TerminalWindow* terminal = nullptr;
    ASSERT_NE(bashRunningSleep("8e4b5d6f-7081-4293-9dae-2f3a4b5c6d7e", window, terminal), nullptr);

    Json::Value record(Json::objectValue);
    record["session.uuid"] = "9f5c6e70-8192-43a4-aebf-3a4b5c6d7e8f";
    record["session.protocol"] = "Serial";
    record["session.target"] = pair.a.toStdString();
    record["session.label"] = "bench serial line";
    SessionStore().append(record);
    QPointer<TerminalView> line(openFocusedView(window, terminal, "9f5c6e70-8192-43a4-aebf-3a4b5c6d7e8f"));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->isConnected(); }, kTerminalWaitMs));

    {
        BoxAnswerer no(QMessageBox::No);
        close(Program, window, terminal, line);
        EXPECT_EQ(no.asked, 1);
        EXPECT_TRUE(no.lastText.contains("bash (sleep)")) << no.lastText.toStdString();
        EXPECT_TRUE(no.lastText.contains("bench serial line")) << no.lastText.toStdString();
    }
    ASSERT_FALSE(line.isNull());
    EXPECT_TRUE(line->isConnected()) << "No keeps the line open";
    {
        BoxAnswerer no(QMessageBox::No);
        close(Tab, window, terminal, line);
        EXPECT_EQ(no.asked, 1);
        EXPECT_TRUE(no.lastText.contains("bench serial line")) << no.lastText.toStdString();
        EXPECT_FALSE(no.lastText.contains("bash")) << "the tab's own session only";
    }
    ASSERT_FALSE(line.isNull());
    EXPECT_TRUE(line->isConnected());
    {
        BoxAnswerer yes(QMessageBox::Yes);
        close(Program, window, terminal, line);
        EXPECT_EQ(yes.asked, 1);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }, kTerminalWaitMs));
}
