/*
 * Checks the commands that work on whole lines: sorting, reversing, removing duplicates,
 * shuffling, joining and converting line ends. The sorting family goes through one message,
 * sortLines, whose option map picks the operation. Tests set the text, send the message and
 * compare the complete result, so line ends count as much as the order of lines.
 */
#include "TransformTesting.h"
#include "editor/EngineMessages.h"

#include <QLocale>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Builds the option map for sortLines; "type" selects the operation, and "punctuation" is true in
// each map built here.
QVariantMap command(const char* type, int caseSensitive = 0, bool numeric = false)
{
    return QVariantMap{{"type", type}, {"case", caseSensitive}, {"numeric", numeric}, {"punctuation", true}};
}

// Fixes the default locale to US English, because the expected order of "b" and "B" depends on the
// collation. The default is global to the process, so TearDown sets it to the C locale for the
// tests that follow.
class LineCommands : public testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST_F(LineCommands, SortOrdersBlocksByTheCollationAndKeepsEqualLines)
{
    // Ignoring case, "b" and "B" are equal and keep their order. Compared as numbers 9 comes
    // before 10, while as text "x10" comes first because '1' sorts before '9'. Line ends stay
    // between lines: reversing "a\nb\nc" leaves the last line without one. An unknown type changes
    // nothing.
    const struct {
        const char* text;
        int64_t anchor, caret;
        QVariantMap options;
        const char* expected;
    } cases[] = {
        {"b\nB\na\n", 0, 0, command("sort"), "a\nb\nB\n"},
        {"b\nB\na\n", 0, 0, command("sort", 1), "a\nb\nB\n"},
        {"x10\nx9\n", 0, 0, command("sort", 0, true), "x9\nx10\n"},
        {"x10\nx9\n", 0, 0, command("sort", 0, false), "x10\nx9\n"},
        // Lines 2..4 of the selection only; a caret alone sorts the whole text.
        {"z\ny\nc\nb\na\nx", 4, 9, command("sort"), "z\ny\na\nb\nc\nx"},
        {"c\nb\na", 1, 1, command("sort"), "a\nb\nc"},
        {"a\nb\nc", 0, 0, command("reverse"), "c\nb\na"},
        {"x\ny\nx", 0, 0, command("unique"), "x\ny"},
        {"A\nb\na\nB\nc\n", 0, 0, command("unique"), "A\nb\nc\n"},
        {"A\nb\na\nB\nc\n", 0, 0, command("unique", 1), "A\nb\na\nB\nc\n"},
        {"b\na\n", 0, 0, command("other"), "b\na\n"},
        {"solo", 0, 0, command("shuffle"), "solo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.options.value("type").toString().toStdString());
        HeadlessEngine engine;
        setText(engine, c.text);
        select(engine, c.anchor, c.caret);
        engine.send(Message::sortLines, c.options);
        EXPECT_EQ(textOf(engine), c.expected);
    }
}

TEST_F(LineCommands, EachReorderingIsOneNamedUndoStep)
{
    HeadlessEngine engine;
    setText(engine, "c\nb\na\nb\n");
    engine.send(Message::sortLines, command("sort"));
    EXPECT_EQ(newestUndoStep(engine), std::make_pair(QString("Sort Lines"), 1));
    engine.send(Message::sortLines, command("unique"));
    EXPECT_EQ(textOf(engine), "a\nb\nc\n");
    EXPECT_EQ(newestUndoStep(engine), std::make_pair(QString("Remove Duplicate Lines"), 2));
    // Undoing once brings back the second "b" but leaves the lines sorted, so the two commands are
    // separate steps.
    EXPECT_EQ(undoOnce(engine), "a\nb\nb\nc\n");
}

TEST_F(LineCommands, ShuffleIsReproducibleUnderASeedAndDiffersAcrossSeeds)
{
    std::string text;
    // With forty lines, a shuffle that happens to give the original order is practically
    // impossible.
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + "\n";
    // Each call builds its own engine, so the seed is the one thing that can make two results
    // differ.
    auto shuffled = [&](quint32 seed) {
        HeadlessEngine engine;
        setText(engine, text);
        engine.SetShuffleSeed(seed);
        engine.send(Message::sortLines, command("shuffle"));
        return textOf(engine);
    };
    const std::string first = shuffled(7);
    EXPECT_EQ(shuffled(7), first);
    EXPECT_NE(shuffled(8), first);
    EXPECT_NE(first, text);
    EXPECT_EQ(first.size(), text.size());
}

TEST_F(LineCommands, JoinTurnsLineEndsIntoSingleSpaces)
{
    // The end of the last line in the range stays: joining 0 to 1 keeps the break before "c", and
    // the CRLF text keeps its final "\r\n". The last row gives the lines in reverse order and
    // still joins them.
    const struct {
        const char* text;
        int64_t first, last;
        const char* expected;
    } cases[] = {
        {"a\nb\nc", 0, 1, "a b\nc"},
        {"a\nb \nc", 0, 2, "a b c"},
        {"a \nb", 0, 1, "a  b"},
        {"a\n\nb", 0, 2, "a  b"},
        {"a\nb \n\nc", 0, 3, "a b c"},
        {"a\r\nb\r\nc\r\n", 0, 2, "a b c\r\n"},
        {"a\nb", 1, 0, "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HeadlessEngine engine;
        setText(engine, c.text);
        engine.send(Message::joinLineRange, qlonglong(c.first), qlonglong(c.last));
        EXPECT_EQ(textOf(engine), c.expected);
    }
    HeadlessEngine readOnly;
    setText(readOnly, "a\nb");
    readOnly.send(Message::setDocumentReadOnly, true);
    readOnly.send(Message::joinLineRange, 0, 1);
    EXPECT_EQ(textOf(readOnly), "a\nb");
}

TEST_F(LineCommands, LineEndsAreReadSetAndConverted)
{
    HeadlessEngine engine;
    setText(engine, "a\r\nb\nc");
    EXPECT_EQ(engine.send(Message::eolString, 0).toByteArray(), "\r\n");
    EXPECT_EQ(engine.send(Message::eolString, 2).toByteArray(), "");
    engine.send(Message::setEol, 2);
    EXPECT_EQ(engine.send(Message::eol).toInt(), 2);
    EXPECT_EQ(engine.send(Message::eolString, -1).toByteArray(), "\n");
    engine.send(Message::setEol, 7);
    EXPECT_EQ(engine.send(Message::eol).toInt(), 2) << "out-of-range modes are refused";
    // Unlike 7, -1 is accepted, and the mode goes from 2 to 0.
    engine.send(Message::setEol, -1);
    EXPECT_EQ(engine.send(Message::eol).toInt(), 0);

    engine.send(Message::setViewMode, 0); // hex view: no conversion
    engine.send(Message::unifyEol, 1);
    EXPECT_EQ(textOf(engine), "a\r\nb\nc");
    engine.send(Message::setViewMode, 1);
    engine.send(Message::unifyEol, 1);
    EXPECT_EQ(textOf(engine), "a\rb\rc");
    // Converting also sets the document's mode, where 1 stands for "\r"; setEol alone left the
    // text as it was.
    EXPECT_EQ(engine.send(Message::eol).toInt(), 1);
}

TEST_F(LineCommands, TheReservedSplitMessageChangesNoText)
{
    HeadlessEngine engine;
    setText(engine, "a long line");
    // A complete list and one that is too short must both leave the text alone.
    engine.send(Message::splitLineRange, QVariantList{0, 0, true});
    engine.send(Message::splitLineRange, QVariantList{0});
    EXPECT_EQ(textOf(engine), "a long line");
}
