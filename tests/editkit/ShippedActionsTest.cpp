// The shipped actions, keymaps, menus and status bar, checked together on a window with a view
// over real text: what a person reaches with keys and menus must exist and run.
#include "ShippedKeysFixture.h"

#include "kit/MenuBuilder.h"
#include "services/JsEngine.h"
#include "services/JsonSettings.h"
#include "services/Orsk.h"
#include "services/SuperAction.h"
#include "services/SuperKeymap.h"
#include "support/ModalDialogCloser.h"
#include "widgets/CommandPalette.h"
#include "widgets/ItemRoles.h"
#include "widgets/ListView.h"
#include "widgets/StatusBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>

#include <memory>

namespace {

// The tests read positions and statuses off this text: its third line is "int main(void)", it
// breaks lines with LF only, and it is opened as hello.c. Changing it means checking the expected
// values of the status bar test.
const QByteArray kSource = "#include <stdio.h>\n"
                           "\n"
                           "int main(void)\n"
                           "{\n"
                           "    printf(\"hello\\n\");\n"
                           "    return 0;\n"
                           "}\n";

// The alternatives of a key pattern: split at each "|" that is neither escaped nor in a class.
QStringList alternatives(const KeyCodes& pattern)
{
    // Starting with one empty part keeps parts.last() valid from the first character. So "a|b"
    // gives "a" and "b", "[|]" stays whole, and an empty pattern gives one empty string, which is
    // why the caller skips empty patterns first.
    QStringList parts{QString()};
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const QChar c{ushort(pattern[i])};
        // A backslash takes the next character with it, so an escaped bar does not split and an
        // escaped bracket does not open or close a class. A backslash at the very end has no
        // partner and is added below like any other character.
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            parts.last() += c;
            parts.last() += QChar(ushort(pattern[++i]));
            continue;
        }
        if (c == QLatin1Char('['))
            inClass = true;
        else if (c == QLatin1Char(']'))
            inClass = false;
        // The bar itself is dropped. A bar at the end leaves an empty last alternative.
        if (c == QLatin1Char('|') && !inClass)
            parts.append(QString());
        else
            parts.last() += c;
    }
    return parts;
}

// Actions that end the session or the window under test; their scripts are only compiled.
const QSet<QByteArray> kEndsTheTest{"velm::exit", "velm::closeWindow", "velm::closeView"};

// Each test starts with a window, an editor kit and a loaded, focused view over hello.c.
class ShippedActionsTest : public ShippedKeysFixture
{
protected:
    // A fatal failure here keeps the test body from running, so the bodies use window, kit and
    // view() without checking them first.
    void SetUp() override { ASSERT_NE(openView(QStringLiteral("hello.c"), kSource), nullptr); }

    // Compiles a script text as the action registry does and calls it with the action; the
    // error text, empty when it ran.
    QString runScript(const QString& script, QAction* action)
    {
        JsEngine* engine = window->jsEngine();
        // The parentheses make the text an expression, so evaluating it yields the function
        // itself; an unnamed function standing alone as a statement would be a syntax error. A
        // text that does not parse comes back as an error value, not as a C++ exception.
        QJSValue function = engine->evaluateScript(QStringLiteral("(") + script + QStringLiteral(")"));
        if (function.isError())
            return function.toString();
        if (!function.isCallable())
            return QStringLiteral("not a function");
        // A null action asks for the compile check alone: the text has parsed and is callable by
        // now, but is not called.
        if (!action)
            return QString();
        // An exception thrown by the script is returned as an error value, so its text reaches the
        // caller's EXPECT_EQ message.
        const QJSValue result = function.call({engine->wrapObject(action)});
        return result.isError() ? result.toString() : QString();
    }
};

} // namespace

TEST_F(ShippedActionsTest, EveryKeymapEntryNamesAnActionAndNoTwoBindingsOfAModeShareAKey)
{
    const QList<QByteArray> ids = window->actions()->ids();
    const QSet<QByteArray> known(ids.cbegin(), ids.cend());
    const QList<KeyPtr>& bindings = window->keymap()->bindings(SuperKeymap::KeymapLayer);
    // Without a lower bound, a keymap that failed to load would pass, since the loops below would
    // have nothing to check.
    ASSERT_GT(bindings.size(), 100);
    for (int mode : {int(Orsk::NormalMode), int(Orsk::CommandMode)}) {
        // The owners start anew for each mode, so one key may serve different actions in the two
        // modes.
        QHash<QString, QByteArray> owners;
        for (const KeyPtr& key : bindings) {
            // Only bindings of this kind carry an action id in value. The check stands before the
            // skip below, so conditional bindings must name a defined action too.
            if (key->kind == Key::ActionKind) {
                EXPECT_TRUE(known.contains(key->value)) << key->value.constData() << " is bound but not defined";
            }
            // A conditional binding stands in front of another one on purpose (Escape leaves
            // typing only after a command key entered it).
            if (key->when.isValid())
                continue;
            // An empty pattern means the binding has no key in this mode.
            const KeyCodes& pattern = mode == Orsk::CommandMode ? key->commandPattern : key->normalPattern;
            if (pattern.empty())
                continue;
            EXPECT_TRUE(mode == Orsk::CommandMode ? bool(key->commandExpression) : bool(key->normalExpression))
                << key->value.constData() << " has a pattern that does not compile";
            // Clashes are found by the spelling of single alternatives: "a|b" and "b" collide on
            // "b" although the whole patterns differ. A pattern that lists the same alternative
            // twice collides with itself.
            for (const QString& alternative : alternatives(pattern)) {
                const auto previous = owners.constFind(alternative);
                EXPECT_TRUE(previous == owners.cend())
                    << "mode " << mode << ": " << keySequenceDisplayText(alternative.toStdWString()).toStdString()
                    << " is bound to " << key->value.constData() << " and to "
                    << (previous == owners.cend() ? "" : previous->constData());
                // The insert comes after the message has read the previous owner, as it may
                // invalidate that iterator. It also replaces the owner, so a third binding of the
                // key is reported against the second.
                owners.insert(alternative, key->value);
            }
        }
    }
}

TEST_F(ShippedActionsTest, EveryActionRunsOnAViewWithTextWithoutAScriptError)
{
    ModalDialogCloser closer; // the open, save-as, tool and prompt dialogs
    // The definitions as shipped: the registry replaces texts by compiled functions once run.
    const QVariantMap definitions =
        JsonSettings(profile.path(QStringLiteral("Global/velm.actions")), QString()).globalRoot().toMap();
    ASSERT_GT(definitions.size(), 100);
    for (auto it = definitions.cbegin(); it != definitions.cend(); ++it) {
        const QByteArray id = it.key().toUtf8();
        const QVariantMap definition = it.value().toMap();
        const QString script = definition.value(QStringLiteral("script")).toString();
        const QString state = definition.value(QStringLiteral("state")).toString();
        const QString text = definition.value(QStringLiteral("text")).toString();
        QAction* action = window->actions()->actionFor(id);
        ASSERT_FALSE(script.isEmpty()) << id.constData() << " has no script";
        // The scripts work on the view, so the loop stops as soon as one has closed it; the
        // culprit is then an action that ran before the id in the message.
        ASSERT_TRUE(view()) << "the view went away before " << id.constData();
        // The state script is optional and runs before the main script, so it sees the view as the
        // earlier actions left it.
        if (!state.isEmpty()) {
            EXPECT_EQ(runScript(state, action), QString()) << id.constData() << " state";
        }
        // The trailing "()" calls the function at once, so the value is either the computed
        // entries or the error raised while computing them.
        if (isFunctionText(text)) {
            // A list action: its text computes the entries, its script runs one of them.
            const QJSValue entries = window->jsEngine()->evaluateScript(QStringLiteral("(") + text + QStringLiteral(")()"));
            EXPECT_FALSE(entries.isError()) << id.constData() << ": " << entries.toString().toStdString();
            // The null action limits this to a compile check, and the continue keeps the list
            // action from being run through the registry.
            EXPECT_EQ(runScript(script, nullptr), QString()) << id.constData();
            continue;
        }
        if (kEndsTheTest.contains(id)) {
            EXPECT_EQ(runScript(script, nullptr), QString()) << id.constData();
            continue;
        }
        // The direct call gives the error text to compare; the registry run after it covers the
        // path that keys and menus take. Scripts that get this far therefore take effect twice.
        EXPECT_EQ(runScript(script, action), QString()) << id.constData();
        // Keys and menus run it through the registry.
        window->runAction(id);
    }
    // The check in the loop comes before each action, so the last one needs this check of its own.
    EXPECT_TRUE(view());
    // The untitled views the new-file action opened ask to be saved.
    closeAllWindows();
}

TEST_F(ShippedActionsTest, MenusAndTheToolbarNameDefinedActions)
{
    const QVariantMap definitions =
        JsonSettings(profile.path(QStringLiteral("Global/velm.actions")), QString()).globalRoot().toMap();
    QList<QMenu*> menus;
    for (QAction* entry : kit->findChild<QMenuBar*>(QStringLiteral("MenuBar"))->actions())
        menus << entry->menu();
    // The kit is passed to the builder, yet the pointer here deletes the menu. That is sound in
    // Qt, as a destroyed child takes itself off its parent's list. Both popups must outlive the
    // walk below, which holds raw pointers to them.
    std::unique_ptr<QMenu> popup(MenuBuilder(kit->kitConfig()).menu("View Popup", kit));
    menus << popup.get();
    std::unique_ptr<QMenu> tabPopup(MenuBuilder(kit->kitConfig()).menu("Tab Popup", kit));
    ASSERT_FALSE(tabPopup->isEmpty());
    menus << tabPopup.get();
    QList<QAction*> entries;
    // The list serves as a queue: submenus are appended and visited later, so nesting of any depth
    // is covered, and only entries without a submenu are collected. The void casts give both arms
    // of the conditional one type.
    while (!menus.isEmpty()) {
        for (QAction* entry : menus.takeFirst()->actions())
            entry->menu() ? void(menus << entry->menu()) : void(entries << entry);
    }
    // Toolbar entries are first mapped to the registry's own actions, because ids are looked up on
    // those. The mapping may give null, which the loop below skips.
    for (QToolBar* bar : MenuBuilder(kit->kitConfig()).toolBars("Kit", kit))
        for (QAction* entry : bar->actions())
            entries << SuperAction::registryActionOf(entry);
    for (QAction* entry : entries) {
        if (!entry || entry->isSeparator())
            continue;
        const QByteArray id = window->actions()->idOf(entry);
        // An entry without an id is not one of the registry's actions, so there is no definition
        // to look for.
        if (id.isEmpty())
            continue;
        EXPECT_TRUE(definitions.contains(QString::fromUtf8(id))) << id.constData() << " is shown but not defined";
    }
}

TEST_F(ShippedActionsTest, MenusShowEachEntryWithItsKeyAndChecksFollowTheView)
{
    QMenuBar* bar = kit->findChild<QMenuBar*>(QStringLiteral("MenuBar"));
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* entry : bar->actions())
        titles << entry->text();
    // This pins the order and the mnemonics as well as the names, so moving a menu means changing
    // this list.
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Selection", "&Search", "&View", "&Tools", "&Help"}));

    int shown = 0;
    QList<QMenu*> menus;
    for (QAction* entry : bar->actions())
        menus << entry->menu();
    while (!menus.isEmpty()) {
        QMenu* menu = menus.takeFirst();
        // The entries of the bar were queued without a check, so one that has no menu is caught
        // here.
        ASSERT_NE(menu, nullptr);
        // The menu is never popped up, so the signal is sent by hand. It must come before the
        // entries are read, because the keys are put into their texts for the time the menu is
        // open.
        emit menu->aboutToShow();
        for (QAction* entry : menu->actions()) {
            if (entry->menu()) {
                menus << entry->menu();
                continue;
            }
            // List entries (recent files, encodings, themes, tools) and About carry no key.
            const QByteArray id = window->actions()->idOf(entry);
            if (entry->isSeparator() || entry->property("dynamic").isValid() || id == "velm::about")
                continue;
            // Qt menus show what follows a tab in an entry's text in the shortcut column, so the
            // tab tells that a key is displayed.
            EXPECT_TRUE(entry->text().contains(QLatin1Char('\t'))) << entry->text().toStdString() << " shows no key";
            ++shown;
        }
        // This ends the showing, and the check on undo after the loop relies on it: by then its
        // text must be without the key again.
        emit menu->aboutToHide();
    }
    EXPECT_GT(shown, 60);
    QAction* undo = window->actions()->actionFor("velm::undo");
    EXPECT_FALSE(undo->text().contains(QLatin1Char('\t'))) << "the key is shown only while the menu is open";

    // A toggle's check mark follows the view once its state is refreshed.
    QAction* hex = window->actions()->actionFor("velm::hexView");
    // This first refresh sets the starting point, checkable but unchecked, so that the later check
    // mark can only come from the switch to hex mode.
    window->actions()->updateState(hex);
    EXPECT_TRUE(hex->isCheckable());
    EXPECT_FALSE(hex->isChecked());
    view()->setHexMode(true);
    window->actions()->updateState(hex);
    EXPECT_TRUE(hex->isChecked());
    view()->setHexMode(false);

    // The text area's context menu.
    std::unique_ptr<QMenu> popup(MenuBuilder(kit->kitConfig()).menu("View Popup", kit));
    ASSERT_NE(popup, nullptr);
    QStringList popupIds;
    for (QAction* entry : popup->actions())
        if (!entry->isSeparator())
            popupIds << QString::fromUtf8(window->actions()->idOf(entry));
    // Separators are left out, but the order counts. An entry unknown to the registry would appear
    // as an empty id and fail the comparison.
    EXPECT_EQ(popupIds, (QStringList{"velm::undo", "velm::redo", "velm::cut", "velm::copy", "velm::paste",
                                     "velm::selectAll", "velm::comment"}));
}

TEST_F(ShippedActionsTest, TheStatusBarFollowsTheCaretOneTurnLater)
{
    // Eight items are needed because the highest index read below is 7.
    ASSERT_TRUE(QTest::qWaitFor([this] { return kit->kitStatusBar()->itemCount() >= 8; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return statusItemText(0) == QLatin1String("Ln 1, Col 1"); }, 5000))
        << statusItemText(0).toStdString();
    // The items from here on are read without waiting, once the caret item has shown its first
    // position.
    EXPECT_EQ(statusItemText(3), QStringLiteral("UTF-8"));
    EXPECT_EQ(statusItemText(4), QStringLiteral("LF"));
    EXPECT_EQ(statusItemText(5), QStringLiteral("C/C++"));
    EXPECT_EQ(statusItemText(6), QStringLiteral("INS"));
    EXPECT_EQ(statusItemText(7), QStringLiteral("NORMAL"));

    // Line 3, column 5: "int main(void)" with the caret before "main".
    const qlonglong caret = view()->lineStart(2) + 4;
    view()->setSelection(caret, caret);
    EXPECT_TRUE(QTest::qWaitFor([this] { return statusItemText(0) == QLatin1String("Ln 3, Col 5"); }, 10000))
        << statusItemText(0).toStdString();

    // Four characters from the caret cover the word "main", hence "Sel 4".
    view()->selectTo("char", 4);
    EXPECT_TRUE(QTest::qWaitFor([this] { return statusItemText(1) == QLatin1String("Sel 4"); }, 10000))
        << statusItemText(1).toStdString();

    // The window starts in normal mode, so one toggle gives command mode. A single pass of the
    // event loop must be enough for the bar to show it; there is no longer wait here.
    window->runAction("velm::toggleKeyMode");
    QCoreApplication::processEvents();
    EXPECT_EQ(statusItemText(7), QStringLiteral("COMMAND"));
}

TEST_F(ShippedActionsTest, EveryActionHasADisplayTextAndThePaletteShowsItWithTheKeysBoundToIt)
{
    const QVariantMap definitions =
        JsonSettings(profile.path(QStringLiteral("Global/velm.actions")), QString()).globalRoot().toMap();
    for (auto it = definitions.cbegin(); it != definitions.cend(); ++it) {
        // Mnemonic marks and blanks are removed first, so a text made of nothing else counts as
        // empty.
        const QString text = it.value().toMap().value(QStringLiteral("text")).toString().remove(QLatin1Char('&')).trimmed();
        EXPECT_FALSE(text.isEmpty()) << it.key().toStdString() << " has no text to show";
    }

    // Rows a person looks for, with the keys of each mode (the first of several bindings).
    const struct
    {
        // Titles are written as the palette shows them, without "&". An empty key string means
        // that no key may be shown in that mode: "New Line" has Return in normal mode and nothing
        // in command mode.
        const char* title;
        const char* normal;
        const char* command;
    } known[] = {
        {"Cut", "Ctrl+X", "Ctrl+X"},
        {"Upper Case", "Ctrl+Shift+U", "Ctrl+Shift+U"},
        {"Find...", "Ctrl+F", "Ctrl+F"},
        {"Find in Files...", "Ctrl+Shift+F", "Ctrl+Shift+F"},
        {"Next Tab", "Ctrl+Tab", "Ctrl+Tab"},
        {"Previous Tab", "Ctrl+Shift+Tab", "Ctrl+Shift+Tab"},
        {"Split Right", "Ctrl+K, Right", "Ctrl+K, Right"},
        {"Split Down", "Ctrl+K, Down", "Ctrl+K, Down"},
        {"Keys", "F1", "F1"},
        {"New Line", "Return", ""},
        {"About Velmora", "", ""},
    };
    for (int mode : {int(Orsk::NormalMode), int(Orsk::CommandMode)}) {
        SCOPED_TRACE(mode);
        kit->setKeyMode(mode);
        ASSERT_EQ(kit->keyMode(), mode);
        // As Help > Keys and the palette key open it: over the kit window, in its key mode.
        CommandPalette palette(kit);
        // value(0) gives null when there are no models, which the assertion below turns into a
        // plain failure.
        CommandListModel* model = palette.models().value(0);
        ASSERT_NE(model, nullptr);
        ASSERT_GT(model->rowCount(), 100);
        EXPECT_FALSE(palette.list()->altShortcutTips) << "quick-pick numbers would hide the keys";
        QHash<QString, QString> tips;
        int bound = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const QString title = index.data(TitleRole).toString();
            auto* action = index.data(ActionRole).value<QAction*>();
            ASSERT_NE(action, nullptr);
            const QByteArray id = window->actions()->idOf(action);
            // Each of these would be raw material showing through: "::" an action id, "=>" the
            // function text of a list action, "&" a mnemonic mark.
            EXPECT_FALSE(title.isEmpty() || title.contains(QLatin1String("::")) || title.contains(QLatin1String("=>"))
                         || title.contains(QLatin1Char('&')))
                << id.constData() << " is shown as " << title.toStdString();
            const QString tip = index.data(TipRole).toString();
            // A bound action shows a key; an unbound one shows none.
            EXPECT_EQ(tip.isEmpty(), window->keymap()->keysForAction(action, mode).empty()) << id.constData();
            // Counting the bound rows guards the comparison above, which would also hold if no
            // action had a key at all.
            bound += tip.isEmpty() ? 0 : 1;
            tips.insert(title, tip);
        }
        EXPECT_GT(bound, 60);
        for (const auto& row : known) {
            ASSERT_TRUE(tips.contains(QLatin1String(row.title))) << row.title;
            EXPECT_EQ(tips.value(QLatin1String(row.title)), QLatin1String(mode == Orsk::CommandMode ? row.command : row.normal))
                << row.title;
        }
    }
    kit->setKeyMode(Orsk::NormalMode);
}

TEST_F(ShippedActionsTest, HelpAboutShowsADialogWithTheVersion)
{
    // The program sets its name and version at start; the test sets them as it does.
    const QString name = QCoreApplication::applicationName();
    // Name and version belong to the whole process, so both are kept here and put back at the end
    // for the tests that run later.
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.9"));
    // The closer must exist before the action runs, since the dialog is modal and nobody is there
    // to dismiss it.
    ModalDialogCloser closer;
    window->runAction("velm::about");
    EXPECT_EQ(closer.count(), 1);
    // The text joins the application name, in bold, with the version, both as set above.
    EXPECT_EQ(closer.lastText(), QStringLiteral("<b>Velmora</b> 0.9"));
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
}
