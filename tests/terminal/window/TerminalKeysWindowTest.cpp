// The keys of a terminal view in the program's real window, pressed through the X server: Alt
// with a letter reaches the session as ESC and the letter (no menu opens), F10 opens the menus,
// Shift with the page keys walks through the whole history a page a press, and the screen keeps
// its columns however long the history grows. Editor views keep their menus' Alt letters.
#include "editor/EngineMessages.h"
#include "support/XdoKeys.h"
#include "terminal/window/TerminalKitWindowFixture.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <QMenu>
#include <QMenuBar>

namespace {

constexpr int kWaitMs = kTerminalWaitMs;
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
            view->sendText(QStringLiteral("PS1='$ '\r"));
        return view;
    }
    bool shows(TerminalView* view, const QString& wanted)
    {
        return QTest::qWaitFor([&] { return screenText(view).contains(wanted); }, kWaitMs);
    }
    // The title of the menu that is open, without its mnemonic mark; empty when none is.
    static QString openMenu()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu ? menu->menuAction()->text().remove(QLatin1Char('&')) : QString();
    }
    static bool focusIn(QWidget* widget)
    {
        return QTest::qWaitFor([&] { return widget->isAncestorOf(QApplication::focusWidget()) || widget->hasFocus(); }, kWaitMs);
    }

    MainWindow* window = nullptr;
};

} // namespace

TEST_F(TerminalKeysWindowTest, AltLettersReachTheSessionAndF10OpensTheMenus)
{
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/install-deps)";
    TerminalView* view = openBash("1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(shows(view, QStringLiteral("\n$ "))) << screenText(view).toStdString();
    ASSERT_TRUE(xdoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("od -c")}));
    ASSERT_TRUE(xdoKeys({QStringLiteral("Return")}));

    // Alt with each menu's letter, another letter, and Alt with Shift: ESC and the character.
    const struct {
        const char* keys;
        const char* read;
    } table[] = {
        {"alt+f", "033   f"}, {"alt+e", "033   e"}, {"alt+v", "033   v"}, {"alt+t", "033   t"},
        {"alt+h", "033   h"}, {"alt+b", "033   b"}, {"alt+shift+f", "033   F"},
    };
    QString expected = QStringLiteral("0000000");
    for (const auto& row : table) {
        ASSERT_TRUE(xdoKeys({QString::fromLatin1(row.keys)})) << row.keys;
        QTest::qWait(50);
        EXPECT_EQ(openMenu(), QString()) << row.keys << " opened a menu";
        expected += QLatin1Char(' ') + QString::fromLatin1(row.read);
    }
    ASSERT_TRUE(xdoKeys({QStringLiteral("Return"), QStringLiteral("ctrl+d")}));
    EXPECT_TRUE(shows(view, expected + QStringLiteral("  \\n"))) << expected.toStdString() << "\n" << screenText(view).toStdString();
    ASSERT_TRUE(shows(view, QStringLiteral("0000017\n$ "))) << screenText(view).toStdString();

    // The keyboard is still the session's: Ctrl+W after Alt+F rubs out a word, nothing closes.
    ASSERT_TRUE(xdoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("echo kept gone")}));
    ASSERT_TRUE(xdoKeys({QStringLiteral("alt+f"), QStringLiteral("ctrl+w"), QStringLiteral("Return")}));
    EXPECT_TRUE(shows(view, QStringLiteral("\nkept\n$ "))) << screenText(view).toStdString();
    EXPECT_EQ(terminalView(window), view);

    // F10 opens the first menu; Escape closes it and gives the keyboard back to the session.
    ASSERT_TRUE(xdoKeys({QStringLiteral("F10")}));
    EXPECT_TRUE(QTest::qWaitFor([] { return openMenu() == QStringLiteral("File"); }, kWaitMs)) << openMenu().toStdString();
    ASSERT_TRUE(xdoKeys({QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor([] { return openMenu().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(focusIn(view));
    ASSERT_TRUE(xdoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("echo after")}));
    ASSERT_TRUE(xdoKeys({QStringLiteral("Return")}));
    EXPECT_TRUE(shows(view, QStringLiteral("\nafter\n$ "))) << screenText(view).toStdString();
}

TEST_F(TerminalKeysWindowTest, EditorViewsKeepTheMenusAltLetters)
{
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/install-deps)";
    MainWindow* editorWindow = app()->openWindow();
    auto* kit = qobject_cast<KitWindow*>(editorWindow->kit(QStringLiteral("Editor")));
    ASSERT_NE(kit, nullptr);
    kit->openUrl(QString(), nullptr, true, QStringLiteral("Last"));
    editorWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editorWindow, kWaitMs));
    KitView* view = kit->currentView(false);
    ASSERT_NE(view, nullptr);
    view->viewWidget()->setFocus();
    ASSERT_TRUE(focusIn(view->viewWidget()));
    ASSERT_TRUE(xdoKeys({QStringLiteral("alt+f")}));
    EXPECT_TRUE(QTest::qWaitFor([] { return openMenu() == QStringLiteral("File"); }, kWaitMs)) << openMenu().toStdString();
    ASSERT_TRUE(xdoKeys({QStringLiteral("Escape"), QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor([] { return openMenu().isEmpty(); }, kWaitMs));
}

// Over 10,000 lines of history: each Shift+PageUp moves the first visible line one page up,
// Shift+Home and Shift+End go to the ends, Shift+PageDown a page down; typing brings the
// screen back.
TEST_F(TerminalKeysWindowTest, ShiftPageKeysWalkTheWholeHistoryAPageAPress)
{
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/install-deps)";
    TerminalView* view = openBash("2b3c4d5e-6f70-4b8c-9d0e-1f2a3b4c5d6e");
    ASSERT_NE(view, nullptr);
    view->sendText(QStringLiteral("seq 10000\r"));
    ASSERT_TRUE(shows(view, QStringLiteral("\n10000\n$ "))) << screenText(view).right(200).toStdString();
    const auto top = [&] { return view->send(Message::scrollValue, Vertical).toLongLong(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return top() > 9000; }, kWaitMs)) << top();
    const qlonglong bottom = top();
    const qlonglong page = view->send(Message::scrollBarPageStep, Vertical).toLongLong();
    ASSERT_GT(page, 1);
    const auto after = [&](const char* keys, qlonglong wanted) {
        if (!xdoKeys({QString::fromLatin1(keys)}))
            return false;
        return QTest::qWaitFor([&] { return top() == wanted; }, 5000);
    };

    for (qlonglong presses = 1; presses <= 6; ++presses)
        EXPECT_TRUE(after("shift+Prior", bottom - presses * page)) << presses << ": " << top();
    EXPECT_TRUE(after("shift+Home", 0)) << top();
    EXPECT_EQ(view->lineText(int(top())).trimmed(), QStringLiteral("1")) << "the first line kept";
    EXPECT_TRUE(after("shift+Next", page)) << top();
    EXPECT_TRUE(after("shift+Next", 2 * page)) << top();
    EXPECT_TRUE(after("shift+End", bottom)) << top();
    EXPECT_TRUE(after("shift+Prior", bottom - page)) << top();
    // A letter typed goes to the shell and shows the screen again.
    EXPECT_TRUE(after("x", bottom)) << top();
    ASSERT_TRUE(xdoKeys({QStringLiteral("BackSpace")}));
}

// A terminal shows no line numbers and no boxes around the word at the cursor: the screen's
// columns come from the view's width only, not from how many lines the history holds.
TEST_F(TerminalKeysWindowTest, TheScreenKeepsItsColumnsAsTheHistoryGrows)
{
    TerminalView* view = openBash("3c4d5e6f-7081-4c9d-8e0f-2a3b4c5d6e7f");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(shows(view, QStringLiteral("\n$ "))) << screenText(view).toStdString();
    view->sendText(QStringLiteral("echo cols_$(tput cols)\r"));
    ASSERT_TRUE(shows(view, QStringLiteral("\ncols_"))) << screenText(view).toStdString();
    const QString text = screenText(view);
    const int at = text.lastIndexOf(QStringLiteral("\ncols_")) + 6;
    const QString columns = text.mid(at, text.indexOf(QLatin1Char('\n'), at) - at);
    ASSERT_FALSE(columns.isEmpty());
    EXPECT_EQ(view->editor()->engine()->GetTextRectangle().left(), 0) << "no margin before the screen";

    view->sendText(QStringLiteral("seq 1200; echo hello hello hello; echo now_$(tput cols)\r"));
    EXPECT_TRUE(shows(view, QStringLiteral("\nnow_") + columns + QStringLiteral("\n"))) << screenText(view).right(300).toStdString();
    EXPECT_EQ(view->editor()->engine()->GetTextRectangle().left(), 0);
    EXPECT_FALSE(view->isCaretWordHighlighted());
}
