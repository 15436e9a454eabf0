/*
 * Compares two ways of reading control sequences: the table that TerminalGrammar::compile can
 * build, and the regular expression alone. The shipped grammar is compiled once with the table and
 * once without, the same bytes run through a TerminalParser with each, and the recorded events
 * must be equal. The second test compiles small grammars of its own to show which finals the table
 * leaves to the regular expression and which grammars leave it unusable.
 */
#include "support/RecordingParserTarget.h"
#include "support/SourceTree.h"
#include "terminal/TerminalGrammar.h"
#include "terminal/TerminalParser.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct Alternatives {
    // Kept in the order of the file, since an earlier alternative of a regular expression wins
    // over a later one.
    QByteArrayList grammar;
    QHash<QByteArray, QByteArray> aliases;
};

// The shipped grammar the xterm definitions inherit.
Alternatives shippedAlternatives()
{
    // A function that returns a value can't use ASSERT, so a file that doesn't open marks the test
    // failed and the function goes on with what it has.
    QFile file(sourceTreePath(QStringLiteral("resources/Terminal/Terms/vt100.term")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    Alternatives out;
    for (const QJsonValue& alternative : root.value(QStringLiteral("grammar")).toArray())
        out.grammar << alternative.toString().toLatin1();
    const QJsonObject aliases = root.value(QStringLiteral("aliases")).toObject();
    for (auto it = aliases.begin(); it != aliases.end(); ++it)
        out.aliases.insert(it.key().toLatin1(), it.value().toString().toLatin1());
    return out;
}

// A grammar that doesn't compile fails the test with the compiler's message, but the null
// reference is still returned.
TerminalGrammarRef compiled(const Alternatives& alternatives, bool withTable)
{
    QString error;
    auto grammar = TerminalGrammar::compile(alternatives.grammar, error, alternatives.aliases, withTable);
    EXPECT_TRUE(grammar) << error.toStdString();
    return grammar;
}

// Each call makes a new recorder and parser, so nothing left over from one sequence can reach the
// next.
QByteArrayList dispatched(const QByteArray& bytes, const TerminalGrammarRef& grammar, bool eightBit)
{
    RecordingTarget recorder;
    TerminalParser parser(&recorder);
    recorder.parser = &parser;
    recorder.eightBit = eightBit;
    parser.parseTerminalData(bytes, grammar);
    return recorder.events;
}

} // namespace

TEST(ControlSequenceTable, DecodesEverySequenceAsTheRegularExpressionDoes)
{
    const Alternatives shipped = shippedAlternatives();
    const TerminalGrammarRef fast = compiled(shipped, true);
    const TerminalGrammarRef reference = compiled(shipped, false);
    ASSERT_TRUE(fast && reference);
    // Without these two checks the comparison would also pass if both grammars went through the
    // regular expression.
    ASSERT_TRUE(fast->sequenceTable().usable());
    ASSERT_FALSE(reference->sequenceTable().usable());

    const QByteArrayList markers = {"", "?", ">", "=", "<"};
    const QByteArrayList intermediates = {"", " ", "!", "\"", "#", "$", "&", "'", "*", "$ "};
    // Among them are omitted numbers, leading zeros, colons, a marker after a digit, and a number
    // of 30 digits that fits no 64-bit integer.
    const QByteArrayList parameters = {"", "0", "1", "00", "12", ";", "1;", ";5", "1;2", "1;2;3", "1;2;3;4",
                                       "1;2;3;4;5", "38;5;196", "38:2::1:2:3", "1?", "5;5;5;5;5;5;5;5;5;5",
                                       QByteArray(30, '9')};
    int compared = 0;
    for (const QByteArray& introducer : {QByteArray("\x1b["), QByteArray("\x9b")}) {
        // The one-byte introducer 0x9b is tried with eight-bit controls on, the two-byte ESC [
        // with them off.
        const bool eightBit = introducer.size() == 1;
        for (const QByteArray& marker : markers)
            for (const QByteArray& intermediate : intermediates)
                for (const QByteArray& parameter : parameters)
                    for (char final = 0x40; final <= 0x7e; ++final) {
                        // The letters on both sides show a sequence that ends too early or too
                        // late, as it would change the text recorded around it.
                        const QByteArray bytes = "a" + introducer + marker + parameter + intermediate + final + "b";
                        ASSERT_EQ(dispatched(bytes, fast, eightBit), dispatched(bytes, reference, eightBit))
                            << bytes.toPercentEncoding().toStdString();
                        ++compared;
                    }
    }
    // 2 introducers, 5 markers, 10 intermediates, 17 parameters and 63 finals make 107100
    // sequences, so a list that loses entries soon fails here.
    EXPECT_GT(compared, 100000);
}

TEST(ControlSequenceTable, FormsItCannotReadAreLeftToTheRegularExpression)
{
    const QByteArray csi = "(?:\\x1b\\[|\\x9b)";
    const QByteArray catchAll = csi + "[\\x30-\\x3f]*[\\x20-\\x2f]*[\\x40-\\x7e](?<Drop>)";
    ControlSequenceTable::Decoded decoded;
    int end = 0;
    const QByteArray cursor = "\x1b[7A";
    const QByteArray scroll = "\x1b[1;2;3T";

    // A form of its own for one final: that final goes to the regular expression, the rest not.
    const TerminalGrammarRef own = compiled(
        {{csi + "(?<count>\\d+)?(?<MoveCursorUp>A)", csi + "(?<a>\\d*);(?<b>\\d*;\\d*)(?<ScrollDown>T)", catchAll}, {}},
        true);
    ASSERT_TRUE(own->sequenceTable().usable());
    EXPECT_TRUE(own->sequenceTable().decode(cursor.constData(), cursor.size(), 0, false, decoded, end));
    // The group name MoveCursorUp is reported as an action with a small first letter.
    EXPECT_EQ(*decoded.action, QByteArray("moveCursorUp"));
    // After a successful decode, end is the offset just past the final byte, 4 for ESC [ 7 A.
    EXPECT_EQ(end, cursor.size());
    EXPECT_FALSE(own->sequenceTable().decode(scroll.constData(), scroll.size(), 0, false, decoded, end));
    // The regular expression still reads what the table refused: of 1;2;3, a takes 1 and b takes
    // 2;3 with its separator.
    EXPECT_EQ(dispatched(scroll, own, false), QByteArrayList({"A:scrollDown(a=1,b=2;3)"}));

    // Without the catch-all, or behind an alternative that could reach into any sequence, the
    // table stays empty and every sequence goes to the regular expression.
    const QByteArrayList unusable[] = {
        {csi + "(?<count>\\d+)?(?<MoveCursorUp>A)"},
        {"\\x1b[\\x00-\\xff](?<Drop>)", catchAll},
        {csi + "(?<text>.*)(?<MoveCursorUp>A)", catchAll},
    };
    for (const QByteArrayList& alternatives : unusable) {
        const TerminalGrammarRef grammar = compiled({alternatives, {}}, true);
        EXPECT_FALSE(grammar->sequenceTable().usable()) << alternatives.join(" | ").toStdString();
    }
    // A sequence cut off by the end of the bytes is never decoded.
    EXPECT_FALSE(own->sequenceTable().decode(cursor.constData(), cursor.size() - 1, 0, false, decoded, end));
}
