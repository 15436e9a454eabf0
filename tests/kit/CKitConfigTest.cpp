/*
 * Checks how a kit's JSON files become the trees and lists its windows are built from. Most tests
 * write a file into a temporary profile, have one CKitConfig load it, and compare the resulting
 * ActionNode tree or QVariant with what the JSON said. Loading is explicit for menus and tool
 * bars, whose trees stay in the config between loads, while the status bar's items are read on
 * request. The last two tests use no profile of their own and check that the files shipped with
 * the program load and agree with each other.
 */
#include "services/CGlobalConfig.h"
#include "base/JsonFile.h"
#include "kit/MenuBuilder.h"
#include "kit/CKitConfig.h"
#include "support/QtPrinters.h"
#include "support/TestProfile.h"

#include <json/value.h>

#include <gtest/gtest.h>

namespace {

class CKitConfigTest : public ::testing::Test
{
protected:
    // The folder must match the kit name given to config below, and the file must be written
    // before the load that is to see it.
    void writeConfig(const char* file, const QByteArray& text)
    {
        profile.write(QStringLiteral("Test/Configs/") + file, text);
    }

    // Declared before config, so the profile's folders are in place when config is constructed and
    // outlive it.
    TestProfile profile;
    CKitConfig config{QStringLiteral("Test")};
};

// Names of the direct children only, in tree order; an untitled separator contributes an empty
// name.
QList<QByteArray> namesOf(const ActionNode& node)
{
    QList<QByteArray> names;
    for (const ActionNode& child : node.children)
        names << child.item.name;
    return names;
}

TEST_F(CKitConfigTest, KitFilesLieBesideTheGlobalFolder)
{
    EXPECT_EQ(config.kitDataPath("/Configs/Menu.config"), profile.path("Test/Configs/Menu.config"));
}

TEST_F(CKitConfigTest, MenuTreesInNameOrderWithNestedMenus)
{
    // Of the seven entries in "a" four survive: the text, the number and the object with no known
    // key are dropped. Where an entry has both "Action" and "Menu", the action wins.
    writeConfig("Menu.config", R"({
        "b": [{"Action": "velm::b"}],
        "a": [
            {"Action": "velm::one", "Menu": "ignored"},
            {"Menu": "&Sub", "Actions": [{"Separator": true}, {"Action": "velm::two"}]},
            {"Menu": "&Other..."},
            "text", 3, {"Unknown": 1},
            {"Separator": "named"}
        ],
        "empty": [],
        "notAList": {"Action": "x"}
    })");
    ASSERT_TRUE(config.loadMenuConfig());
    const ActionNode& forest = config.menuTree();
    // "b" is written first but comes second, as the trees are sorted by name. A value that is no
    // list still yields a node, only without children.
    EXPECT_EQ(namesOf(forest), (QList<QByteArray>{"a", "b", "empty", "notAList"}));
    const ActionNode& a = forest.children[0];
    EXPECT_EQ(a.item.kind(), ActionItem::Menu);
    ASSERT_EQ(a.children.size(), 4u);
    EXPECT_EQ(a.children[0].item.kind(), ActionItem::Action);
    EXPECT_EQ(a.children[0].item.name, "velm::one");
    EXPECT_EQ(a.children[1].item.kind(), ActionItem::Menu);
    EXPECT_EQ(namesOf(a.children[1]), (QList<QByteArray>{"", "velm::two"}));
    EXPECT_EQ(a.children[1].children[0].item.kind(), ActionItem::Separator);
    EXPECT_EQ(a.children[2].item.name, "&Other...");
    EXPECT_TRUE(a.children[2].children.empty());
    // Menu separators carry no title.
    EXPECT_EQ(a.children[3].item.kind(), ActionItem::Separator);
    EXPECT_EQ(a.children[3].item.name, "");
    EXPECT_TRUE(forest.children[2].children.empty());
    EXPECT_TRUE(forest.children[3].children.empty());
}

TEST_F(CKitConfigTest, ToolBarItemsReadTheirMenusColumnsAndStyles)
{
    // "Menu" and "Popup" both fill the item's menu name, but only "Menu" sets hasMenu(). Columns
    // count only with a popup: 5 is kept, while 16 or no number at all gives 3; items without a
    // popup have 1. An unknown style falls back to 0. Unlike in menus, a separator keeps its title
    // here.
    writeConfig("ToolBar.config", R"({"Kit": [
        {"Action": "a", "Menu": "m"},
        {"Action": "b"},
        {"Action": "c", "Popup": "p"},
        {"Action": "d", "Popup": "p", "Columns": 16},
        {"Action": "e", "Popup": "p", "Columns": 5, "Style": "TextUnderIcon"},
        {"Action": "f", "Style": "Sideways"},
        {"Action": "g", "Columns": "many"},
        {"ToolBar": "Nested"},
        {"Label": "Find:"},
        {"Separator": "Title"},
        {"Separator": true},
        {"Spacer": true},
        {"AddressBar": true},
        {"FilterEdit": true}
    ]})");
    ASSERT_TRUE(config.loadToolBarConfig());
    const auto& items = config.toolBarTree().children.at(0).children;
    struct Expected
    {
        ActionItem::Kind kind;
        const char* name;
        const char* menu;
        bool menuFlag;
        int columns;
        int style;
    } expected[] = {
        {ActionItem::Action, "a", "m", true, 1, 0},
        {ActionItem::Action, "b", "", false, 1, 0},
        {ActionItem::Action, "c", "p", false, 3, 0},
        {ActionItem::Action, "d", "p", false, 3, 0},
        {ActionItem::Action, "e", "p", false, 5, 3},
        {ActionItem::Action, "f", "", false, 1, 0},
        {ActionItem::Action, "g", "", false, 1, 0},
        {ActionItem::Menu, "Nested", "", false, 1, 0},
        {ActionItem::Label, "Find:", "", false, 1, 0},
        {ActionItem::Separator, "Title", "", false, 1, 0},
        {ActionItem::Separator, "", "", false, 1, 0},
        {ActionItem::Spacer, "", "", false, 1, 0},
        {ActionItem::AddressBar, "", "", false, 1, 0},
        {ActionItem::FilterEdit, "", "", false, 1, 0},
    };
    // Stops the test on a length mismatch, since the loop indexes expected by the position in
    // items.
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        const ActionItem& item = items[i].item;
        EXPECT_EQ(item.kind(), expected[i].kind) << i;
        EXPECT_EQ(item.name, expected[i].name) << i;
        EXPECT_EQ(item.menu, expected[i].menu) << i;
        EXPECT_EQ(item.hasMenu(), expected[i].menuFlag) << i;
        EXPECT_EQ(item.columns(), expected[i].columns) << i;
        EXPECT_EQ(item.buttonStyle(), expected[i].style) << i;
    }
}

TEST_F(CKitConfigTest, UnreadableFilesKeepTheTrees)
{
    writeConfig("Menu.config", R"({"Kit": [{"Action": "x"}]})");
    ASSERT_TRUE(config.loadMenuConfig());
    // A file that doesn't parse makes the load fail and leaves the tree of the last good load in
    // place.
    writeConfig("Menu.config", "{ broken");
    EXPECT_FALSE(config.loadMenuConfig());
    EXPECT_EQ(namesOf(config.menuTree()), QList<QByteArray>{"Kit"});
    // No tool bar file was written, so this load fails too, and the tree is still the empty one it
    // started with.
    EXPECT_FALSE(config.loadToolBarConfig());
    EXPECT_TRUE(config.toolBarTree().children.empty());
}

// Moving to other folders (each test has its own) reads them afresh: a tree whose file the new
// folders lack is empty, not the old folders' tree.
TEST_F(CKitConfigTest, OtherFoldersDoNotInheritTheTrees)
{
    writeConfig("Menu.config", R"({"Kit": [{"Action": "x"}]})");
    writeConfig("ToolBar.config", R"({"Kit": [{"AddressBar": true}]})");
    config.prepareForWindows();
    // Makes sure the tool bar tree was really filled; otherwise the check for an empty one at the
    // end would prove nothing.
    ASSERT_EQ(namesOf(config.toolBarTree()), QList<QByteArray>{"Kit"});
    // From here on the second profile's folders are the current ones, and the same config object
    // must follow them at its next prepareForWindows(). Only a menu file is put there.
    TestProfile other;
    other.write(QStringLiteral("Test/Configs/Menu.config"), R"({"Other": [{"Action": "y"}]})");
    config.prepareForWindows();
    EXPECT_EQ(namesOf(config.menuTree()), QList<QByteArray>{"Other"});
    EXPECT_TRUE(config.toolBarTree().children.empty());
}

TEST_F(CKitConfigTest, StatusBarItemsAreReadAfreshEachTime)
{
    // With no file the result is an invalid QVariant rather than an empty list.
    EXPECT_FALSE(config.statusBarConfig().isValid());
    writeConfig("StatusBar.config", R"([{"type": "label", "read": "x"}])");
    const QVariantList items = config.statusBarConfig().toList();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toMap().value("type").toString(), "label");
    writeConfig("StatusBar.config", R"([{"type": "button"}, {"type": "label"}])");
    EXPECT_EQ(config.statusBarConfig().toList().size(), 2);
}

} // namespace

namespace {

// Walks the tree depth first and appends to ids, so several trees can be gathered in one list.
// Menus, separators and other kinds are skipped but their children are still visited; duplicates
// stay.
void collectActions(const ActionNode& node, QList<QByteArray>& ids)
{
    if (node.item.kind() == ActionItem::Action)
        ids << node.item.name;
    for (const ActionNode& child : node.children)
        collectActions(child, ids);
}

TEST(ShippedKitConfig, EditorMenusAndToolBarsNameDefinedActions)
{
    // The files shipped beside the executable.
    CKitConfig config(QStringLiteral("Editor"));
    ASSERT_TRUE(config.loadMenuConfig());
    ASSERT_TRUE(config.loadToolBarConfig());
    // An invalid QVariant can't convert to a list, so a missing status bar file fails here as
    // well.
    EXPECT_TRUE(config.statusBarConfig().canConvert<QVariantList>());
    ASSERT_FALSE(config.menuTree().children.empty());
    QList<QByteArray> names;
    for (const ActionNode& top : config.menuTree().children)
        names.append(top.item.name);
    // Trees come in byte order of their names.
    EXPECT_EQ(names, (QList<QByteArray>{"Dock", "Encoding Popup", "Kit", "Language Popup", "Line End Popup", "Tab Popup", "View Ctrl Popup", "View Popup", "View Shift Popup"}));
    // Must hold before the loop below dereferences the same lookup.
    ASSERT_NE(findActionTree(config.toolBarTree(), "Kit"), nullptr);
    bool addressBar = false;
    for (const ActionNode& item : findActionTree(config.toolBarTree(), "Kit")->children)
        addressBar |= item.item.kind() == ActionItem::AddressBar;
    EXPECT_TRUE(addressBar);

    Json::Value actions;
    ASSERT_TRUE(readJsonFile(CGlobalConfig::globalPath("velm.actions"), actions));
    QList<QByteArray> ids;
    collectActions(config.menuTree(), ids);
    collectActions(config.toolBarTree(), ids);
    // Without any ids the loop below would pass without checking a thing.
    EXPECT_FALSE(ids.isEmpty());
    // The actions file is an object keyed by action id, so a menu or tool bar entry naming an
    // undefined action shows up as a missing member.
    for (const QByteArray& id : ids)
        EXPECT_TRUE(actions.isMember(id.toStdString())) << id.toStdString();
}

TEST(ShippedKitConfig, BuiltInToolsLoad)
{
    Json::Value tools;
    ASSERT_TRUE(readJsonFile(CGlobalConfig::globalPath("velm.tools"), tools));
    ASSERT_TRUE(tools.isArray());
    for (const Json::Value& tool : tools) {
        EXPECT_TRUE(tool.isObject());
        // A missing "command" reads as a null value, whose string is empty, so it fails just as an
        // empty one does.
        EXPECT_FALSE(tool["command"].asString().empty());
    }
}

} // namespace
