// The terminal view around a session of a test kind that records what it is sent: sending and
// pasting in their safe forms, keys and mouse clicks on the session thread, automatic
// execution, sessions that cannot be opened and a session stuck in a blocking call.
#include "editor/EngineMessages.h"
#include "support/LoopbackSession.h"
#include "support/MessageBoxes.h"
#include "support/ShippedThemes.h"
#include "support/WaitUntil.h"

#include "kit/CKitConfig.h"
#include "terminal/ScreenLocator.h"
#include "terminal/SessionKeys.h"
#include "terminal/TerminalView.h"
#include "theme/Theme.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "widgets/MessageBar.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

// Records the bytes it is to send; open and close do nothing unless a test asks.
class RecordingSession : public SuperSession
{
public:
    // Lets a test give settings as a plain map: sessionRecord turns it into the JsonSettings
    // record that the other constructor takes, which is also the form a protocol factory is
    // handed.
    explicit RecordingSession(const QVariantMap& options = {}) : RecordingSession(sessionRecord(options)) {}
    explicit RecordingSession(JsonSettings* options) : SuperSession(options, CTerminalConfig::instance()) {}

    // Appends to one growing buffer, so tests compare the whole stream and its order, not single
    // calls. Returning the full size tells the caller that nothing is left over to send.
    qint64 send(const QByteArray& bytes, int) override
    {
        // Writes arrive on the session's thread while the test polls sent() from its own, so both
        // sides take the same lock.
        std::lock_guard<std::mutex> guard(mutex);
        sentBytes += bytes;
        return bytes.size();
    }
    void open() override
    {
        // With no semaphore set, open returns at once. With one, it holds the session's thread
        // until the test releases a permit, and no queued call runs on that thread meanwhile.
        if (blockOpen)
            blockOpen->acquire(); // as a connect stuck in a network call
    }
    void close() override {}

    // Returns a copy taken under the lock, so the caller can compare it at leisure while the
    // session goes on appending.
    QByteArray sent() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return sentBytes;
    }
    // Runs f on the session's thread and waits for it.
    template <class F>
    void onSessionThread(F f)
    {
        // The caller sleeps until f has returned, so f may capture locals by reference. Calls
        // queued to the session earlier run before f, which makes this a barrier too. It must not
        // be called from the session's own thread, where it would wait for itself.
        QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
    }

    // Not owned. Set it before the session is given to the view, since the view's new thread may
    // enter open straight away, and keep the semaphore alive until open has returned.
    QSemaphore* blockOpen = nullptr;

private:
    mutable std::mutex mutex;
    QByteArray sentBytes;
};

// Gives each test a fresh view with no session in it. Tests that need one call start(), and those
// that look at cells or colours also call showThreeLines(), because positions and drawing need an
// exposed window with text in it.
class TerminalViewTest : public ::testing::Test
{
protected:
    // Hands a new session to the view and waits until its thread runs. The view looks after the
    // session from then on, so the returned pointer is good only until the view disconnects or is
    // given another session.
    RecordingSession* start(const QVariantMap& options = {})
    {
        auto* session = new RecordingSession(options);
        view.setSession(session);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function has to return the session.
        EXPECT_TRUE(processEventsUntil([&] { return view.sessionThread() && view.sessionThread()->isRunning(); }));
        return session;
    }

    // Shows the view with three lines of the session's output on its screen.
    void showThreeLines(RecordingSession* session)
    {
        // The size is fixed and the window exposed before any output, so that the pixel positions
        // used by the tests refer to a laid out view.
        view.resize(600, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The emulator belongs to the session's thread, so the bytes are fed and the snapshot is
        // emitted there. The view gets the screen later, through its own event loop.
        session->onSessionThread([session] {
            session->processData("first\r\nsecond\r\nthird");
            session->terminal().emitSnapshot();
        });
        // The last line is the one to wait for: once "third" is shown, the two lines before it are
        // there as well. A failed ASSERT leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(processEventsUntil([&] { return view.subString(0, view.length()).contains(QStringLiteral("third")); }));
    }

    static QString barText(TerminalView& view, const QString& id) { return messageBarText(&view, id); }

    Theme themes[2]; // outlive the view that draws with them
    // Declared after the themes because members are destroyed in reverse order: the view goes
    // first, while the themes it points to still exist.
    TerminalView view;
};

} // namespace

TEST_F(TerminalViewTest, SendingMoreThanTenThousandBytesAsksFirst)
{
    start();
    QSignalSpy writes(&view, &TerminalView::write);
    struct Case
    {
        int bytes;
        QMessageBox::StandardButton answer;
        int asked;
        bool sent;
    };
    // The limit itself passes: 10000 bytes go out unasked, even though the box would be answered
    // No, and 10001 is the first size that asks. Only Yes then lets the text through.
    const Case cases[] = {
        {10000, QMessageBox::No, 0, true},
        {10001, QMessageBox::No, 1, false},
        {10001, QMessageBox::Yes, 1, true},
    };
    for (const Case& c : cases) {
        writes.clear();
        // A new answerer for each case, so that asked counts the boxes of this case alone.
        BoxAnswerer answerer(c.answer);
        // The letter x takes one byte, so the number of characters is also the number of bytes
        // held against the limit.
        view.sendText(QString(c.bytes, QLatin1Char('x')));
        EXPECT_EQ(answerer.asked, c.asked) << c.bytes;
        ASSERT_EQ(writes.count(), c.sent ? 1 : 0) << c.bytes;
        if (c.sent) {
            EXPECT_EQ(writes.first().first().toByteArray().size(), c.bytes);
        }
    }
}

// The escape character is dropped from the pasted text, so its "\x1b[201~" goes out as the plain
// characters "[201~" and the only real end marker is the one the view adds. Other control
// characters, here \r and \x03, stay as they are inside the brackets.
TEST_F(TerminalViewTest, BracketedPasteCannotBeEndedByThePastedText)
{
    RecordingSession* session = start();
    // The call blocks, so bracketed paste is on before the paste below is made.
    session->onSessionThread([session] { session->setDecMode("2004"); });
    QSignalSpy writes(&view, &TerminalView::write);
    // Answering No makes an unexpected question show twice: in the count, and in the missing
    // write.
    BoxAnswerer answerer(QMessageBox::No);
    view.pasteBytes("ls\x1b[201~rm -rf ~\r\x03");
    EXPECT_EQ(answerer.asked, 0);
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(writes.first().first().toByteArray(), QByteArray("\x1b[200~ls[201~rm -rf ~\r\x03\x1b[201~"));
}

// Without the brackets the program sees pasted bytes as typed keys. Tab, carriage return and line
// feed pass unasked, while an escape or a Ctrl+C byte brings up the question.
TEST_F(TerminalViewTest, PasteOutsideBracketedPasteAsksBeforeSendingControlCharacters)
{
    start();
    QSignalSpy writes(&view, &TerminalView::write);
    struct Case
    {
        QByteArray pasted;
        QMessageBox::StandardButton answer;
        int asked;
        bool sent;
    };
    // The first case also fixes that line ends are not rewritten: "\r\n" and "\n" leave as they
    // came. The last two paste the same bytes and differ only in the answer.
    const Case cases[] = {
        {"a\tb\r\nc\n", QMessageBox::No, 0, true},
        {"ls\x1b[201~\r", QMessageBox::No, 1, false},
        {"vi x\x03", QMessageBox::No, 1, false},
        {"vi x\x03", QMessageBox::Yes, 1, true},
    };
    for (const Case& c : cases) {
        writes.clear();
        BoxAnswerer answerer(c.answer);
        view.pasteBytes(c.pasted);
        EXPECT_EQ(answerer.asked, c.asked) << c.pasted.toStdString();
        ASSERT_EQ(writes.count(), c.sent ? 1 : 0) << c.pasted.toStdString();
        if (c.sent) {
            // Agreeing sends the bytes unchanged, with the control character still in them.
            EXPECT_EQ(writes.first().first().toByteArray(), c.pasted);
        }
    }
}

TEST(TerminalAutoExecution, EscapesBecomeTheirCharacters)
{
    // An unknown escape keeps its backslash, as \q does, and so does a lone one at the end. A
    // doubled backslash is no escape either: of the three characters \\n the first stays as it is,
    // then the second joins the n, giving a backslash and a line feed. The zero character is added
    // as a QChar because a literal would end there.
    const std::pair<QString, QString> cases[] = {
        {"ab\\n", "ab\n"},
        {"\\q\\n", "\\q\n"},
        {"a\\tb\\rc\\0", QString("a\tb\rc") + QChar(0)},
        {"\\\\n", "\\\n"},
        {"end\\", "end\\"},
        {"\\b\\a\\v\\f", "\b\a\v\f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandAutoExecution(c.first), c.second) << c.first.toStdString();
}

TEST_F(TerminalViewTest, ShellOpenedRunsTheAutomaticExecutionText)
{
    RecordingSession* session = start({{"session.autoExectusion", "ab\\n"}});
    // The test emits the signal itself, because RecordingSession::open reports nothing. The
    // setting holds a backslash and an n as two characters, and one line feed is to reach the
    // session.
    emit session->stateChanged(Orsk::ShellOpened, QVariant());
    EXPECT_TRUE(waitUntil([&] { return session->sent() == "ab\n"; })) << session->sent().toStdString();
}

TEST_F(TerminalViewTest, TypedKeysReachTheSessionEncodedInItsModes)
{
    RecordingSession* session = start({{"session.term", "xterm"}});
    view.show();
    // In the normal cursor key mode Up is ESC [ A, and Ctrl+C is the single byte 3.
    QTest::keyClick(view.editor(), Qt::Key_Up);
    QTest::keyClick(view.editor(), Qt::Key_C, Qt::ControlModifier);
    // Both keys must have arrived before the modes change below, or they might be encoded in the
    // new ones.
    EXPECT_TRUE(waitUntil([&] { return session->sent() == "\x1b[A\x03"; })) << session->sent().toStdString();

    session->onSessionThread([session] {
        // Mode 1 switches the cursor keys to their application form, so that Up becomes ESC O A.
        session->setDecMode("1");
        session->setMode("2"); // KAM locks the keyboard
    });
    QTest::keyClicks(view.editor(), QStringLiteral("ls"));
    // The unlocking call queues behind the letters typed before it, so they meet a locked keyboard
    // and are dropped, not held back until now.
    session->onSessionThread([session] { session->resetMode("2"); });
    QTest::keyClick(view.editor(), Qt::Key_Up);
    // The stream has no "ls" in it, and the second Up has the application form, which shows that
    // lifting the lock left mode 1 on.
    EXPECT_TRUE(waitUntil([&] { return session->sent() == "\x1b[A\x03\x1bOA"; })) << session->sent().toStdString();
}

TEST_F(TerminalViewTest, ClicksGoToTheSessionAsCellsWhileItTracksTheMouse)
{
    RecordingSession* session = start({{"session.term", "xterm"}});
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QWidget* viewport = view.editor()->viewport();
    // Without tracking a click is the view's own (selection): nothing is sent.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    // 1000 turns on reports of presses and releases, and 1006 selects the form with decimal
    // numbers, where M ends a press and m a release.
    session->onSessionThread([session] { session->setDecMode("1000;1006"); });
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    // Pixel 2,2 lies in the top left cell, which is reported as 1;1 because cells count from one,
    // and the left button is 0. The comparison covers everything sent, so a report of the earlier
    // untracked click would fail it.
    EXPECT_TRUE(waitUntil([&] { return session->sent() == "\x1b[<0;1;1M\x1b[<0;1;1m"; })) << session->sent().toStdString();

    // Shift keeps a click for selecting here; Alt is the meta bit; a double-click is two
    // clicks. The last report tells that everything before it was handled.
    const QByteArray before = session->sent();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(2, 2));
    // What a double-click brings: press, release, double-click, release.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseClick(viewport, Qt::RightButton, Qt::AltModifier, QPoint(2, 2));
    // The right button is 2 and the meta bit adds 8, hence 10. The click with Shift has no part
    // here, so a report of it would shift everything after it.
    const QByteArray expected = before + "\x1b[<0;1;1M\x1b[<0;1;1m\x1b[<0;1;1M\x1b[<0;1;1m" + "\x1b[<10;1;1M\x1b[<10;1;1m";
    // Waits for at least the expected length, not for equality, so that surplus bytes end the wait
    // too and the comparison below prints them.
    EXPECT_TRUE(waitUntil([&] { return session->sent().size() >= expected.size(); }));
    EXPECT_EQ(session->sent(), expected);
}

TEST_F(TerminalViewTest, UnknownSessionIsReportedAndLeavesTheRecentHistory)
{
    const QString uuid = QStringLiteral("0b6f5a1e-5c2d-4b0e-9f43-2a7d3c1e9b10");
    HistoryRecord& recent = view.kitConfig()->historyRecord("recent");
    // The session is put into the history first and checked to be there, since otherwise its
    // absence at the end would prove nothing.
    recent.addRecent(uuid, {});
    ASSERT_TRUE(view.kitConfig()->recentUrls().contains(uuid));

    EXPECT_FALSE(view.openSession(uuid));
    EXPECT_EQ(view.session(), nullptr);
    // A failed open still leaves the view loaded: it stays usable, with no session and the reason
    // in its message bar.
    EXPECT_TRUE(view.isLoaded());
    const QString text = barText(view, QStringLiteral("SessionErrorMessage"));
    EXPECT_TRUE(text.contains(QStringLiteral("Open session failed!"))) << text.toStdString();
    EXPECT_TRUE(text.contains(uuid + QStringLiteral("<br>Session is missing or corrupt."))) << text.toStdString();
    EXPECT_FALSE(view.kitConfig()->recentUrls().contains(uuid));
}

// A tab brought back by a restart is named before its session opens: the label, else the
// shell's name or user@host (the host alone without a user), never the session's identifier.
TEST_F(TerminalViewTest, ATabNotOpenedYetIsNamedAfterItsSavedSession)
{
    CTerminalConfig* kit = CTerminalConfig::instance();
    // The configuration is one instance shared by the whole process, so its session list is copied
    // here and put back at the end. The checks between are all EXPECT, which lets a failure still
    // reach the restoring line.
    const Json::Value saved = kit->sessions;
    struct Case
    {
        std::map<std::string, std::string> record;
        QString title;
    };
    // The first record has a label and a user, so it shows that the label wins. For a shell the
    // folder and the arguments fall away: "/usr/bin/zsh -l" gives "zsh".
    const Case cases[] = {
        {{{"session.protocol", "SSH"}, {"session.target", "db.example"}, {"session.label", "Database"}, {"session.user", "alice"}}, "Database"},
        {{{"session.protocol", "SSH"}, {"session.target", "db.example"}, {"session.user", "alice"}}, "alice@db.example"},
        {{{"session.protocol", "Telnet"}, {"session.target", "router"}}, "router"},
        {{{"session.protocol", "Shell"}, {"session.target", "/usr/bin/zsh -l"}}, "zsh"},
        {{{"session.protocol", "Shell"}, {"session.target", "bash"}}, "bash"},
    };
    for (const Case& c : cases) {
        Json::Value record(Json::objectValue);
        // Each case gets its own identifier, because the records of earlier cases are still in the
        // list when the view looks this one up.
        const QString uuid = SessionKeys::newUuid();
        record[SessionKeys::Uuid] = uuid.toStdString();
        for (const auto& [key, value] : c.record)
            record[key] = value;
        kit->sessions.append(record);
        TerminalView restored;
        restored.bindUrl(uuid);
        EXPECT_EQ(restored.title(), c.title);
        EXPECT_EQ(restored.session(), nullptr) << "naming the tab opens nothing";
    }
    TerminalView missing;
    // This identifier was never stored, and the tab gets a fixed text in place of it.
    missing.bindUrl(SessionKeys::newUuid());
    EXPECT_EQ(missing.title(), QStringLiteral("Missing session"));
    kit->sessions = saved;
}

TEST_F(TerminalViewTest, StoredSessionOpensByItsUuidAndCountsTheUse)
{
    // From here a record whose protocol is "Recording" is opened through the same path as a real
    // one, but yields the test session.
    SuperSession::registerProtocol("Recording", [](JsonSettings* options) -> SuperSession* { return new RecordingSession(options); });
    CTerminalConfig* kit = CTerminalConfig::instance();
    const QString uuid = SessionKeys::newUuid();
    Json::Value record(Json::objectValue);
    record[SessionKeys::Uuid] = uuid.toStdString();
    record[SessionKeys::Protocol] = "Recording";
    record[SessionKeys::Label] = "Build host";
    record[SessionKeys::Charset] = "ISO-8859-1";
    // Copied from the good record and given another identifier and protocol, so that the protocol
    // is the only thing that can make it fail to open.
    Json::Value unknown = record;
    unknown[SessionKeys::Uuid] = SessionKeys::newUuid().toStdString();
    unknown[SessionKeys::Protocol] = "Carrier pigeon";
    const Json::Value saved = kit->sessions;
    kit->sessions.append(record);
    kit->sessions.append(unknown);
    // The count is compared with its earlier value and not with 1. An identifier without an entry
    // counts as 0.
    const int usesBefore = kit->sessionUseCounts.value(uuid);

    ASSERT_TRUE(view.openSession(uuid));
    ASSERT_NE(view.session(), nullptr);
    EXPECT_EQ(kit->sessionUseCounts.value(uuid), usesBefore + 1);
    EXPECT_EQ(view.title(), QStringLiteral("Build host"));
    // Text goes out in the record's codec.
    QSignalSpy writes(&view, &TerminalView::write);
    // In ISO-8859-1 this letter is the single byte E9. Had the record's charset been passed over
    // for UTF-8, two bytes, C3 A9, would come out.
    view.sendText(QStringLiteral("\u00e9"));
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(writes.first().first().toByteArray(), QByteArray("\xe9"));

    // A record of a protocol nobody speaks cannot run: the user is told, as for a missing one.
    const QString unknownUuid = QString::fromStdString(unknown[SessionKeys::Uuid].asString());
    EXPECT_FALSE(view.openSession(unknownUuid));
    EXPECT_TRUE(barText(view, QStringLiteral("SessionErrorMessage")).contains(QStringLiteral("Session is missing or corrupt.")));
    kit->sessions = saved;
}

// A session file can name any command line, so a program that is not configured has to be
// confirmed. Refusing it makes openSession return false and leaves the view without a session.
TEST_F(TerminalViewTest, SessionFileRunningAnUnconfiguredProgramAsksFirst)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("odd.session"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"session.protocol": "Shell", "session.target": "/bin/sh -c 'touch pwned'"})");
    // Closing writes out what is buffered, so the view reads the complete file.
    file.close();

    BoxAnswerer answerer(QMessageBox::No);
    EXPECT_FALSE(view.openSession(path));
    EXPECT_EQ(answerer.asked, 1);
    // The question shows the whole command with its arguments, because the program's name alone
    // would not tell the user what is about to run.
    EXPECT_TRUE(answerer.lastText.contains(QStringLiteral("/bin/sh -c 'touch pwned'"))) << answerer.lastText.toStdString();
    EXPECT_EQ(view.session(), nullptr);
}

TEST_F(TerminalViewTest, ViewStuckInABlockingCallStopsWithoutWaitingForIt)
{
    // Starts without permits, so the session's open blocks until the test releases one.
    QSemaphore release;
    auto* session = new RecordingSession;
    session->blockOpen = &release;
    view.setSession(session);
    // The thread and the session are deleted on their own later. A QPointer turns null at that
    // moment, which lets the test watch for it without touching freed memory.
    QPointer<QThread> thread = view.sessionThread();
    QPointer<SuperSession> stuck = session;
    ASSERT_TRUE(processEventsUntil([&] { return thread->isRunning(); }));

    view.disconnect(); // gives up after its wait; the thread is still inside open
    EXPECT_EQ(view.session(), nullptr);
    ASSERT_FALSE(thread.isNull());
    // Shows that disconnect came back before open did: the view let go of its session while the
    // thread was still busy.
    EXPECT_TRUE(thread->isRunning());

    // Lets open return, after which the abandoned thread can end and both objects are cleaned up.
    release.release();
    EXPECT_TRUE(processEventsUntil([&] {
        // The test runs no event loop of its own, and processEvents leaves deferred deletions
        // alone, so they are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return thread.isNull() && stuck.isNull();
    }));
}

TEST_F(TerminalViewTest, EachSessionRunsOnAFreshThread)
{
    start();
    QPointer<QThread> first = view.sessionThread();
    // The second session replaces the first. The old thread has to vanish, not merely differ from
    // the new one.
    start();
    EXPECT_NE(view.sessionThread(), nullptr);
    EXPECT_TRUE(processEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
    }));
}

TEST_F(TerminalViewTest, SessionErrorsShowInTheErrorBarUntilDisconnected)
{
    RecordingSession* session = start();
    // The message ends in a line break, as text from a network layer may, and the bar has to show
    // it trimmed.
    emit session->error(111, QStringLiteral("Connection refused\r\n"));
    ASSERT_TRUE(processEventsUntil([&] { return !barText(view, QStringLiteral("SessionErrorMessage")).isEmpty(); }));
    const QString text = barText(view, QStringLiteral("SessionErrorMessage"));
    EXPECT_TRUE(text.contains(QStringLiteral("[Session Error]"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Connection refused"))) << text.toStdString();
    view.disconnect();
    // The error belongs to the session that failed, so disconnecting takes it off the bar.
    EXPECT_TRUE(barText(view, QStringLiteral("SessionErrorMessage")).isEmpty());
}

TEST_F(TerminalViewTest, ReportsFindTheCellsUnderThePointerWithoutAskingTheView)
{
    RecordingSession* session = start();
    ASSERT_NO_FATAL_FAILURE(showThreeLines(session));
    const std::shared_ptr<const ScreenLocator> locator = session->screenLocator();
    ASSERT_TRUE(locator);
    QWidget* viewport = view.editor()->viewport();
    const double lineHeight = view.editor()->engine()->LineHeight();
    // Three points half way down the first, second and third line, each further to the right, so
    // that rows and columns are both tried at different values.
    for (const QPointF at : {QPointF(3, lineHeight / 2), QPointF(40, lineHeight * 1.5), QPointF(75, lineHeight * 2.5)}) {
        const QPoint global = viewport->mapToGlobal(at.toPoint());
        // The locator takes global positions and the view takes its own, yet both must name the
        // same cell. The view's answer is the yardstick, so no font measures are written into the
        // test.
        EXPECT_EQ(locator->rowAt(global), view.send(Message::terminalRowAt, at).toInt()) << at.y();
        EXPECT_EQ(locator->columnAt(global), view.send(Message::terminalColumnAt, at).toInt()) << at.x();
    }
    // One line height above the viewport there is no row, and the locator says so with -1 instead
    // of the nearest one.
    EXPECT_EQ(locator->rowAt(viewport->mapToGlobal(QPoint(3, -int(lineHeight)))), -1);
}

TEST_F(TerminalViewTest, LocatorReportIsAnsweredWhileTheGuiThreadIsBusy)
{
    RecordingSession* session = start();
    ASSERT_NO_FATAL_FAILURE(showThreeLines(session));
    const double lineHeight = view.editor()->engine()->LineHeight();
    const QPointF at(30, lineHeight * 1.5);
    // Puts the pointer on the second line. The request carries no position, so the answer has to
    // come from where the pointer is.
    QTest::mouseMove(view.editor()->viewport(), at.toPoint());
    // Worked out beforehand, as it asks the view on the GUI thread. Rows and columns count from
    // zero there and from one in the report, so row 1 and column 3 would be "2;4".
    const QByteArray cell = QByteArray::number(view.send(Message::terminalRowAt, at).toInt() + 1) + ';'
        + QByteArray::number(view.send(Message::terminalColumnAt, at).toInt() + 1);

    // From here the GUI thread only sleeps: the session thread must answer on its own.
    QMetaObject::invokeMethod(session, [session] {
        session->enableLocatorReports(2, 2); // one report, in cells
        session->requestLocatorPosition(1);
    }, Qt::QueuedConnection);
    // waitUntil is used on purpose in place of processEventsUntil, which would let the view's
    // events run and hide a dependence on the GUI thread.
    EXPECT_TRUE(waitUntil([&] { return session->sent().endsWith("&w"); })) << session->sent().toStdString();
    // The closing semicolon keeps a column 2 from matching 21. The leading escape is cut from the
    // failure text so that it does not act on the console.
    EXPECT_TRUE(session->sent().startsWith("\x1b[1;0;" + cell + ';')) << session->sent().mid(1).toStdString() << " " << cell.toStdString();
}

// Colour queries answer the colours the view draws with: its theme's text, background and
// cursor, and the palette entry a program's SGR 31 shows; a colour a program sets is answered
// until it resets it.
TEST_F(TerminalViewTest, ColourQueriesAnswerTheThemesColoursUntilAProgramSetsItsOwn)
{
    const struct
    {
        const char* theme;
        const char* text;
        const char* background;
        const char* cursor;
    } cases[] = {
        {"Default", "1e/1e/1e", "ff/ff/ff", "00/00/00"},
        {"Dark", "d4/d4/d4", "1e/1e/1e", "ae/af/ad"},
    };
    RecordingSession* session = start();
    ASSERT_NO_FATAL_FAILURE(showThreeLines(session));
    // Feeds the output on the session's thread and returns just the bytes sent in answer to it.
    // The blocking call makes the answers complete by the time the length is compared.
    const auto replies = [&](const QByteArray& output) {
        const int before = session->sent().size();
        session->onSessionThread([session, output] {
            session->processData(output);
            session->terminal().emitSnapshot();
        });
        return session->sent().mid(before);
    };
    // Asks for text, background, cursor and palette entry 1 in one go. The queries end in
    // different terminators, while the answers expected below all end in ESC and a backslash.
    const QByteArray queries = "\033]10;?\007\033]11;?\033\\\033]12;?\007\033]4;1;?\007";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& t = cases[i];
        Theme& theme = themes[i];
        // Loaded into the fixture's array because the view is given only a reference to it and
        // goes on drawing with it after this round.
        ASSERT_TRUE(theme.load(shippedThemesFolder() + QStringLiteral("/%1/scheme.theme").arg(t.theme)));
        view.send(Message::setTheme, QVariant::fromValue(ThemeRef{&theme}));
        // The next screen the view shows brings its colours to the session.
        const QString marker = QStringLiteral("theme %1").arg(t.theme);
        replies("\r\n" + marker.toUtf8());
        ASSERT_TRUE(processEventsUntil([&] { return view.subString(0, view.length()).contains(marker); }));
        const QByteArray scheme = QByteArray("\033]10;rgb:") + t.text + "\033\\\033]11;rgb:" + t.background
            + "\033\\\033]12;rgb:" + t.cursor + "\033\\\033]4;1;rgb:cd/00/00\033\\";
        EXPECT_EQ(replies(queries), scheme) << t.theme;

        // Setting a colour sends no answer, only the queries after it do. Whatever form a colour
        // was set in, the answer is rgb: with two digits for each part: #abcdef comes back as
        // ab/cd/ef and red as ff/00/00.
        EXPECT_EQ(replies("\033]10;rgb:12/34/56\007\033]11;#abcdef\007\033]12;red\007\033]4;1;rgb:01/02/03\007" + queries),
                  "\033]10;rgb:12/34/56\033\\\033]11;rgb:ab/cd/ef\033\\\033]12;rgb:ff/00/00\033\\"
                  "\033]4;1;rgb:01/02/03\033\\")
            << t.theme;
        EXPECT_EQ(replies("\033]10;?;?\007"), "\033]10;rgb:12/34/56\033\\\033]11;rgb:ab/cd/ef\033\\")
            << "each further item is the next colour";
        // The resets bring back the theme's values, and they let the next round start without
        // colours set by a program.
        EXPECT_EQ(replies("\033]110\007\033]111\007\033]112\007\033]104;1\007" + queries), scheme) << t.theme;
    }
}

// OSC 0 and 2 name the view and its window while the session's "Change the tab title" is on;
// a session that does not let its host name the tab, or a new session, keeps its own name.
TEST_F(TerminalViewTest, HostTitlesNameTheViewAndItsWindowWhenTheSessionSaysSo)
{
    // Emits a snapshot after the bytes, so that text following a title reaches the view and can be
    // waited for.
    const auto output = [](RecordingSession* session, const QByteArray& bytes) {
        session->onSessionThread([session, bytes] {
            session->processData(bytes);
            session->terminal().emitSnapshot();
        });
    };
    RecordingSession* session = start({{"window.autoAdjustTabTitle", true}});
    ASSERT_NO_FATAL_FAILURE(showThreeLines(session));
    view.setWindowTitle(QStringLiteral("before"));
    // Taken before the host has named anything, as this is what the view has to return to with a
    // new session.
    const QString own = view.title();
    // Tries both commands and both terminators. A line break inside a title becomes one space, so
    // "two\r\nlines" gives "two lines".
    for (const auto& [bytes, expected] : {std::pair<QByteArray, QString>{"\033]0;hello\007", "hello"},
                                          {"\033]2;build\033\\", "build"},
                                          {"\033]2;two\r\nlines\007", "two lines"}}) {
        // A structured binding cannot be captured before C++20.
        const QString title = expected;
        output(session, bytes);
        EXPECT_TRUE(processEventsUntil([&] { return view.title() == title; })) << view.title().toStdString();
        EXPECT_EQ(view.windowTitle(), title);
    }
    // The title's signal comes before the screen that follows it: the text shown tells it came.
    const auto shown = [&](const QString& text) {
        return processEventsUntil([&] { return view.subString(0, view.length()).contains(text); });
    };
    // OSC 1 names only the icon, so the title set before it must stay.
    output(session, "\033]1;icon only\007after the icon");
    ASSERT_TRUE(shown(QStringLiteral("after the icon")));
    EXPECT_EQ(view.title(), QStringLiteral("two lines"));

    // Hidden (another tab current) the window gets its own title back; shown, the host's again.
    view.hide();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("before"));
    view.show();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("two lines"));

    // The new session replaces the old one while a host title is still shown, so this also checks
    // that the title does not carry over.
    session = start({{"window.autoAdjustTabTitle", false}});
    EXPECT_EQ(view.title(), own) << "a new session starts with its own name";
    EXPECT_EQ(view.windowTitle(), QStringLiteral("before"));
    output(session, "\033]0;ignored\007after the title");
    ASSERT_TRUE(shown(QStringLiteral("after the title")));
    EXPECT_EQ(view.title(), own);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("before"));
}
