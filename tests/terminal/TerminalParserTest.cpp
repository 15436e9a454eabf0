#include "support/RecordingParserTarget.h"
#include "support/SourceTree.h"
#include "terminal/TerminalDefinition.h"
#include "terminal/TerminalParser.h"

#include <gtest/gtest.h>

namespace {

class TerminalParserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QStringList errors;
        for (const auto& definition : loadTerminalDefinitions(sourceTreePath(QStringLiteral("resources/Terminal/Terms")), errors))
            if (definition->name == "xterm")
                grammar = definition->grammar;
        ASSERT_TRUE(grammar);
        target.parser = &parser;
    }
    void feed(const QByteArray& bytes) { parser.parseTerminalData(bytes, grammar); }
    QByteArray texts() const
    {
        QByteArray all;
        for (const QByteArray& event : target.events)
            if (event.startsWith("T:"))
                all += event.mid(2);
        return all;
    }

    TerminalGrammarRef grammar;
    RecordingTarget target;
    TerminalParser parser{&target};
};

} // namespace

TEST_F(TerminalParserTest, PlainTextIsOneRun)
{
    feed("hello, world\r\nsecond line\n");
    EXPECT_EQ(target.events, QByteArrayList({"T:hello, world\r\nsecond line\n"}));
}

TEST_F(TerminalParserTest, SequenceSplitAcrossChunksIsHeldAndCompleted)
{
    feed("ab\x1b[1");
    EXPECT_EQ(target.events, QByteArrayList({"T:ab"}));
    EXPECT_EQ(parser.pendingTerminal(), QByteArray("\x1b[1"));
    feed("2;5Hcd");
    EXPECT_EQ(target.events, QByteArrayList({"T:ab", "A:moveCursor(column=5,line=12)", "T:cd"}));
    EXPECT_TRUE(parser.pendingTerminal().isEmpty());
}

TEST_F(TerminalParserTest, ControlsInsideSequences)
{
    // A CR inside a cursor movement acts first, then the sequence completes.
    feed("\x1b[2\rA");
    EXPECT_EQ(target.events, QByteArrayList({"T:\r", "A:moveCursorUp(count=2)"}));
    target.events.clear();
    // CAN and SUB cancel the sequence entirely.
    feed("x\x1b[3\x18y\x1b[4\x1az");
    EXPECT_EQ(target.events, QByteArrayList({"T:x", "T:y", "T:z"}));
    target.events.clear();
    // ESC abandons the unfinished sequence and starts the next.
    feed("\x1b[5\x1b[6B");
    EXPECT_EQ(target.events, QByteArrayList({"A:drop()", "A:moveCursorDown(count=6)"}));
}

TEST_F(TerminalParserTest, EightBitControlsOnlyWhenEnabled)
{
    // "ě" is C4 9B in UTF-8: its trail byte has the value of CSI.
    feed("\xc4\x9b" "1A");
    EXPECT_EQ(target.events, QByteArrayList({"T:\xc4\x9b" "1A"}));
    target.events.clear();
    // Also when a read ends inside the character: its trail starts the next chunk.
    feed("\xc4");
    feed("\x9b" "1A");
    EXPECT_EQ(texts(), QByteArray("\xc4\x9b" "1A"));
    target.events.clear();
    target.eightBit = true;
    feed("a\x9b" "1A");
    EXPECT_EQ(target.events, QByteArrayList({"T:a", "A:moveCursorUp(count=1)"}));
}

// A host that opens a title with the 8-bit introducer may end it with the 8-bit terminator: the
// title must not swallow the output after it. Opened with ESC ], a 0x9C stays part of the text
// (a UTF-8 trail byte, as in "Ĝ").
TEST_F(TerminalParserTest, EightBitTitlesEndAtTheEightBitTerminator)
{
    target.eightBit = true;
    feed("\x9d" "2;t\x9c" "after\x9d" "104;3\x9c");
    EXPECT_EQ(target.events, QByteArrayList({"A:setWindowTitle(name=t)", "T:after", "A:resetWindowColor(index=3,type=104)"}));
    target.events.clear();
    target.eightBit = false;
    feed("\x1b]2;\xc4\x9c\x07" "after");
    EXPECT_EQ(target.events, QByteArrayList({"A:setWindowTitle(name=\xc4\x9c)", "T:after"}));
}

TEST_F(TerminalParserTest, HostEchoParametersKeepTheirFixedForm)
{
    feed("\x1bP+q544e;636f6c73\x1b\\");
    feed("\x1bP$qm\x1b\\");
    feed("\x1bP+q$(rm)\x1b\\"); // not hex: consumed without effect
    EXPECT_EQ(target.events, QByteArrayList({"A:requestXtermTerminfoData(names=544e;636f6c73)",
                                             "A:requestSelectionOrSetting(type=m)", "A:drop()"}));
}

TEST_F(TerminalParserTest, OverlongUnterminatedStringStaysBoundedAndOutputResumes)
{
    feed("\x1b]0;");
    const QByteArray chunk(64 * 1024 / 4, 'x');
    for (int i = 0; i < 64; ++i) { // 1 MiB of title without an end
        feed(chunk);
        ASSERT_LE(parser.pendingTerminal().size(), TerminalParser::kMaxHeldBytes);
    }
    feed("more\x07" "after\x1b[2C");
    EXPECT_EQ(texts(), QByteArray("after"));
    EXPECT_EQ(target.events.last(), QByteArray("A:moveCursorForward(count=2)"));
}

TEST_F(TerminalParserTest, LowestActionAndParameterGroupsWin)
{
    // Groups up to 10 take part: only 10 down to 2 count, and the lowest of each name wins.
    QString error;
    const auto wide = TerminalGrammar::compile(
        {"(?<Bell>a)(?<Backspace>b)(?<n>c)(d)(e)(f)(g)(h)(?<n>i)(?<LineFeed>j)"}, error);
    ASSERT_TRUE(wide) << error.toStdString();
    parser.parseTerminalData("abcdefghij", wide);
    EXPECT_EQ(target.events, QByteArrayList({"A:backspace(=d,n=c)"}));
}

TEST_F(TerminalParserTest, ProtocolPassTakesCommandsOutBetweenTextRuns)
{
    QString error;
    const auto telnet = TerminalGrammar::compile(
        {"\\xff(?<command>[\\xfb-\\xfe])(?<option>[\\x00-\\xff])(?<NegotiateOption>)"}, error);
    ASSERT_TRUE(telnet);
    parser.processData("one\xff\xfb\x01two\xff", telnet, grammar);
    parser.processData("\xfd\x03three", telnet, grammar);
    EXPECT_EQ(target.events, QByteArrayList({"T:one", "A:negotiateOption(command=\xfb,option=\x01)", "T:two",
                                             "A:negotiateOption(command=\xfd,option=\x03)", "T:three"}));
}

namespace {

// Adjacent printed runs as one: how text is cut into runs depends on the writes.
QByteArrayList joinedTexts(const QByteArrayList& events)
{
    QByteArrayList joined;
    for (const QByteArray& event : events) {
        if (event.startsWith("T:") && !joined.isEmpty() && joined.last().startsWith("T:"))
            joined.last() += event.mid(2);
        else
            joined << event;
    }
    return joined;
}

} // namespace

TEST_F(TerminalParserTest, EverySequenceKindDispatchesAlikeInOneWriteAndSplitByteByByte)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool eightBit;
    } cases[] = {
        {"cursor position", "a\x1b[12;5Hb", false},
        {"colour rendition", "\x1b[38;5;196;48;2;1;2;3mX\x1b[m", false},
        {"private mode", "\x1b[?25l\x1b[?1049h", false},
        {"intermediate", "\x1b[2 q\x1b[!p\x1b[1$p", false},
        {"margins and save cursor", "\x1b[s\x1b[2;30s\x1b[5;20r", false},
        {"unknown final dropped", "\x1b[1;2;3;4;5;6;7~z", false},
        {"control inside acts first", "\x1b[2\rA\x1b[3\x18y", false},
        {"escape abandons", "\x1b[5\x1b[6B", false},
        {"escape sequences", "\x1b" "7\x1b(B\x1b" "8\x1b#8", false},
        {"window title", "\x1b]0;title\x07\x1b]2;t\x1b\\", false},
        {"device control", "\x1bP$qm\x1b\\\x1bP+q544e\x1b\\", false},
        {"eight-bit introducers", "\x9b" "1A\x9b?7h\x9d" "2;x\x07\x90$qm\x9c", true},
        {"utf-8 with a CSI trail byte", "\xc4\x9b" "1A\xe6\x97\xa5", false},
    };
    for (const auto& c : cases) {
        target.eightBit = c.eightBit;
        target.events.clear();
        feed(c.bytes);
        ASSERT_TRUE(parser.pendingTerminal().isEmpty()) << c.name;
        const QByteArrayList whole = joinedTexts(target.events);
        target.events.clear();
        for (char byte : c.bytes)
            feed(QByteArray(1, byte));
        EXPECT_EQ(joinedTexts(target.events), whole) << c.name;
        EXPECT_TRUE(parser.pendingTerminal().isEmpty()) << c.name;
    }
}
