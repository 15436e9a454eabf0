/*
 * Loads action definitions from JSON into a registry and checks what the resulting QActions show
 * and what running them returns. An action is fetched by its identifier, and executing or
 * triggering it runs its script in the fixture's engine. Scripts leave their traces as properties
 * of the engine's global object, where the tests read them back. Dynamic lists and tool bar copies
 * give further actions that lead back to a registry action; the tests delete these themselves,
 * except for a widget action that has its own parent.
 */
#include "services/SuperAction.h"

#include "services/JsEngine.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QImage>
#include <QTemporaryDir>
#include <QJSEngine>
#include <QJsonDocument>
#include <QLabel>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A registry with its engine, as a main window holds them; scripts reach the registry's
// window as "window".
class SuperActionTest : public ::testing::Test
{
protected:
    // Both objects get the same window, and the registry has its engine before a test loads its
    // first definition.
    SuperActionTest()
        : window(std::make_unique<QObject>())
        , engine(new JsEngine(window.get()))
        , actions(new SuperAction(window.get()))
    {
        actions->setEngine(engine);
    }

    // A second call adds to the first: an identifier that is already known has its existing
    // QAction updated, so pointers fetched earlier stay usable.
    void loadJson(const char* json)
    {
        actions->load(QJsonDocument::fromJson(json).toVariant().toMap());
    }

    // Top-level arrow functions and plain scripts have the global object as this, so what a script
    // stores as this.x is read here as global("x"). The engine member is used, so a test that
    // replaces the engine has to update it first.
    QJSValue global(const char* name) { return engine->engine()->globalObject().property(QLatin1String(name)); }

    std::unique_ptr<QObject> window;
    JsEngine* engine;
    SuperAction* actions;
};

} // namespace

TEST(IsFunctionText, RecognisesFunctionExpressionsOnly)
{
    struct Case
    {
        const char* text;
        bool function;
    };
    // A line break may stand between the parameter list and the arrow, but not inside the list:
    // "(a)\n=> 1" is a function and "(a\n) => 1" is not. A bare function declaration counts as
    // statements; in parentheses it is an expression. In "async => 1" the word is merely a
    // parameter name.
    const Case cases[] = {
        {"a => a.text", true},
        {"  \n x=>1", true},
        {"(a, b) => a + b", true},
        {"() => 1", true},
        {"(function (a) { return a; })", true},
        {"( function(){})", true},
        {"async => 1", true},
        {"function f() { return 1; }", false},
        {"window.close()", false},
        {"a >= b", false},
        {"(a)\n=> 1", true},
        {"(a\n) => 1", false},
        {"", false},
        {"é => 1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isFunctionText(QString::fromUtf8(c.text)), c.function) << c.text;
}

TEST_F(SuperActionTest, UnknownIdentifierGivesAnEnabledActionWithoutScript)
{
    QAction* action = actions->actionFor("  velm::unknown \t");
    // Blanks around an identifier do not count, and asking twice gives the same QAction. The
    // look-up itself creates the action, so a non-null result does not prove that it was defined.
    EXPECT_EQ(action, actions->actionFor("velm::unknown"));
    EXPECT_EQ(action->text(), QStringLiteral("velm::unknown"));
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(action->isVisible());
    EXPECT_FALSE(SuperAction::hasScript(action));
    EXPECT_FALSE(actions->executeAction(action).isValid());
    EXPECT_EQ(actions->idOf(action), QByteArray("velm::unknown"));
    // An action that does not come from the registry has no identifier, and idOf answers with an
    // empty one.
    QAction foreign;
    EXPECT_TRUE(actions->idOf(&foreign).isEmpty());
}

TEST_F(SuperActionTest, FunctionScriptIsCompiledOnceAndCalledWithTheAction)
{
    loadJson(R"({
        " velm::echo ": {"script": "a => { this.compiled = (this.compiled || 0) + 1; return a.text; }", "text": "Echo"},
        "velm::plain": {"script": "this.plainRuns = (this.plainRuns || 0) + 1; 'ignored'"}
    })");
    QAction* echo = actions->actionFor("velm::echo");
    EXPECT_EQ(actions->executeAction(echo).toString(), QStringLiteral("Echo"));
    // After the first run the action's data holds the compiled function in place of the script
    // text, and the second run calls that.
    EXPECT_EQ(echo->data().userType(), qMetaTypeId<QJSValue>());
    EXPECT_EQ(actions->executeAction(echo).toString(), QStringLiteral("Echo"));

    // A plain script runs by being evaluated every time and returns nothing.
    QAction* plain = actions->actionFor("velm::plain");
    // The script's last expression is the string 'ignored', yet the result is invalid: values are
    // handed back from functions, not from plain statements.
    EXPECT_FALSE(actions->executeAction(plain).isValid());
    EXPECT_FALSE(actions->executeAction(plain).isValid());
    EXPECT_EQ(global("plainRuns").toInt(), 2);
    EXPECT_EQ(plain->data().userType(), int(QMetaType::QString));

    // Triggering from a menu or a button runs the same way.
    echo->trigger();
    plain->trigger();
    // Two executions and one trigger make three evaluations.
    EXPECT_EQ(global("plainRuns").toInt(), 3);
}

TEST_F(SuperActionTest, ScriptErrorsAreSwallowed)
{
    // The two scripts fail at different moments: the first compiles and throws when called, the
    // second cannot be parsed at all. Both end as an invalid result.
    loadJson(R"({"velm::broken": {"script": "a => { throw new Error('no'); }"},
                 "velm::syntax": {"script": "this is not javascript"}})");
    EXPECT_FALSE(actions->executeAction(actions->actionFor("velm::broken")).isValid());
    EXPECT_FALSE(actions->executeAction(actions->actionFor("velm::syntax")).isValid());
}

TEST_F(SuperActionTest, UserEntryReplacesTextAlwaysAndTheRestOnlyWhereGiven)
{
    loadJson(R"({"velm::save": {"script": "a => 'saved'", "text": "&Save", "tooltip": "Save it",
                                "kits": ["Editor", "Terminal"], "icon": "velm::save"}})");
    QAction* save = actions->actionFor("velm::save");
    EXPECT_EQ(save->text(), QStringLiteral("&Save"));
    EXPECT_EQ(save->property("kits").toStringList(), (QStringList{QStringLiteral("Editor"), QStringLiteral("Terminal")}));
    EXPECT_EQ(save->property("iconFile").toString(), QStringLiteral("velm::save"));

    // The user's file names the action again with a single kit only.
    loadJson(R"({"velm::save": {"kits": "Editor"}})");
    EXPECT_TRUE(save->text().isEmpty());
    // QAction falls back to its text when no tooltip is set, so this can be empty only because the
    // text has been cleared as well.
    EXPECT_TRUE(save->toolTip().isEmpty());
    // A kit given as a plain string becomes a list of one and replaces the earlier two; it is not
    // added to them.
    EXPECT_EQ(save->property("kits").toStringList(), QStringList{QStringLiteral("Editor")});
    // The second entry names no icon, so the first one's stays, unlike text and tooltip, which are
    // cleared when left out.
    EXPECT_EQ(save->property("iconFile").toString(), QStringLiteral("velm::save"));
    // The built-in script stays in force.
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(actions->executeAction(save).toString(), QStringLiteral("saved"));

    // An empty script switches the action off.
    loadJson(R"({"velm::save": {"script": "  "}})");
    // A script of blanks counts as given but empty, and that disables the action. Leaving the key
    // out, as in the load before, keeps the old script.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(actions->executeAction(save).isValid());

    // An action defined without any script is disabled.
    loadJson(R"({"velm::nothing": {"text": "Nothing"}})");
    EXPECT_FALSE(actions->actionFor("velm::nothing")->isEnabled());
}

TEST_F(SuperActionTest, IconComesFromTheIconLookUp)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mark.png"));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Without the file on disk the icon checks below would fail for the wrong reason, so the test
    // ends here in that case.
    ASSERT_TRUE(image.save(file));
    actions->defineAction("velm::marked", {{QStringLiteral("icon"), file}, {QStringLiteral("script"), QStringLiteral("1")}});
    QAction* marked = actions->actionFor("velm::marked");
    EXPECT_FALSE(marked->icon().isNull());
    EXPECT_EQ(marked->property("iconFile").toString(), file);
    // No icon given: none is set.
    actions->defineAction("velm::plainIcon", {{QStringLiteral("script"), QStringLiteral("1")}});
    EXPECT_TRUE(actions->actionFor("velm::plainIcon")->icon().isNull());
    // The property is not set at all, which differs from being set to an empty string.
    EXPECT_FALSE(actions->actionFor("velm::plainIcon")->property("iconFile").isValid());
}

TEST_F(SuperActionTest, StateFunctionRunsBeforeTheActionAndMayDisableIt)
{
    // The state functions read global values that do not exist yet. Comparing with === true turns
    // undefined into a real false, which is what checked and enabled need.
    loadJson(R"({
        "velm::toggle": {"script": "a => 'ran'", "state": "a => { a.checkable = true; a.checked = this.on === true; }"},
        "velm::gated": {"script": "a => 'ran'", "state": "a => { a.enabled = this.allowed === true; }"},
        "velm::statement": {"script": "a => 'ran'", "state": "this.stateRan = true"},
        "velm::throws": {"script": "a => 'ran'", "state": "a => { a.checkable = true; throw new Error('x'); }"}
    })");
    QAction* toggle = actions->actionFor("velm::toggle");
    actions->updateState(toggle);
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_FALSE(toggle->isChecked());
    // Changes the value the state function reads; the action follows at the next updateState, not
    // by itself.
    engine->evaluateScript(QStringLiteral("this.on = true"));
    actions->updateState(toggle);
    EXPECT_TRUE(toggle->isChecked());
    // Like a script, the state text is replaced by its compiled function once it has run.
    EXPECT_EQ(toggle->property("state").userType(), qMetaTypeId<QJSValue>());

    QAction* gated = actions->actionFor("velm::gated");
    // Execution asks the state first. this.allowed is still undefined, so enabled becomes false
    // and the script is not run.
    EXPECT_FALSE(actions->executeAction(gated).isValid());
    engine->evaluateScript(QStringLiteral("this.allowed = true"));
    // The state is asked again although the action was disabled by the previous attempt, so a
    // gated action can come back.
    EXPECT_EQ(actions->executeAction(gated).toString(), QStringLiteral("ran"));

    // A state that is no function is ignored when the action is defined.
    QAction* statement = actions->actionFor("velm::statement");
    EXPECT_FALSE(statement->property("state").isValid());
    EXPECT_EQ(actions->executeAction(statement).toString(), QStringLiteral("ran"));
    EXPECT_TRUE(global("stateRan").isUndefined());

    // A throwing state leaves the action as it was, apart from what it changed first.
    QAction* throws = actions->actionFor("velm::throws");
    // An error in the state does not stop the script: the run goes on with the action still
    // enabled.
    EXPECT_EQ(actions->executeAction(throws).toString(), QStringLiteral("ran"));
    EXPECT_TRUE(throws->isEnabled());
}

TEST_F(SuperActionTest, DynamicListGivesEntriesSeparatorsAndErrors)
{
    // Five strings for the five kinds of entry: plain text, an empty string for a separator, an
    // object with text and data, and two that are valid JSON but no usable entry. An array, and an
    // object whose text is a number, are shown as they were written. The backslashes belong to the
    // JSON, as the raw string leaves them alone.
    loadJson(R"({
        "velm::recent": {"text": "() => ['one', '', ' {\"text\": \"Two\", \"data\": \"two.txt\"} ', '[1, 2]', '{\"text\": 5}']",
                         "script": "a => { this.chosen = a.text; return a.text; }"},
        "velm::failing": {"text": "() => missing.name"},
        "velm::single": {"text": "() => 'only'", "script": "a => a.text"}
    })");
    QAction* recent = actions->actionFor("velm::recent");
    // The registry action stands for the whole list and is hidden itself; its text is the function
    // that makes the entries.
    EXPECT_FALSE(recent->isVisible());
    EXPECT_TRUE(recent->property("dynamic").toBool());

    const QList<QAction*> entries = actions->dynamicActions(recent);
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("one"));
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->text(), QStringLiteral("Two"));
    EXPECT_EQ(entries[3]->text(), QStringLiteral("[1, 2]"));
    EXPECT_EQ(entries[4]->text(), QStringLiteral("{\"text\": 5}"));
    for (QAction* entry : entries) {
        EXPECT_EQ(entry->parent(), actions);
        if (!entry->isSeparator()) {
            EXPECT_TRUE(entry->isEnabled());
            // Entries are separate QActions that remember which registry action they came from,
            // and that is where their script is found.
            EXPECT_EQ(SuperAction::registryActionOf(entry), recent);
            EXPECT_TRUE(SuperAction::hasScript(entry));
        }
    }

    // The data goes to the function through the entry's text for the call only.
    EXPECT_EQ(actions->executeAction(entries[2]).toString(), QStringLiteral("two.txt"));
    EXPECT_EQ(entries[2]->text(), QStringLiteral("Two"));
    entries[0]->trigger();
    EXPECT_EQ(global("chosen").toString(), QStringLiteral("one"));

    const QList<QAction*> failed = actions->dynamicActions(actions->actionFor("velm::failing"));
    // A failing list function still gives one entry: disabled, with the identifier and the error
    // in brackets as its text.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0]->text().startsWith(QStringLiteral("velm::failing [ReferenceError")));
    EXPECT_TRUE(failed[0]->text().endsWith(QLatin1Char(']')));
    EXPECT_FALSE(failed[0]->isEnabled());

    const QList<QAction*> single = actions->dynamicActions(actions->actionFor("velm::single"));
    // A function may return a bare string in place of an array; it counts as a list of one.
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(actions->executeAction(single[0]).toString(), QStringLiteral("only"));
    // The entries have the registry as parent, but the caller may delete them earlier, as here.
    qDeleteAll(entries + failed + single);
}

// An entry given as an object shows its text, names the submenu it belongs in, and hands its
// data to both scripts of its list: the state script checks the entry by the same value the
// action script uses, while the entry keeps showing its text.
TEST_F(SuperActionTest, ListEntriesHandTheirDataToStateAndScriptAndNameTheirSubmenu)
{
    loadJson(R"({"velm::codecs": {
        "text": "() => [JSON.stringify({text: 'ISO-8859-1 - Latin-1', data: 'ISO-8859-1', menu: 'Western'}), JSON.stringify({text: 'Plain', data: 'UTF-8'})]",
        "state": "a => { a.checkable = true; a.checked = a.text == 'UTF-8'; }",
        "script": "a => { this.chosen = a.text; }"}})");
    const QList<QAction*> entries = actions->dynamicActions(actions->actionFor("velm::codecs"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("ISO-8859-1 - Latin-1"));
    EXPECT_EQ(entries[0]->property("submenu").toString(), QStringLiteral("Western"));
    // The state has already run when the list is returned. It compares the data: 'ISO-8859-1' is
    // not 'UTF-8', so this entry is unchecked, while the one showing 'Plain' carries 'UTF-8' and
    // is checked.
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Plain"));
    EXPECT_TRUE(entries[1]->property("submenu").toString().isEmpty());
    EXPECT_TRUE(entries[1]->isChecked());
    actions->executeAction(entries[0]);
    EXPECT_EQ(global("chosen").toString(), QStringLiteral("ISO-8859-1"));
    EXPECT_EQ(entries[0]->text(), QStringLiteral("ISO-8859-1 - Latin-1"));
    qDeleteAll(entries);
}

TEST_F(SuperActionTest, DynamicListMayBeOneWidgetAction)
{
    // The window is the parent and frees this action, so the list below is not passed to
    // qDeleteAll. The action in turn owns the label given to it.
    auto* widgetAction = new QWidgetAction(window.get());
    widgetAction->setDefaultWidget(new QLabel);
    engine->exposeObject(QStringLiteral("picker"), widgetAction);
    loadJson(R"({"velm::picker": {"text": "() => picker", "script": "a => 1",
                                  "state": "a => { a.enabled = false; }"},
                 "velm::object": {"text": "() => window", "script": "a => 1"}})");
    const QList<QAction*> list = actions->dynamicActions(actions->actionFor("velm::picker"));
    ASSERT_EQ(list.size(), 1);
    // The very object returned by the script is the entry, not a copy of it.
    EXPECT_EQ(list[0], widgetAction);
    EXPECT_EQ(SuperAction::registryActionOf(widgetAction), actions->actionFor("velm::picker"));
    // The state set enabled to false on the action, and this has to reach the widget that the user
    // sees.
    EXPECT_FALSE(widgetAction->defaultWidget()->isEnabled());
    // Any other object gives nothing.
    EXPECT_TRUE(actions->dynamicActions(actions->actionFor("velm::object")).isEmpty());
}

TEST_F(SuperActionTest, ToolBarCopyRunsTheRegistryAction)
{
    loadJson(R"({"velm::copy": {"script": "a => { this.copied = a.text; return a.text; }", "text": "Copy",
                                "tooltip": "Copy the selection"}})");
    QAction* copy = actions->toolBarAction("velm::copy");
    EXPECT_NE(copy, actions->actionFor("velm::copy"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copy the selection"));
    EXPECT_TRUE(SuperAction::hasScript(copy));
    // The copy is not registered under the identifier, although triggering it runs the registry
    // action's script.
    EXPECT_TRUE(actions->idOf(copy).isEmpty());
    copy->trigger();
    EXPECT_EQ(global("copied").toString(), QStringLiteral("Copy"));
    // A tool bar copy belongs to the caller, who deletes it.
    delete copy;
}

TEST_F(SuperActionTest, ReplacedEngineCompilesTheScriptsAgain)
{
    loadJson(R"({"velm::name": {"script": "a => window.objectName + ':' + a.text", "text": "N",
                                "state": "a => { a.checkable = true; }"}})");
    window->setObjectName(QStringLiteral("first"));
    QAction* action = actions->actionFor("velm::name");
    // This run leaves a compiled function behind that belongs to the first engine; it is what the
    // replacement has to get rid of.
    EXPECT_EQ(actions->executeAction(action).toString(), QStringLiteral("first:N"));

    auto* second = new JsEngine(window.get());
    // The new engine is handed over before the old one is deleted, so the registry is not left
    // pointing at a deleted engine.
    actions->setEngine(second);
    delete engine;
    // The fixture's helpers read through this member, so it has to follow the replacement.
    engine = second;
    window->setObjectName(QStringLiteral("second"));
    EXPECT_EQ(actions->executeAction(action).toString(), QStringLiteral("second:N"));
    EXPECT_TRUE(action->isCheckable());
}

// An action's function is called with the same this on every run, the first included: what it
// keeps there (a timer's id) is there on the next run, so a timer it starts can be stopped.
TEST_F(SuperActionTest, FunctionKeepsItsStateOnThisFromRunToRun)
{
    // The js delimiter is needed because the scripts contain a closing parenthesis followed by a
    // quote, which would end a plain raw string. The third script is a series of statements whose
    // last value is a bound function. If it were evaluated again for each run, clock.runs would
    // restart at 0 and each run would return 1.
    loadJson(R"js({
        "velm::expression": {"script": "(function (a) { this.runs = (this.runs || 0) + 1; return this.runs; })"},
        "velm::arrow": {"script": "a => { this.arrowRuns = (this.arrowRuns || 0) + 1; return this.arrowRuns; }"},
        "velm::statements": {"script": "var clock = { runs: 0, tick(a) { this.runs += 1; return this.runs; } }; clock.tick.bind(clock)"}
    })js");
    for (const char* id : {"velm::expression", "velm::arrow", "velm::statements"}) {
        QAction* action = actions->actionFor(id);
        for (int run = 1; run <= 3; ++run)
            EXPECT_EQ(actions->executeAction(action).toInt(), run) << id << " run " << run;
    }
}
