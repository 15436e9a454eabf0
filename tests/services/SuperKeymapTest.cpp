/*
 * Feeds key codes to a keymap and checks whether a binding runs, waits for more keys or lets the
 * key pass. The first tests cover the translation between written key names, key codes, display
 * text and Qt key presses. The fixture then loads bindings from JSON into a layer and sends codes
 * one at a time; the keys pressed so far live in one shared state object, so the order of presses
 * within a test matters. A matching binding runs an action or script in the engine, and its effect
 * is read back from the global ran and from the recorded status messages. The last tests check
 * which keys are shown as labels and what is said about stopped scripts.
 */
#include "services/SuperKeymap.h"

#include "services/JsEngine.h"
#include "services/Orsk.h"
#include "services/ScriptWatchdog.h"
#include "services/SuperAction.h"
#include "support/QtPrinters.h"
#include "support/ShippedThemes.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A key code is one number: a character or special key in the low byte and these flags above it.
// Ctrl+K is 0x400 | 0x4B = 0x44B, and Shift+F3 is 0x200 | 0x100 | 0x32 = 0x332.
constexpr int Special = 0x0100;
constexpr int Shift = 0x0200;
constexpr int Ctrl = 0x0400;
constexpr int Alt = 0x0800;

// Each code becomes one wide character, so a pattern is a string in which flagged keys and
// ordinary pattern characters can be mixed.
KeyCodes codes(std::initializer_list<int> list)
{
    KeyCodes result;
    for (int c : list)
        result += wchar_t(c);
    return result;
}

// Flagged codes are not readable as characters, so patterns are compared as hexadecimal numbers
// and a failure shows them: the pattern for Ctrl+K prints as "44b ".
std::string hex(const KeyCodes& pattern)
{
    std::string text;
    for (wchar_t c : pattern)
        text += QString::number(int(c), 16).toStdString() + ' ';
    return text;
}

// What a kit and its view answer to the tool-shortcut scripts.
class ScriptView : public QObject
{
    Q_OBJECT
public:
    // Set directly by the tests to change which scheme the active view reports.
    QString currentScheme;
    Q_INVOKABLE QString scheme() const { return currentScheme; }
};

class ScriptKit : public QObject
{
    Q_OBJECT
public:
    QStringList started;
    Q_INVOKABLE void startTool(const QString& name) { started << name; }
    // Joins name and scheme with a bar, so the record also shows which of the two overloads the
    // script called.
    Q_INVOKABLE void startTool(const QString& name, const QString& scheme) { started << name + '|' + scheme; }
};

class ScriptWindow : public QObject
{
    Q_OBJECT
public:
    ScriptKit kit;
    ScriptView view;
    Q_INVOKABLE QObject* activeKit() { return &kit; }
    Q_INVOKABLE QObject* activeView() { return &view; }
};

// One call of the status sink, with the fields in the order of its parameters so that the sink can
// fill them from a braced list.
struct StatusMessage
{
    QString text;
    int level;
    int delay;
    int timeout;
};

// A window's keymap with its registry and engine; status messages are recorded.
class SuperKeymapTest : public ::testing::Test
{
protected:
    SuperKeymapTest()
        : window(std::make_unique<ScriptWindow>())
        , engine(new JsEngine(window.get()))
        , actions(new SuperAction(window.get()))
        , keymap(new SuperKeymap(window.get()))
    {
        actions->setEngine(engine);
        // The keymap gets the registry and no engine of its own; it reaches the engine through the
        // registry, so replacing it there is enough.
        keymap->setActions(actions);
        keymap->setStatusSink([this](const QString& text, int level, int delay, int timeout) {
            messages.push_back({text, level, delay, timeout});
        });
        // Both actions append to one string, so the tests see how often and in which order they
        // ran: "first;second;".
        actions->load(QJsonDocument::fromJson(R"({
            "velm::first": {"script": "a => { this.ran = (this.ran || '') + 'first;'; }"},
            "velm::second": {"script": "a => { this.ran = (this.ran || '') + 'second;'; }"}
        })").toVariant().toMap());
    }

    void loadKeymap(const char* json, int layer = SuperKeymap::KeymapLayer)
    {
        keymap->load(QJsonDocument::fromJson(json).toVariant().toList(), layer);
    }

    // Uses the fixture's one state object, so successive calls continue a sequence that is still
    // open. The result says whether the keymap took the key.
    bool press(int code, int mode = Orsk::NormalMode) { return keymap->handleKey(code, mode, &state); }

    QString ran()
    {
        // The property is undefined until something has run; it is mapped to an empty string here,
        // as toString would give "undefined".
        const QJSValue v = engine->engine()->globalObject().property(QStringLiteral("ran"));
        return v.isUndefined() ? QString() : v.toString();
    }

    std::unique_ptr<ScriptWindow> window;
    JsEngine* engine;
    SuperAction* actions;
    SuperKeymap* keymap;
    PendingKeys state;
    std::vector<StatusMessage> messages;
};

} // namespace

TEST(KeyPattern, BracketedNamesBecomeKeyCodes)
{
    struct Case
    {
        const char* text;
        KeyCodes pattern;
    };
    // A bracketed name becomes one code, and the rest is kept as pattern text. Num leaves no flag,
    // so <Num+5> is the same as 5. The names less and Great stand for the bracket characters
    // themselves. Escaping concerns single codes that equal a pattern character, which also holds
    // inside a class: [<[>x] becomes [\[x].
    const Case cases[] = {
        {"<Ctrl+K>", codes({Ctrl | 'K'})},
        {"  <Ctrl+K><Ctrl+C> ", codes({Ctrl | 'K', Ctrl | 'C'})},
        {"<Ctrl+less>", codes({Ctrl | '<'})},
        {"<Ctrl+Great>", codes({Ctrl | '>'})},
        {"<Enter>", codes({Special | 0x04})},
        {"<Alt+ENTER>", codes({Alt | Special | 0x04})},
        {"<Cancel>", codes({Special | 0x08})},
        {"<Esc>", codes({Special | 0x00})},
        {"<Shift+F3>", codes({Shift | Special | 0x32})},
        {"<Num+5>", codes({'5'})},
        {"[0-9]*<Ctrl+G>", KeyCodes(L"[0-9]*") + wchar_t(Ctrl | 'G')},
        {"dd", KeyCodes(L"dd")},
        // Named groups and look-behind keep their brackets.
        {"(?<count>[0-9]+)x", KeyCodes(L"(?<count>[0-9]+)x")},
        {"(?<=a)b", KeyCodes(L"(?<=a)b")},
        // Names that give no key stay as written.
        {"<NoSuchKey>", KeyCodes(L"<NoSuchKey>")},
        {"<>", KeyCodes(L"<>")},
        {"a<b", KeyCodes(L"a<b")},
        {"<Ctrl+\xd0\x96>", KeyCodes(L"<Ctrl+\x416>")},
        // A key whose code is a pattern character is escaped.
        {"<(>", KeyCodes(L"\\(")},
        {"<\\>", KeyCodes(L"\\\\")},
        {"<|><.>", KeyCodes(L"\\|\\.")},
        {"[<[>x]", KeyCodes(L"[\\[x]")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(parseKeySequence(QString::fromUtf8(c.text), true)), hex(c.pattern)) << c.text;
}

TEST(KeyPattern, DisplayTextShowsTheFirstAlternative)
{
    struct Case
    {
        const char* text;
        const char* display;
    };
    // The text ends at the first bar that is neither escaped nor inside a class, so [|]x|y shows
    // [|]x, and |a shows nothing because its first alternative is empty. Ordinary characters stay
    // together, while flagged keys are set off by commas. An escaping backslash is not shown.
    const Case cases[] = {
        {"<Ctrl+K><Ctrl+C>", "Ctrl+K, Ctrl+C"},
        {"dd", "dd"},
        {"[0-9]*<Ctrl+G>", "[0-9]*, Ctrl+G"},
        {"<Ctrl+K>a|b", "Ctrl+K, a"},
        {"[|]x|y", "[|]x"},
        {"\\|a|b", "|a"},
        {"|a", ""},
        {"<Shift+F3>", "Shift+F3"},
        {"<(><Ctrl+less>", "(, Ctrl+<"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keySequenceDisplayText(parseKeySequence(QString::fromUtf8(c.text), true)), QString::fromUtf8(c.display))
            << c.text;
}

TEST(KeyPattern, PlainKeySequenceTextGivesItsKeys)
{
    EXPECT_EQ(hex(keySequencePattern(QStringLiteral("Ctrl+K, Ctrl+C"))), hex(codes({Ctrl | 'K', Ctrl | 'C'})));
    EXPECT_EQ(hex(keySequencePattern(QStringLiteral("F5"))), hex(codes({Special | 0x34})));
    // With Ctrl the code is 0x400 | 0x28 = 0x428, which is no pattern character and needs no
    // backslash. The bare parenthesis in the next check is 0x28 itself and does.
    EXPECT_EQ(hex(keySequencePattern(QStringLiteral("Ctrl+("))), hex(codes({Ctrl | '('})));
    EXPECT_EQ(hex(keySequencePattern(QStringLiteral("("))), hex(KeyCodes(L"\\(")));
    // An unknown name gives an empty pattern here, while in brackets it would stay as written.
    EXPECT_TRUE(keySequencePattern(QStringLiteral("NoSuchKey")).empty());
}

TEST(KeyPattern, KeyPressBecomesTheCodeOfItsBinding)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        const char* binding; // the bracketed name that must give the same code; empty: no code
    };
    // Shift is dropped where it is already part of the character, as in A or the parenthesis, but
    // kept with Ctrl and for special keys. With Ctrl held the text may be a control character such
    // as 0x01, so the letter has to come from the key. Backtab is Tab with Shift. Modifiers
    // pressed alone give no code, and neither does the character 0x0416, whose value would overlap
    // the Ctrl bit 0x0400.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", "a"},
        {Qt::Key_A, Qt::ShiftModifier, "A", "A"},
        {Qt::Key_A, Qt::ControlModifier, "\x01", "<Ctrl+A>"},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, "\x0e", "<Ctrl+Shift+N>"},
        {Qt::Key_Less, Qt::ControlModifier, "<", "<Ctrl+less>"},
        {Qt::Key_ParenLeft, Qt::ShiftModifier, "(", "<(>"},
        {Qt::Key_5, Qt::KeypadModifier, "5", "5"},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "<Return>"},
        {Qt::Key_Return, Qt::AltModifier, "\r", "<Alt+Enter>"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", "<Shift+Tab>"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "<Esc>"},
        {Qt::Key_F3, Qt::ShiftModifier, "", "<Shift+F3>"},
        {Qt::Key_Space, Qt::NoModifier, " ", "<Space>"},
        {Qt::Key_Eacute, Qt::NoModifier, "\xc3\xa9", "\xc3\xa9"},
        {Qt::Key_Shift, Qt::ShiftModifier, "", ""},
        {Qt::Key_Control, Qt::ControlModifier, "", ""},
        {0x0416, Qt::NoModifier, "\xd0\x96", ""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const int code = keyCodeOfKeyPress(c.key, c.modifiers, text);
        const KeyCodes expected = parseKeySequence(QString::fromUtf8(c.binding), true);
        // An empty binding column stands for a press without a code, and that is reported as 0.
        if (expected.empty()) {
            EXPECT_EQ(code, 0) << c.binding;
        } else {
            // A bracketed metacharacter is escaped in the pattern; the key is its last unit.
            EXPECT_EQ(code, int(expected.back())) << c.binding;
        }
    }
}

TEST_F(SuperKeymapTest, DropsEntriesWithoutUsablePatternOrValue)
{
    // Two of the seven entries survive. The others fall out for a blank action, for two empty
    // patterns, for a sole pattern that does not compile, for having nothing to run, and for not
    // being an object.
    loadKeymap(R"js([
        {"normal": "<Ctrl+K>", "action": "velm::first"},
        {"normal": "<Ctrl+K>", "action": "   "},
        {"normal": "", "command": "", "action": "velm::first"},
        {"normal": "(unclosed", "action": "velm::first"},
        {"normal": "(unclosed", "command": "x", "script": "1"},
        {"normal": "x"},
        "not an object"
    ])js");
    ASSERT_EQ(keymap->bindings(SuperKeymap::KeymapLayer).size(), 2);
    // The fifth entry: its normal pattern is unclosed, but its command pattern is good, and one
    // usable mode is enough to keep a binding.
    const KeyPtr halfBroken = keymap->bindings(SuperKeymap::KeymapLayer)[1];
    EXPECT_FALSE(halfBroken->normalExpression);
    EXPECT_TRUE(halfBroken->commandExpression);
    EXPECT_EQ(halfBroken->kind, Key::ScriptKind);
    // The mode whose pattern did not compile is inert; the other works.
    EXPECT_FALSE(press('x', Orsk::NormalMode));
    EXPECT_TRUE(press('x', Orsk::CommandMode));
}

TEST_F(SuperKeymapTest, SingleKeyRunsItsActionAndClearsTheStatus)
{
    loadKeymap(R"js([{"normal": "<Ctrl+K>", "action": " velm::first "}])js");
    EXPECT_TRUE(press(Ctrl | 'K'));
    EXPECT_EQ(ran(), QStringLiteral("first;"));
    ASSERT_EQ(messages.size(), 1u);
    // A finished sequence sends an empty message, which takes away any text about waiting for more
    // keys.
    EXPECT_TRUE(messages[0].text.isEmpty());
    EXPECT_EQ(messages[0].level, int(Orsk::NormalMessage));
    EXPECT_EQ(messages[0].delay, 250);
    EXPECT_EQ(messages[0].timeout, 0);
    // The state is reset after a run; leftover keys would be put in front of the next press.
    EXPECT_TRUE(state.sequence.empty());
    EXPECT_TRUE(state.candidates.isEmpty());
    // An unbound single key takes its normal way.
    EXPECT_FALSE(press(Ctrl | 'J'));
    // Without a state object even the bound Ctrl+K is not taken.
    EXPECT_FALSE(keymap->handleKey(Ctrl | 'K', Orsk::NormalMode, nullptr));
}

TEST_F(SuperKeymapTest, BindingOfOneModeIsInertInTheOther)
{
    loadKeymap(R"js([{"normal": "x", "action": "velm::first"}, {"command": "y", "action": "velm::second"}])js");
    // The same keys are tried in the wrong mode first, where both are passed on and nothing is
    // left pending that could disturb the presses below.
    EXPECT_FALSE(press('x', Orsk::CommandMode));
    EXPECT_FALSE(press('y', Orsk::NormalMode));
    EXPECT_TRUE(ran().isEmpty());
    EXPECT_TRUE(press('x', Orsk::NormalMode));
    EXPECT_TRUE(press('y', Orsk::CommandMode));
    EXPECT_EQ(ran(), QStringLiteral("first;second;"));
}

TEST_F(SuperKeymapTest, TwoKeySequenceWaitsAndAWrongSecondKeyIsConsumed)
{
    loadKeymap(R"js([{"normal": "<Ctrl+K><Ctrl+C>", "action": "velm::first"}])js");
    // Ctrl+K matches only the beginning of the pattern, so it is taken and kept in the state, and
    // the user is told that more is expected.
    EXPECT_TRUE(press(Ctrl | 'K'));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("(Ctrl+K) was pressed. Waiting for more keys..."));
    EXPECT_EQ(messages[0].level, int(Orsk::InfoMessage));
    EXPECT_EQ(messages[0].timeout, 0);

    // Alone, x would pass, as it is not bound. After Ctrl+K it is taken although nothing matches,
    // so it does not end up as typed text; the state is cleared together with the warning.
    EXPECT_TRUE(press('x'));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, QStringLiteral("The key combination (Ctrl+K, x) is not a command."));
    EXPECT_EQ(messages[1].level, int(Orsk::WarningMessage));
    EXPECT_EQ(messages[1].delay, 250);
    EXPECT_EQ(messages[1].timeout, 3000);
    EXPECT_TRUE(ran().isEmpty());
    EXPECT_TRUE(state.sequence.empty());

    // The next key starts afresh.
    EXPECT_FALSE(press(Ctrl | 'C'));
    // The failed attempt leaves nothing behind: Ctrl+C alone has just passed, and the full
    // sequence works from its first key.
    EXPECT_TRUE(press(Ctrl | 'K'));
    EXPECT_TRUE(press(Ctrl | 'C'));
    EXPECT_EQ(ran(), QStringLiteral("first;"));
    EXPECT_TRUE(messages.back().text.isEmpty());
}

TEST_F(SuperKeymapTest, FalseConditionNeitherRunsNorWaits)
{
    // A condition holds if it gives a real true, so the number 1 does not count and an error
    // counts as false. Blank text means no condition, and a JSON true is accepted as well as a
    // string.
    loadKeymap(R"js([
        {"normal": "q", "action": "velm::first", "when": "false"},
        {"normal": "dd", "action": "velm::first", "when": "() => this.enabled === true"},
        {"normal": "e", "action": "velm::first", "when": "no.such.thing"},
        {"normal": "n", "action": "velm::first", "when": "1"},
        {"normal": "t", "action": "velm::second", "when": " "},
        {"normal": "b", "action": "velm::second", "when": true}
    ])js");
    EXPECT_FALSE(press('q'));
    // The first d could begin dd, but the condition is asked for a partial match too, so the key
    // is not held back.
    EXPECT_FALSE(press('d'));
    EXPECT_FALSE(press('e'));
    EXPECT_FALSE(press('n'));
    EXPECT_TRUE(ran().isEmpty());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(press('t'));
    EXPECT_TRUE(press('b'));
    EXPECT_EQ(ran(), QStringLiteral("second;second;"));

    // The compiled condition is asked again at every key.
    engine->evaluateScript(QStringLiteral("this.enabled = true"));
    // With the condition now true the first d waits and the second completes the sequence, which
    // is why both are taken and the action runs once.
    EXPECT_TRUE(press('d'));
    EXPECT_TRUE(press('d'));
    EXPECT_EQ(ran(), QStringLiteral("second;second;first;"));
}

TEST_F(SuperKeymapTest, FirstBindingWhoseConditionHoldsWins)
{
    // Two bindings on one key are tried in file order. On the first press this.useFirst is
    // undefined, so the second entry runs; after the assignment the earlier one wins.
    loadKeymap(R"js([
        {"normal": "<F2>", "action": "velm::first", "when": "this.useFirst === true"},
        {"normal": "<F2>", "action": "velm::second"}
    ])js");
    EXPECT_TRUE(press(Special | 0x31));
    engine->evaluateScript(QStringLiteral("this.useFirst = true"));
    EXPECT_TRUE(press(Special | 0x31));
    EXPECT_EQ(ran(), QStringLiteral("second;first;"));
}

TEST_F(SuperKeymapTest, MapSwallowsItsKeysAndLongerSequencesNest)
{
    // Three patterns with a shared beginning, a group of alternatives and a repeat. A map entry
    // takes its keys and runs nothing.
    loadKeymap(R"js([
        {"normal": "<Ctrl+K><Ctrl+M>(<Ctrl+A>|<Ctrl+B>)", "action": "velm::first"},
        {"normal": "<Ctrl+K><Ctrl+M><Ctrl+X>", "map": "swallow"},
        {"normal": "[0-9]*<Ctrl+G>", "script": "this.ran = (this.ran || '') + 'goto;'"}
    ])js");
    EXPECT_TRUE(press(Ctrl | 'K'));
    EXPECT_TRUE(press(Ctrl | 'M'));
    EXPECT_EQ(messages.back().text, QStringLiteral("(Ctrl+K, Ctrl+M) was pressed. Waiting for more keys..."));
    // Ctrl+B is the second alternative of the group, so the third key completes the first binding.
    EXPECT_TRUE(press(Ctrl | 'B'));
    EXPECT_EQ(ran(), QStringLiteral("first;"));

    EXPECT_TRUE(press(Ctrl | 'K'));
    EXPECT_TRUE(press(Ctrl | 'M'));
    EXPECT_TRUE(press(Ctrl | 'X'));
    // The swallowed sequence adds nothing to the record, but it counts as complete: it clears the
    // waiting text as an action would.
    EXPECT_EQ(ran(), QStringLiteral("first;"));
    EXPECT_TRUE(messages.back().text.isEmpty());

    // Digits match the beginning of [0-9]*<Ctrl+G>, so they are held and shown together as (12).
    EXPECT_TRUE(press('1'));
    EXPECT_TRUE(press('2'));
    EXPECT_EQ(messages.back().text, QStringLiteral("(12) was pressed. Waiting for more keys..."));
    EXPECT_TRUE(press(Ctrl | 'G'));
    // The star allows zero digits, so Ctrl+G alone matches too; with the press before it, goto is
    // recorded twice.
    EXPECT_TRUE(press(Ctrl | 'G'));
    EXPECT_EQ(ran(), QStringLiteral("first;goto;goto;"));
}

TEST_F(SuperKeymapTest, KeyWhoseCodeIsAPatternCharacterMatchesOnlyItself)
{
    loadKeymap(R"js([
        {"normal": "<(>", "action": "velm::first"},
        {"normal": "<.>", "action": "velm::second"},
        {"normal": "<Ctrl+less>", "script": "this.ran = (this.ran || '') + 'less;'"}
    ])js");
    // An unescaped dot would match any key, so x being passed on shows that <.> means the dot
    // alone.
    EXPECT_FALSE(press('x'));
    EXPECT_FALSE(press(')'));
    EXPECT_TRUE(press('('));
    EXPECT_TRUE(press('.'));
    // The two codes differ in the low byte only, 0x43E here against 0x43C for the bound key.
    EXPECT_FALSE(press(Ctrl | '>'));
    EXPECT_TRUE(press(Ctrl | '<'));
    EXPECT_EQ(ran(), QStringLiteral("first;second;less;"));
}

TEST_F(SuperKeymapTest, ScriptFunctionIsCompiledOnceAndErrorsAreIgnored)
{
    // The script for a is a function called at once that returns another function. The outer one
    // counts evaluations and the inner one counts key presses, so compiling and calling can be
    // told apart.
    loadKeymap(R"js([
        {"normal": "a", "script": "(() => { this.compiled = (this.compiled || 0) + 1; return () => { this.calls = (this.calls || 0) + 1; }; })()"},
        {"normal": "b", "script": "throw new Error('ignored')"}
    ])js");
    EXPECT_TRUE(press('a'));
    EXPECT_TRUE(press('a'));
    // An error in the script does not change the outcome for the key: it is still taken.
    EXPECT_TRUE(press('b'));
    EXPECT_EQ(engine->evaluateScript(QStringLiteral("this.compiled")).toInt(), 1);
    EXPECT_EQ(engine->evaluateScript(QStringLiteral("this.calls")).toInt(), 2);

    // A new engine compiles the script again.
    auto* second = new JsEngine(window.get());
    // Only the registry is told about the new engine, and the keymap has to drop the function it
    // compiled in the old one.
    actions->setEngine(second);
    delete engine;
    engine = second;
    EXPECT_TRUE(press('a'));
    // The new engine starts with an empty global object, so calls is 1 and not 3.
    EXPECT_EQ(engine->evaluateScript(QStringLiteral("this.calls")).toInt(), 1);
}

TEST_F(SuperKeymapTest, ToolShortcutsStartToolsAndKeepNamesOutOfTheScript)
{
    loadKeymap(R"js([{"normal": "<F5>", "action": "velm::first"}])js");
    // These tools cover a key the keymap already uses, a name full of quotes and a backslash, a
    // scheme that looks like script text, an ordinary scheme, and a pattern that does not compile.
    // The last is dropped, which leaves four. Keys may be written in brackets or as plain key
    // sequence text.
    keymap->addToolShortcut(QStringLiteral("&Build"), QString(), QStringLiteral("<F5>"));
    keymap->addToolShortcut(QStringLiteral("Run 'it' \"now\" \\ (&R)"), QString(), QStringLiteral("Ctrl+F5"));
    keymap->addToolShortcut(QStringLiteral("Lint"), QStringLiteral("py'); window.kit.started.push('x"),
                            QStringLiteral("<F6>"));
    keymap->addToolShortcut(QStringLiteral("Format"), QStringLiteral("cpp"), QStringLiteral("<F7>"));
    keymap->addToolShortcut(QStringLiteral("Broken"), QString(), QStringLiteral("(unclosed"));
    ASSERT_EQ(keymap->bindings(SuperKeymap::ToolLayer).size(), 4);
    // The user is told which binding keeps F5, once, and about no other tool.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("F5 runs velm::first: the tool Build has the same key and does not run by it."));
    EXPECT_EQ(messages[0].level, int(Orsk::WarningMessage));
    messages.clear();

    // Layer 0 wins for F5; the tool layer is not consulted after a complete match.
    EXPECT_TRUE(press(Special | 0x34));
    EXPECT_EQ(ran(), QStringLiteral("first;"));
    EXPECT_TRUE(window->kit.started.isEmpty());

    EXPECT_TRUE(press(Ctrl | Special | 0x34));
    // Quotes and the backslash arrive unchanged. The mnemonic in parentheses, (&R), is removed,
    // and the blank before it stays.
    EXPECT_EQ(window->kit.started, QStringList{QStringLiteral("Run 'it' \"now\" \\ ")});

    // A tool of a scheme runs only while the active view has that scheme.
    EXPECT_FALSE(press(Special | 0x36));
    window->view.currentScheme = QStringLiteral("cpp");
    EXPECT_TRUE(press(Special | 0x36));
    EXPECT_EQ(window->kit.started.last(), QStringLiteral("Format|cpp"));
    window->view.currentScheme = QStringLiteral("py'); window.kit.started.push('x");
    EXPECT_TRUE(press(Special | 0x35));
    EXPECT_EQ(window->kit.started.last(), QStringLiteral("Lint|py'); window.kit.started.push('x"));
    // Ctrl+F5, F7 and F6 started one tool each. A fourth record, x, would mean that the scheme's
    // text had been run as script and not compared as a value.
    EXPECT_EQ(window->kit.started.size(), 3);

    // Clearing one layer leaves the other alone: the tool's F7 is gone, and the F5 binding of the
    // keymap is still there.
    keymap->clear(SuperKeymap::ToolLayer);
    EXPECT_FALSE(press(Special | 0x36));
    EXPECT_EQ(keymap->bindings(SuperKeymap::KeymapLayer).size(), 1);
}

TEST_F(SuperKeymapTest, KeysForActionGivesTheFirstPatternOfTheMode)
{
    // The first entry's identifier merely begins like velm::first and must not be taken for it.
    // File order decides, so Ctrl+K, Ctrl+F is given although the shorter Ctrl+F follows.
    loadKeymap(R"js([
        {"normal": "<Ctrl+S>", "action": "velm::firstx"},
        {"command": ":w", "action": "velm::first"},
        {"normal": "<Ctrl+K><Ctrl+F>", "command": ":f", "action": "velm::first"},
        {"normal": "<Ctrl+F>", "action": "velm::first"}
    ])js");
    keymap->addToolShortcut(QStringLiteral("tool"), QString(), QStringLiteral("<F9>"));
    QAction* first = actions->actionFor("velm::first");
    EXPECT_EQ(keySequenceDisplayText(keymap->keysForAction(first, Orsk::NormalMode)), QStringLiteral("Ctrl+K, Ctrl+F"));
    EXPECT_EQ(keySequenceDisplayText(keymap->keysForAction(first, Orsk::CommandMode)), QStringLiteral(":w"));
    EXPECT_TRUE(keymap->keysForAction(actions->actionFor("velm::second"), Orsk::NormalMode).empty());
    // An action from outside the registry has no identifier to look for, so it has no keys.
    QAction foreign;
    EXPECT_TRUE(keymap->keysForAction(&foreign, Orsk::NormalMode).empty());
}

// A kit that gives some keys to its views (a terminal's program) shows an action's first key it
// keeps, from any alternative of any binding, and none when it keeps none of them.
TEST_F(SuperKeymapTest, KeysForActionSkipsKeysTheKitGivesAway)
{
    loadKeymap(R"js([
        {"normal": "<F11>", "action": "velm::first"},
        {"normal": "<Ctrl+=>|<Ctrl+Shift++>", "action": "velm::first"},
        {"normal": "<Ctrl+W>", "action": "velm::second"}
    ])js");
    // Stands for a kit that keeps just the keys with both Ctrl and Shift. F11 and Ctrl+= fail the
    // test, while Ctrl+Shift++ is 0x400 | 0x200 | 0x2B = 0x62B and passes.
    const auto keepsChords = [](int code) { return (code & Ctrl) && (code & Shift); };
    QAction* first = actions->actionFor("velm::first");
    EXPECT_EQ(keySequenceDisplayText(keymap->keysForAction(first, Orsk::NormalMode)), QStringLiteral("F11"));
    EXPECT_EQ(keySequenceDisplayText(keymap->keysForAction(first, Orsk::NormalMode, keepsChords)),
              QStringLiteral("Ctrl+Shift++"));
    EXPECT_TRUE(keymap->keysForAction(actions->actionFor("velm::second"), Orsk::NormalMode, keepsChords).empty());
}

// An action meant for one kit ("kits", or its id's kit prefix) is not run by its key in another
// kit: the key takes its normal way there.
TEST_F(SuperKeymapTest, BindingsOfActionsForOtherKitsLetTheKeyPass)
{
    actions->load(QJsonDocument::fromJson(R"({
        "velm::editorOnly": {"kits": "Editor", "script": "a => { this.ran = (this.ran || '') + 'editor;'; }"},
        "Terminal.own": {"script": "a => { this.ran = (this.ran || '') + 'terminal;'; }"}
    })").toVariant().toMap());
    loadKeymap(R"js([
        {"normal": "<Ctrl+Alt+T>", "action": "velm::editorOnly"},
        {"normal": "<Ctrl+Alt+U>", "action": "Terminal.own"},
        {"normal": "<Ctrl+Alt+F>", "action": "velm::first"}
    ])js");
    const int ctrlAltT = Ctrl | Alt | 'T';
    const int ctrlAltU = Ctrl | Alt | 'U';
    const int ctrlAltF = Ctrl | Alt | 'F';
    // An empty kit name does not restrict anything, so the editor action runs there as well.
    // velm::first names no kit, and its velm:: prefix is not read as one, so it runs in Terminal
    // too.
    const struct {
        const char* kit;
        int code;
        bool taken;
    } cases[] = {
        {"Terminal", ctrlAltT, false}, {"Editor", ctrlAltT, true}, {"", ctrlAltT, true},
        {"Terminal", ctrlAltU, true},  {"Editor", ctrlAltU, false}, {"Terminal", ctrlAltF, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keymap->handleKey(c.code, Orsk::NormalMode, &state, QString::fromLatin1(c.kit)), c.taken)
            << c.kit << " " << c.code;
    // The four cases marked as taken ran in table order; the two others must not have added
    // anything.
    EXPECT_EQ(ran(), QStringLiteral("editor;editor;terminal;first;"));
}

TEST_F(SuperKeymapTest, BuiltInKeymapBindsDefinedActions)
{
    const QDir global(shippedGlobalFolder());
    QFile actionsFile(global.filePath(QStringLiteral("velm.actions")));
    QFile keymapFile(global.filePath(QStringLiteral("velm.keymaps")));
    ASSERT_TRUE(actionsFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(keymapFile.open(QIODevice::ReadOnly));
    const QJsonDocument actionsJson = QJsonDocument::fromJson(actionsFile.readAll());
    const QJsonDocument keymapJson = QJsonDocument::fromJson(keymapFile.readAll());
    ASSERT_TRUE(actionsJson.isObject());
    ASSERT_TRUE(keymapJson.isArray());

    // The definitions go in before the loop below, which asks the registry about scripts and
    // enabled states.
    actions->load(actionsJson.toVariant().toMap());
    const QVariantList entries = keymapJson.toVariant().toList();
    keymap->load(entries, SuperKeymap::KeymapLayer);
    // Loading drops entries it cannot use, so equal counts show that no shipped entry was lost.
    EXPECT_EQ(keymap->bindings(SuperKeymap::KeymapLayer).size(), entries.size());
    for (const KeyPtr& key : keymap->bindings(SuperKeymap::KeymapLayer)) {
        // A binding may serve one mode only; every sequence it gives must compile.
        EXPECT_TRUE(key->normalExpression || key->commandExpression) << key->value.constData();
        // A pattern without its expression would mean that the sequence did not compile, and an
        // expression without a pattern cannot be; the two must be there together or not at all.
        EXPECT_EQ(bool(key->normalExpression), !key->normalPattern.empty()) << key->value.constData();
        EXPECT_EQ(bool(key->commandExpression), !key->commandPattern.empty()) << key->value.constData();
        // Scripts and mapped keys do not name an action, so there is nothing to look up for them.
        if (key->kind != Key::ActionKind)
            continue;
        // Asked of the JSON and not of the registry, because actionFor creates an action for an
        // unknown identifier and would hide a misspelt one.
        EXPECT_TRUE(actionsJson.object().contains(QString::fromUtf8(key->value))) << key->value.constData();
        QAction* action = actions->actionFor(key->value);
        EXPECT_TRUE(SuperAction::hasScript(action)) << key->value.constData();
        EXPECT_TRUE(action->isEnabled()) << key->value.constData();
        // A shipped action must have a normal-mode key that really reaches it, so this fails if
        // other bindings take all its keys.
        EXPECT_FALSE(keymap->keysForAction(action, Orsk::NormalMode).empty()) << key->value.constData();
    }
}

// A key shows beside an action only where pressing it runs that action: a built-in binding that
// comes first takes the key from a user's (with a condition too: it holds where the view has
// the focus), an earlier unconditional binding takes it within one file, and the keymap takes a
// key from a tool's shortcut. Conditional built-in bindings share a key out between places.
TEST_F(SuperKeymapTest, KeyLabelsShowOnlyKeysThatRunTheAction)
{
    const QByteArray ids[] = {"velm::lower", "velm::bold", "velm::comment", "velm::quit", "velm::showEol", "velm::open",
                              "velm::newLine", "user::upper", "user::bold", "user::q", "user::kcx",
                              "user::f7", "user::f8a", "user::f8b", "user::count", "user::never"};
    // The same small script is given to all of them, so none is disabled for want of one and the
    // labels depend on the bindings alone.
    QVariantMap definitions;
    for (const QByteArray& id : ids)
        definitions.insert(QString::fromUtf8(id), QVariantMap{{QStringLiteral("script"), QStringLiteral("a => 1")}});
    actions->load(definitions);
    keymap->load(QJsonDocument::fromJson(R"js([
        {"normal": "<Ctrl+U>", "action": "velm::lower", "when": "() => window.activeView() != null"},
        {"normal": "<Ctrl+B>", "action": "velm::bold"},
        {"normal": "<Ctrl+K><Ctrl+C>", "action": "velm::comment"},
        {"normal": "<Ctrl+Q><Ctrl+W>", "action": "velm::quit"},
        {"normal": "<Ctrl+Alt+L>", "action": "velm::showEol"},
        {"normal": "<Return>", "action": "velm::open", "when": "() => false"},
        {"normal": "<Return>", "action": "velm::newLine"},
        {"normal": "<F9>", "action": "velm::never", "when": false}
    ])js").toVariant().toList(), SuperKeymap::KeymapLayer, Key::BuiltIn);
    // Goes into the same layer after the built-in entries and does not replace them. Origin and
    // order together decide who gets a shared key.
    keymap->load(QJsonDocument::fromJson(R"js([
        {"normal": "<Ctrl+U>", "action": "user::upper"},
        {"normal": "<Ctrl+B>|<Ctrl+Alt+B>", "action": "user::bold"},
        {"normal": "<Ctrl+Q>", "action": "user::q"},
        {"normal": "<Ctrl+K><Ctrl+C><Ctrl+X>", "action": "user::kcx"},
        {"normal": "<F7>", "action": "user::f7"},
        {"normal": "<F8>", "action": "user::f8a"},
        {"normal": "<F8>", "action": "user::f8b"},
        {"normal": "[0-9]*<Ctrl+G>", "action": "user::count"},
        {"normal": "<F9>", "action": "user::never"}
    ])js").toVariant().toList(), SuperKeymap::KeymapLayer, Key::User);
    // Ctrl+Alt+L is already used by a built-in binding and Ctrl+Alt+F is free, so one tool loses
    // its label and the other keeps it.
    keymap->addToolShortcut(QStringLiteral("&Lint"), QString(), QStringLiteral("Ctrl+Alt+L"));
    keymap->addToolShortcut(QStringLiteral("&Format"), QString(), QStringLiteral("Ctrl+Alt+F"));

    const struct {
        const char* id;
        const char* label;
    } actionCases[] = {
        {"velm::lower", "Ctrl+U"},
        {"velm::bold", "Ctrl+B"},
        {"velm::comment", "Ctrl+K, Ctrl+C"},
        {"velm::quit", ""},             // the user's Ctrl+Q completes first
        {"velm::open", "Return"},
        {"velm::newLine", "Return"},
        {"user::upper", ""},            // a conditional built-in binding takes Ctrl+U
        {"user::bold", "Ctrl+Alt+B"},   // the first alternative is taken, the second is free
        {"user::q", "Ctrl+Q"},          // completes before the built-in two-key sequence
        {"user::kcx", ""},              // the built-in Ctrl+K, Ctrl+C runs first
        {"user::f7", "F7"},
        {"user::f8a", "F8"},
        {"user::f8b", ""},              // the user's own earlier binding runs
        {"user::count", "[0-9]*, Ctrl+G"},
        {"user::never", "F9"},          // a built-in binding whose condition is false takes nothing
    };
    for (const auto& c : actionCases)
        EXPECT_EQ(keySequenceDisplayText(keymap->keysForAction(actions->actionFor(c.id), Orsk::NormalMode)),
                  QString::fromLatin1(c.label))
            << c.id;

    EXPECT_TRUE(keymap->keysForTool(QStringLiteral("&Lint"), QString(), Orsk::NormalMode).empty())
        << "the built-in Ctrl+Alt+L runs before the tool layer is asked";
    // The tool was added as &Format; it is found without the mnemonic sign.
    EXPECT_EQ(keySequenceDisplayText(keymap->keysForTool(QStringLiteral("Format"), QString(), Orsk::NormalMode)),
              QStringLiteral("Ctrl+Alt+F"));
    // Name and scheme together identify a tool's shortcut, so the same name with the scheme cpp
    // has no key.
    EXPECT_TRUE(keymap->keysForTool(QStringLiteral("Format"), QStringLiteral("cpp"), Orsk::NormalMode).empty());

    // What a label promises, a key press does.
    const struct {
        std::initializer_list<int> keys;
        const char* ran;
    } presses[] = {
        {{Ctrl | 'B'}, "velm::bold"}, {{Ctrl | Alt | 'B'}, "user::bold"}, {{Special | 0x36}, "user::f7"},
    };
    engine->evaluateScript(QStringLiteral("this.ran = ''"));
    for (const auto& p : presses) {
        // Gives the expected action a script that records its own identifier. The others still
        // return 1 and record nothing, so if another action ran, the old value would remain and
        // the check would fail.
        actions->load(QVariantMap{{QString::fromLatin1(p.ran),
                                   QVariantMap{{QStringLiteral("script"),
                                                QStringLiteral("a => { this.ran = '%1'; }").arg(p.ran)}}}});
        for (int code : p.keys)
            press(code);
        EXPECT_EQ(ran(), QString::fromLatin1(p.ran));
    }

    // Each shadowed user binding is named once, with what runs in its place.
    QStringList shadowed;
    // Walks the user bindings that lose a key and writes each as entry number, lost keys and the
    // winner's value. The number counts from 0 within the user's own list, not within the layer.
    for (const SuperKeymap::ShadowedBinding& s : keymap->shadowedUserBindings({QString()}))
        shadowed << QStringLiteral("%1 %2 %3").arg(QString::number(s.binding->entry), keySequenceDisplayText(s.keys),
                                                   QString::fromUtf8(s.takenBy->value));
    // Ctrl+Alt+B of entry 1 is free, so only its first alternative is listed. The second F8
    // binding is missing because it loses to another user entry, and F9 because the built-in
    // condition is false.
    EXPECT_EQ(shadowed, (QStringList{"0 Ctrl+U velm::lower", "1 Ctrl+B velm::bold",
                                     "3 Ctrl+K, Ctrl+C, Ctrl+X velm::comment"}));
}

// A key's condition or script that the user stops says which key it was and what it runs.
TEST_F(SuperKeymapTest, StoppedConditionsAndScriptsSayWhichKey)
{
    ScriptWatchdog* watchdog = engine->watchdog();
    watchdog->setGrace(std::chrono::milliseconds(200));
    // Acts as if the stop key were pressed as soon as a run counts as long, so the endless loops
    // below end without a real key press.
    watchdog->setStopKeyProbe([watchdog] { return watchdog->isRunningLong(); });
    QStringList said;
    QObject::connect(engine, &JsEngine::runStopped, [&said](const QString& message) { said << message; });
    loadKeymap(R"js([
        {"normal": "<F2>", "action": "velm::first", "when": "() => { for (;;) {} }"},
        {"normal": "<F3>", "script": "() => { for (;;) {} }"},
        {"normal": "<F4>", "action": "velm::second"}
    ])js");
    // The third row has no expected message: an ordinary action must still work, and stay silent,
    // after two stopped runs.
    const struct {
        int code;
        const char* said;
    } cases[] = {
        {Special | 0x31, "The condition of F2 on velm::first was stopped after running for "},
        {Special | 0x32, "The script of F3 was stopped after running for "},
        {Special | 0x33, nullptr},
    };
    for (const auto& c : cases) {
        // Cleared for each key, so the count below belongs to this press alone.
        said.clear();
        press(c.code);
        if (!c.said) {
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(said.size(), 1) << c.said;
        // The message goes on with the running time, which varies, so just its beginning is
        // compared.
        EXPECT_TRUE(said[0].startsWith(QString::fromLatin1(c.said))) << said[0].toStdString();
    }
    // A condition that is stopped does not hold, so velm::first did not run, and F4 left the only
    // record.
    EXPECT_EQ(ran(), QStringLiteral("second;")) << "the key whose condition was stopped ran nothing";
}

#include "SuperKeymapTest.moc"
