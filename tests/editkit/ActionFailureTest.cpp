/*
 * Runs scripted actions that loop forever, fail to parse or throw, and checks that the user is
 * told which action failed and why. Each test defines its actions on the main window and runs them
 * by id, then waits for the message, which appears in a bar over the view or, with no view open,
 * in the status bar. The tests with a view also check that the user's unsaved edit survives.
 */
#include "EditorViewFixture.h"
#include "services/JsEngine.h"
#include "services/ScriptWatchdog.h"
#include "services/SuperAction.h"
#include "support/MessageBoxes.h"
#include "widgets/StatusBar.h"

#include <QAction>

#include <atomic>
#include <thread>

namespace {

// editedView() has to run before failure() can find a message, since it sets the view whose bar is
// read.
class ActionFailureTest : public EditorViewFixture
{
protected:
    MainWindow* window() const { return qobject_cast<MainWindow*>(kit->window()); }

    void define(const QByteArray& id, const QString& text, const QString& script)
    {
        window()->actions()->defineAction(id, {{QStringLiteral("text"), text}, {QStringLiteral("script"), script}});
    }

    // What the bar over the view says about a failed action.
    QString failure() const
    {
        // Gives an empty string without a view, so a wait on it times out rather than crashing.
        return m_view ? messageBarText(m_view, QStringLiteral("ScriptFailureMessage")) : QString();
    }

    // An open file with one edit of the user's, not saved.
    EditorView* editedView()
    {
        EditorView* view = openNew(file("notes.txt"), "on disk\n");
        m_view = view;
        if (!view)
            return nullptr;
        // Grouping the insertion makes it a single undo step, which the looping test later relies
        // on when one undo must restore the disk text.
        view->beginUndoAction("typing");
        view->insert(0, QStringLiteral("typed "));
        view->endUndoAction();
        return view;
    }

private:
    EditorView* m_view = nullptr;
};

} // namespace

TEST_F(ActionFailureTest, ALoopingActionIsStoppedAndTheUnsavedTextAndUndoStay)
{
    EditorView* view = editedView();
    ASSERT_NE(view, nullptr);
    JsEngine* engine = window()->jsEngine();
    ASSERT_NE(engine, nullptr);
    ScriptWatchdog* watchdog = engine->watchdog();
    // A short grace time lets the run count as long soon, so the test need not wait for the normal
    // limit.
    watchdog->setGrace(std::chrono::milliseconds(200));
    define("user::answer", QStringLiteral("Answer"), QStringLiteral("a => 6 * 7"));

    // Escape held down, as the display reports it, and a stop asked from another thread.
    enum class Stop { EscapeHeld, Request };
    for (const Stop how : {Stop::EscapeHeld, Stop::Request}) {
        SCOPED_TRACE(how == Stop::EscapeHeld ? "Escape held" : "stop requested");
        // Each round has its own id, so the bar left by the first round, "Spin (user::spin)",
        // cannot satisfy the wait for "Spin (user::spinOn)".
        const QByteArray id = how == Stop::EscapeHeld ? "user::spin" : "user::spinOn";
        define(id, QStringLiteral("Spin"), QStringLiteral("a => { editor; while (true) {} }"));
        std::atomic<bool> keyDown{false};
        // The probe refers to a variable that lives for one round, so the next round installs its
        // own and a constant one replaces the last after the loop.
        watchdog->setStopKeyProbe([&keyDown] { return keyDown.load(); });
        // Acts only once the run has gone past its grace time: the GUI thread is in the loop then.
        std::atomic<bool> returned{false};
        // The helper thread is needed because runAction() keeps this thread busy until the script
        // is stopped. It also watches returned, so that join() ends even if the action comes back
        // before it ever counted as running long.
        std::thread user([&] {
            while (!watchdog->isRunningLong() && !returned)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (how == Stop::EscapeHeld)
                keyDown = true;
            else
                watchdog->requestStop();
        });
        const QVariant result = window()->runAction(id);
        returned = true;
        user.join();

        // A stopped action yields an invalid QVariant, which tells it apart from one that finished
        // with a value.
        EXPECT_FALSE(result.isValid());
        const QString named = QStringLiteral("Spin (") + QString::fromUtf8(id) + ")";
        ASSERT_TRUE(waitFor([this, named] { return failure().contains(named); })) << failure().toStdString();
        EXPECT_TRUE(failure().contains("was stopped after running for")) << failure().toStdString();
        EXPECT_EQ(text(view), "typed on disk\n");
        EXPECT_TRUE(view->isModified());
    }

    // The engine runs scripts again, and the user's edit is still one undo step away.
    watchdog->setStopKeyProbe([] { return false; });
    EXPECT_EQ(window()->runAction("user::answer").toInt(), 42);
    ASSERT_TRUE(view->canUndo());
    // One undo reaches the disk text and leaves nothing more to undo, so the stopped scripts added
    // no steps of their own.
    view->undo();
    EXPECT_EQ(text(view), "on disk\n");
    EXPECT_FALSE(view->canUndo());
}

TEST_F(ActionFailureTest, AScriptErrorNamesTheActionAndTheErrorOverTheView)
{
    EditorView* view = editedView();
    ASSERT_NE(view, nullptr);
    // The cases fail at different moments: while parsing, inside the called function, or while
    // evaluating a script that is no function. The last reads a property of undefined on its third
    // line, so the message must carry the line number.
    const struct
    {
        QByteArray id;
        const char* script;
        const char* error;
    } cases[] = {
        {"user::syntax", "a => { if ( }", "SyntaxError"},
        {"user::throws", "a => { throw new Error('the disk is on fire') }", "the disk is on fire"},
        {"user::plain", "noSuchFunction()", "ReferenceError: noSuchFunction is not defined"},
        {"user::late", "a => {\n  const x = 1;\n  x.missing.deeper = x;\n}", "line 3"},
    };
    for (const auto& c : cases) {
        define(c.id, QStringLiteral("Broken"), QString::fromLatin1(c.script));
        const QVariant result = window()->runAction(c.id);
        EXPECT_FALSE(result.isValid()) << c.id.constData();
        // The text is the same for all cases, so the id in parentheses is what proves that the bar
        // has moved on to the current one.
        const QString named = QStringLiteral("Broken (") + QString::fromUtf8(c.id) + ")";
        ASSERT_TRUE(waitFor([this, named] { return failure().contains(named); })) << failure().toStdString();
        EXPECT_TRUE(failure().contains("failed")) << failure().toStdString();
        EXPECT_TRUE(failure().contains(QString::fromLatin1(c.error))) << failure().toStdString();
    }
    EXPECT_EQ(text(view), "typed on disk\n");

    // An action that works says nothing.
    define("user::fine", QStringLiteral("Fine"), QStringLiteral("a => a.text"));
    EXPECT_EQ(window()->runAction("user::fine").toString(), "Fine");
    // Messages may arrive after runAction() returns, so a short wait gives a wrong one time to
    // appear before its absence is checked.
    QTest::qWait(50);
    EXPECT_FALSE(failure().contains("user::fine")) << failure().toStdString();
}

TEST_F(ActionFailureTest, WithNoViewOpenTheStatusBarNamesTheFailedAction)
{
    // With a view open the message would go to its bar, so the test stops here if one exists.
    ASSERT_EQ(kit->currentView(false), nullptr);
    define("user::lonely", QStringLiteral("Lonely"), QStringLiteral("a => { throw new Error('nobody here') }"));
    EXPECT_FALSE(window()->runAction("user::lonely").isValid());
    ASSERT_TRUE(waitFor([this] { return kit->kitStatusBar()->message().contains("Lonely (user::lonely)"); }))
        << kit->kitStatusBar()->message().toStdString();
    EXPECT_TRUE(kit->kitStatusBar()->message().contains("nobody here"));
}
