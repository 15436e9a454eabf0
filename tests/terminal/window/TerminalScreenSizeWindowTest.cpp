// The screen of a terminal view in the program's real window takes the cells the view holds,
// whatever a program asks (DECCOLM, DECSCPP, `reset`) and after each zoom key: `stty size` in a
// real bash says what the view shows. The text-area report gives those cells in pixels, and the
// cursor keeps the configured caret until a program asks for a style, and again after style 0.
#include "ShellPrompt.h"

#include "editor/EngineMessages.h"
#include "services/OptionChanges.h"
#include "terminal/window/TerminalKitWindowFixture.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

namespace {


class TerminalScreenSizeWindowTest : public TerminalKitWindowFixture
{
protected:
    ~TerminalScreenSizeWindowTest() override
    {
        OptionChanges::instance()->setOption("text.zoomFactor", QVariant());
        OptionChanges::instance()->setOption("terminal.text.caretShape", QVariant());
        OptionChanges::instance()->setOption("terminal.text.caretBlink", QVariant());
    }

    // A bash at its prompt in a focused view of an active window; null when it did not start.
    TerminalView* openBash(const char* uuid)
    {
        TerminalWindow* terminal = openShellKit(uuid, &window, "bash");
        TerminalView* view = terminal != nullptr ? openFocusedView(window, terminal, uuid) : nullptr;
        if (view == nullptr)
            return nullptr;
        view->sendText(QString(SetPrompt) + QLatin1Char('\r'));
        return waitForPromptAfter(*view, SetPrompt, TerminalWait) ? view : nullptr;
    }
    // Runs command in the shell and waits for the prompt after it.
    static bool run(TerminalView* view, const QString& command)
    {
        view->sendText(command + QLatin1Char('\r'));
        return waitForPromptAfter(*view, command, TerminalWait);
    }
    // The rows and columns of whole cells the text area holds, as `stty size` prints them.
    static QString viewCells(TerminalView* view)
    {
        EngineQt* engine = view->editor()->engine();
        const QRectF text = engine->GetTextRectangle();
        return QStringLiteral("%1 %2")
            .arg(int(text.height() / engine->LineHeight()))
            .arg(int(text.width() / engine->viewStyle().spaceWidth));
    }
    // Asks `stty size` until it names the view's cells; the failure says both.
    ::testing::AssertionResult sessionSizeIsTheViews(TerminalView* view)
    {
        QString said;
        const bool same = QTest::qWaitFor([&] {
            said = shellAnswer(*view, QStringLiteral("size%1").arg(++m_asked), QStringLiteral("$(stty size)"));
            return said == viewCells(view);
        }, kTerminalWaitMs);
        if (same)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "stty size says " << said.toStdString() << ", the view holds "
                                             << viewCells(view).toStdString();
    }
    // Without a window manager the X server gives keys to the window under the pointer, which
    // is wherever the tests before left it: the window is given the input focus first.
    bool key(const char* keys) const
    {
        return xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window->winId()),
                    QStringLiteral("key"), QString::fromLatin1(keys)});
    }

    MainWindow* window = nullptr;

private:
    int m_asked = 0;
};

} // namespace

TEST_F(TerminalScreenSizeWindowTest, SttySizeFollowsTheViewThroughColumnModesResetAndZoom)
{
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed";
    TerminalView* view = openBash("6f708192-a3b4-4cde-9f01-5d6e7f8091a2");
    ASSERT_NE(view, nullptr);
    const QString start = viewCells(view);
    ASSERT_TRUE(sessionSizeIsTheViews(view));

    // What programs ask clears the screen (DECCOLM) but never changes its size.
    for (const char* command : {"printf '\\e[?3h'", "printf '\\e[?3l'", "printf '\\e[80$|'", "printf '\\e[132$|'", "reset"}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(run(view, QString::fromLatin1(command))) << screenText(view).right(300).toStdString();
        EXPECT_TRUE(sessionSizeIsTheViews(view));
        EXPECT_EQ(viewCells(view), start);
    }

    // Each zoom key changes the cells that fit, and the session is told, as on a resize.
    ASSERT_TRUE(key("ctrl+shift+equal"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewCells(view) != start; }, kTerminalWaitMs))
        << "zoom in; zoom " << view->zoomFactor() << ", view focused " << view->hasViewFocus() << ", window active "
        << window->isActiveWindow() << ", screen ends " << screenText(view).right(200).toStdString();
    const QString zoomed = viewCells(view);
    EXPECT_LT(zoomed.section(QLatin1Char(' '), 1).toInt(), start.section(QLatin1Char(' '), 1).toInt());
    EXPECT_TRUE(sessionSizeIsTheViews(view)) << "zoom in";
    ASSERT_TRUE(key("ctrl+shift+equal"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewCells(view) != zoomed; }, kTerminalWaitMs)) << "zoom in again";
    EXPECT_TRUE(sessionSizeIsTheViews(view)) << "zoom in again";
    ASSERT_TRUE(key("ctrl+shift+minus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewCells(view) == zoomed; }, kTerminalWaitMs)) << "zoom out";
    EXPECT_TRUE(sessionSizeIsTheViews(view)) << "zoom out";
    ASSERT_TRUE(key("ctrl+shift+0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewCells(view) == start; }, kTerminalWaitMs)) << "reset zoom";
    EXPECT_TRUE(sessionSizeIsTheViews(view)) << "reset zoom";
}

// CSI 14 t answers the text area: the screen's rows and columns of cells in pixels, which is
// less than the window around the view.
TEST_F(TerminalScreenSizeWindowTest, TextAreaReportGivesTheScreensCellsInPixels)
{
    TerminalView* view = openBash("708192a3-b4c5-4def-8012-6e7f8091a2b3");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(sessionSizeIsTheViews(view));
    const QString reply = shellAnswer(*view, QStringLiteral("px"),
                                      // Echo goes off before the report is asked for: a reply
                                      // that came before read turned it off would be echoed.
                                      QStringLiteral("$(stty -echo; printf '\\e[14t' > /dev/tty; IFS=';' read -rs -d t "
                                                     "-t 10 _ h w < /dev/tty; stty echo; echo ${h}x${w})"));
    EngineQt* engine = view->editor()->engine();
    const QStringList cells = viewCells(view).split(QLatin1Char(' '));
    const QString wanted = QStringLiteral("%1x%2")
                               .arg(qRound(double(engine->LineHeight()) * cells.value(0).toInt()))
                               .arg(qRound(double(engine->viewStyle().spaceWidth) * cells.value(1).toInt()));
    EXPECT_EQ(reply, wanted) << screenText(view).right(400).toStdString();
    EXPECT_LT(reply.section(QLatin1Char('x'), 0, 0).toInt(), window->height());
}

// The caret is the configured one (here a steady underline) from the start; a program's style
// holds until it asks for style 0 or the terminal is reset, which bring the configured one back.
TEST_F(TerminalScreenSizeWindowTest, CursorIsTheConfiguredCaretUntilAProgramAsksAndAfterStyleZero)
{
    OptionChanges::instance()->setOption("terminal.text.caretShape", int(Orsk::UnderlineCaret));
    OptionChanges::instance()->setOption("terminal.text.caretBlink", false);
    TerminalView* view = openBash("8192a3b4-c5d6-4ef0-8123-7f8091a2b3c4");
    ASSERT_NE(view, nullptr);
    const auto caret = [view] {
        return std::make_pair(view->send(Message::caretShape).toInt(), view->send(Message::caretBlink).toBool());
    };
    EXPECT_EQ(caret(), std::make_pair(int(Orsk::UnderlineCaret), false)) << "at the start";
    const struct {
        const char* command;
        Orsk::CaretShape shape;
        bool blink;
    } steps[] = {
        {"printf '\\e[6 q'", Orsk::LineCaret, false},      {"printf '\\e[0 q'", Orsk::UnderlineCaret, false},
        {"printf '\\e[2 q'", Orsk::BlockCaret, false},     {"printf '\\e[1 q'", Orsk::BlockCaret, true},
        {"printf '\\e[0 q'", Orsk::UnderlineCaret, false}, {"printf '\\e[5 q'", Orsk::LineCaret, true},
        {"printf '\\ec'", Orsk::UnderlineCaret, false}, // a full reset
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(run(view, QString::fromLatin1(step.command))) << step.command;
        const auto wanted = std::make_pair(int(step.shape), step.blink);
        EXPECT_TRUE(QTest::qWaitFor([&] { return caret() == wanted; }, kTerminalWaitMs))
            << step.command << ": shape " << caret().first << ", blink " << caret().second;
    }
}
