// External tools in a shown window: started from their keymap entry, streamed into the output
// pane, jumped to by double-click; and menus that show key texts while open.
#include "services/CGlobalConfig.h"
#include "services/JsEngine.h"
#include "kit/MenuBuilder.h"
#include "tools/OutputPane.h"
#include "services/SuperAction.h"
#include "app/SuperApplication.h"
#include "services/SuperKeymap.h"
#include "base/JsonFile.h"
#include "services/Tools.h"
#include "kit/CKitConfig.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/ProcessState.h"
#include "support/QtPrinters.h"
#include "support/TextKitView.h"
#include "view/EngineEditBase.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <json/value.h>

namespace {

// Shared setup for the tool tests. A test writes its profile files, calls profile.load() and then
// openWindow(), which fills window, kit and view; the steps after that rely on all three.
class ToolsWindowTest : public AppWindowsFixture
{
protected:
    ToolsWindowTest()
    {
        registerOutputPane();
        registerTextKitView();
        // A filter on the application object sees events for other objects before they do, so keys
        // sent to a focused widget pass through the application first.
        app()->installEventFilter(app());
    }
    ~ToolsWindowTest() override
    {
        // The filter and the view registration are process-wide, so they are taken back here
        // instead of lasting into the next test.
        app()->removeEventFilter(app());
        registerKitView(QStringLiteral("Editor"), nullptr);
    }

    // Opens the window the way the program does, with an empty text view in focus.
    void openWindow()
    {
        // The ASSERT macros return from the function they stand in, which must be void. That is
        // why this helper leaves its results in members instead of returning the view.
        window = app()->openWindow();
        ASSERT_NE(window, nullptr);
        kit = window->kit(QStringLiteral("Editor"));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        kit->open(QString());
        view = kit->currentView(true);
        ASSERT_NE(view, nullptr);
        view->viewWidget()->setFocus();
        // Focus may arrive only after some events are handled, and keys are sent to whichever
        // widget holds it, so the test must not go on before the view has it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->containsFocusWidget(); }));
    }

    bool waitUntilNoRuns()
    {
        // Turns the event loop while waiting, since a tool's output and exit are delivered through
        // it. Gives false if a runner is still there after 10 seconds.
        return QTest::qWaitFor([this] { return kit->toolRunners().isEmpty(); }, 10000);
    }

    // The window and kit pointers turn null when their objects are destroyed. The view pointer
    // does not, so it must not be used after the view is closed.
    QPointer<MainWindow> window;
    QPointer<KitWindow> kit;
    KitView* view = nullptr;
};

TEST_F(ToolsWindowTest, ToolShortcutStreamsIntoTheOutputPaneAndDoubleClickOpensTheMessage)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("main.c");
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 20; ++i)
            file.write("line\n");
    }
    QByteArray tools = R"j([{"name": "&Build", "command": "printf", "arguments": ["%s:7:2: error\n", "PATH"],
        "stdout": "showOutput", "shortcut": "Ctrl+Alt+K", "matchs": ["^(?<path>[^:]+):(?<line>\\d+):(?<column>\\d+)"]}])j";
    tools.replace("PATH", source.toUtf8());
    profile.writeGlobal("velm.tools", tools);
    profile.load();
    openWindow();

    // Keys reach the focus widget first, as on a real display; its parents see them only unhandled.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(waitUntilNoRuns());
    auto* pane = kit->findChild<OutputPane*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isShownInWindow());
    // The pane lists the tool without the mnemonic mark: "&Build" becomes "Build".
    EXPECT_EQ(pane->tools(), QStringList{"Build"});
    TextView* page = pane->currentPage();
    ASSERT_NE(page, nullptr);
    const QString text = page->subString(0, page->length());
    // The path is escaped because its dots would otherwise match any character. The time's
    // character class also admits exponent forms such as 1.2e-05.
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(source) + ":7:2: error\n\\[Finished in [0-9.e-]+s\\]$")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_TRUE(view->containsFocusWidget()) << "the view keeps the focus while the tool runs";

    // A double-click on the message opens its file at its line.
    QWidget* surface = page->editor()->viewport();
    // The click position is worked out from the viewport's size, so the page has to be laid out
    // first.
    ASSERT_TRUE(QTest::qWaitFor([surface] { return surface->isVisible() && surface->height() > 10; }));
    // What the engine reports for a double-click on the first line.
    emit page->mouseDoubleClicked(QPoint(surface->width() / 3, 4), 0, Qt::NoModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !kit->findViews(QString(), source).isEmpty(); }));
    const QList<KitView*> opened = kit->findViews(QString(), source);
    ASSERT_EQ(opened.size(), 1);
    auto* target = dynamic_cast<TextView*>(opened.first());
    ASSERT_TRUE(QTest::qWaitFor([target] { return target->lineFromPosition(target->selectionCaretP()) == 6; }));
    // The page records which of its own lines was opened: the first one, 0.
    EXPECT_EQ(page->property("line").toInt(), 0);
}

// A running tool is stopped from its key, from the Tools menu and from the output pane's
// button; the stop reaches what the tool started.
TEST_F(ToolsWindowTest, StopToolFromItsKeyAndThePanesButton)
{
    // The editor kit's shipped menus and toolbars.
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/Editor/Configs/");
    for (const char* name : {"Menu.config", "ToolBar.config"})
        profile.write(QStringLiteral("Editor/Configs/") + name, TestProfile::read(shipped + name));
    profile.load();
    openWindow();
    QAction* stop = window->actions()->actionFor("velm::stopTool");
    // A menu or button may hold the registry's action itself or another action that leads back to
    // it, so both count as the stop action.
    const auto isStop = [stop](QAction* action) {
        return action && (action == stop || SuperAction::registryActionOf(action) == stop);
    };
    bool inToolsMenu = false;
    if (auto* bar = kit->findChild<QMenuBar*>()) {
        for (QAction* entry : bar->actions()) {
            if (entry->menu() && entry->text() == "&Tools") {
                for (QAction* action : entry->menu()->actions())
                    inToolsMenu = inToolsMenu || isStop(action);
            }
        }
    }
    EXPECT_TRUE(inToolsMenu);

    // Starts a tool whose shell starts a child; the child's process id.
    const auto startChild = [this]() -> qint64 {
        // The shell puts sleep in the background, prints its process id from $! and then waits, so
        // the tool keeps running until it is stopped. The first output line, say "child 4321",
        // yields 4321 once the six characters of "child " are cut off.
        kit->startExternalTool(R"j({"name": "Wait", "command": "sh", "stdout": "showOutput",
            "arguments": ["-c", "sleep 300 & echo child $!; wait"]})j");
        auto* pane = kit->findChild<OutputPane*>();
        qint64 pid = 0;
        const bool shown = QTest::qWaitFor([&] {
            TextView* page = pane ? pane->currentPage() : nullptr;
            const QString first = page ? page->lineText(0) : QString();
            if (first.startsWith("child "))
                pid = first.mid(6).trimmed().toLongLong();
            // A number that cannot be read yet converts to 0, which keeps the wait going. After 10
            // seconds the lambda gives 0 instead of an id.
            return pid > 0;
        }, 10000);
        return shown ? pid : 0;
    };
    const auto stopped = [](qint64 pid) {
        // The id belongs to the sleep, not to the shell. A stop that ended only the shell would
        // leave the sleep running and make this wait time out.
        return QTest::qWaitFor([pid] { return !isProcessRunning(pid); }, 10000);
    };

    const qint64 byKey = startChild();
    ASSERT_TRUE(isProcessRunning(byKey));
    auto* pane = kit->findChild<OutputPane*>();
    QToolButton* button = nullptr;
    for (QToolButton* candidate : pane->findChildren<QToolButton*>()) {
        if (isStop(candidate->defaultAction()))
            button = candidate;
    }
    ASSERT_NE(button, nullptr) << "the output pane has a Stop button";
    const auto buttonEnabled = [button] { return button->isVisible() && button->isEnabled(); };
    ASSERT_TRUE(QTest::qWaitFor(buttonEnabled)) << "the button follows the running tool";
    // The key is sent to the focus widget, so the view must have the focus again before it is
    // pressed.
    view->viewWidget()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->containsFocusWidget(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(stopped(byKey));
    // The first run must be gone from the kit before the second starts, or the button's state
    // could still belong to the first.
    ASSERT_TRUE(waitUntilNoRuns());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !buttonEnabled(); })) << "nothing left to stop";

    const qint64 byButton = startChild();
    ASSERT_TRUE(isProcessRunning(byButton));
    ASSERT_TRUE(QTest::qWaitFor(buttonEnabled));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(stopped(byButton));
    ASSERT_TRUE(waitUntilNoRuns());
    TextView* page = pane->currentPage();
    // A stopped run closes its output with this line, where a run that ends by itself gets the
    // "[Finished in ...]" line.
    EXPECT_TRUE(page->subString(0, page->length()).endsWith("[User Canceled]"));
}

TEST_F(ToolsWindowTest, OpenMenuShowsTwoKeySequencesAndToolShortcutsThenRestoresItsTexts)
{
    // The text of the two list actions is a function that returns tools, so each is a placeholder
    // that the menu fills with one entry per tool. The second passes the active text's scheme and
    // so lists only that scheme's tools.
    profile.writeGlobal("velm.actions", R"j({
        "velm::copyAll": {"script": "a => 1", "text": "Copy &All"},
        "Tool.ExternalToolList": {"text": "() => window.activeKit().tools()"},
        "Tool.SchemeToolList": {"text": "() => window.activeKit().tools('', window.activeText().scheme())"}
    })j");
    profile.writeGlobal("velm.keymaps", R"j([{"normal": "<Ctrl+K><Ctrl+C>", "action": "velm::copyAll"}])j");
    profile.writeGlobal("velm.tools", R"j([{"name": "&Lint", "command": "true", "shortcut": "Ctrl+Alt+L"},
        {"name": "Plain", "command": "true"}])j");
    // This goes into the folder of a kit named "Test", which the CKitConfig below reads, so the
    // window's own menus stay out of the comparison.
    profile.write("Test/Configs/Menu.config", R"j({"Kit": [{"Menu": "&Tools", "Actions": [
        {"Action": "velm::copyAll"}, {"Action": "Tool.ExternalToolList"}, {"Action": "Tool.SchemeToolList"}]}]})j");
    profile.load();
    openWindow();
    // The tool files give every tool the empty scheme; a scheme's tools come from elsewhere.
    const QString scheme = dynamic_cast<TextView*>(view)->scheme();
    // The %1 becomes the view's scheme, so "&Format" shows up through the second placeholder,
    // while "&Lint" and "Plain" come through the first.
    CGlobalConfig::instance()->tools()->add(
        parseJson(QStringLiteral(R"j({"name": "&Format", "command": "true", "scheme": "%1", "shortcut": "Ctrl+Alt+F"})j")
                      .arg(scheme)
                      .toUtf8()));
    CKitConfig config(QStringLiteral("Test"));
    config.loadMenuConfig();
    QMenu* bar = MenuBuilder(&config).menu("Kit", kit);
    ASSERT_NE(bar, nullptr);
    QMenu* menu = bar->actions().at(0)->menu();
    ASSERT_NE(menu, nullptr);

    const QString copyKeys = keySequenceDisplayText(
        window->keymap()->keysForAction(window->actions()->actionFor("velm::copyAll"), kit->keyMode()));
    // The comma separates the two key strokes, so it shows that the whole sequence is displayed
    // and not just its first half.
    ASSERT_TRUE(copyKeys.contains(',')) << copyKeys.toStdString();
    const QString lintKeys = keySequenceDisplayText(keySequencePattern("Ctrl+Alt+L"));
    const QString formatKeys = keySequenceDisplayText(keySequencePattern("Ctrl+Alt+F"));
    // The second opening would show doubled entries or key texts if the first closing had left
    // some behind.
    for (int opening = 0; opening < 2; ++opening) {
        menu->popup(kit->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QStringList texts;
        for (QAction* action : menu->actions()) {
            // The placeholders must be hidden while the menu is open, since the expected list has
            // only the four real entries. "Plain" has no shortcut and therefore no tab and key
            // text.
            if (action->isVisible())
                texts << action->text();
        }
        EXPECT_EQ(texts, (QStringList{"Copy &All\t" + copyKeys, "&Lint\t" + lintKeys, "Plain", "&Format\t" + formatKeys}))
            << opening;
        menu->close();
        // Carries out pending deleteLater calls now, so entries removed that way are gone before
        // they are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window->actions()->actionFor("velm::copyAll")->text(), "Copy &All");
        // The three that stay are the copy action and the two placeholders.
        EXPECT_EQ(menu->actions().size(), 3) << "the placeholders' entries go when the menu closes";
    }
    // The menu goes before the local config it was built from is destroyed.
    delete bar;
}

} // namespace
