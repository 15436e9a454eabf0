// A shell in the program's terminal kit names its tab, and the main window while that tab is
// current, with the title it sets (OSC 0 or 2), when its session's "Change the tab title" is on;
// another tab starts with its own session's name and the window gets its own title back.
#include "terminal/window/TerminalKitWindowFixture.h"

#include "kit/MainWindow.h"
#include "support/WaitUntil.h"
#include "terminal/SessionStore.h"
#include "terminal/TerminalView.h"
#include "terminal/TerminalWindow.h"

#include <json/value.h>

#include <QTest>

namespace {

class TerminalTitleWindowTest : public TerminalKitWindowFixture
{
protected:
    static void storeShell(const char* uuid, const char* label)
    {
        Json::Value record(Json::objectValue);
        record["session.uuid"] = uuid;
        record["session.protocol"] = "Shell";
        record["session.target"] = "sh";
        record["session.label"] = label;
        record["window.autoAdjustTabTitle"] = true;
        SessionStore().append(record);
    }
};

} // namespace

TEST_F(TerminalTitleWindowTest, TheHostsTitleNamesTheTabAndTheWindowWhileItsTabIsCurrent)
{
    storeShell("8f0c2a5e-1d3b-4c6a-9e7f-000000000097", "work");
    storeShell("8f0c2a5e-1d3b-4c6a-9e7f-000000000098", "other");
    MainWindow* window = app()->openWindow();
    window->resize(1000, 700);
    auto* terminal = qobject_cast<TerminalWindow*>(window->openKit(QStringLiteral("Terminal")).value<QObject*>());
    ASSERT_NE(terminal, nullptr);
    TerminalView* view = openFocusedView(window, terminal, "8f0c2a5e-1d3b-4c6a-9e7f-000000000097");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(tabTexts(terminal), QStringList({QStringLiteral("work")}));
    const QString windowTitle = window->windowTitle();

    view->sendText(QStringLiteral("printf '\\033]0;build\\007'\r"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabTexts(terminal) == QStringList({QStringLiteral("build")}); },
                                kTerminalWaitMs))
        << tabTexts(terminal).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("build"));

    TerminalView* second = openFocusedView(window, terminal, "8f0c2a5e-1d3b-4c6a-9e7f-000000000098");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(tabTexts(terminal), QStringList({QStringLiteral("build"), QStringLiteral("other")}));
    EXPECT_EQ(window->windowTitle(), windowTitle) << "the other tab is current";
    second->sendText(QStringLiteral("printf '\\033]2;second\\007'\r"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == QStringLiteral("second"); }, kTerminalWaitMs))
        << window->windowTitle().toStdString();

    view->activate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == QStringLiteral("build"); }, kTerminalWaitMs))
        << window->windowTitle().toStdString();

    // Closed, the tab takes its title with it; the other tab's comes back when it is current.
    ASSERT_TRUE(view->close(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == QStringLiteral("second"); }, kTerminalWaitMs))
        << window->windowTitle().toStdString();
    ASSERT_TRUE(second->close(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == windowTitle; }, kTerminalWaitMs))
        << window->windowTitle().toStdString();
}
