/*
 * Tests the pane that lists the saved sessions, inside a real main window with a terminal kit.
 * Each test stores sessions, builds the pane through makePane and acts on selected rows; the
 * outcome is read from the rows shown, the session store and the file. Properties and New Session
 * open modal dialogs that block the call, so a ModalDriver or BoxAnswerer has to be in place
 * before the action starts. Some updates reach the panes through the event loop and are waited
 * for.
 */
#include "TerminalKitFixture.h"

#include "ModalDriver.h"
#include "support/MessageBoxes.h"
#include "support/WaitUntil.h"
#include "terminal/SessionDialog.h"
#include "terminal/SessionStore.h"
#include "widgets/SortFilterProxyModel.h"
#include "widgets/TreeView.h"

#include "app/SuperApplication.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Holds the kit of the window built last and the helpers that read and select rows by the text
// shown.
class SessionPaneTest : public TerminalKitFixture
{
protected:
    // A terminal kit in a new main window, with its session pane built.
    SessionPane* makePane(const char* sessions)
    {
        // A null pointer leaves the stored sessions as they are; a text replaces them.
        if (sessions)
            storeSessions(sessions);
        MainWindow* window = app()->createMainWindow(QByteArray());
        window->addKit(QStringLiteral("Terminal"), QIcon(), true, true, QByteArray());
        // Each call overwrites this member, so a test with two windows must keep the first kit
        // before it builds the second.
        kit = window->kit(QStringLiteral("Terminal"));
        auto* pane = qobject_cast<SessionPane*>(createKitPane(kit, QStringLiteral("SessionPane")));
        // The pane is null if the kit did not make one of this class, so callers check it before
        // use.
        if (pane)
            pane->setupUi();
        return pane;
    }

    // The rows of the list as "name" and "group/name", sorted as shown.
    static QStringList rows(SessionPane* pane)
    {
        QStringList shown;
        const QAbstractItemModel* model = pane->tree()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex top = model->index(row, 0);
            // A top row without children counts as a session outside any group; a row with
            // children appears only as the prefix of its sessions.
            if (model->rowCount(top) == 0)
                shown << top.data().toString();
            for (int child = 0; child < model->rowCount(top); ++child)
                shown << top.data().toString() + "/" + model->index(child, 0, top).data().toString();
        }
        return shown;
    }

    static QModelIndex rowNamed(SessionPane* pane, const QString& name)
    {
        // Searches groups and their sessions alike and takes the first exact match. No match gives
        // an invalid index.
        const QModelIndexList found = pane->tree()->model()->match(pane->tree()->model()->index(0, 0), Qt::DisplayRole,
                                                                   name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }

    // Replaces the selection with the named rows, groups or sessions, as clicks with Control held
    // would.
    static void select(SessionPane* pane, const QStringList& names)
    {
        pane->tree()->selectionModel()->clearSelection();
        for (const QString& name : names)
            pane->tree()->selectionModel()->select(rowNamed(pane, name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    KitWindow* kit = nullptr;
};

// Covers the ways a record can be shown: a and b share a group, b has only a target to be named
// by, and d is in no group. The third record has neither label nor target and the fourth no
// identifier, so the pane lists neither of them.
constexpr const char* kGrouped = R"([
    {"session.uuid": "a", "session.label": "Alpha", "session.group": "lab"},
    {"session.uuid": "b", "session.target": "beta.example", "session.group": "lab"},
    {"session.uuid": "c", "session.label": "", "session.target": ""},
    {"session.label": "no identifier"},
    {"session.uuid": "d", "session.label": "Delta"}
])";

} // namespace

TEST_F(SessionPaneTest, ListsSessionsByGroupUnderTheirLabelOrTarget)
{
    SessionPane* pane = makePane(kGrouped);
    ASSERT_NE(pane, nullptr);
    // Rows keep the order of the list.
    EXPECT_EQ(rows(pane), QStringList({"lab/Alpha", "lab/beta.example", "Delta"}));
    // isHidden looks at the widget's own flag and works although the window was never shown;
    // isVisible would be false for both widgets.
    EXPECT_FALSE(pane->tree()->isHidden());
    EXPECT_TRUE(pane->placeholder()->isHidden());
}

TEST_F(SessionPaneTest, WithoutSessionsTheLabelShowsInPlaceOfTheTree)
{
    SessionPane* pane = makePane(nullptr);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->tree()->isHidden());
    EXPECT_FALSE(pane->placeholder()->isHidden());
    // The first session stored shows the tree.
    pane->addSessionItem(parseJson(R"({"session.uuid": "n", "session.target": "new"})"));
    EXPECT_FALSE(pane->tree()->isHidden());
    EXPECT_TRUE(pane->placeholder()->isHidden());
}

TEST_F(SessionPaneTest, AGroupAndOneOfItsSessionsOpenThatSessionOnce)
{
    SessionPane* pane = makePane(kGrouped);
    ASSERT_NE(pane, nullptr);
    // Alpha is selected twice over, by itself and through its group, which also brings in the
    // session b.
    select(pane, {"lab", "Alpha"});
    pane->openSelectedSessions();
    EXPECT_TRUE(processEventsUntil([&] { return openedUrls(kit).size() >= 2; }));
    // The wait ends at two sessions; one more round gives a wrong third one the chance to appear
    // before the exact comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(openedUrls(kit), QStringList({"a", "b"}));
}

TEST_F(SessionPaneTest, RemovingAGroupRemovesItsSessionsAndWritesOnce)
{
    SessionPane* pane = makePane(kGrouped);
    ASSERT_NE(pane, nullptr);
    // The group stands for its two sessions and Delta is the third, hence the 3 in the question.
    select(pane, {"lab", "Delta"});
    {
        BoxAnswerer yes(QMessageBox::Yes); // the question before deleting
        pane->removeSelectedSessions();
        EXPECT_EQ(yes.asked, 1);
        EXPECT_TRUE(yes.lastText.contains(QStringLiteral("3 saved sessions"))) << yes.lastText.toStdString();
    }
    EXPECT_TRUE(rows(pane).isEmpty());
    Json::Value written;
    ASSERT_TRUE(readJsonFile(config()->sessionsPath(), written));
    EXPECT_EQ(written, config()->sessions);
    ASSERT_EQ(written.size(), 2u); // the two sessions the pane never listed stay
    // The record left first is c; it and the one without an identifier were not on show and so
    // could not be selected.
    EXPECT_EQ(written[0]["session.uuid"].asString(), "c");

    // One write for all removals: with the file blocked, the user is told once.
    SessionPane* again = makePane(kGrouped);
    QFile::remove(config()->sessionsPath());
    // A directory in the place of the file makes the write fail.
    QDir().mkpath(config()->sessionsPath());
    select(again, {"lab"});
    BoxAnswerer yes(QMessageBox::Yes);
    again->removeSelectedSessions();
    // A write for each session would have raised a failure box for both a and b, and the count
    // would be 3.
    EXPECT_EQ(yes.asked, 2); // the question, then the failed write
    EXPECT_TRUE(yes.lastText.contains(QStringLiteral("sessions"))) << yes.lastText.toStdString();
    // The sessions are gone from the list in memory even though the file could not be written.
    EXPECT_TRUE(SessionStore().find("a", false).isNull());
    EXPECT_TRUE(SessionStore().find("b", false).isNull());
}

TEST_F(SessionPaneTest, DeletingAsksFirstAndNoKeepsTheSession)
{
    SessionPane* pane = makePane(kGrouped);
    ASSERT_NE(pane, nullptr);
    select(pane, {"Delta"});
    BoxAnswerer no(QMessageBox::No);
    pane->removeSelectedSessions();
    EXPECT_EQ(no.asked, 1);
    // A single session is asked about by its name, not by a count.
    EXPECT_TRUE(no.lastText.contains(QStringLiteral("\"Delta\""))) << no.lastText.toStdString();
    EXPECT_EQ(rows(pane), QStringList({"lab/Alpha", "lab/beta.example", "Delta"}));
    EXPECT_FALSE(SessionStore().find("d", false).isNull());
}

// Built before its dock shows (as at start-up), the pane shows the list alone once it appears.
TEST_F(SessionPaneTest, APaneBuiltBeforeItShowsShowsTheListWithoutThePlaceholder)
{
    SessionPane* pane = makePane(kGrouped);
    ASSERT_NE(pane, nullptr);
    // Checks the starting point: the widgets were arranged while nothing was on screen.
    ASSERT_FALSE(pane->isVisible());
    pane->window()->show();
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane->window()));
    EXPECT_TRUE(pane->tree()->isVisible());
    EXPECT_FALSE(pane->placeholder()->isVisible());
}

TEST_F(SessionPaneTest, EditingTheLabelRenamesTheRowAndANewGroupRebuildsTheList)
{
    SessionPane* pane = makePane(kGrouped);
    ASSERT_NE(pane, nullptr);
    // Opens the properties of a row, sets one field and accepts. The field is a position on the
    // SSH page: 2 is the label and 3 the group.
    const auto edit = [&](const QString& row, int field, const QString& text) {
        select(pane, {row});
        // Built before the dialog opens: selectedSessionProperty returns only once the dialog is
        // closed, and the driver's timer fires in the meantime.
        ModalDriver<SessionDialog> driver([&](SessionDialog* dialog) {
            QCoreApplication::processEvents();
            QList<QLineEdit*> edits = dialog->page(SessionDialog::SSH, "Session")->findChildren<QLineEdit*>(
                QString(), Qt::FindDirectChildrenOnly);
            edits[field]->setText(text);
            edits[0]->setText("host"); // a record without a protocol opens on SSH and needs a host
            QCoreApplication::processEvents();
            dialog->accept();
        });
        pane->selectedSessionProperty();
        EXPECT_TRUE(driver.seen());
    };
    edit("Alpha", 2, "Aleph");
    // A new label changes the row in place, so it can be read at once.
    EXPECT_EQ(rows(pane), QStringList({"lab/Aleph", "lab/beta.example", "Delta"}));
    // A new group moves the row under another parent; that rebuild comes through the event loop
    // and is waited for.
    edit("Delta", 3, "lab");
    EXPECT_TRUE(processEventsUntil([&] { return rows(pane).size() == 3 && rows(pane).contains("lab/Delta"); }))
        << rows(pane).join(",").toStdString();
}

// Every window's pane follows the store: a session connected (twice: one record), edited and
// deleted in one window shows so in the other, and the placeholder shows only for an empty list.
TEST_F(SessionPaneTest, PanesOfTwoWindowsFollowConnectsEditsAndDeletes)
{
    SessionPane* first = makePane(nullptr);
    // Kept now, since the next makePane points kit at the second window.
    auto* terminal = qobject_cast<TerminalWindow*>(kit);
    SessionPane* second = makePane(nullptr);
    ASSERT_TRUE(first && second && terminal);
    for (SessionPane* pane : {first, second}) {
        pane->window()->show();
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane->window()));
        EXPECT_TRUE(pane->placeholder()->isVisible());
        EXPECT_FALSE(pane->tree()->isVisible());
    }
    // Waits until both lists are as wanted at the same moment, so a change made in one window must
    // reach the other.
    const auto shown = [&](const QStringList& wanted) {
        return processEventsUntil([&] { return rows(first) == wanted && rows(second) == wanted; });
    };

    // The same shell connected twice from the New Session dialog (its Shell tab, first shell).
    QString shell;
    QStringList uuids;
    for (int connect = 0; connect < 2; ++connect) {
        ModalDriver<SessionDialog> driver([&](SessionDialog* dialog) {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(dialog->currentProtocol(), SessionDialog::Shell);
            shell = dialog->page(SessionDialog::Shell, "Session")->findChild<QComboBox*>()->currentText();
            dialog->accept();
        });
        // Returns the identifier of the session once the driver has accepted the dialog; the
        // second round must get the same one as the first.
        uuids << terminal->newSession();
        ASSERT_TRUE(driver.seen());
    }
    ASSERT_FALSE(shell.isEmpty());
    EXPECT_EQ(uuids[0], uuids[1]);
    EXPECT_EQ(config()->sessions.size(), 1u);
    EXPECT_TRUE(shown({shell})) << rows(second).join(",").toStdString();
    for (SessionPane* pane : {first, second}) {
        EXPECT_TRUE(pane->tree()->isVisible());
        EXPECT_FALSE(pane->placeholder()->isVisible());
    }

    // Renamed through the first window's pane.
    select(first, {shell});
    ModalDriver<SessionDialog> rename([&](SessionDialog* dialog) {
        QCoreApplication::processEvents();
        // The Shell page has neither host nor port, so the label comes first.
        dialog->page(SessionDialog::Shell, "Session")->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)[0]->setText("Local");
        QCoreApplication::processEvents();
        dialog->accept();
    });
    first->selectedSessionProperty();
    ASSERT_TRUE(rename.seen());
    EXPECT_TRUE(shown({"Local"})) << rows(second).join(",").toStdString();

    // Deleted through the second window's pane.
    select(second, {"Local"});
    {
        BoxAnswerer yes(QMessageBox::Yes);
        second->removeSelectedSessions();
        // One question for the whole action: the other window's pane follows without asking again.
        EXPECT_EQ(yes.asked, 1);
    }
    // With the last session gone, both panes must return to the placeholder they began with.
    EXPECT_TRUE(shown({}));
    for (SessionPane* pane : {first, second}) {
        EXPECT_FALSE(pane->tree()->isVisible());
        EXPECT_TRUE(pane->placeholder()->isVisible());
    }
}
