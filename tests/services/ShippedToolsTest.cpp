// The shipped tools' own shell scripts, run as the tool runner starts them: the command with its
// arguments, the buffer's text on standard input.
#include "base/JsonFile.h"
#include "services/Tool.h"
#include "services/VariableExpander.h"
#include "support/SourceTree.h"

#include <QProcess>

#include <json/value.h>

#include <gtest/gtest.h>

namespace {

// Looks a tool up by its exact name, so the & of a menu mnemonic is part of it. An unreadable
// file, a file that holds no array and an unknown name all give null, which the caller has to
// check before use.
ToolPtr shippedTool(const QString& name)
{
    Json::Value tools;
    if (!readJsonFile(sourceTreePath(QStringLiteral("resources/Global/velm.tools")), tools) || !tools.isArray())
        return nullptr;
    for (const Json::Value& definition : tools) {
        auto tool = std::make_shared<Tool>(definition);
        if (tool->name() == name)
            return tool;
    }
    return nullptr;
}

QString runWithInput(const Tool& tool, const QByteArray& input)
{
    QProcess process;
    // Unknown variables read as unset environment variables: empty.
    const auto unset = [](const QString&) { return QVariant(QString()); };
    // Arguments are expanded one by one in a list that is already split, so blanks inside one of
    // them do not make it two.
    QStringList arguments;
    for (const QString& argument : tool.stringList("arguments"))
        arguments << VariableExpander::expandWith(argument, unset);
    process.start(tool.string("command"), arguments);
    if (!process.waitForStarted())
        return QStringLiteral("not started");
    process.write(input);
    // Ends the script's standard input; a command that reads to the end of its input would
    // otherwise keep waiting.
    process.closeWriteChannel();
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(ShippedTools, WordCountCountsALastLineWithoutLineEnd)
{
    const ToolPtr wordCount = shippedTool(QStringLiteral("&Word Count"));
    ASSERT_TRUE(wordCount);
    ASSERT_EQ(wordCount->string("command"), QStringLiteral("sh"));
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "Lines: 0  Words: 0  Characters: 0"},
        {"one", "Lines: 1  Words: 1  Characters: 3"},
        {"one two\nthree", "Lines: 2  Words: 3  Characters: 13"},
        {"one two\nthree\n", "Lines: 2  Words: 3  Characters: 14"},
        {"\n\n", "Lines: 2  Words: 0  Characters: 2"},
    };
    // The text "one two\nthree" has 7 + 1 + 5 = 13 characters on two lines; a final line end makes
    // 14 characters but still two lines.
    for (const Case& c : cases)
        EXPECT_EQ(runWithInput(*wordCount, c.text), QString::fromUtf8(c.expected)) << c.text;
}

} // namespace
