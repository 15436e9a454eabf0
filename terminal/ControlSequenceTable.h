#pragma once
// Control sequences (CSI) without a regular-expression search: a complete, well-formed
// sequence is split by hand into private marker, parameters, intermediate and final byte, and
// the alternatives of the grammar that end in that marker, intermediate and final are tried in
// grammar order on the parameter text. Built once from the grammar's own alternatives; an
// alternative whose parameter form it does not know hands the sequence back to the grammar, so
// every sequence is dispatched exactly as the grammar would dispatch it.

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>

#include <functional>
#include <vector>

class ControlSequenceTable
{
public:
    // May an alternative that the table does not read match a sequence starting with these
    // bytes? Answered by the compiled grammar.
    using CanMatch = std::function<bool(const QByteArray& alternative, const QByteArray& start)>;

    // An empty table (usable() false) when the alternatives leave the control sequences open to
    // forms it cannot read.
    ControlSequenceTable() = default;
    ControlSequenceTable(const QByteArrayList& alternatives, const QHash<QByteArray, QByteArray>& aliases,
                         const CanMatch& canMatch);

    bool usable() const { return !keys.empty(); }

    // A parameter of a decoded sequence: its name and where its value lies in the sequence.
    struct Parameter {
        const QByteArray* name = nullptr;
        int begin = 0;
        int length = 0;
    };
    struct Decoded {
        const QByteArray* action = nullptr; // as the grammar's group names it, first letter lower
        Parameter parameters[2];
        int count = 0;
        // The alternative that read it, numbered from 0 below entryCount(): one alternative
        // with one count of parameters always calls the same thing, so callers resolve that once.
        int entry = -1;
    };
    int entryCount() const { return entries; }
    // Decodes the control sequence at bytes[at] into out, end one past it. False when the
    // grammar must decide: no control sequence there, one cut off by the end of the bytes, a
    // control or a byte of 0x80 and above inside it, or a form the table does not read.
    bool decode(const char* bytes, int length, int at, bool eightBit, Decoded& out, int& end) const;

private:
    // How one alternative reads the parameter text between the private marker and the
    // intermediate.
    enum class Form { None, OptionalDigits, Digits, DigitsAndSeparators, DigitsSeparatorsColons, Pair,
                      OptionalZero, Unread };
    struct Entry {
        Form form = Form::None;
        QByteArray action;
        QByteArray first;
        QByteArray second;
        int id = 0;
    };
    // What the scan of the parameter text saw, so that no form has to read it again.
    struct ParameterText {
        int begin = 0;
        int end = 0;
        int firstSeparator = -1; // of ';'
        int separators = 0;
        bool colons = false;
        bool others = false; // any byte of 0x30-0x3f that is not a digit, ';' or ':'
        bool firstDigitIsZero = false;
    };
    // The alternatives per key (private marker, intermediate, final), in grammar order.
    static int keyOf(char marker, char intermediate, char final)
    {
        const int m = marker == 0 ? 0 : marker - '<' + 1;
        const int i = intermediate == 0 ? 0 : intermediate - 0x20 + 1;
        return (m * kIntermediates + i) * kFinals + (final - 0x40);
    }
    static constexpr int kMarkers = 5;        // none, '<', '=', '>', '?'
    static constexpr int kIntermediates = 17; // none, 0x20-0x2f
    static constexpr int kFinals = 0x7f - 0x40;
    bool readAlternative(const QByteArray& alternative, const QHash<QByteArray, QByteArray>& aliases);
    // Whether entry reads the parameter text as its parameters; fills out when it does.
    static bool matches(const Entry& entry, const ParameterText& text, Decoded& out);

    std::vector<std::vector<Entry>> keys; // by keyOf; empty when the table is not usable
    QByteArray dropAction;
    int dropEntry = 0;
    int entries = 0;
};
