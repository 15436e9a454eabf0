#pragma once
// Splits received bytes into printed text and control functions. Text runs are found with the
// grammar's start-byte table, so the grammar runs only where a sequence can begin; complete
// control sequences are decoded by the grammar's sequence table, and only what it cannot
// decode goes to the regular expression. A sequence cut off by the end of a chunk is held and
// completed by the next one.

#include "terminal/TerminalGrammar.h"

#include <QByteArray>
#include <QHash>
#include <QMap>

#include <vector>

class TerminalParser
{
public:
    // Where the parser's results go: the session.
    class Target
    {
    public:
        virtual ~Target() = default;
        virtual void printText(const QByteArray& bytes) = 0;
        // A run of text in the parser's buffer, valid only during the call.
        virtual void printText(const char* bytes, int length) { printText(QByteArray(bytes, length)); }
        // Calls the named action; protocol tells a match of the protocol pattern.
        virtual void invokeAction(const QByteArray& action, const QMap<QByteArray, QByteArray>& parameters,
                                  bool protocol) = 0;

        // Sequences the grammar's table decodes call the same function for every sequence of
        // one alternative with one count of parameters. bindAction resolves that function once,
        // from the first such sequence: a handle of 0 or more for callBound, kIgnored when
        // received data may not call it, kUnbound to go on through invokeAction.
        static constexpr int kIgnored = -1;
        static constexpr int kUnbound = -2;
        virtual int bindAction(const ControlSequenceTable::Decoded&) { return kUnbound; }
        // Calls a bound function with the parameters of decoded, which lie in subject.
        virtual void callBound(int, const char*, const ControlSequenceTable::Decoded&) {}
        // A call with fixed parameters, as a short escape sequence always makes, resolved once
        // in the same way: a handle for callPrepared, kIgnored or kUnbound.
        virtual int prepareAction(const QByteArray&, const QMap<QByteArray, QByteArray>&) { return kUnbound; }
        virtual void callPrepared(int) {}
        virtual bool eightBitControls() const = 0;
        // The length of the multibyte character that starts at bytes, of which `available`
        // (at least 1) exist; bytes at and after available are never read.
        virtual int characterLength(const char* bytes, int available) const = 0;
    };

    // Held bytes of an unfinished string (OSC, DCS, IAC SB) beyond this are dropped.
    static constexpr int kMaxHeldBytes = 64 * 1024;

    explicit TerminalParser(Target* target) : target(target) {}

    // The protocol pass (when there is a pattern) and then the terminal parser.
    void processData(const QByteArray& bytes, const TerminalGrammarRef& protocol, const TerminalGrammarRef& grammar);
    void parseTerminalData(const QByteArray& bytes, const TerminalGrammarRef& grammar);
    // Every sequence through the regular expression and invokeAction, as the grammar alone
    // dispatches: the reference the sequence table and bound calls are compared with.
    void setGrammarOnly(bool on) { grammarOnly = on; }
    // Set by the action checkControlCharacter: the match ended in a control character.
    void setCheckControl() { checkControl = true; }

    const QByteArray& pendingProtocol() const { return pendingProtocolBytes; }
    const QByteArray& pendingTerminal() const { return pendingTerminalBytes; }

private:
    void dispatchDecoded(const char* subject, const ControlSequenceTable::Decoded& decoded);
    void dispatchMatch(const char* subject, const TerminalGrammar& grammar, Pcre2::JitContext* context, int count,
                       bool protocol);
    // The action and parameters of the grammar's match.
    struct Call {
        QByteArray action;
        QMap<QByteArray, QByteArray> parameters;
    };
    Call callOfMatch(const char* subject, const TerminalGrammar& grammar, Pcre2::JitContext* context, int count) const;
    // Skips the rest of a dropped overlong string up to its terminator; the offset after it,
    // or length when it goes on.
    int skipDroppedString(const char* bytes, int length);

    Target* target;
    // The handles bindAction gave, per table alternative and parameter count, for boundGrammar.
    TerminalGrammarRef boundGrammar;
    std::vector<int> boundHandles;
    // What the grammar made of short escape sequences (ESC, intermediates, a final byte), by
    // their bytes after the ESC, for boundGrammar: the same bytes always make the same call, so
    // a program that repeats one (a character set before every colour) reaches the regular
    // expression once, and the target resolves the call once.
    struct EscapeCall {
        Call call;
        int handle = Target::kUnbound; // from prepareAction
    };
    QHash<quint32, EscapeCall> escapeCalls;
    QByteArray pendingProtocolBytes;
    QByteArray pendingTerminalBytes;
    bool checkControl = false;
    bool grammarOnly = false;
    bool skippingString = false;
    bool skippingAfterEscape = false;
};
