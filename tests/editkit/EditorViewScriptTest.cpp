#include "EditorViewFixture.h"
#include "services/JsEngine.h"
#include "tools/OutputPane.h"
#include "kit/ScriptConversions.h"

#include <QJSEngine>

namespace {

class EditorViewScriptTest : public EditorViewFixture
{
protected:
    // The program makes output panes known at start-up; the fixture starts no program.
    EditorViewScriptTest() { registerOutputPane(); }

    QJSValue run(const QString& script)
    {
        MainWindow* window = findMainWindow(kit);
        if (!window || !window->jsEngine()) {
            ADD_FAILURE() << "the window has no script engine";
            return QJSValue();
        }
        const QJSValue result = window->jsEngine()->evaluateScript(script);
        EXPECT_FALSE(result.isError()) << script.toStdString() << ": " << result.toString().toStdString();
        return result;
    }
};

} // namespace

// A script reaches the current editor view as an editor view: its own methods answer.
TEST_F(EditorViewScriptTest, ActiveViewIsAnEditorViewToScripts)
{
    ASSERT_NE(kit, nullptr);
    MainWindow* window = findMainWindow(kit);
    ASSERT_NE(window, nullptr);
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QString path = file("script.txt");
    EditorView* view = openNew(path, "alpha\nbeta\n");
    ASSERT_NE(view, nullptr);

    const QVariant typed = kitViewToVariant(view);
    EXPECT_EQ(typed.userType(), qMetaTypeId<EditorView*>());
    EXPECT_EQ(qvariant_cast<EditorView*>(typed), view);
    EXPECT_EQ(window->activeView().userType(), qMetaTypeId<EditorView*>());

    EXPECT_EQ(run("window.activeView().path()").toString(), path);
    EXPECT_TRUE(run("window.activeView().isLoaded()").toBool());
    EXPECT_EQ(run("window.activeKit().view().path()").toString(), path);
    EXPECT_TRUE(run("window.activeKit().view() === window.activeView()").toBool());
    // What the script hands back reads as the same view.
    EXPECT_EQ(kitViewFromVariant(run("window.activeView()").toVariant()), view);
}

// A pane looked up by name is the output pane itself, to C++ callers and to scripts.
TEST_F(EditorViewScriptTest, PaneLookupGivesTheOutputPane)
{
    ASSERT_NE(kit, nullptr);
    EXPECT_FALSE(kit->pane(QStringLiteral("OutputPane")).isValid());
    kit->setPaneVisible(QStringLiteral("OutputPane"), true);
    const QVariant pane = kit->pane(QStringLiteral("OutputPane"));
    ASSERT_EQ(pane.userType(), qMetaTypeId<OutputPane*>());
    auto* output = qvariant_cast<OutputPane*>(pane);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(kitPaneFromVariant(pane), output);

    EXPECT_EQ(run("typeof window.activeKit().pane('OutputPane').currentTool").toString(), "function");
    EXPECT_EQ(kitPaneFromVariant(run("window.activeKit().pane('OutputPane')").toVariant()), output);
}
