// Sequences the grammar's table decodes call their control functions directly; the grammar
// alone calls them by name through the action handler. Both must leave the emulator in the
// same state and send the same replies, also when the bytes come one at a time.

#include "support/ScreenDump.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SuperSession.h"

#include "services/JsonSettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A session without transport that keeps what it would send to the host.
class RepliesSession : public SuperSession
{
public:
    explicit RepliesSession(bool grammarOnly) : SuperSession(record(), CTerminalConfig::instance())
    {
        inputParser().setGrammarOnly(grammarOnly);
    }
    qint64 send(const QByteArray& bytes, int) override
    {
        sent += bytes;
        return bytes.size();
    }
    void open() override {}
    void close() override {}

    QByteArray sent;

private:
    static JsonSettings* record()
    {
        auto* settings = new JsonSettings;
        settings->setUserValue("session.term", "xterm-256color");
        settings->setUserValue("session.charset", "UTF-8");
        return settings;
    }
};

std::string stateOf(RepliesSession& session)
{
    TerminalEmulator& terminal = session.terminal();
    return screenDump(terminal.screen()) + "\nsent: " + session.sent.toPercentEncoding().toStdString()
        + "\ntitle: " + terminal.windowTitle().toStdString() + "\nmodes:"
        + std::to_string(terminal.mode(TerminalEmulator::EightBitControls))
        + std::to_string(terminal.cursorKeysApplication()) + std::to_string(terminal.keypadApplication())
        + std::to_string(terminal.newLineMode()) + std::to_string(terminal.bracketedPasteMode());
}

} // namespace

TEST(DecodedDispatch, EverySequenceKindLeavesTheStateTheGrammarAloneLeaves)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"no parameters", "\x1b[5;5Hx\x1b[H\x1b[J\x1b[s\x1b[3;3H\x1b[uy\x1b[c"},
        {"one parameter", "\x1b[10;10H\x1b[5A\x1b[3C\x1b[2Da\x1b[2B\x1b[7Gb\x1b[4d\x1b[2@\x1b[P\x1b[2L\x1b[M\x1b[3X"},
        {"two parameters and omitted ones", "\x1b[5;10Ha\x1b[;5Hb\x1b[5;Hc\x1b[3;20r\x1b[6n\x1b[r\x1b[6n"},
        {"many parameters and colons", "\x1b[1;31;42ma\x1b[38;5;202;48;2;1;2;3mb\x1b[38:2::1:2:3mc\x1b[;1;mz\x1b[m"},
        {"private markers", "\x1b[?25l\x1b[?1049ha\x1b[?1h\x1b[?2004h\x1b[?6n\x1b[>c\x1b[=c\x1b[?1049lb"},
        {"intermediates", "\x1b[2 q\x1b[1$p\x1b[?25$p\x1b[4h\x1b[4$pa\x1b[!pb\x1b[3\"p"},
        {"numbers that saturate", "\x1b[99999999999999999999999999999Ca\x1b[0000000000;99999999999Hb\x1b[0000000007Dc"},
        {"unknown and malformed sequences", "\x1b[1;2;3~a\x1b[?1;2$zb\x1b[1$ $xc\x1b[12;5\"qd"},
        {"controls inside", "ab\x1b[2\rC!\x1b[3\x18y\x1b[5\x1b[2Bz\x1b[1\x7f" "D"},
        {"escape forms", "\x1b[5;5H\x1b" "7a\x1b[1;1H\x1b" "8b\x1b=\x1b>\x1bMc\x1b" "Dd\x1b" "Ee\x1b(0lqk\x1b(Bx\x1b#8"},
        // Repeats take the call prepared from their first time.
        {"repeated escape forms", "\x1b(0lq\x1b(Bx\x1b(0k\x1b(By\x1b[3;3H\x1b" "7\x1b[1;1H\x1b" "8z\x1b" "7\x1b[9;9H\x1b" "8w"
                                  "\x1bM\x1bMv\x1b=\x1b>\x1b=\x1b#8\x1b[H\x1b#8\x1b%G\x1b%Gu\x1b c\x1b c\x1b[6n"},
        {"strings", "\x1b]2;title\x07" "a\x1b]0;t\x1b\\b\x1bP$qm\x1b\\\x1bP+q544e\x1b\\c"},
        {"tab stops and scrolling", "\x1b[3g\x1bH\x1b[5C\x1bH\r\ta\tb\x1b[2S\x1b[T\x1b[2 @\x1b[ A"},
    };
    for (const auto& c : cases) {
        RepliesSession reference(true);
        RepliesSession whole(false);
        RepliesSession split(false);
        reference.processData(c.bytes);
        whole.processData(c.bytes);
        for (char byte : c.bytes)
            split.processData(QByteArray(1, byte));
        const std::string expected = stateOf(reference);
        EXPECT_EQ(stateOf(whole), expected) << c.name;
        EXPECT_EQ(stateOf(split), expected) << c.name;
    }
}

TEST(DecodedDispatch, ALongZeroBesideAnOverlongNumberStaysZero)
{
    // Saturating the overlong column must not turn the zero line into the largest number.
    for (bool grammarOnly : {true, false}) {
        RepliesSession session(grammarOnly);
        session.processData("\x1b[5;5H\x1b[0000000000;99999999999H");
        EXPECT_EQ(session.terminal().screen().cursorRow, 0) << grammarOnly;
        EXPECT_EQ(session.terminal().screen().cursorColumn, session.terminal().windowColumns() - 1) << grammarOnly;
    }
}
