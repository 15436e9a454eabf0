/*
 * Drives the session dialog as a user would, by typing into its pages, switching tabs and
 * accepting or rejecting, and then checks the record it yields, the session list in the
 * configuration and the file on disk. Pages are reached by protocol and category, and their fields
 * by position, so a change to the order of fields on a page breaks the indexes used here. The
 * dialog has to be settled after it is built or switched, before its fields are read. Sessions and
 * the kind used last are shared through the configuration, so dialogs within one test build on
 * each other.
 */
#include "TerminalKitFixture.h"

#include "support/WaitUntil.h"
#include "terminal/SessionDialog.h"
#include "terminal/SessionKeys.h"
#include "terminal/SessionStore.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

using SessionDialogTest = TerminalKitFixture;

// The line edits of a page in row order: host and port first on SSH and Telnet Session pages.
QList<QLineEdit*> editsOf(QWidget* page)
{
    // A missing page gives an empty list. Only direct children count, since editable combo boxes
    // hold line edits of their own, which would shift the positions.
    return page ? page->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly) : QList<QLineEdit*>();
}

// Shows the dialog and lets its queued restores run.
void settle(SessionDialog& dialog)
{
    dialog.show();
    // Work queued by the first round may be left for a second, hence two rounds.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Finds a tab by the protocol number in its data, so the tests do not depend on the order of tabs;
// -1 if there is none.
int tabOf(const SessionDialog& dialog, int protocol)
{
    for (int i = 0; i < dialog.tabBar()->count(); ++i)
        if (dialog.tabBar()->tabData(i).toInt() == protocol)
            return i;
    return -1;
}

} // namespace

// A new session starts on the local shell at first, later on the kind of the session last
// made, edited or opened.
TEST_F(SessionDialogTest, NewRecordOpensOnTheKindUsedLastAndOnTheShellAtFirst)
{
    {
        // The inner scope destroys the first dialog before the next one is built, so the kind can
        // reach the second only through what accepting stored.
        SessionDialog first("New Session", Json::Value(Json::objectValue));
        settle(first);
        EXPECT_EQ(first.tabBar()->tabText(0), "Shell");
        EXPECT_EQ(first.currentProtocol(), SessionDialog::Shell);
        first.switchProtocol(SessionDialog::Telnet);
        settle(first);
        QTest::keyClicks(editsOf(first.page(SessionDialog::Telnet, "Session"))[0], "bbs.example");
        first.accept();
    }
    SessionDialog next("New Session", Json::Value(Json::objectValue));
    settle(next);
    EXPECT_EQ(next.currentProtocol(), SessionDialog::Telnet);
    next.reject();

    // Editing a saved session opens on its own kind, and makes that the last one used.
    SessionDialog edit("Session Property", parseJson(R"({"session.uuid": "s", "session.protocol": "SSH", "session.target": "h"})"));
    settle(edit);
    EXPECT_EQ(edit.currentProtocol(), SessionDialog::SSH);
    // Accepted without any change: saving alone is enough to make SSH the kind used last.
    edit.accept();
    SessionDialog after("New Session", Json::Value(Json::objectValue));
    settle(after);
    EXPECT_EQ(after.currentProtocol(), SessionDialog::SSH);
}

// Connect of a new session equal to a saved one (the same shell, the same host) opens the saved
// one: the list keeps one record however often it is connected; a different one is added.
TEST_F(SessionDialogTest, ConnectOfASessionLikeASavedOneAnswersTheSavedOne)
{
    // The automatic login is a mark that no typed session carries; it tells the saved record from
    // a new one put in its place.
    storeSessions(R"([{"session.uuid": "saved", "session.protocol": "SSH", "session.target": "h", "session.port": "22",
                       "session.autoLogin": "stored"}])");
    // The first two rounds type the saved host and leave the port at its default of 22, so they
    // match the saved record. The third differs in the host, which makes two records in all.
    for (const char* host : {"h", "h", "other"}) {
        SessionDialog dialog("New Session", Json::Value(Json::objectValue));
        dialog.switchProtocol(SessionDialog::SSH);
        settle(dialog);
        QTest::keyClicks(editsOf(dialog.page(SessionDialog::SSH, "Session"))[0], host);
        dialog.accept();
        if (QByteArray(host) == "h")
            EXPECT_EQ(dialog.sessionUuid(), "saved");
        else
            EXPECT_NE(dialog.sessionUuid(), "saved");
    }
    ASSERT_EQ(config()->sessions.size(), 2u);
    // The mark is still there, so the match did not overwrite the saved record with the dialog's
    // values.
    EXPECT_EQ(config()->sessions[0]["session.autoLogin"].asString(), "stored");
    EXPECT_EQ(config()->sessions[1]["session.target"].asString(), "other");
}

TEST_F(SessionDialogTest, NewSshRecordHasConnectDisabledUntilAHostIsTyped)
{
    SessionDialog dialog("New Session", Json::Value(Json::objectValue));
    dialog.switchProtocol(SessionDialog::SSH);
    settle(dialog);
    EXPECT_EQ(dialog.acceptButton()->text(), "Connect");
    const QList<QLineEdit*> edits = editsOf(dialog.page(SessionDialog::SSH, "Session"));
    ASSERT_GE(edits.size(), 2);
    EXPECT_EQ(edits[1]->text(), "22");
    EXPECT_FALSE(dialog.acceptButton()->isEnabled());

    QTest::keyClicks(edits[0], "host.example");
    // The button follows the fields through the event loop, so its state is waited for and not
    // read at once.
    EXPECT_TRUE(processEventsUntil([&] { return dialog.acceptButton()->isEnabled(); }));
    edits[1]->clear(); // no port, no connection
    EXPECT_TRUE(processEventsUntil([&] { return !dialog.acceptButton()->isEnabled(); }));
}

TEST_F(SessionDialogTest, TelnetRecordSwitchedToSshShowsPort22AndNeedsAHost)
{
    const Json::Value record =
        parseJson(R"({"session.uuid": "t1", "session.protocol": "Telnet", "session.target": "bbs", "session.port": "2323"})");
    SessionDialog dialog("Session Property", record);
    settle(dialog);
    EXPECT_EQ(dialog.currentProtocol(), SessionDialog::Telnet);
    EXPECT_EQ(dialog.acceptButton()->text(), "Save");
    QList<QLineEdit*> edits = editsOf(dialog.page(SessionDialog::Telnet, "Session"));
    ASSERT_GE(edits.size(), 2);
    EXPECT_EQ(edits[0]->text(), "bbs");
    EXPECT_EQ(edits[1]->text(), "2323");
    EXPECT_TRUE(dialog.acceptButton()->isEnabled());

    // Goes through the tab bar, as a click does, and not through switchProtocol.
    dialog.tabBar()->setCurrentIndex(tabOf(dialog, SessionDialog::SSH));
    settle(dialog);
    // The edits fetched before belong to the Telnet page, so they are fetched again from the SSH
    // page.
    edits = editsOf(dialog.page(SessionDialog::SSH, "Session"));
    ASSERT_GE(edits.size(), 2);
    // Neither the Telnet host nor its port 2323 may carry over: the SSH page starts empty with its
    // own default port.
    EXPECT_EQ(edits[0]->text(), "");
    EXPECT_EQ(edits[1]->text(), "22");
    EXPECT_FALSE(dialog.acceptButton()->isEnabled());

    // Saved from the SSH tab: the SSH values, no working keys, the Telnet ones dropped.
    QTest::keyClicks(edits[0], "shell.example");
    ASSERT_TRUE(processEventsUntil([&] { return dialog.acceptButton()->isEnabled(); }));
    dialog.accept();
    const Json::Value stored = SessionStore().find("t1", false);
    EXPECT_EQ(stored["session.protocol"].asString(), "SSH");
    EXPECT_EQ(stored["session.target"].asString(), "shell.example");
    EXPECT_EQ(stored["session.port"].asString(), "22");
    // While the dialog is open each protocol may hold values under its own prefix; the stored
    // record must have only the session keys.
    for (const char* working : {"ssh.target", "ssh.port", "telnet.target", "telnet.port", "serial.target", "shell.target"})
        EXPECT_FALSE(stored.isMember(working)) << working;
}

TEST_F(SessionDialogTest, AcceptGivesANewRecordAnIdentifierKeptAcrossSaves)
{
    // A record is already there, so the order of the list can be checked later on.
    storeSessions(R"([{"session.uuid": "other"}])");
    SessionDialog first("New Session", Json::Value(Json::objectValue));
    first.switchProtocol(SessionDialog::SSH);
    settle(first);
    QTest::keyClicks(editsOf(first.page(SessionDialog::SSH, "Session"))[0], "h");
    first.accept();
    const QString uuid = first.sessionUuid();
    // Lower-case hex in groups of 8, 4, 4, 4 and 12, without braces.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(uuid).hasMatch())
        << uuid.toStdString();

    ASSERT_EQ(config()->sessions.size(), 2u);

    // Saving it again keeps the identifier, moves the record to the end and never doubles it.
    const Json::Value saved = config()->sessions[1];
    // The saved record is put first on purpose; otherwise it would already be last and the move to
    // the end would not show.
    Json::Value reordered(Json::arrayValue);
    reordered.append(saved);
    reordered.append(config()->sessions[0]);
    config()->sessions = reordered;
    SessionDialog second("Session Property", saved);
    settle(second);
    second.accept();
    EXPECT_EQ(second.sessionUuid(), uuid);
    ASSERT_EQ(config()->sessions.size(), 2u);
    EXPECT_EQ(config()->sessions[0]["session.uuid"].asString(), "other");
    EXPECT_EQ(config()->sessions[1]["session.uuid"].asString(), uuid.toStdString());
    Json::Value written;
    ASSERT_TRUE(readJsonFile(config()->sessionsPath(), written));
    // The file has to agree with the list in memory, order included.
    EXPECT_EQ(written, config()->sessions);
}

TEST_F(SessionDialogTest, MovingACipherToTheTopStoresAllElevenNames)
{
    SessionDialog dialog("New Session", Json::Value(Json::objectValue));
    dialog.switchProtocol(SessionDialog::SSH);
    settle(dialog);
    dialog.showCategory(SessionDialog::SSH, "Ciphers");
    QWidget* page = dialog.page(SessionDialog::SSH, "Ciphers");
    ASSERT_NE(page, nullptr);
    auto* list = page->findChild<QListWidget*>();
    auto* up = page->findChild<QToolButton*>("MoveUp");
    ASSERT_TRUE(list && up);
    // An order left at its default is not written to the record; the first move stores the
    // complete list.
    EXPECT_FALSE(dialog.record().isMember("ssh.ciphers")); // nothing stored before a move
    list->setCurrentRow(list->row(list->findItems("aes128-ctr", Qt::MatchExactly).value(0)));
    // The loop ends only because the current row follows the moved cipher up; a button that left
    // the selection behind would keep it running.
    while (list->currentRow() > 0)
        up->click();
    const QStringList stored = QString::fromStdString(dialog.record()["ssh.ciphers"].asString()).split(',');
    ASSERT_EQ(stored.size(), 11);
    EXPECT_EQ(stored.first(), "aes128-ctr");
    // The pattern drops just the moved name from the defaults, so the other ten must keep their
    // relative order.
    EXPECT_EQ(stored.mid(1), QStringList(SessionKeys::defaultCiphers()).filter(QRegularExpression("^(?!aes128-ctr$)")));
}

TEST_F(SessionDialogTest, CancelLeavesTheListAndTheFileUnchanged)
{
    storeSessions(R"([{"session.uuid": "s", "session.protocol": "SSH", "session.target": "a", "session.port": "22"}])");
    // Taken as raw bytes, so even a rewrite with the same content in another layout would show.
    const QByteArray before = sessionsFile();
    const Json::Value list = config()->sessions;
    SessionDialog dialog("Session Property", list[0]);
    settle(dialog);
    QLineEdit* host = editsOf(dialog.page(SessionDialog::SSH, "Session"))[0];
    host->setText("changed");
    // Leaving the page after the edit checks that changing category does not save the typed host
    // either.
    dialog.showCategory(SessionDialog::SSH, "Window");
    dialog.reject();
    EXPECT_EQ(config()->sessions, list);
    EXPECT_EQ(sessionsFile(), before);
}

TEST_F(SessionDialogTest, ALabelTypedOnOnePageShowsOnTheOthers)
{
    SessionDialog dialog("New Session", Json::Value(Json::objectValue));
    dialog.switchProtocol(SessionDialog::SSH);
    settle(dialog);
    // Position 2 is the label, after host and port.
    QLineEdit* sshLabel = editsOf(dialog.page(SessionDialog::SSH, "Session"))[2];
    sshLabel->setText("build box");
    dialog.tabBar()->setCurrentIndex(tabOf(dialog, SessionDialog::Telnet));
    settle(dialog);
    QLineEdit* telnetLabel = editsOf(dialog.page(SessionDialog::Telnet, "Session"))[2];
    EXPECT_EQ(telnetLabel->text(), "build box");
    // Typing on the second page checks the other direction as well: the first page and the record
    // both follow.
    telnetLabel->setText("router");
    EXPECT_EQ(sshLabel->text(), "router");
    EXPECT_EQ(dialog.record()["session.label"].asString(), "router");
}

TEST_F(SessionDialogTest, StoredValuesOffTheListOpenEditable)
{
    // Neither the port name nor the baud rate is one of the choices offered, yet both must survive
    // opening. The stop bits hold 3, the number that stands for 1.5.
    const Json::Value record = parseJson(
        R"({"session.uuid": "s", "session.protocol": "Serial", "serial.baudRate": "250000", "session.target": "ttyNOPE9", "serial.stopBits": 3})");
    SessionDialog dialog("Session Property", record);
    settle(dialog);
    auto* port = dialog.page(SessionDialog::Serial, "Session")->findChild<QComboBox*>();
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->isEditable());
    EXPECT_EQ(port->currentText(), "ttyNOPE9");

    dialog.showCategory(SessionDialog::Serial, "Serial");
    settle(dialog);
    const QList<QComboBox*> combos = dialog.page(SessionDialog::Serial, "Serial")->findChildren<QComboBox*>();
    // The count guards the positions used below: 0 is the baud rate, 3 the stop bits.
    ASSERT_EQ(combos.size(), 5);
    QComboBox* baud = combos[0];
    EXPECT_TRUE(baud->isEditable());
    EXPECT_EQ(baud->currentText(), "250000");
    EXPECT_EQ(combos[3]->currentText(), "1.5");
    // Choosing a rate from the list ends the editing that the unlisted value had opened.
    baud->setCurrentIndex(baud->findText("9600"));
    EXPECT_FALSE(baud->isEditable());
    // A choice from a list stores what it shows; the stop bits store their number.
    combos[3]->setCurrentIndex(combos[3]->findText("2"));
    // Qt emits this signal only for a choice made by the user, not for setCurrentIndex, so the
    // test sends it itself.
    emit combos[3]->activated(combos[3]->currentIndex());
    EXPECT_EQ(dialog.record()["serial.stopBits"], Json::Value(2));
}

// The Shell tab offers the user's login shell first, then the system's shells, each name once
// (the system's list names most shells twice, under /bin and /usr/bin).
TEST_F(SessionDialogTest, ShellTabOffersTheLoginShellFirstAndEachShellOnce)
{
    const QByteArray previous = qgetenv("SHELL");
    // Set before the dialog is built, because the list of shells depends on it.
    qputenv("SHELL", "/bin/dash");
    SessionDialog dialog("New Session", Json::Value(Json::objectValue));
    dialog.switchProtocol(SessionDialog::Shell);
    settle(dialog);
    QComboBox* shells = dialog.page(SessionDialog::Shell, "Session")->findChild<QComboBox*>();
    ASSERT_NE(shells, nullptr);
    QStringList names;
    for (int i = 0; i < shells->count(); ++i)
        names << shells->itemText(i);
    // Put back before the first assertion that can leave the test, so a failure there does not
    // pass the changed shell on to later tests.
    qputenv("SHELL", previous);
    ASSERT_GE(names.size(), 2) << names.join(',').toStdString();
    EXPECT_EQ(names.first(), "dash");
    EXPECT_EQ(shells->currentText(), "dash");
    EXPECT_EQ(names.last(), "Custom");
    // A set keeps each name once, so equal sizes mean that no name is repeated.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << names.join(',').toStdString();
}
