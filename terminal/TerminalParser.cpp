/*
 * Turns received bytes into calls on the target. processData lets the protocol pattern take out
 * its matches first and hands what lies between them to parseTerminalData. That method walks the
 * chunk from left to right: text is printed in runs, and a possible sequence goes to the grammar's
 * table, then to the cache of short escapes and last to the regular expression. An unfinished
 * sequence waits in a pending buffer that the next call puts in front of its input. Bound handles
 * and cached escapes belong to one grammar and are emptied when another one comes.
 */
#include "terminal/TerminalParser.h"

namespace {
constexpr char kCan = 0x18;
constexpr char kSub = 0x1a;
constexpr char kEsc = 0x1b;
// Differs from the values a target answers with (0 and up, kIgnored -1, kUnbound -2), so it marks
// a slot for which bindAction has not been asked yet.
constexpr int kUnresolved = -3;
constexpr int kCounts = 3; // a decoded sequence has 0, 1 or 2 parameters
constexpr int kMaxEscapeCalls = 256; // hostile input cannot grow the table further

// The end of the short escape sequence at data[pos]: ESC, at most two intermediates and a final
// byte; -1 when there is none complete, or the ESC opens a control sequence or a string.
int shortEscapeEnd(const char* data, int length, int pos)
{
    if (data[pos] != kEsc || pos + 1 >= length)
        return -1;
    switch (data[pos + 1]) {
    case '[': case ']': case 'P': case 'X': case '^': case '_':
        return -1;
    default:
        break;
    }
    int i = pos + 1;
    // Stops after two intermediates. In ESC ( B the loop passes the parenthesis, B is the final
    // byte and the result is pos + 3.
    while (i < length && i < pos + 3 && data[i] >= 0x20 && data[i] <= 0x2f)
        ++i;
    return i < length && data[i] >= 0x30 && data[i] <= 0x7e ? i + 1 : -1;
}

// The bytes after the ESC of a short escape sequence (at most three, none of them 0) as a key.
quint32 escapeKey(const char* data, int pos, int end)
{
    // ESC ( B gives 0x2842. As no byte is 0, sequences of different length cannot share a key, and
    // three bytes fit the 32 bits.
    quint32 key = 0;
    for (int i = pos + 1; i < end; ++i)
        key = key << 8 | uint8_t(data[i]);
    return key;
}
}

void TerminalParser::processData(const QByteArray& input, const TerminalGrammarRef& protocol,
                                 const TerminalGrammarRef& grammar)
{
    if (!protocol) {
        parseTerminalData(input, grammar);
        return;
    }
    QByteArray bytes = pendingProtocolBytes + input;
    pendingProtocolBytes.clear();
    const char* data = bytes.constData();
    const int length = bytes.size();
    Pcre2::JitContext* context = protocol->jitContext();
    int pos = 0;
    while (pos < length) {
        if (!protocol->canStart(uint8_t(data[pos]))) {
            int i = pos + 1;
            while (i < length && !protocol->canStart(uint8_t(data[i])))
                ++i;
            parseTerminalData(bytes.mid(pos, i - pos), grammar);
            pos = i;
            continue;
        }
        int begin = 0, end = 0, count = 0;
        const auto result = protocol->match(context, data, length, pos, begin, end, count);
        // The pattern matches nowhere from pos to the end, so the whole rest is terminal data.
        if (result == TerminalGrammar::NoMatch) {
            parseTerminalData(bytes.mid(pos), grammar);
            return;
        }
        if (begin > pos)
            parseTerminalData(bytes.mid(pos, begin - pos), grammar);
        if (result == TerminalGrammar::Partial) {
            // An endless sub-negotiation would otherwise grow without bound.
            if (length - begin <= kMaxHeldBytes)
                pendingProtocolBytes = bytes.mid(begin);
            return;
        }
        dispatchMatch(data, *protocol, context, count, true);
        pos = end;
    }
}

int TerminalParser::skipDroppedString(const char* bytes, int length)
{
    for (int i = 0; i < length; ++i) {
        const char b = bytes[i];
        if (skippingAfterEscape && b == '\\') {
            skippingString = skippingAfterEscape = false;
            return i + 1;
        }
        // Kept in a member, so an ESC that ends one chunk and a backslash that begins the next
        // still end the string.
        skippingAfterEscape = b == kEsc;
        if (b == 0x07 || b == kCan || b == kSub || (uint8_t(b) == 0x9c && target->eightBitControls())) {
            skippingString = skippingAfterEscape = false;
            return i + 1;
        }
    }
    // No terminator yet: skippingString stays set and the next chunk goes on skipping.
    return length;
}

void TerminalParser::parseTerminalData(const QByteArray& input, const TerminalGrammarRef& grammarRef)
{
    QByteArray bytes = pendingTerminalBytes.isEmpty() ? input : pendingTerminalBytes + input;
    pendingTerminalBytes.clear();
    int pos = 0;
    if (skippingString) {
        pos = skipDroppedString(bytes.constData(), bytes.size());
        if (pos >= bytes.size())
            return;
    }
    if (!grammarRef) {
        target->printText(pos == 0 ? bytes : bytes.mid(pos));
        return;
    }
    const TerminalGrammar& grammar = *grammarRef;
    // Handles are indexed by the entries of one grammar's table and the cached calls came from its
    // pattern, so neither may outlive a change of grammar.
    if (boundGrammar != grammarRef) {
        boundGrammar = grammarRef;
        boundHandles.assign(size_t(grammar.sequenceTable().entryCount() * kCounts), kUnresolved);
        escapeCalls.clear();
    }
    Pcre2::JitContext* context = grammar.jitContext();
    const bool eightBit = target->eightBitControls();
    char* data = bytes.data(); // own copy: a control inside a sequence is moved in front of it
    const int length = bytes.size();
    // Without 8-bit controls no byte of 0x80 and above starts a sequence, not even at the start
    // of a chunk, where it may continue a character cut off by the previous read.
    const auto startsSequence = [&](uint8_t b) { return (b < 0x80 || eightBit) && grammar.canStart(b); };
    while (pos < length) {
        if (!startsSequence(uint8_t(data[pos]))) {
            int i = pos + 1;
            while (i < length) {
                const uint8_t b = uint8_t(data[i]);
                if (startsSequence(b))
                    break;
                // A multibyte character is passed whole, so that its later bytes are not taken for
                // controls. The minimum of 1 keeps the loop moving, and the clamp below covers a
                // reported length beyond what is left.
                i += b < 0x80 ? 1 : std::max(1, target->characterLength(data + i, length - i));
            }
            i = std::min(i, length);
            target->printText(data + pos, i - pos);
            pos = i;
            continue;
        }
        ControlSequenceTable::Decoded decoded;
        int sequenceEnd = 0;
        if (!grammarOnly && grammar.sequenceTable().decode(data, length, pos, eightBit, decoded, sequenceEnd)) {
            dispatchDecoded(data, decoded);
            pos = sequenceEnd;
            continue;
        }
        // With grammarOnly the -1 also keeps the match below out of the cache, since no match ends
        // there.
        const int escapeEnd = grammarOnly ? -1 : shortEscapeEnd(data, length, pos);
        if (escapeEnd > 0) {
            const auto known = escapeCalls.constFind(escapeKey(data, pos, escapeEnd));
            if (known != escapeCalls.cend()) {
                // A cached kIgnored takes neither branch: the bytes are consumed and nothing is
                // called.
                if (known->handle >= 0)
                    target->callPrepared(known->handle);
                else if (known->handle == Target::kUnbound)
                    target->invokeAction(known->call.action, known->call.parameters, false);
                pos = escapeEnd;
                continue;
            }
        }
        int begin = 0, end = 0, count = 0;
        const auto result = grammar.match(context, data, length, pos, begin, end, count);
        if (result == TerminalGrammar::NoMatch) {
            target->printText(data + pos, length - pos);
            return;
        }
        if (begin > pos)
            target->printText(data + pos, begin - pos);
        if (result == TerminalGrammar::Partial) {
            if (length - begin <= kMaxHeldBytes) {
                pendingTerminalBytes = QByteArray(data + begin, length - begin);
            } else {
                // Too long to be a sequence: drop it, and when it is an unterminated string
                // (OSC, DCS, SOS, PM, APC) the rest of it up to its terminator too.
                const uint8_t first = uint8_t(data[begin]);
                const uint8_t second = begin + 1 < length ? uint8_t(data[begin + 1]) : 0;
                // After an ESC the second byte tells a string. As single bytes the openers are
                // 0x90 (DCS), 0x98 (SOS) and 0x9d to 0x9f (OSC, PM, APC).
                const bool isString = (first == 0x1b && QByteArray("]PX^_").contains(char(second)))
                    || first == 0x90 || first == 0x98 || first >= 0x9d;
                skippingString = isString;
                // The dropped part may end in the ESC of the terminator, whose backslash then
                // comes first in the next chunk.
                skippingAfterEscape = isString && data[length - 1] == kEsc;
            }
            return;
        }
        // Cleared before the call because invokeAction may set it through setCheckControl; the
        // code below reads what the action left.
        checkControl = false;
        Call call = callOfMatch(data, grammar, context, count);
        if (!call.action.isEmpty())
            target->invokeAction(call.action, call.parameters, false);
        // Cached only when the match is exactly the short escape at pos. A match that asked for
        // the control check stays out, as its handling below takes more than repeating the call.
        if (!checkControl && begin == pos && end == escapeEnd && escapeCalls.size() < kMaxEscapeCalls) {
            EscapeCall known;
            known.handle = call.action.isEmpty() ? Target::kIgnored : target->prepareAction(call.action, call.parameters);
            known.call = std::move(call);
            escapeCalls.insert(escapeKey(data, pos, escapeEnd), std::move(known));
        }
        if (checkControl && end > begin) {
            checkControl = false;
            const char c = data[end - 1];
            // CAN and SUB cancel the sequence: it is dropped together with the control.
            if (c == kCan || c == kSub) {
                pos = end;
                continue;
            }
            if ((uint8_t(c) < 0x20 && c != kEsc) || c == 0x7f) {
                // Matches again without the control. A partial match means that the control
                // interrupted a sequence which may still be completed.
                int begin2 = 0, end2 = 0, count2 = 0;
                const auto again = grammar.match(context, data, end - 1, begin, begin2, end2, count2);
                if (again == TerminalGrammar::Partial) {
                    // The control acts first; the unfinished sequence then continues after it.
                    memmove(data + begin2 + 1, data + begin2, size_t(end - 1 - begin2));
                    // The shift by one used up the control's old place, so the length is
                    // unchanged. ESC [ 1 BS becomes BS ESC [ 1: BS is printed and parsing resumes
                    // at the ESC, with the bytes that follow.
                    data[begin2] = c;
                    target->printText(data + begin, begin2 + 1 - begin);
                    pos = begin2 + 1;
                    continue;
                }
            }
            target->printText(data + begin, end - begin);
        }
        pos = end;
    }
}

void TerminalParser::dispatchDecoded(const char* subject, const ControlSequenceTable::Decoded& decoded)
{
    // Three slots per table entry: entry 2 with one parameter uses slot 7. Through the reference
    // the answer of bindAction stays in the table.
    int& handle = boundHandles[size_t(decoded.entry * kCounts + decoded.count)];
    if (handle == kUnresolved)
        handle = target->bindAction(decoded);
    if (handle >= 0) {
        target->callBound(handle, subject, decoded);
        return;
    }
    if (handle == Target::kIgnored)
        return;
    // Left is kUnbound: the parameters are copied into a map by name, the form in which matches of
    // the regular expression are dispatched.
    QMap<QByteArray, QByteArray> parameters;
    for (int i = 0; i < decoded.count; ++i) {
        const ControlSequenceTable::Parameter& parameter = decoded.parameters[i];
        parameters.insert(*parameter.name, QByteArray(subject + parameter.begin, parameter.length));
    }
    target->invokeAction(*decoded.action, parameters, false);
}

TerminalParser::Call TerminalParser::callOfMatch(const char* subject, const TerminalGrammar& grammar,
                                                 Pcre2::JitContext* context, int count) const
{
    const QVector<QByteArray>& names = grammar.groupNames();
    Call call;
    // Visits at most the last nine groups and never group 0, the whole match: a count of 12 gives
    // 11 down to 3, a count of 4 gives 3 down to 1. Going down, a lower group replaces a higher
    // one of the same name.
    for (int g = count - 1; g >= std::max(count - 10, 0) + 1; --g) {
        const uint32_t b = Pcre2::groupBegin(g, context);
        if (b == Pcre2::UnsetOffset)
            continue;
        const QByteArray name = g < names.size() ? names[g] : QByteArray();
        // A group whose name starts with a capital names the action, with that letter made small:
        // CursorUp calls cursorUp. Other set groups become parameters.
        if (!name.isEmpty() && name[0] >= 'A' && name[0] <= 'Z') {
            call.action = name;
            call.action[0] = char(call.action[0] - 'A' + 'a');
        } else {
            call.parameters.insert(name, QByteArray(subject + b, int(Pcre2::groupEnd(g, context) - b)));
        }
    }
    return call;
}

void TerminalParser::dispatchMatch(const char* subject, const TerminalGrammar& grammar, Pcre2::JitContext* context,
                                   int count, bool protocol)
{
    const Call call = callOfMatch(subject, grammar, context, count);
    if (!call.action.isEmpty())
        target->invokeAction(call.action, call.parameters, protocol);
}
