// A person starts a terminal from a fresh editor window: Ctrl+Alt+N (New Terminal Session...)
// adds the Terminal tab and shows the session dialog, a click on the Shell tab and on Connect
// saves the session and opens it, and "ls" typed into the view lists the files of the folder
// the shell started in. The window is then closed and the program starts again from its reopen
// history: the Terminal tab comes back with its session. Keys and clicks come from the X server
// (xdotool), so they take the program's whole input path.
#include "app/SuperApplication.h"
#include "editkit/EditorView.h"
#include "editkit/OutlinePane.h"
#include "editkit/SearchPane.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "terminal/window/TerminalKitWindowFixture.h"
#include "support/MessageBoxes.h"
#include "support/QtPrinters.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SessionDialog.h"
#include "terminal/SessionPane.h"
#include "terminal/TerminalView.h"
#include "terminal/TerminalWindow.h"
#include "services/SuperAction.h"
#include "terminal/SessionStore.h"
#include "kit/KitGroup.h"
#include "widgets/StatusBar.h"
#include "widgets/TabBar.h"
#include "widgets/TreeView.h"
#include "widgets/TabGroup.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QClipboard>
#include <QGuiApplication>

namespace {


class NewTerminalSessionWindowTest : public TerminalKitWindowFixture
{
};

} // namespace

TEST_F(NewTerminalSessionWindowTest, ShellSessionFromTheEditorListsFilesAndComesBackAfterARestart)
{
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/install-deps)";
    MainWindow* window = app()->openWindow();
    window->resize(1000, 700);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, kTerminalWaitMs));
    EXPECT_EQ(window->terminalKit(), nullptr);

    // The dialog is modal: it is driven from inside its own event loop, one step a state.
    bool clickedShell = false;
    bool clickedConnect = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<SessionDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (!clickedShell) {
            QTabBar* tabs = dialog->tabBar();
            const int shell = 0; // the Shell tab stands first
            ASSERT_EQ(tabs->tabText(shell), "Shell");
            clickedShell = clickAt(tabs, tabs->tabRect(shell).center());
            return;
        }
        if (!clickedConnect && dialog->currentProtocol() == SessionDialog::Shell && dialog->acceptButton()->isEnabled()) {
            QAbstractButton* connect = dialog->acceptButton();
            EXPECT_EQ(connect->text(), "Connect");
            clickedConnect = clickAt(connect, connect->rect().center());
        }
    });
    driver.start();
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+alt+n")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clickedConnect && !QApplication::activeModalWidget(); }, kTerminalWaitMs))
        << "shell tab clicked: " << clickedShell;
    driver.stop();

    // The session is saved and opened in a view of the new Terminal tab.
    auto* terminal = qobject_cast<TerminalWindow*>(window->terminalKit());
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(window->activeKit().value<QObject*>(), terminal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminalView(window) && terminalView(window)->isLoaded(); }, kTerminalWaitMs));
    const QString uuid = terminalView(window)->url();
    ASSERT_EQ(CTerminalConfig::instance()->sessions.size(), 1u);
    EXPECT_EQ(QString::fromStdString(CTerminalConfig::instance()->sessions[0]["session.uuid"].asString()), uuid);

    // Without a window manager nobody gives the window back its activation after the dialog.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, kTerminalWaitMs));
    terminalView(window)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return terminalView(window)->isAncestorOf(QApplication::focusWidget()) || terminalView(window)->hasFocus(); },
        kTerminalWaitMs))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("ls")}));
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenText(terminalView(window)).contains("probe-listed-by-ls.txt"); }, kTerminalWaitMs))
        << screenText(terminalView(window)).toStdString();

    // A restart: the window's state goes into the reopen history, the program starts from it.
    app()->forgetWindowStates();
    ASSERT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app()->saveReopenHistory();
    ASSERT_TRUE(app()->restoreReopenHistory());
    ASSERT_EQ(app()->windows().size(), 1);
    MainWindow* again = app()->windows().first();
    auto* restored = qobject_cast<TerminalWindow*>(again->terminalKit());
    ASSERT_NE(restored, nullptr);
    again->setActiveKit(restored);
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminalView(again) && terminalView(again)->isLoaded(); }, kTerminalWaitMs));
    ASSERT_NE(terminalView(again), nullptr);
    EXPECT_EQ(terminalView(again)->url(), uuid);
    // The tab and the status bar name the shell, never the session's identifier.
    const QString shell = QFileInfo(QString::fromStdString(CTerminalConfig::instance()->sessions[0]["session.target"].asString())).fileName();
    EXPECT_FALSE(shell.isEmpty());
    EXPECT_EQ(tabTexts(restored), QStringList{shell});
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusTexts(restored).contains(shell); }, kTerminalWaitMs))
        << statusTexts(restored).join('|').toStdString();
    EXPECT_FALSE(statusTexts(restored).join('|').contains(uuid));
}

// A session that ended is connected again by Enter on it in the session pane, in its own view;
// a deleted session's view is not reopened after a restart (where it could not be found).
TEST_F(NewTerminalSessionWindowTest, EnterInThePaneReconnectsAnEndedSessionAndADeletedOneStaysGone)
{
    Json::Value record(Json::objectValue);
    record["session.uuid"] = "2d0c7f5e-8a41-4b4e-9b61-5f0e7d3c2a19";
    record["session.protocol"] = "Shell";
    record["session.target"] = "/bin/sh";
    record["session.label"] = "Local";
    SessionStore store;
    store.append(record);
    MainWindow* window = app()->openWindow();
    window->resize(1000, 700);
    auto* terminal = qobject_cast<TerminalWindow*>(window->openKit(QStringLiteral("Terminal")).value<QObject*>());
    ASSERT_NE(terminal, nullptr);
    SessionPane* pane = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pane = qobject_cast<SessionPane*>(terminal->findPane(QStringLiteral("SessionPane")));
        return pane != nullptr && pane->tree()->isVisible();
    }, kTerminalWaitMs));
    EXPECT_FALSE(pane->placeholder()->isVisible()) << "no \"No saved sessions\" under the list";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, kTerminalWaitMs));
    const QModelIndex row = pane->tree()->model()->index(0, 0);
    ASSERT_EQ(row.data().toString(), QStringLiteral("Local"));
    const auto enterOnTheSession = [&] {
        pane->tree()->setFocus();
        pane->tree()->setCurrentIndex(row);
        QTest::keyClick(pane->tree(), Qt::Key_Return);
    };
    enterOnTheSession();
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminalView(window) && terminalView(window)->isConnected(); }, kTerminalWaitMs));
    TerminalView* view = terminalView(window);
    EXPECT_EQ(tabTexts(terminal), QStringList{"Local"});
    view->sendText(QStringLiteral("exit 4\r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenText(view).contains("[Session ended: exit status 4]"); }, kTerminalWaitMs))
        << screenText(view).toStdString();
    EXPECT_FALSE(view->isConnected());

    enterOnTheSession();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isConnected(); }, kTerminalWaitMs));
    EXPECT_EQ(terminal->views(QStringLiteral("Terminal"), false).size(), 1);
    view->sendText(QStringLiteral("echo back_$((6*7))\r"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenText(view).contains("back_42"); }, kTerminalWaitMs)) << screenText(view).toStdString();

    // Deleting asks first; No keeps the session.
    pane->tree()->setCurrentIndex(row);
    pane->tree()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    {
        BoxAnswerer no(QMessageBox::No);
        pane->removeSelectedSessions();
        EXPECT_EQ(no.asked, 1);
    }
    EXPECT_FALSE(SessionStore().find(QString::fromStdString(record["session.uuid"].asString()), false).isNull());
    {
        BoxAnswerer yes(QMessageBox::Yes);
        pane->removeSelectedSessions();
        EXPECT_EQ(yes.asked, 1);
    }
    EXPECT_TRUE(SessionStore().find(QString::fromStdString(record["session.uuid"].asString()), false).isNull());
    EXPECT_EQ(view->url(), QString());
    EXPECT_EQ(tabTexts(terminal), QStringList{"Local"}) << "the view keeps its name";

    app()->forgetWindowStates();
    ASSERT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app()->saveReopenHistory();
    ASSERT_TRUE(app()->restoreReopenHistory());
    ASSERT_EQ(app()->windows().size(), 1);
    auto* restored = qobject_cast<TerminalWindow*>(app()->windows().first()->terminalKit());
    ASSERT_NE(restored, nullptr);
    for (KitView* kept : restored->views(QStringLiteral("Terminal"), false)) {
        EXPECT_NE(kept->url(), QString::fromStdString(record["session.uuid"].asString()));
        EXPECT_EQ(messageBarText(kept->viewWidget(), QStringLiteral("SessionErrorMessage")), QString())
            << "no \"missing or corrupt\" session";
    }
}

TEST_F(NewTerminalSessionWindowTest, TheTerminalKitsCommandsAreInItsMenusAndWorkByTheirKeys)
{
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/install-deps)";
    const char* uuid = "6f1c1d8e-0f7a-4c55-9d2e-3a4b5c6d7e8f";
    MainWindow* window = nullptr;
    TerminalWindow* terminal = openShellKit(uuid, &window);
    ASSERT_NE(terminal, nullptr);

    // Each command has its entry in the kit's menus.
    QSet<QByteArray> inMenus;
    QList<QMenu*> menus;
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal->findChild<QMenuBar*>(QStringLiteral("MenuBar")); }, kTerminalWaitMs));
    for (QAction* entry : terminal->findChild<QMenuBar*>(QStringLiteral("MenuBar"))->actions())
        menus << entry->menu();
    while (!menus.isEmpty()) {
        for (QAction* entry : menus.takeFirst()->actions())
            entry->menu() ? void(menus << entry->menu()) : void(inMenus << window->actions()->idOf(entry));
    }
    for (const char* id : {"Terminal.newSession", "Terminal.openSessionFile", "Terminal.disconnect", "Terminal.reconnect",
                           "Terminal.clearScrollback"})
        EXPECT_TRUE(inMenus.contains(id)) << id << " has no menu entry";

    TerminalView* view = openFocusedView(window, terminal, uuid);
    ASSERT_NE(view, nullptr);
    const auto key = [&](const char* keys) { return xdo({QStringLiteral("key"), QString::fromLatin1(keys)}); };

    // Ctrl+Shift+B runs the clear-scrollback command of the view (what the engine then keeps is
    // the view's affair); the session goes on.
    ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("seq 300")}));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenText(view).contains("300"); }, kTerminalWaitMs)) << screenText(view).toStdString();
    ASSERT_TRUE(key("ctrl+shift+b"));

    // Ctrl+Shift+X ends the session; Ctrl+Shift+R opens it again.
    ASSERT_TRUE(key("ctrl+shift+x"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->session() == nullptr; }, kTerminalWaitMs));
    ASSERT_TRUE(key("ctrl+shift+r"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->session() != nullptr; }, kTerminalWaitMs));

    // Ctrl+Alt+O asks for session files.
    bool sawFileDialog = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            sawFileDialog = true;
            static_cast<QDialog*>(files)->reject();
        }
    });
    closer.start();
    ASSERT_TRUE(key("ctrl+alt+o"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sawFileDialog && !QApplication::activeModalWidget(); }, kTerminalWaitMs));
}

// Apart from the test above: without a window manager the X input focus does not reliably come
// back to the window once a dialog closed, so each dialog key gets a window of its own.
TEST_F(NewTerminalSessionWindowTest, NewSessionKeyOfTheTerminalKitShowsTheSessionDialog)
{
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/install-deps)";
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window->openKit(QStringLiteral("Terminal")).value<QObject*>(), nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, kTerminalWaitMs));
    bool shown = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<SessionDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            dialog->reject();
        }
    });
    closer.start();
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+shift+e")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown && !QApplication::activeModalWidget(); }, kTerminalWaitMs));
}

// Copy and paste as in other terminals: Ctrl+Shift+C and Ctrl+Insert copy the selection,
// Ctrl+Shift+V and Shift+Insert paste the clipboard into the session; the kit's Edit menu shows
// those keys and its entries work on the terminal view.
TEST_F(NewTerminalSessionWindowTest, ClipboardKeysCopyTheSelectionAndPasteIntoTheSession)
{
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/install-deps)";
    const char* uuid = "0b6f2c9e-5d41-4f7a-8e3c-1a2b3c4d5e6f";
    MainWindow* window = nullptr;
    TerminalWindow* terminal = openShellKit(uuid, &window);
    ASSERT_NE(terminal, nullptr);
    TerminalView* view = openFocusedView(window, terminal, uuid);
    ASSERT_NE(view, nullptr);
    const auto key = [&](const char* keys) { return xdo({QStringLiteral("key"), QString::fromLatin1(keys)}); };
    const auto typeLine = [&](const QString& line) {
        return xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), line}) && key("Return");
    };
    const auto shows = [&](const QString& wanted) {
        return QTest::qWaitFor([&] { return screenText(view).contains(wanted); }, kTerminalWaitMs);
    };
    // Selects the first occurrence of word in the output (not in a command line).
    const auto select = [&](const QString& word) {
        const QByteArray bytes = screenText(view).toUtf8();
        const qlonglong at = bytes.indexOf("\n" + word.toUtf8()) + 1;
        view->setSelection(at + word.toUtf8().size(), at);
        return at > 0;
    };
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Typed through the X server: plain letters only (xdotool may lose Shift on this display).
    ASSERT_TRUE(typeLine(QStringLiteral("echo firstword; echo secondword")));
    ASSERT_TRUE(shows(QStringLiteral("\nsecondword"))) << screenText(view).toStdString();

    // Copy: the selection reaches the clipboard; nothing reaches the shell (no ^C, no prompt).
    clipboard->setText(QStringLiteral("old"));
    ASSERT_TRUE(select(QStringLiteral("firstword")));
    const QString before = screenText(view);
    ASSERT_TRUE(key("ctrl+shift+c"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard->text() == QStringLiteral("firstword"); }, kTerminalWaitMs))
        << clipboard->text().toStdString();
    ASSERT_TRUE(select(QStringLiteral("secondword")));
    ASSERT_TRUE(key("ctrl+Insert"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard->text() == QStringLiteral("secondword"); }, kTerminalWaitMs))
        << clipboard->text().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(screenText(view), before);

    // Paste: the clipboard's text is typed into the session.
    clipboard->setText(QStringLiteral("echo pasted_$((5*5))"));
    ASSERT_TRUE(key("ctrl+shift+v"));
    ASSERT_TRUE(key("Return"));
    EXPECT_TRUE(shows(QStringLiteral("\npasted_25"))) << screenText(view).toStdString();
    clipboard->setText(QStringLiteral("echo inserted_$((2*3))"));
    ASSERT_TRUE(key("shift+Insert"));
    ASSERT_TRUE(key("Return"));
    EXPECT_TRUE(shows(QStringLiteral("\ninserted_6"))) << screenText(view).toStdString();

    // The Edit menu shows the terminal's keys, and its Paste sends the clipboard too.
    QMenu* edit = nullptr;
    for (QAction* entry : terminal->findChild<QMenuBar*>(QStringLiteral("MenuBar"))->actions())
        if (entry->menu() && entry->text().remove(QLatin1Char('&')) == QStringLiteral("Edit"))
            edit = entry->menu();
    ASSERT_NE(edit, nullptr);
    emit edit->aboutToShow();
    QMap<QByteArray, QString> shown;
    for (QAction* entry : edit->actions())
        shown[window->actions()->idOf(entry)] = entry->text();
    EXPECT_TRUE(shown.value("Terminal.copy").endsWith(QStringLiteral("\tCtrl+Shift+C"))) << shown.value("Terminal.copy").toStdString();
    EXPECT_TRUE(shown.value("Terminal.paste").endsWith(QStringLiteral("\tCtrl+Shift+V"))) << shown.value("Terminal.paste").toStdString();
    for (QAction* entry : edit->actions())
        if (window->actions()->idOf(entry) == "Terminal.paste") {
            EXPECT_TRUE(QTest::qWaitFor([&] { return entry->isEnabled(); }, kTerminalWaitMs));
            clipboard->setText(QStringLiteral("echo menu_$((3*3))\r"));
            entry->trigger();
        }
    emit edit->aboutToHide();
    EXPECT_TRUE(shows(QStringLiteral("\nmenu_9"))) << screenText(view).toStdString();
}
