/*
 * Checks the main window from C++: adding kits, saving and reading back their layouts, resolving
 * options for the active kit, listing encodings and setting up the kit tabs. Windows come from the
 * application object of the shared fixture, and a test that needs scripts makes its own engine for
 * the window. Layout tests pass saveState() through readKitState() and compare the fields, or feed
 * them back into addKit. A kit keeps the layout bytes it was given until it is set up, and several
 * expected values rest on that.
 */
#include "base/NaturalSort.h"
#include "services/CGlobalConfig.h"
#include "services/JsEngine.h"
#include "services/JsonSettings.h"
#include "services/ReopenHistory.h"
#include "app/SuperApplication.h"
#include "editkit/EditorWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"

#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>

#include <algorithm>

namespace {

using MainWindowTest = AppWindowsFixture;

} // namespace

// Names are compared exactly, so "editor" adds no tab. Each case has its own window, so the tab
// count comes from that one addKit call.
TEST_F(MainWindowTest, AddKitAcceptsExactlyEditorAndBuy)
{
    struct Case
    {
        const char* name;
        int tabs;
    } cases[] = {{"Editor", 1}, {"Buy", 1}, {"Terminal", 0}, {"editor", 0}, {"", 0}};
    for (const Case& c : cases) {
        MainWindow* window = app()->createMainWindow(QByteArray());
        window->addKit(c.name, QIcon(), true, true, QByteArray());
        ASSERT_EQ(window->kitGroup()->tabBar()->count(), c.tabs) << c.name;
        if (c.tabs) {
            EXPECT_EQ(window->kitGroup()->tabBar()->tabText(0), c.name);
            // Both accepted names give the same kind of window; "Buy" differs in its tab title.
            EXPECT_NE(qobject_cast<EditorWindow*>(window->kitGroup()->stackedWidget()->widget(0)), nullptr);
        }
    }
}

// The third argument of addKit shows up as the state, "Normal" or empty, and the fourth picks the
// current kit, which makes the current index 1 here.
TEST_F(MainWindowTest, SaveStateRecordsKitsByTheirWindowName)
{
    MainWindow* window = app()->createMainWindow(QByteArray());
    window->addKit("Editor", QIcon(), true, false, QByteArray());
    window->addKit("Buy", QIcon(), false, true, QByteArray("stored layout"));
    const StoredKits state = readKitState(window->saveState());
    EXPECT_EQ(state.current, 1);
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(state.kits.size(), 2);
    EXPECT_EQ(state.kits[0].name, "Editor");
    EXPECT_EQ(state.kits[0].state, "Normal");
    EXPECT_EQ(state.kits[1].name, "Editor"); // "Buy" is an editor kit with another title
    EXPECT_EQ(state.kits[1].state, "");
    // A kit that was never set up keeps the layout it was given.
    EXPECT_EQ(state.kits[1].history, "stored layout");
}

// Both flags are true here, so the kit is set up at once and tries the stored bytes. They are no
// readable layout, and the kit ends up with its default one.
TEST_F(MainWindowTest, KitSetUpFromAnUnreadableLayoutSavesItsDefaultLayout)
{
    MainWindow* window = app()->createMainWindow(QByteArray());
    window->addKit("Editor", QIcon(), true, true, QByteArray("layout"));
    // Unlike addKit, the lookup by name ignores case.
    KitWindow* kit = window->kit("EDITOR");
    ASSERT_NE(kit, nullptr);
    EXPECT_TRUE(kit->isInitialized());
    // Once the kit is set up the stored bytes are dropped, so later saves ask the kit itself.
    EXPECT_FALSE(kit->property("History").isValid());
    const QByteArray saved = readKitState(window->saveState()).kits[0].history;
    EXPECT_NE(saved, "layout");
    EXPECT_EQ(saved, kit->saveState());
    EXPECT_TRUE(kit->restoreState(saved));
    EXPECT_EQ(window->kit("Terminal"), nullptr);
}

// With no kit added, saving still gives readable data, and the active kit is an invalid value.
TEST_F(MainWindowTest, WindowWithoutKitsSavesAnEmptyKitList)
{
    MainWindow* window = app()->createMainWindow(QByteArray());
    const StoredKits state = readKitState(window->saveState());
    EXPECT_TRUE(state.kits.isEmpty());
    EXPECT_FALSE(window->activeKit().isValid());
}

TEST_F(MainWindowTest, TextOptionsAreAskedForOnBehalfOfTheActiveKit)
{
    // wrapMode and zoomFactor stand both with and without the kit's prefix, tabSize without it,
    // and keyMode is no text option. Together they cover each way a name is looked up.
    profile.writeGlobal("velm.config", R"({
        "editor.text.wrapMode" : 1,
        "text.wrapMode" : 0,
        "text.tabSize" : 4,
        "text.zoomFactor" : 2,
        "editor.text.zoomFactor" : 5,
        "keyMode" : 1
    })");
    profile.load();
    MainWindow* window = app()->createMainWindow(QByteArray());
    EXPECT_EQ(window->option("text.wrapMode").toInt(), 0); // no kit yet: the plain name
    window->addKit("Editor", QIcon(), true, true, QByteArray());

    // With the kit active "text.wrapMode" reads "editor.text.wrapMode", so 0 becomes 1.
    // "text.tabSize" has no such entry and falls back to the plain 4. "text.zoomFactor" stays at
    // the plain 2 although "editor.text.zoomFactor" is 5.
    EXPECT_EQ(window->option("text.wrapMode").toInt(), 1);
    EXPECT_EQ(window->option("text.tabSize").toInt(), 4);
    EXPECT_EQ(window->option("text.zoomFactor").toInt(), 2);
    EXPECT_EQ(window->option("keyMode").toInt(), 1);
    EXPECT_EQ(window->option("text.missing", "default").toString(), "default");

    EXPECT_TRUE(window->setOption("text.tabSize", 8));
    // The value is written under the kit's name even though it was read from the plain one, and
    // nothing else enters the user settings.
    EXPECT_EQ(CGlobalConfig::instance()->settings()->userRoot().toMap(),
              (QVariantMap{{"editor.text.tabSize", qlonglong(8)}}));
    // Setting the value that is already stored changes nothing and answers false.
    EXPECT_FALSE(window->setOption("text.tabSize", 8));
}

TEST_F(MainWindowTest, ClosingRecordsTheWindowBeforeItsKitsClose)
{
    // openWindow gives a window that has one kit already, so the one added next is the second and
    // appears at index 1.
    MainWindow* window = app()->openWindow();
    window->addKit("Editor", QIcon(), true, false, QByteArray("second"));
    ASSERT_TRUE(window->close());
    // Had the record been taken after the kits closed, it would not hold both of them.
    ASSERT_EQ(app()->windowRecords().size(), 1);
    const StoredKits state = readKitState(app()->windowRecords().first().kitState);
    EXPECT_EQ(state.kits.size(), 2);
    EXPECT_EQ(state.kits[1].history, "second");
}

TEST_F(MainWindowTest, ScriptsListEncodingsThroughEveryOverload)
{
    MainWindow* window = app()->createMainWindow(QByteArray());
    // createMainWindow does not announce the window here, so the engine is made by hand.
    auto* engine = new JsEngine(window); // owned by the window, which it exposes as "window"
    const auto list = [engine](const char* call) {
        return engine->evaluateScript(QString::fromLatin1(call)).toVariant().toStringList();
    };
    // The first flag asks for descriptive names and the second for empty entries that part the
    // groups, here at positions 2 and 8. Without the second flag the list is shorter by those two.
    const QStringList full = list("window.encodings(true, true)");
    EXPECT_EQ(full.mid(0, 4), QStringList({"System", "Hexadecimal", "", "Unicode (UTF-8)"}));
    EXPECT_EQ(full.value(8), QString());
    const QStringList detailed = list("window.encodings(true)");
    EXPECT_EQ(detailed.mid(0, 3), QStringList({"System", "Hexadecimal", "Unicode (UTF-8)"}));
    EXPECT_EQ(detailed.size() + 2, full.size());
    // Without flags the same codecs come under their plain names, "UTF-8" in place of "Unicode
    // (UTF-8)".
    const QStringList plain = list("window.encodings()");
    EXPECT_EQ(plain.mid(0, 3), QStringList({"System", "Hexadecimal", "UTF-8"}));
    EXPECT_EQ(plain.size(), detailed.size());
}

// The encoding menus: the Unicode codecs at the top, every other codec in the submenu of its
// script group, the groups in order of their names and "Other" last, the codecs of a group in
// the order numbers read; the common names ("Latin-1") are in the texts that menus and the
// palette show and search, while each entry hands its plain codec name to the scripts.
TEST_F(MainWindowTest, EncodingEntriesAreGroupedSortedAndNamedAsPeopleCallThem)
{
    MainWindow* window = app()->createMainWindow(QByteArray());
    auto* engine = new JsEngine(window); // owned by the window, which it exposes as "window"
    Q_UNUSED(engine);
    struct Entry
    {
        QString text, data, menu;
    };
    // Each entry arrives as a line of JSON. The keys read here are the text shown, the codec name
    // handed on and the submenu, which is empty for entries at the top level.
    const auto entries = [window](bool forSaving) {
        QVector<Entry> read;
        for (const QString& line : window->encodingEntries(forSaving)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            read.append({object.value("text").toString(), object.value("data").toString(), object.value("menu").toString()});
        }
        return read;
    };
    const QVector<Entry> reopen = entries(false);
    ASSERT_GT(reopen.size(), 20);
    EXPECT_EQ(reopen[0].data, "System");
    EXPECT_EQ(reopen[1].data, "Hexadecimal");
    EXPECT_EQ(reopen[2].data, "UTF-8");
    QStringList groups;
    QString previousInGroup;
    for (const Entry& entry : reopen) {
        if (entry.menu.isEmpty())
            continue;
        // A new submenu name starts a new group. If that name was seen before, the group's entries
        // are not in one run. The previous codec is cleared so that the first of a group is not
        // compared with the last of another.
        if (groups.isEmpty() || groups.last() != entry.menu) {
            EXPECT_FALSE(groups.contains(entry.menu)) << "the group " << entry.menu.toStdString() << " is split";
            groups << entry.menu;
            previousInGroup.clear();
        }
        // The comparison reads numbers as numbers, so ISO-8859-2 comes before ISO-8859-10. Being
        // strict, it also fails if a codec is listed twice in a row.
        EXPECT_TRUE(previousInGroup.isEmpty() || naturalCollator().compare(previousInGroup, entry.data) < 0)
            << previousInGroup.toStdString() << " before " << entry.data.toStdString();
        previousInGroup = entry.data;
    }
    ASSERT_GT(groups.size(), 5);
    EXPECT_EQ(groups.last(), "Other");
    // "Other" is kept out of the comparison, since it stands last whatever its place in the
    // alphabet.
    QStringList named = groups.mid(0, groups.size() - 1);
    QStringList sorted = named;
    sorted.sort();
    EXPECT_EQ(named, sorted);

    // "latin" finds the Western European codecs by the names people use for them.
    const struct
    {
        const char* codec;
        const char* group;
    } latin[] = {{"ISO-8859-1", "Western European"}, {"Windows-1252", "Western European"}, {"ISO-8859-2", "Central European"}};
    for (const auto& expected : latin) {
        SCOPED_TRACE(expected.codec);
        const auto found = std::find_if(reopen.begin(), reopen.end(),
                                        [&](const Entry& e) { return e.data == QLatin1String(expected.codec); });
        // Stops here if the codec is missing, because the next lines read through the iterator.
        ASSERT_NE(found, reopen.end());
        EXPECT_TRUE(found->text.contains(QLatin1String("Latin"), Qt::CaseInsensitive)) << found->text.toStdString();
        EXPECT_EQ(found->menu, QLatin1String(expected.group));
    }
    // Nothing is saved "as bytes": the save menu lists the same codecs without Hexadecimal.
    const QVector<Entry> save = entries(true);
    // Exactly one entry fewer: a codec lost along with Hexadecimal would show up in the count.
    EXPECT_EQ(save.size() + 1, reopen.size());
    EXPECT_TRUE(std::none_of(save.begin(), save.end(), [](const Entry& e) { return e.data == "Hexadecimal"; }));
}

// Neither kit is set up, as no call has both flags true, so "first" and "second" are saved as
// given and the comparison at the end does not depend on a real layout.
TEST_F(MainWindowTest, KitTabsRunOnATabGroupAndReopenByteForByte)
{
    MainWindow* window = app()->createMainWindow(QByteArray());
    window->addKit("Editor", QIcon(), true, false, QByteArray("first"));
    window->addKit("Buy", QIcon(), false, true, QByteArray("second"));
    TabGroup* group = window->kitGroup();
    EXPECT_EQ(group->objectName(), "KitGroup");
    // The tab group takes the place of the menu bar, while the stack of pages it controls is the
    // central widget.
    EXPECT_EQ(window->menuWidget(), group);
    EXPECT_EQ(window->centralWidget(), group->stackedWidget());
    EXPECT_TRUE(group->tabBar()->expanding());
    EXPECT_EQ(group->tabBar()->selectionBehaviorOnRemove(), QTabBar::SelectLeftTab);
    EXPECT_EQ(group->tabState(0), "Normal");
    EXPECT_NE(group->tabBar()->tabButton(0, QTabBar::RightSide), nullptr);
    EXPECT_EQ(group->tabState(1), "");
    EXPECT_EQ(window->kits().size(), 2);
    EXPECT_EQ(group->stackedWidget()->currentWidget(), window->kits().at(1));

    const QByteArray saved = window->saveState();
    const StoredKits stored = readKitState(saved);
    MainWindow* reopened = app()->createMainWindow(QByteArray());
    // Turns the stored fields back into the arguments of addKit. The second kit has an empty state
    // and is current, so it is added as "Editor" with false, true and "second".
    for (int i = 0; i < stored.kits.size(); ++i) {
        const StoredKit& kit = stored.kits.at(i);
        reopened->addKit(kit.name, kit.icon, !kit.state.isEmpty(), i == stored.current, kit.history);
    }
    // Equal bytes mean that nothing saved was lost or altered on the way through readKitState and
    // addKit, the order of the kits and the current one included.
    EXPECT_EQ(reopened->saveState(), saved);
}
