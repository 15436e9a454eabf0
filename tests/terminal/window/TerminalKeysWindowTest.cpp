// The keys of a terminal view in the program's real window, pressed as a keyboard does (the
// modifier first, then the key with it, through the application's shortcut handling): Alt with
// a letter reaches the session as ESC and the letter (no menu opens), the function keys and
// Ctrl chords reach it as xterm sends them, Ctrl+Shift+M opens the menus,
// Shift with the page keys walks through the whole history a page a press, and the screen keeps
// its columns however long the history grows, with line numbers on too. Editor views keep
// their menus' Alt letters.
#include "ShellPrompt.h"

#include "editor/EngineMessages.h"
#include "services/OptionChanges.h"
#include "terminal/window/TerminalKitWindowFixture.h"
#include "view/DisplayLines.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>

#include <utility>

namespace {

constexpr int Vertical = 2;

class TerminalKeysWindowTest : public TerminalKitWindowFixture
{
protected:
    TerminalView* openBash(const char* uuid)
    {
        TerminalWindow* terminal = openShellKit(uuid, &window, "bash");
        if (terminal == nullptr)
            return nullptr;
        TerminalView* view = openFocusedView(window, terminal, uuid);
        if (view != nullptr)
            view->sendText(QString(SetPrompt) + QLatin1Char('\r'));
        return view;
    }
    bool shows(TerminalView* view, const QString& wanted)
    {
        return QTest::qWaitFor([&] { return screenText(view).contains(wanted); }, kTerminalWaitMs);
    }
    // The title of the menu that is open, without its mnemonic mark; empty when none is.
    static QString openMenu()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu ? menu->menuAction()->text().remove(QLatin1Char('&')) : QString();
    }
    // Presses key as a keyboard does: each modifier goes down first (as a key of its own), then
    // the key with them, then the modifiers come up. Sent to the open menu, else the focus.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString(),
                      QWidget* to = nullptr)
    {
        QWidget* target = to ? to : QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
        if (target == nullptr)
            return;
        QPointer<QWidget> guard(target);
        Qt::KeyboardModifiers held;
        for (const auto& modifier : {std::make_pair(Qt::ControlModifier, Qt::Key_Control), std::make_pair(Qt::ShiftModifier, Qt::Key_Shift),
                                     std::make_pair(Qt::AltModifier, Qt::Key_Alt)}) {
            if (modifiers & modifier.first) {
                held |= modifier.first;
                QTest::keyPress(target, Qt::Key(modifier.second), held);
            }
        }
        if (guard)
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key(key), text, modifiers);
        for (const auto& modifier : {std::make_pair(Qt::AltModifier, Qt::Key_Alt), std::make_pair(Qt::ShiftModifier, Qt::Key_Shift),
                                     std::make_pair(Qt::ControlModifier, Qt::Key_Control)}) {
            if ((modifiers & modifier.first) && guard) {
                QTest::keyRelease(target, Qt::Key(modifier.second), held);
                held &= ~modifier.first;
            }
        }
        QCoreApplication::processEvents();
    }
    static void typeLine(const QString& line)
    {
        QTest::keyClicks(QApplication::focusWidget(), line);
        press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    }
    // The columns `tput cols` reports inside the shell, asked under a tag of its own.
    static QString shellColumns(TerminalView* view, const QString& tag)
    {
        return shellAnswer(*view, tag, QStringLiteral("$(tput cols)"));
    }
    static bool focusIn(QWidget* widget)
    {
        return QTest::qWaitFor([&] { return widget->isAncestorOf(QApplication::focusWidget()) || widget->hasFocus(); }, kTerminalWaitMs);
    }

    MainWindow* window = nullptr;
};

} // namespace

TEST_F(TerminalKeysWindowTest, AltLettersReachTheSessionAndTheMenuChordOpensTheMenus)
{
    TerminalView* view = openBash("1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForPromptAfter(*view, SetPrompt, TerminalWait)) << screenText(view).toStdString();
    ASSERT_TRUE(focusIn(view));
    typeLine(QStringLiteral("od -c"));

    // Alt with each menu's letter, another letter, and Alt with Shift: ESC and the character.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        const char* read;
    } table[] = {
        {Qt::Key_F, Qt::AltModifier, "f", "033   f"}, {Qt::Key_E, Qt::AltModifier, "e", "033   e"},
        {Qt::Key_V, Qt::AltModifier, "v", "033   v"}, {Qt::Key_T, Qt::AltModifier, "t", "033   t"},
        {Qt::Key_H, Qt::AltModifier, "h", "033   h"}, {Qt::Key_B, Qt::AltModifier, "b", "033   b"},
        {Qt::Key_F, Qt::AltModifier | Qt::ShiftModifier, "F", "033   F"},
    };
    QString expected = QStringLiteral("0000000");
    for (const auto& row : table) {
        press(row.key, row.modifiers, QString::fromLatin1(row.text));
        QTest::qWait(50);
        EXPECT_EQ(openMenu(), QString()) << row.read << " opened a menu";
        expected += QLatin1Char(' ') + QString::fromLatin1(row.read);
    }
    press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    press(Qt::Key_D, Qt::ControlModifier, QStringLiteral("\x04"));
    EXPECT_TRUE(shows(view, expected + QStringLiteral("  \\n"))) << expected.toStdString() << "\n" << screenText(view).toStdString();
    ASSERT_TRUE(shows(view, QStringLiteral("0000017\n$ "))) << screenText(view).toStdString();

    // The keyboard is still the session's: Ctrl+W after Alt+F rubs out a word, nothing closes.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("echo kept gone"));
    press(Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
    press(Qt::Key_W, Qt::ControlModifier, QStringLiteral("\x17"));
    press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_TRUE(shows(view, QStringLiteral("\nkept\n$ "))) << screenText(view).toStdString();
    EXPECT_EQ(terminalView(window), view);

    // The menu chord opens the first menu; Escape closes it and gives the keyboard back.
    press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\r"));
    EXPECT_TRUE(QTest::qWaitFor([] { return openMenu() == QStringLiteral("File"); }, kTerminalWaitMs)) << openMenu().toStdString();
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return openMenu().isEmpty(); }, kTerminalWaitMs));
    EXPECT_TRUE(focusIn(view));
    typeLine(QStringLiteral("echo after"));
    EXPECT_TRUE(shows(view, QStringLiteral("\nafter\n$ "))) << screenText(view).toStdString();
}

// Through the X server, as a keyboard types them: every function key, Ctrl+/ and the chords no
// terminal command takes (an editor command's Ctrl+Alt+T and Ctrl+Shift+K among them) reach the
// program as xterm sends them. What `od -c` reads in the session is compared with what `od -c`
// makes of xterm's bytes; no menu opens on the way. The menu chord then opens the menus.
TEST_F(TerminalKeysWindowTest, FunctionKeysAndCtrlChordsReachTheProgramAsXtermSendsThem)
{
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed";
    TerminalView* view = openBash("5e6f7081-92a3-4bcd-8e0f-4c5d6e7f8091");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForPromptAfter(*view, SetPrompt, TerminalWait)) << screenText(view).toStdString();
    ASSERT_TRUE(focusIn(view));
    const struct {
        const char* key; // as xdotool names it
        const char* bytes;
    } table[] = {
        {"F1", "\033OP"},     {"F2", "\033OQ"},     {"F3", "\033OR"},     {"F4", "\033OS"},
        {"F5", "\033[15~"},   {"F6", "\033[17~"},   {"F7", "\033[18~"},   {"F8", "\033[19~"},
        {"F9", "\033[20~"},   {"F10", "\033[21~"},  {"F11", "\033[23~"},  {"F12", "\033[24~"},
        {"ctrl+slash", "\037"}, {"ctrl+shift+F10", "\033[21;6~"}, {"ctrl+alt+t", "\033\024"}, {"ctrl+shift+k", "\013"},
    };
    typeLine(QStringLiteral("od -c"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->runningWork().contains(QLatin1String("od")); }, kTerminalWaitMs))
        << view->runningWork().toStdString();
    QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")};
    QByteArray sent;
    for (const auto& row : table) {
        keys << QString::fromLatin1(row.key);
        sent += row.bytes;
    }
    ASSERT_TRUE(xdo(keys));
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("ctrl+d")}));
    sent += '\n';

    QProcess od;
    od.start(QStringLiteral("od"), {QStringLiteral("-c")});
    ASSERT_TRUE(od.waitForStarted(kTerminalWaitMs));
    od.write(sent);
    od.closeWriteChannel();
    ASSERT_TRUE(od.waitForFinished(kTerminalWaitMs));
    const QString wanted = QString::fromLatin1(od.readAllStandardOutput());
    ASSERT_TRUE(wanted.startsWith(QLatin1String("0000000 033   O   P"))) << wanted.toStdString();
    EXPECT_TRUE(shows(view, QLatin1Char('\n') + wanted + QStringLiteral("$ "))) << wanted.toStdString() << "\n"
                                                                              << screenText(view).right(800).toStdString();
    EXPECT_EQ(openMenu(), QString());

    // The menu chord opens the first menu; Escape gives the keyboard back to the session.
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+shift+m")}));
    EXPECT_TRUE(QTest::qWaitFor([] { return openMenu() == QStringLiteral("File"); }, kTerminalWaitMs)) << openMenu().toStdString();
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor([] { return openMenu().isEmpty(); }, kTerminalWaitMs));
    EXPECT_TRUE(focusIn(view));
    ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("echo back")}));
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(shows(view, QStringLiteral("\nback\n$ "))) << screenText(view).right(300).toStdString();
}

TEST_F(TerminalKeysWindowTest, EditorViewsKeepTheMenusAltLetters)
{
    MainWindow* editorWindow = app()->openWindow();
    auto* kit = qobject_cast<KitWindow*>(editorWindow->kit(QStringLiteral("Editor")));
    ASSERT_NE(kit, nullptr);
    kit->openUrl(QString(), nullptr, true, QStringLiteral("Last"));
    editorWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editorWindow, kTerminalWaitMs));
    KitView* view = kit->currentView(false);
    ASSERT_NE(view, nullptr);
    view->viewWidget()->setFocus();
    ASSERT_TRUE(focusIn(view->viewWidget()));
    press(Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
    EXPECT_TRUE(QTest::qWaitFor([] { return openMenu() == QStringLiteral("File"); }, kTerminalWaitMs)) << openMenu().toStdString();
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return openMenu().isEmpty(); }, kTerminalWaitMs));
}

// Over 10,000 lines of history: each Shift+PageUp moves the first visible line one page up,
// Shift+Home and Shift+End go to the ends, Shift+PageDown a page down; typing brings the
// screen back.
TEST_F(TerminalKeysWindowTest, ShiftPageKeysWalkTheWholeHistoryAPageAPress)
{
    TerminalView* view = openBash("2b3c4d5e-6f70-4b8c-9d0e-1f2a3b4c5d6e");
    ASSERT_NE(view, nullptr);
    view->sendText(QStringLiteral("seq 10000\r"));
    ASSERT_TRUE(shows(view, QStringLiteral("\n10000\n$ "))) << screenText(view).right(200).toStdString();
    const auto top = [&] { return view->send(Message::scrollValue, Vertical).toLongLong(); };
    const auto end = [&] { return view->send(Message::scrollBarMaximum, Vertical).toLongLong(); };
    // The whole history in place before the first key: the prompt after the last line has come,
    // every line is laid out (wrapping goes on in steps while the program runs) and the view
    // stands at the end, where the cursor's line shows.
    EngineQt* engine = view->editor()->engine();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return screenText(view).endsWith(QStringLiteral("$ ")) && engine->displayLines().rewrapDone()
            && !engine->rewrapPending() && top() > 9000 && top() == end();
    }, kTerminalWaitMs)) << top() << " of " << end() << ", rewrap done " << engine->displayLines().rewrapDone()
                         << " (cursor " << engine->displayLines().rewrapCursor() << " of "
                         << engine->displayLines().lineCount() << " lines), pending " << engine->rewrapPending();
    const qlonglong bottom = top();
    const qlonglong page = view->send(Message::scrollBarPageStep, Vertical).toLongLong();
    ASSERT_GT(page, 1);
    ASSERT_TRUE(focusIn(view));
    const auto after = [&](int key, Qt::KeyboardModifiers modifiers, qlonglong wanted, const QString& text = QString()) {
        press(key, modifiers, text, view->editor());
        return QTest::qWaitFor([&] { return top() == wanted; }, kTerminalWaitMs);
    };

    for (qlonglong presses = 1; presses <= 6; ++presses)
        EXPECT_TRUE(after(Qt::Key_PageUp, Qt::ShiftModifier, bottom - presses * page)) << presses << ": " << top();
    EXPECT_TRUE(after(Qt::Key_Home, Qt::ShiftModifier, 0)) << top();
    EXPECT_TRUE(after(Qt::Key_PageDown, Qt::ShiftModifier, page)) << top();
    EXPECT_TRUE(after(Qt::Key_PageDown, Qt::ShiftModifier, 2 * page)) << top();
    EXPECT_TRUE(after(Qt::Key_End, Qt::ShiftModifier, bottom)) << top();
    EXPECT_TRUE(after(Qt::Key_PageUp, Qt::ShiftModifier, bottom - page)) << top();
    // A letter typed goes to the shell and shows the screen again.
    EXPECT_TRUE(after(Qt::Key_X, Qt::NoModifier, bottom, QStringLiteral("x"))) << top();
    press(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), view->editor());
}

// A terminal shows no line numbers and no boxes around the word at the cursor: the screen's
// columns come from the view's width only, not from how many lines the history holds.
TEST_F(TerminalKeysWindowTest, TheScreenKeepsItsColumnsAsTheHistoryGrows)
{
    TerminalView* view = openBash("3c4d5e6f-7081-4c9d-8e0f-2a3b4c5d6e7f");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForPromptAfter(*view, SetPrompt, TerminalWait)) << screenText(view).toStdString();
    view->sendText(QStringLiteral("echo cols_$(tput cols)\r"));
    ASSERT_TRUE(shows(view, QStringLiteral("\ncols_"))) << screenText(view).toStdString();
    const QString text = screenText(view);
    const int at = text.lastIndexOf(QStringLiteral("\ncols_")) + 6;
    const QString columns = text.mid(at, text.indexOf(QLatin1Char('\n'), at) - at);
    ASSERT_FALSE(columns.isEmpty());
    const double cell = view->editor()->engine()->viewStyle().spaceWidth;
    EXPECT_LT(view->editor()->engine()->GetTextRectangle().left(), cell) << "no margin before the screen";

    view->sendText(QStringLiteral("seq 1200; echo hello hello hello; echo now_$(tput cols)\r"));
    ASSERT_TRUE(shows(view, QStringLiteral("\nnow_"))) << screenText(view).right(300).toStdString();
    EXPECT_TRUE(shows(view, QStringLiteral("\nnow_") + columns + QStringLiteral("\n"))) << screenText(view).right(300).toStdString();
    EXPECT_LT(view->editor()->engine()->GetTextRectangle().left(), cell);
    EXPECT_FALSE(view->isCaretWordHighlighted());
}

// A user who turns line numbers on gets them in a margin of a fixed width: the screen gives the
// margin its room once, and its columns then stay as the numbers gain digits (10, 100, 1,000
// lines); the shell is told no other size from then on.
TEST_F(TerminalKeysWindowTest, WithLineNumbersOnTheScreenKeepsItsColumnsAsTheHistoryGrows)
{
    TerminalView* view = openBash("4d5e6f70-8192-4dae-9f10-3b4c5d6e7f80");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForPromptAfter(*view, SetPrompt, TerminalWait)) << screenText(view).toStdString();
    const QString before = shellColumns(view, QStringLiteral("cols"));
    ASSERT_FALSE(before.isEmpty()) << screenText(view).toStdString();

    EngineQt* engine = view->editor()->engine();
    const double cell = engine->viewStyle().spaceWidth;
    const QVariantMap numbers{{QStringLiteral("name"), QStringLiteral("numbers")}, {QStringLiteral("type"), QStringLiteral("number")},
                              {QStringLiteral("width"), 1}, {QStringLiteral("alignment"), QStringLiteral("right")}};
    ASSERT_TRUE(OptionChanges::instance()->setOption("terminal.text.margins", QVariantList{numbers}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->GetTextRectangle().left() > cell; }, kTerminalWaitMs)) << "the numbers show";
    const double margin = engine->GetTextRectangle().left();
    const QString wanted = QString::number(int(engine->GetTextRectangle().width() / cell));
    ASSERT_NE(wanted, before) << "the margin takes columns from the screen";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shellColumns(view, QStringLiteral("numbered")) == wanted; }, kTerminalWaitMs))
        << "the screen's columns come from the room beside the margin\n" << screenText(view).right(300).toStdString();

    // From now on any size the shell is told shows as a line of its own.
    view->sendText(QStringLiteral("trap 'echo RESIZED_$((6*7))' WINCH\r"));
    for (int lines : {9, 10, 100, 1000}) {
        SCOPED_TRACE(lines);
        const QString tag = QStringLiteral("after%1").arg(lines);
        view->sendText(QStringLiteral("seq %1\r").arg(lines));
        EXPECT_EQ(shellColumns(view, tag), wanted) << screenText(view).right(300).toStdString();
        EXPECT_EQ(engine->GetTextRectangle().left(), margin) << "the margin keeps its width";
    }
    EXPECT_GE(view->lineFromPosition(view->length()), 1000) << "the numbers reached four digits";
    EXPECT_FALSE(screenText(view).contains(QStringLiteral("RESIZED_42")));
    OptionChanges::instance()->setOption("terminal.text.margins", QVariant());
}
