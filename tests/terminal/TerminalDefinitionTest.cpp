/*
 * Checks how terminal definitions are loaded from a folder, how their grammars match received
 * bytes, and which functions a grammar may name. Loading returns the usable definitions and
 * collects a message for what it rejects, so one bad file does not cost the others. The tests of
 * loading and matching read the definitions in the source tree; the rejection test writes small
 * files of its own into a temporary folder.
 */
#include "terminal/ControlFunctions.h"
#include "terminal/TerminalDefinition.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

QString shippedTerms() { return sourceTreePath(QStringLiteral("resources/Terminal/Terms")); }

// The failed assertion leaves only this helper, not the test that called it. The file is closed
// when the function returns, so its text is on disk before the loader reads the folder.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Gives null when no definition has the name, so a test must check the result before using it.
TerminalDefinitionRef named(const QVector<TerminalDefinitionRef>& list, const QByteArray& name)
{
    for (const auto& definition : list)
        if (definition->name == name)
            return definition;
    return nullptr;
}

} // namespace

TEST(TerminalDefinition, ShippedDefinitionsAllLoadWithGrammarsAndReplies)
{
    QStringList errors;
    const auto list = loadTerminalDefinitions(shippedTerms(), errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    for (const char* name : {"xterm-256color", "xterm", "vt220", "vt200", "vt100", "VT52"}) {
        const auto definition = named(list, name);
        ASSERT_TRUE(definition) << name;
        EXPECT_TRUE(definition->grammar) << name;
        EXPECT_EQ(definition->deviceAttributes.size(), 3) << name;
        EXPECT_FALSE(definition->normalKeys.isEmpty()) << name;
    }
    // Inherited: xterm-256color takes its replies and keys from xterm.
    EXPECT_EQ(named(list, "xterm-256color")->deviceAttributes, named(list, "xterm")->deviceAttributes);
    const auto grammar = named(list, "xterm")->grammar;
    EXPECT_TRUE(grammar->canStart(0x1b));
    EXPECT_TRUE(grammar->canStart(0x9b));
    EXPECT_FALSE(grammar->canStart('a'));
    EXPECT_FALSE(grammar->canStart('\r'));
}

TEST(TerminalDefinition, GrammarMatchesCompletePartialAndNone)
{
    QStringList errors;
    const auto grammar = named(loadTerminalDefinitions(shippedTerms(), errors), "xterm")->grammar;
    struct Case { QByteArray bytes; TerminalGrammar::Result result; QByteArray action; };
    const Case cases[] = {
        {"\x1b[12;3H", TerminalGrammar::Complete, "MoveCursor"},
        {"\x1b[12;", TerminalGrammar::Partial, ""},
        {"\x1b]0;title\x07", TerminalGrammar::Complete, "SetWindowIconAndTitle"},
        {"\x1b]0;unterminated", TerminalGrammar::Partial, ""},
        {"\x1b[1\r", TerminalGrammar::Complete, "CheckControlCharacter"},
        {"\x1b(0", TerminalGrammar::Complete, "Select94CharacterSet"},
        {"abc", TerminalGrammar::NoMatch, ""},
    };
    for (const Case& c : cases) {
        int begin = 0, end = 0, count = 0;
        const auto result = grammar->match(grammar->jitContext(), c.bytes.constData(), c.bytes.size(), 0, begin, end, count);
        EXPECT_EQ(result, c.result) << c.bytes.toStdString();
        if (result != TerminalGrammar::Complete)
            continue;
        EXPECT_EQ(end, c.bytes.size()) << c.bytes.toStdString();
        QByteArray action;
        // Group 0 is the whole match and is left out. Groups starting with a capital letter name
        // the action, others such as "count" hold parameters. Going downwards and overwriting
        // leaves the lowest-numbered action that took part in the match.
        for (int g = count - 1; g > 0; --g)
            if (Pcre2::groupBegin(g, grammar->jitContext()) != Pcre2::UnsetOffset
                && !grammar->groupNames()[g].isEmpty() && grammar->groupNames()[g][0] >= 'A'
                && grammar->groupNames()[g][0] <= 'Z')
                action = grammar->groupNames()[g];
        EXPECT_EQ(action, c.action) << c.bytes.toStdString();
    }
}

TEST(TerminalDefinition, FileWithForbiddenOrMalformedAlternativeIsRejectedOthersLoad)
{
    QTemporaryDir dir;
    // The raw strings need the delimiter j because the patterns contain )" themselves. The doubled
    // backslash is for JSON, which turns it into the single one the pattern needs.
    writeFile(dir.filePath("good.term"), R"j({ "grammar": ["\\x1b\\[(?<count>\\d*)(?<MoveCursorUp>A)"] })j");
    writeFile(dir.filePath("login.term"), R"j({ "grammar": ["\\x1bX(?<password>[^\\x07]*)\\x07(?<AuthPassword>)"] })j");
    writeFile(dir.filePath("twoactions.term"), R"j({ "grammar": ["\\x1bA(?<Bell>)(?<Backspace>)"] })j");
    // Nine plain groups and the action make ten, one more than the nine the error speaks of.
    writeFile(dir.filePath("wide.term"),
              R"j({ "grammar": ["(a)(b)(c)(d)(e)(f)(g)(h)(i)(?<Bell>j)"] })j");
    writeFile(dir.filePath("broken.term"), "{ not json");
    QStringList errors;
    const auto list = loadTerminalDefinitions(dir.path(), errors);
    ASSERT_EQ(list.size(), 1);
    // The JSON gives no name, so the definition is called after its file.
    EXPECT_EQ(list[0]->name, "good");
    const QString all = errors.join('\n');
    EXPECT_EQ(errors.size(), 4) << all.toStdString();
    EXPECT_TRUE(all.contains("login.term") && all.contains("AuthPassword")) << all.toStdString();
    EXPECT_TRUE(all.contains("twoactions.term")) << all.toStdString();
    EXPECT_TRUE(all.contains("wide.term") && all.contains("nine")) << all.toStdString();
    EXPECT_TRUE(all.contains("broken.term")) << all.toStdString();
}

TEST(TerminalDefinition, OnlyControlFunctionsAreReachableFromReceivedData)
{
    // These names start with a small letter, while the grammar's groups start with a capital:
    // MoveCursorUp there is moveCursorUp here.
    for (const char* name : {"moveCursorUp", "drop", "checkControlCharacter", "answerBack", "selectGraphicRendition"})
        EXPECT_TRUE(isTerminalControlFunction(name)) << name;
    for (const char* name : {"authPassword", "write", "setOption", "setCodec", "writeKnownHost", "openShell", "negotiateOption"})
        EXPECT_FALSE(isTerminalControlFunction(name)) << name;
    EXPECT_TRUE(isProtocolFunction("negotiateSubOption"));
    EXPECT_FALSE(isProtocolFunction("moveCursorUp"));
}
