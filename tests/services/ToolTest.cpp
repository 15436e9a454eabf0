/*
 * Checks how a tool's JSON definition is read as text, as lists and as a name with its label, and
 * how a collection of tools grows. Definitions are JSON literals that are parsed before use. The
 * Tool cases query one object directly, while the last test passes parsed values to a Tools object
 * and watches its signal through a spy.
 */
#include "base/JsonFile.h"
#include "services/Tool.h"
#include "services/Tools.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>

#include <json/value.h>

#include <gtest/gtest.h>

namespace {

Tool toolFrom(const char* json)
{
    return Tool(parseJson(json));
}

TEST(Tool, LinuxOverridesWinUnlessNull)
{
    // The "linux" command replaces the top-level one, but its null "stdout" counts as not given,
    // so "ignore" from the top level stays.
    const Tool tool = toolFrom(R"j({"command": "top", "stdout": "ignore", "sound": "beep",
        "linux": {"command": "linux", "stdout": null}})j");
    EXPECT_EQ(tool.string("command"), "linux");
    EXPECT_EQ(tool.string("stdout"), "ignore");
    EXPECT_EQ(tool.string("sound"), "beep");
    EXPECT_EQ(tool.string("absent"), "");
    EXPECT_TRUE(tool.value("absent").isNull());
}

TEST(Tool, ValuesAsTextAndLists)
{
    const Tool tool = toolFrom(R"j({"n": 3, "b": true, "o": {}, "list": ["a", 2, false, null],
        "single": "a b", "linux": {"over": ["x"]}})j");
    EXPECT_EQ(tool.string("n"), "3");
    EXPECT_EQ(tool.string("b"), "true");
    EXPECT_EQ(tool.string("o"), "");
    EXPECT_EQ(tool.string("list"), "");
    // Items are converted one by one, and null becomes an empty string instead of being dropped,
    // so four items stay four.
    EXPECT_EQ(tool.stringList("list"), (QStringList{"a", "2", "false", ""}));
    // A lone string is neither split at its blank nor wrapped as a one-item list.
    EXPECT_EQ(tool.stringList("single"), QStringList());
    EXPECT_EQ(tool.stringList("absent"), QStringList());
    EXPECT_EQ(tool.stringList("over"), QStringList{"x"});
    // A definition that is no object has no values at all.
    EXPECT_EQ(toolFrom("[1]").stringList("0"), QStringList());
}

TEST(Tool, NameAndLabel)
{
    struct Case
    {
        const char* json;
        const char* name;
        // A single "&" goes and "&&" becomes "&". "(&R)" is removed whole but the blank before it
        // stays, hence the two blanks in "Run  - python".
        const char* label;
    } cases[] = {
        {R"j({"name": "&Build", "command": "make"})j", "&Build", "Build"},
        {R"j({"command": "make -k"})j", "make -k", "make -k"},
        {R"j({"name": "Run (&R)", "scheme": "python"})j", "Run (&R)", "Run  - python"},
        {R"j({"name": "Lint", "scheme": "C&&C++"})j", "Lint", "Lint - C&C++"},
    };
    for (const Case& c : cases) {
        const Tool tool = toolFrom(c.json);
        EXPECT_EQ(tool.name(), QString::fromUtf8(c.name)) << c.json;
        EXPECT_EQ(tool.label(), QString::fromUtf8(c.label)) << c.json;
    }
}

TEST(Tools, AddKeepsOrderAndAnnouncesEachTool)
{
    Tools tools;
    QSignalSpy added(&tools, &Tools::toolAdded);
    Json::Value definition = parseJson(R"j({"command": "first"})j");
    tools.add(definition);
    // The stored tool must not follow later changes to the caller's value: it still says "first"
    // below.
    definition["command"] = "changed afterwards";
    tools.add(parseJson(R"j({"name": "Second", "command": "second", "scheme": "cpp"})j"));
    ASSERT_EQ(tools.count(), 2);
    EXPECT_EQ(tools.tools().at(0)->string("command"), "first");
    ASSERT_EQ(added.count(), 2);
    EXPECT_EQ(added.at(1).at(0).toString(), "Second");
    EXPECT_EQ(added.at(1).at(1).toString(), "cpp");
}

} // namespace
