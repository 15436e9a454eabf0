/*
 * Drives shown editor windows with key presses and checks who gets each key: the keymap, a Qt
 * shortcut, a menu mnemonic or a list. It also checks how status messages, panes and half-typed
 * sequences follow the focus and the options. A test calls openWindow() first, which leaves a
 * focused stub view to type into, then reads the script log, the kit's pending keys or its status
 * bar. Much of the kit's reaction comes in later turns of the event loop, so focus and status
 * texts are waited for, while the log and the pending keys are read straight after the key.
 */
#include "services/JsEngine.h"
#include "services/Orsk.h"
#include "app/SuperApplication.h"
#include "kit/KitDock.h"
#include "kit/KitGroup.h"
#include "kit/KitStubs.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "widgets/AddressBar.h"
#include "widgets/BreadEdit.h"
#include "widgets/ListView.h"
#include "widgets/StatusBar.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Shown main windows of the program with the real keymap and scripts, editor kits holding stub
// views, and key presses routed through the application's input filter. Scripts record what
// ran in the global "log"; each binding's pattern is the key code itself.
class KitKeysWindowTest : public AppWindowsFixture
{
protected:
    KitKeysWindowTest()
    {
        registerKitStubs();
        profile.writeGlobal(QStringLiteral("velm.actions"), R"({
            "velm::second": {"script": "a => { this.log = (this.log || '') + 'second;'; }"}
        })");
        // Codes: a, A, Ctrl+A, Ctrl+Shift+A, Esc, F1, Shift+Tab, Alt+F4, Alt+Q, Ctrl+J.
        profile.writeGlobal(QStringLiteral("velm.keymaps"), R"([
            {"normal": "\u0061", "script": "this.log = (this.log || '') + 'a;'"},
            {"normal": "\u0041", "script": "this.log = (this.log || '') + 'A;'"},
            {"normal": "\u0441", "script": "this.log = (this.log || '') + 'C-a;'"},
            {"normal": "\u0641", "script": "this.log = (this.log || '') + 'C-S-a;'"},
            {"normal": "\u0100", "script": "this.log = (this.log || '') + 'Esc;'"},
            {"normal": "\u0130", "script": "this.log = (this.log || '') + 'F1;'"},
            {"normal": "\u0301", "script": "this.log = (this.log || '') + 'S-Tab;'"},
            {"normal": "\u0933", "script": "this.log = (this.log || '') + 'M-F4;'"},
            {"normal": "\u0851", "script": "this.log = (this.log || '') + 'M-q;'"},
            {"normal": "\u044a", "script": "this.log = (this.log || '') + 'C-j;'"},
            {"normal": "<Ctrl+G>", "script": "void 0", "when": "(this.asked = (this.asked || 0) + 1) < 0"},
            {"normal": "<Ctrl+K><Ctrl+C>", "action": "velm::second"}
        ])");
        // These titles make Alt+F and Alt+V menu mnemonics, while Alt+Q opens no menu and stays
        // free for its binding above.
        profile.write("Editor/Configs/Menu.config", R"({
            "Kit": [
                {"Menu": "&File", "Actions": [{"Action": "velm::second"}]},
                {"Menu": "&View", "Actions": [{"Action": "velm::second"}]}
            ]
        })");
        // The address bar gives the shortcut test a place inside the kit, but outside its views,
        // that can take the focus.
        profile.write("Editor/Configs/ToolBar.config", R"({"Kit": [{"AddressBar": true}]})");
        app()->installEventFilter(app());
    }

    ~KitKeysWindowTest() override { app()->removeEventFilter(app()); }

    // A shown, active main window whose editor kit has a focused untitled stub view.
    void openWindow()
    {
        // A second call opens another window and points window, kit and view at it, so a test that
        // still needs the earlier ones must copy the pointers first.
        window = app()->openWindow();
        ASSERT_NE(window, nullptr);
        kit = window->kit(QStringLiteral("Editor"));
        ASSERT_NE(kit, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // open() hands the view back as a QObject in a QVariant. The cast gives null for anything
        // but a stub view, which the next check catches.
        view = dynamic_cast<StubView*>(qvariant_cast<QObject*>(kit->open(QString(), true, "Last", nullptr)));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->hasFocus(); }));
    }

    // A Qt shortcut of the kit window that counts its triggers.
    void addShortcutAction(const char* keys, QObject* receiver, int* triggered)
    {
        auto* action = new QAction(kit);
        action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        kit->addAction(action);
        // The lambda writes through a raw pointer to the caller's counter, and the connection ends
        // with the receiver. Declare the counter before the receiver: locals are destroyed in
        // reverse order, so the receiver then goes first.
        QObject::connect(action, &QAction::triggered, receiver, [triggered] { ++*triggered; });
    }

    QString log() const { return window->jsEngine()->evaluateScript(QStringLiteral("this.log || ''")).toString(); }
    // Sets an empty string, which log() reads the same way as a global that was never set.
    void clearLog() { window->jsEngine()->evaluateScript(QStringLiteral("this.log = ''")); }
    QString shownStatus() const { return kit->kitStatusBar()->message(); }

    QPointer<MainWindow> window;
    QPointer<KitWindow> kit;
    QPointer<StubView> view;
};

} // namespace

TEST_F(KitKeysWindowTest, KeyPressesReachTheKeymapAsSixteenBitCodes)
{
    openWindow();
    struct Case
    {
        // Each case fills either key or ascii and leaves the other 0; a non-zero ascii selects the
        // character form of keyClick().
        int key;
        char ascii;
        Qt::KeyboardModifiers modifiers;
        const char* ran;
    };
    // In the codes Shift adds 0x0200, Ctrl 0x0400 and Alt 0x0800. Ctrl+Shift+A is 0x0400 + 0x0200
    // + 0x41 = 0x0641, and Alt+F4 is 0x0800 + 0x0133 = 0x0933. A letter typed with Shift alone has
    // no Shift part, since its case already tells: A is 0x0041. With Ctrl the capital's code is
    // used, so Ctrl+a is 0x0441.
    const Case cases[] = {
        {0, 'a', Qt::NoModifier, "a;"},
        {0, 'A', Qt::ShiftModifier, "A;"},
        {0, 'a', Qt::ControlModifier, "C-a;"},
        {0, 'A', Qt::ControlModifier | Qt::ShiftModifier, "C-S-a;"},
        {Qt::Key_Escape, 0, Qt::NoModifier, "Esc;"},
        {Qt::Key_F1, 0, Qt::NoModifier, "F1;"},
        {Qt::Key_Backtab, 0, Qt::ShiftModifier, "S-Tab;"},
        {Qt::Key_F4, 0, Qt::AltModifier, "M-F4;"},
        // AltGr arrives as the group switch, which is no modifier of a key code.
        {Qt::Key_F1, 0, Qt::GroupSwitchModifier, "F1;"},
    };
    for (const Case& c : cases) {
        // Emptying the log lets each case be compared with its own entry alone.
        clearLog();
        if (c.ascii)
            QTest::keyClick(view, c.ascii, c.modifiers);
        else
            QTest::keyClick(view, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(log(), c.ran) << c.ran;
    }
    EXPECT_TRUE(view->toPlainText().isEmpty()) << "the keymap took every key";

    // A key nobody takes travels up through the view's parents; the keymap weighs it once.
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    // The condition of Ctrl+G counts how often it is asked and is false each time, as 1 < 0 is.
    // The key therefore stays unhandled and is offered to one parent after another, and a count
    // above 1 would mean that the keymap judged it again on the way.
    EXPECT_EQ(window->jsEngine()->evaluateScript(QStringLiteral("this.asked")).toInt(), 1);
}

TEST_F(KitKeysWindowTest, ATwoKeySequenceWaitsWithAStatusMessageAndShiftAloneChangesNothing)
{
    openWindow();
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
    // Ctrl+K is only the start of a binding, so it is held as the pending sequence and nothing
    // runs yet.
    ASSERT_EQ(kit->pendingKeys().sequence.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownStatus() != QStringLiteral("Ready"); }));
    EXPECT_EQ(shownStatus(), "(Ctrl+K) was pressed. Waiting for more keys...");
    EXPECT_EQ(kit->kitStatusBar()->property("messageLevel").toString(), "InfoMessage");

    QTest::keyClick(view, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(kit->pendingKeys().sequence.size(), 1u) << "a lone modifier leaves the sequence alone";
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // The sequence completes although Shift was pressed between its two keys.
    EXPECT_EQ(log(), "second;");
    EXPECT_TRUE(kit->pendingKeys().sequence.empty());
    // With nothing pending, the status bar drops the hint and returns to its resting text.
    EXPECT_TRUE(QTest::qWaitFor([this] { return shownStatus() == QStringLiteral("Ready"); }));
}

TEST_F(KitKeysWindowTest, InsideViewsTheKeymapGetsKeysBeforeQtShortcutsButMenuMnemonicsStillOpen)
{
    openWindow();
    int triggered = 0;
    QObject receiver; // cuts the connection before the counter goes
    addShortcutAction("Ctrl+J", &receiver, &triggered);

    // Ctrl+J now has two takers, the keymap binding and the window's QAction. The log and the
    // counter together show which one got it.
    QTest::keyClick(view, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(log(), "C-j;");
    EXPECT_EQ(triggered, 0) << "inside a view the shortcut does not steal the key";
    QTest::keyClick(view, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(log(), "C-j;M-q;") << "Alt plus a letter that opens no menu";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Alt plus the mnemonic of the menu bar's "&File" opens that menu.
    QTest::keyClick(view, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_EQ(menu->title(), "&File");
    // Opening the menu adds nothing to the log; the mnemonic went to the menu bar and not to a
    // script.
    EXPECT_EQ(log(), "C-j;M-q;");
    menu->close();

    // Outside views Qt's shortcuts work as usual: the address bar is no view.
    window->activateWindow();
    // The focus can move to the address bar only in an active window, so the window is made active
    // again after the popup closes.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    kit->gotoAddressBar();
    auto* bar = kit->groups().first()->findChild<AddressBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->edit()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_J, Qt::ControlModifier);
    // The same key as at the start of the test now goes the other way: the shortcut fires and the
    // log stays as it was.
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(log(), "C-j;M-q;");
}

// Checks that a list may claim Alt plus a digit while the focus is in a line edit beside it, and
// that the claim depends on the list's altShortcuts flag.
TEST_F(KitKeysWindowTest, AltDigitInAListFilterLineIsLeftToTheList)
{
    openWindow();
    int triggered = 0;
    QObject receiver; // cuts the connection before the counter goes
    addShortcutAction("Alt+1", &receiver, &triggered);

    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    auto* filter = new QLineEdit;
    auto* list = new ListView(nullptr, true);
    layout->addWidget(filter);
    layout->addWidget(list);
    // The panel sits in a dock area, so the filter line belongs to the kit window but to none of
    // its views. There the window's Alt+1 shortcut would normally fire.
    kit->dockAreaSplitter(KitWindow::LeftArea)->addWidget(panel);
    kit->setDockAreaVisible(KitWindow::LeftArea, true);
    panel->show();

    for (bool listTakesDigits : {true, false}) {
        list->altShortcuts = listTakesDigits;
        // Both rounds use the same action, so the count starts again: 0 is expected while the list
        // claims digits and 1 when it does not.
        triggered = 0;
        filter->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([filter] { return filter->hasFocus(); }));
        QTest::keyClick(filter, Qt::Key_1, Qt::AltModifier);
        EXPECT_EQ(triggered, listTakesDigits ? 0 : 1) << listTakesDigits;
    }
}

// Gives two views a message each, then moves the focus between them and checks that the status bar
// shows the focused view's message and that the signals name the right views.
TEST_F(KitKeysWindowTest, StatusMessagesFollowTheFocusedViewAndViewSignalsFollowTheFocus)
{
    openWindow();
    KitView* first = view;
    KitGroup* second = kit->splitGroup(Qt::Horizontal, nullptr, true);
    ASSERT_NE(second, nullptr);
    KitView* other = second->viewAt(0);
    ASSERT_NE(other, nullptr);
    // The new group focuses its view one turn later; let that settle first.
    ASSERT_TRUE(QTest::qWaitFor([other] { return other->containsFocusWidget(); }));
    // Lets focus work that is still queued finish, so that it cannot disturb the messages and
    // signals checked below.
    QTest::qWait(20);
    kit->showStatusMessage(first->viewWidget(), "about the first", Orsk::InfoMessage, 0, 0);
    kit->showStatusMessage(other->viewWidget(), "about the other", Orsk::WarningMessage, 0, 0);
    // The burst shows its last message first, whatever has the focus.
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownStatus() == QStringLiteral("about the other"); }));

    QList<KitView*> got, lost, activated;
    QObject receiver; // cuts the connections before the lists go
    QObject::connect(kit, QOverload<KitView*>::of(&KitWindow::viewGotFocus), &receiver, [&got](KitView* v) { got.append(v); });
    QObject::connect(kit, QOverload<KitView*>::of(&KitWindow::viewLostFocus), &receiver, [&lost](KitView* v) { lost.append(v); });
    QObject::connect(kit, QOverload<KitView*>::of(&KitWindow::viewActivated), &receiver, [&activated](KitView* v) { activated.append(v); });
    // The split left the focus in the other view, so the first is activated to make the later
    // switch a real change.
    first->activate();
    ASSERT_TRUE(QTest::qWaitFor([first] { return first->containsFocusWidget(); }));
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownStatus() == QStringLiteral("about the first"); }));
    // Activating the first view has sent signals as well. Clearing the lists leaves just those of
    // the switch that follows.
    got.clear();
    lost.clear();
    activated.clear();

    other->activate();
    // The message was not posted again: it is kept for its view and comes back with its warning
    // level when that view gets the focus.
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownStatus() == QStringLiteral("about the other"); }));
    EXPECT_EQ(kit->kitStatusBar()->property("messageLevel").toString(), "WarningMessage");
    // One switch gives exactly one signal of each kind, and the lost one names the view that was
    // left.
    EXPECT_EQ(lost, QList<KitView*>{first});
    EXPECT_EQ(got, QList<KitView*>{other});
    EXPECT_EQ(activated, QList<KitView*>{other});
    EXPECT_EQ(kit->currentGroup(), second);
    EXPECT_EQ(kit->currentView(false), other);

    kit->activatePreviousView();
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownStatus() == QStringLiteral("about the first"); }));
}

TEST_F(KitKeysWindowTest, ShowingAPaneFocusesItAndHidingItFocusesTheView)
{
    openWindow();
    kit->setDockAreaVisible(KitWindow::BottomArea, false);
    kit->setPaneVisible("probe", true);
    KitPane* pane = kit->findPane("probe");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(kit->isPaneVisible("probe"));
    // The focus may land on the pane itself or on a widget inside it, so both are accepted.
    ASSERT_TRUE(QTest::qWaitFor([pane] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == pane || pane->isAncestorOf(focus));
    }));
    // isVisible() is true only if the parents are shown too, so this also covers the dock that
    // holds the pane.
    EXPECT_TRUE(pane->isVisible());

    // With the focus in the pane's dock, toggling works on that dock.
    KitDock* dock = findKitDock(pane);
    // The output pane is not there yet, so the first toggle adds it beside the probe pane, making
    // two, and the second takes it away again.
    kit->togglePane("output", nullptr);
    EXPECT_EQ(dock->count(), 2);
    kit->togglePane("output", nullptr);
    EXPECT_EQ(dock->count(), 1);

    kit->hidePane("probe");
    EXPECT_FALSE(kit->isPaneVisible("probe"));
    // The focus was in the hidden pane, and it must go back to the view so that typing continues
    // there.
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->hasFocus(); }));
}

TEST_F(KitKeysWindowTest, ChangingTheKeyModeOptionDropsHalfTypedSequencesInEveryEditorKit)
{
    openWindow();
    // Keeps the first window's kit and view, as the next openWindow() call overwrites the members.
    QPointer<KitWindow> firstKit = kit;
    QPointer<StubView> firstView = view;
    openWindow();
    ASSERT_NE(firstKit, kit);
    // The key is sent straight to the first view, although the second window is the active one.
    // Each kit thus holds its own half-typed sequence.
    QTest::keyClick(firstView, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
    ASSERT_FALSE(firstKit->pendingKeys().sequence.empty());
    ASSERT_FALSE(kit->pendingKeys().sequence.empty());

    // An option being removed changes nothing.
    emit app()->optionChanged("editor.keyMode", QVariant());
    // An invalid value stands for a removed option, and it must not be taken for a change to mode
    // 0, which would drop the sequence.
    EXPECT_FALSE(kit->pendingKeys().sequence.empty());
    // Another kit's option changes nothing either.
    app()->setOption("terminal.keyMode", 1);
    EXPECT_FALSE(kit->pendingKeys().sequence.empty());

    QSignalSpy firstAnnounced(firstKit, &KitWindow::keyModeChanged);
    QSignalSpy announced(kit, &KitWindow::keyModeChanged);
    ASSERT_TRUE(app()->setOption("editor.keyMode", 1));
    EXPECT_TRUE(firstKit->pendingKeys().sequence.empty());
    EXPECT_TRUE(kit->pendingKeys().sequence.empty());
    // The bindings that could still have completed the sequence are dropped together with its
    // keys.
    EXPECT_TRUE(firstKit->pendingKeys().candidates.isEmpty());
    // Neither kit emits keyModeChanged here although both drop their sequences, so code that must
    // react to the option cannot wait for that signal.
    EXPECT_EQ(firstAnnounced.count() + announced.count(), 0) << "the option held the value already";
    app()->setOption("editor.keyMode", 0);
}
