/*
 * Drives the terminal kit inside a real main window: commands and dialogs go in, and the tests
 * look at the tabs, stored sessions, opened views, menus and palette that come out. A window
 * starts with the editor kit, and the terminal kit is added by a command, addKit or openKit. Its
 * views are StubView doubles, so opening a session records a url and starts no shell. Modal
 * dialogs block their caller, so a ModalDriver with the answers is set up before the call that
 * shows the dialog. The session list belongs to the shared configuration, which the fixture resets
 * around each test.
 */
#include "TerminalKitFixture.h"

#include "ModalDriver.h"
#include "support/WaitUntil.h"
#include "terminal/SessionDialog.h"
#include "terminal/SessionStore.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"
#include "widgets/TreeView.h"

#include "app/SuperApplication.h"
#include "services/Key.h"
#include "services/SuperAction.h"
#include "widgets/CommandPalette.h"
#include "widgets/ItemRoles.h"

#include <QAbstractButton>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

namespace {

using TerminalKitTest = TerminalKitFixture;

// A window as the program opens it: an editor kit, and a script engine for its actions.
MainWindow* editorWindow(SuperApplication* app)
{
    return app->openWindow();
}

} // namespace

TEST_F(TerminalKitTest, NewTerminalSessionAddsTheTerminalTabAndShowsTheDialog)
{
    MainWindow* window = editorWindow(app());
    // The property is null until the kit exists, so the terminal found later is the command's own
    // doing.
    EXPECT_EQ(window->property("terminal").value<QObject*>(), nullptr);

    QString shownTitle;
    // The callback runs while runAction is still waiting in the dialog; reject is what lets the
    // command return. The title is copied out because the dialog may be gone afterwards.
    ModalDriver<SessionDialog> driver([&](SessionDialog* dialog) {
        shownTitle = dialog->windowTitle();
        dialog->reject();
    });
    window->runAction("velm::newTerminalSession");
    EXPECT_TRUE(driver.seen());
    EXPECT_EQ(shownTitle, "New Session");

    auto* terminal = qobject_cast<TerminalWindow*>(window->property("terminal").value<QObject*>());
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(terminal->isInitialized());
    // The editor's tab and the terminal's. Cancelling the dialog does not take the new tab away.
    EXPECT_EQ(window->kitGroup()->tabBar()->count(), 2);
    EXPECT_EQ(window->activeKit().value<QObject*>(), terminal);

    // A second run reuses the tab.
    ModalDriver<SessionDialog> again([](SessionDialog* dialog) { dialog->reject(); });
    window->runAction("velm::newTerminalSession");
    EXPECT_TRUE(again.seen());
    EXPECT_EQ(window->kitGroup()->tabBar()->count(), 2);
}

TEST_F(TerminalKitTest, ActiveKitAnswersWhicheverTabIsCurrent)
{
    MainWindow* window = editorWindow(app());
    window->addKit(QStringLiteral("Terminal"), QIcon(), true, true, QByteArray());
    EXPECT_NE(qobject_cast<TerminalWindow*>(window->activeKit().value<QObject*>()), nullptr);
    window->setActiveKit(QStringLiteral("Editor"));
    EXPECT_EQ(window->activeKit().value<QObject*>(), window->kit(QStringLiteral("Editor")));
}

TEST_F(TerminalKitTest, OnlyTheTerminalKitMakesTheSessionPane)
{
    MainWindow* window = editorWindow(app());
    window->addKit(QStringLiteral("Terminal"), QIcon(), true, true, QByteArray());
    // The same pane name is asked of both kits, so the different answers come from the kit and not
    // from the name.
    EXPECT_EQ(createKitPane(window->kit(QStringLiteral("Editor")), QStringLiteral("SessionPane")), nullptr);
    KitWindow* terminal = window->kit(QStringLiteral("Terminal"));
    EXPECT_NE(qobject_cast<SessionPane*>(createKitPane(terminal, QStringLiteral("SessionPane"))), nullptr);
    // Its first layout shows the session pane.
    EXPECT_TRUE(terminal->findPane(QStringLiteral("SessionPane")) != nullptr);
}

TEST_F(TerminalKitTest, ConnectStoresTheSessionListsItAndOpensAView)
{
    MainWindow* window = editorWindow(app());
    auto* terminal = qobject_cast<TerminalWindow*>(window->openKit(QStringLiteral("Terminal")).value<QObject*>());
    ASSERT_NE(terminal, nullptr);
    auto* pane = qobject_cast<SessionPane*>(createKitPane(terminal, QStringLiteral("SessionPane")));
    ASSERT_NE(pane, nullptr);
    // The pane is set up while the list is still empty, so the row found at the end shows that it
    // follows a session stored later.
    pane->setupUi();

    ModalDriver<SessionDialog> driver([](SessionDialog* dialog) {
        dialog->switchProtocol(SessionDialog::SSH);
        // Lets work queued by the protocol switch finish before the page is searched for its
        // fields.
        QCoreApplication::processEvents();
        // Takes the host field by position, as the first line edit found on the page. A line edit
        // placed ahead of it would receive the address instead.
        auto* host = dialog->page(SessionDialog::SSH, "Session")->findChildren<QLineEdit*>().value(0);
        QTest::keyClicks(host, "127.0.0.1");
        QCoreApplication::processEvents();
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
    });
    // The whole exchange with the dialog happens inside this call, which answers the identifier of
    // the stored session.
    const QString uuid = terminal->newSession();
    ASSERT_FALSE(uuid.isEmpty());
    // Passing false looks the session up without counting a use.
    const Json::Value stored = SessionStore().find(uuid, false);
    EXPECT_EQ(stored["session.target"].asString(), "127.0.0.1");
    Json::Value written;
    ASSERT_TRUE(readJsonFile(config()->sessionsPath(), written));
    EXPECT_EQ(written, config()->sessions);
    // The view is opened with the session's identifier as its url, not with the host.
    EXPECT_EQ(openedUrls(terminal), QStringList({uuid}));
    EXPECT_EQ(pane->itemModel()->rowCount(), 1);
    EXPECT_EQ(pane->itemModel()->item(0)->text(), "127.0.0.1");
}

TEST_F(TerminalKitTest, SchemesNameTheShippedTerminalSchemes)
{
    MainWindow* window = editorWindow(app());
    auto* terminal = qobject_cast<TerminalWindow*>(window->openKit(QStringLiteral("Terminal")).value<QObject*>());
    ASSERT_NE(terminal, nullptr);
    const QStringList schemes = terminal->schemes();
    EXPECT_TRUE(schemes.contains("linux")) << schemes.join(",").toStdString();
    // A null QString equals an empty one, so this rules out a scheme with an empty name.
    EXPECT_FALSE(schemes.contains(QString()));
}

TEST_F(TerminalKitTest, OpenSessionFileStartsAtTheSavedSessionsAndOpensTheChosenFile)
{
    // Writes user.sessions into the profile, so the folder that the dialog should start in exists.
    storeSessions("[]");
    const QString file = profile.path(QStringLiteral("work/router.session"));
    profile.write(QStringLiteral("work/router.session"), R"({"session.protocol": "Telnet", "session.target": "r1"})");
    MainWindow* window = editorWindow(app());
    auto* terminal = qobject_cast<TerminalWindow*>(window->openKit(QStringLiteral("Terminal")).value<QObject*>());
    ASSERT_NE(terminal, nullptr);

    QString folder;
    QStringList filters;
    ModalDriver<QFileDialog> driver([&](QFileDialog* dialog) {
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        dialog->selectFile(file);
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    terminal->openSessionDialog();
    EXPECT_TRUE(driver.seen());
    EXPECT_EQ(folder, QFileInfo(config()->sessionsPath()).absolutePath());
    EXPECT_TRUE(filters.contains("Session Files (*.session)")) << filters.join(";").toStdString();
    // The view may be opened after openSessionDialog has returned, so events are processed until a
    // url turns up.
    EXPECT_TRUE(processEventsUntil([&] { return !openedUrls(terminal).isEmpty(); }));
    // A session opened from a file has the file's path as its url, where a stored one has its
    // identifier.
    EXPECT_EQ(openedUrls(terminal), QStringList({file}));
}

TEST_F(TerminalKitTest, KeysTypedInATerminalViewReachItButChordsReachTheKeymap)
{
    // A filter on the application object sees events before their receivers do. The application is
    // its own filter here, which lets it take a chord before the focused view gets it.
    app()->installEventFilter(app());
    MainWindow* window = editorWindow(app());
    auto* terminal = qobject_cast<TerminalWindow*>(window->openKit(QStringLiteral("Terminal")).value<QObject*>());
    ASSERT_NE(terminal, nullptr);
    terminal->open(QStringLiteral("some-session"), true, QStringLiteral("Last"), nullptr);
    auto* view = dynamic_cast<StubView*>(terminal->currentView(true));
    ASSERT_NE(view, nullptr);
    window->activateWindow();
    view->setFocus();
    // Window activation is asynchronous on many platforms and a widget gets focus only in an
    // active window, so this waits up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 5000));

    // Return and Backspace are editing keys of the keymap elsewhere; here the view takes them.
    QTest::keyClicks(view, "ab");
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_Return);
    // "ab" loses its b to Backspace and Return adds the line break. Had the keymap taken either
    // key, the text would differ.
    EXPECT_EQ(view->toPlainText(), "a\n");

    ModalDriver<SessionDialog> driver([](SessionDialog* dialog) { dialog->reject(); });
    // The session dialog coming up is the proof that this chord ran a command instead of going to
    // the view.
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(driver.seen());
    app()->removeEventFilter(app());
}

namespace {

// The key shown after the tab of a menu entry's text; empty when none.
QString shownKey(const QString& text)
{
    // Section 1 onwards is what follows the first tab: "Zoom In\tCtrl+Shift++" gives
    // "Ctrl+Shift++".
    return text.contains(QLatin1Char('\t')) ? text.section(QLatin1Char('\t'), 1) : QString();
}

// Whether the terminal keeps a key shown as text ("Ctrl+Shift+F") for its commands.
bool keptByTerminal(TerminalWindow* terminal, const QString& text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // The emptiness test has to come first, since sequence[0] needs a chord to read. For a
    // sequence of several chords the first one decides.
    return !sequence.isEmpty() && terminal->keyReachesCommands(keyCodeOf(sequence[0]));
}

} // namespace

// In a terminal view every key but the terminal's chords goes to the program, so no menu entry
// nor palette row shows such a key (F11 for Full Screen, Ctrl+= for Zoom In): they show the
// terminal's own chords; and the palette lists no command that acts on editor text only.
TEST_F(TerminalKitTest, MenusAndPaletteShowOnlyTerminalChordsAndTerminalCommands)
{
    MainWindow* window = editorWindow(app());
    auto* terminal = qobject_cast<TerminalWindow*>(window->openKit(QStringLiteral("Terminal")).value<QObject*>());
    ASSERT_NE(terminal, nullptr);
    terminal->open(QStringLiteral("some-session"), true, QStringLiteral("Last"), nullptr);

    QHash<QString, QString> menuKeys; // entry text without its mnemonic mark: the key shown
    auto* bar = qobject_cast<QMenuBar*>(terminal->menuWidget());
    ASSERT_NE(bar, nullptr);
    for (QAction* top : bar->actions()) {
        QMenu* menu = top->menu();
        if (menu == nullptr)
            continue;
        // The menus are never popped up here, so the signal is sent by hand to let whatever
        // prepares the entries on opening run before their texts are read.
        emit menu->aboutToShow();
        for (QAction* entry : menu->actions()) {
            const QString key = shownKey(entry->text());
            // "&Copy\tCtrl+Shift+C" is stored as "Copy" with "Ctrl+Shift+C". Of entries with equal
            // text in different menus the last one stays, but the check below still sees each of
            // them.
            menuKeys.insert(entry->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')), key);
            if (!key.isEmpty()) {
                EXPECT_TRUE(keptByTerminal(terminal, key)) << entry->text().toStdString() << " shows a key the program gets";
            }
        }
        emit menu->aboutToHide();
    }
    const struct {
        const char* entry;
        const char* key;
    } expected[] = {
        {"Full Screen", "Ctrl+Shift+F"}, {"Open Menu Bar", "Ctrl+Shift+M"}, {"Zoom In", "Ctrl+Shift++"},
        {"Zoom Out", "Ctrl+Shift+-"},    {"Reset Zoom", "Ctrl+Shift+0"},    {"Copy", "Ctrl+Shift+C"},
        {"Keys", ""},                    {"Close", ""},
    };
    for (const auto& row : expected) {
        // value answers an empty string for an entry that is missing, which would pass for the
        // rows that expect no key, so presence is checked first.
        ASSERT_TRUE(menuKeys.contains(QLatin1String(row.entry))) << row.entry;
        EXPECT_EQ(menuKeys.value(QLatin1String(row.entry)), QLatin1String(row.key)) << row.entry;
    }

    CommandPalette palette(terminal);
    CommandListModel* model = palette.models().value(0);
    ASSERT_NE(model, nullptr);
    QSet<QByteArray> listed;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QByteArray id = window->actions()->idOf(index.data(ActionRole).value<QAction*>());
        listed.insert(id);
        const QString tip = index.data(TipRole).toString();
        // A command without a key has an empty tip and is fine; a tip that is shown must be a
        // chord the terminal keeps.
        if (!tip.isEmpty()) {
            EXPECT_TRUE(keptByTerminal(terminal, tip)) << id.constData() << " shows " << tip.toStdString();
        }
    }
    for (const char* editorOnly : {"velm::spacesToTabs", "velm::selectFold", "velm::expandSnippet", "velm::deleteLine",
                                   "velm::toggleComment", "velm::save", "Editor.find"})
        EXPECT_FALSE(listed.contains(editorOnly)) << editorOnly;
    // An empty palette would pass the loop above, so these commands must be present.
    for (const char* shown : {"Terminal.copy", "Terminal.openMenuBar", "velm::zoomIn", "velm::zoomReset", "velm::fullScreen",
                              "velm::commandPalette", "velm::newWindow"})
        EXPECT_TRUE(listed.contains(shown)) << shown;

    // The editor kit keeps its keys: F11 is Full Screen there.
    auto* editor = qobject_cast<KitWindow*>(window->kit(QStringLiteral("Editor")));
    // The same window's other kit serves as the counterpart: what the terminal's palette hides or
    // shows differently must be unchanged here.
    ASSERT_NE(editor, nullptr);
    CommandPalette editorPalette(editor);
    CommandListModel* editorModel = editorPalette.models().value(0);
    ASSERT_NE(editorModel, nullptr);
    QString fullScreenTip;
    bool spacesToTabs = false;
    for (int row = 0; row < editorModel->rowCount(); ++row) {
        const QModelIndex index = editorModel->index(row, 0);
        const QByteArray id = window->actions()->idOf(index.data(ActionRole).value<QAction*>());
        if (id == "velm::fullScreen")
            fullScreenTip = index.data(TipRole).toString();
        spacesToTabs = spacesToTabs || id == "velm::spacesToTabs";
    }
    // The same command has Ctrl+Shift+F in the terminal's menu, so the key shown depends on the
    // kit the palette was built for.
    EXPECT_EQ(fullScreenTip, QStringLiteral("F11"));
    EXPECT_TRUE(spacesToTabs);
}
