/*
 * Sorts the grammar's control-sequence alternatives into a table by marker, intermediate and final
 * byte, and decodes received sequences against it. The constructor takes the alternatives in
 * grammar order, readAlternative() files each one under its keys, and reading ends at the
 * catch-all; if that is not reached, the table is left empty. decode() then scans a sequence once
 * and lets matches() test the entries of its key in order, the first match winning. A false result
 * from decode() hands the sequence to the grammar, while a well-formed sequence that fits no entry
 * gets the catch-all's action.
 */
#include "terminal/ControlSequenceTable.h"

#include <QRegularExpression>

namespace {

// The introducer every control-sequence alternative of a grammar begins with, as written there.
const QByteArray kIntroducer = QByteArrayLiteral("(?:\\x1b\\[|\\x9b)");
// The alternative that takes any other well-formed control sequence.
const QByteArray kCatchAll = QByteArrayLiteral("(?:\\x1b\\[|\\x9b)[\\x30-\\x3f]*[\\x20-\\x2f]*[\\x40-\\x7e](?<");

bool isIntermediate(char c) { return c >= 0x20 && c <= 0x2f; }
bool isFinal(char c) { return c >= 0x40 && c <= 0x7e; }

QByteArray actionName(const QByteArray& group, const QHash<QByteArray, QByteArray>& aliases)
{
    QByteArray name = aliases.value(group, group);
    // Shifts by the fixed distance between the cases, so CursorUp gives cursorUp; this holds only
    // for a name that starts with A to Z.
    name[0] = char(name[0] - 'A' + 'a');
    return name;
}

// The characters a final part "(?<Name>...)" spells: literal characters and escaped
// punctuation, the last one possibly a class of literal characters. Empty when it is anything else.
QList<QByteArray> finalCharacters(const QByteArray& text)
{
    // One unit stands for one byte of the sequence and lists the characters allowed there: "[hl]"
    // gives the single unit "hl", while "\$p" gives "$" and "p".
    QList<QByteArray> units;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash before a letter or digit is a class or code such as \d, not a literal. It
        // falls through to the metacharacter test below, which rejects the whole text.
        if (c == '\\' && i + 1 < text.size() && !QChar::isLetterOrNumber(uchar(text[i + 1]))) {
            units << QByteArray(1, text[++i]);
        } else if (c == '[') {
            const int close = text.indexOf(']', i + 1);
            const QByteArray members = text.mid(i + 1, close - i - 1);
            // Escapes, ranges and negation would have to be expanded to know the members, so such
            // a class counts as unreadable.
            if (close < 0 || members.isEmpty() || members.contains('\\') || members.contains('-')
                || members.startsWith('^'))
                return {};
            units << members;
            i = close;
        } else if (QByteArray("\\[](){}|*+?.^$").contains(c)) {
            return {};
        } else {
            units << QByteArray(1, c);
        }
    }
    return units;
}

} // namespace

ControlSequenceTable::ControlSequenceTable(const QByteArrayList& alternatives,
                                           const QHash<QByteArray, QByteArray>& aliases, const CanMatch& canMatch)
{
    // 5 * 17 * 63 = 5355 lists, most of them possibly empty. It is this size, not the entries,
    // that makes usable() true.
    keys.resize(size_t(kMarkers * kIntermediates * kFinals));
    for (const QByteArray& alternative : alternatives) {
        if (alternative.startsWith(kCatchAll) && alternative.endsWith(">)")) {
            const QByteArray group = alternative.mid(kCatchAll.size(), alternative.size() - kCatchAll.size() - 2);
            if (!group.isEmpty() && group[0] >= 'A' && group[0] <= 'Z'
                && QRegularExpression(QStringLiteral("^\\w+$")).match(QString::fromLatin1(group)).hasMatch()) {
                dropAction = actionName(group, aliases);
                // The catch-all takes the last number, so entryCount() includes it. Later
                // alternatives are not read, because any well-formed control sequence has been
                // taken by then.
                dropEntry = entries++;
                return;
            }
        }
        // An alternative with another beginning may be skipped only if it can match neither form
        // of the introducer. Otherwise it could claim a sequence ahead of entries that follow it,
        // and the table would break the grammar's order.
        const bool read = alternative.startsWith(kIntroducer)
            ? readAlternative(alternative, aliases)
            : !canMatch(alternative, QByteArray("\x1b[")) && !canMatch(alternative, QByteArray("\x9b"));
        if (!read)
            break;
    }
    // Without the catch-all, or past an alternative it cannot read, the grammar decides alone.
    keys.clear();
    entries = 0;
}

// Splits the alternative from both ends: the marker at the front, the action group at the back,
// and what remains between them is the parameter form. After the introducer,
// "\?(?<n>\d*)(?<Name>[hl])" gives marker '?', form Digits and the finals 'h' and 'l'. A false
// result makes the constructor give up the whole table.
bool ControlSequenceTable::readAlternative(const QByteArray& alternative, const QHash<QByteArray, QByteArray>& aliases)
{
    QByteArray rest = alternative.mid(kIntroducer.size());
    char marker = 0;
    if (rest.startsWith("\\?")) {
        marker = '?';
        rest.remove(0, 2);
    } else if (!rest.isEmpty() && (rest[0] == '<' || rest[0] == '=' || rest[0] == '>')) {
        marker = rest[0];
        rest.remove(0, 1);
    }
    // The action group ends the alternative and holds the intermediate and final bytes.
    static const QRegularExpression actionGroup(QStringLiteral("\\(\\?<([A-Z]\\w*)>([^<>]*)\\)$"));
    const QRegularExpressionMatch action = actionGroup.match(QString::fromLatin1(rest));
    if (!action.hasMatch())
        return false;
    const QList<QByteArray> units = finalCharacters(action.captured(2).toLatin1());
    if (units.isEmpty() || units.size() > 2)
        return false;
    // Two units are an intermediate and a final, one is a final alone. The intermediate has to be
    // a single byte, as the entry is filed under just one.
    const char intermediate = units.size() == 2 ? units[0][0] : 0;
    if (units.size() == 2 && (units[0].size() != 1 || !isIntermediate(intermediate)))
        return false;
    for (char c : units.last())
        if (!isFinal(c))
            return false;

    Entry entry;
    entry.action = actionName(action.captured(1).toLatin1(), aliases);
    // Latin-1 turns each byte into one character, so an offset in the matched string is also an
    // offset in rest.
    const QString middle = QString::fromLatin1(rest.left(action.capturedStart()));
    // Matched against the text of a regular expression, not against received bytes. It accepts
    // nothing at all, one group of digits with or without separators, two digit groups joined by
    // an optional semicolon, or an optional zero.
    static const QRegularExpression parameterForm(QStringLiteral(
        "^(?:|\\(\\?<(?<one>[a-z]\\w*)>(?<body>\\\\d\\+\\)\\?|\\\\d\\*\\)|\\[\\\\d;\\]\\*\\)|\\[\\\\d;:\\]\\*\\))"
        "|\\(\\?<(?<first>[a-z]\\w*)>\\\\d\\*\\)\\(\\?:;\\(\\?<(?<second>[a-z]\\w*)>\\\\d\\*\\)\\)\\?|(?<zero>0\\?))$"));
    const QRegularExpressionMatch form = parameterForm.match(middle);
    if (!form.hasMatch() || entry.action == "checkControlCharacter") {
        // A form of its own: the grammar decides, provided that form reads only digits and
        // separators and so cannot reach into the marker, intermediate or final of another key.
        QString stripped = middle;
        // Group openers and \d go first, since their letters, angle brackets and backslash would
        // fail the check below although they add no other byte to what the form can read.
        stripped.remove(QRegularExpression(QStringLiteral("\\(\\?<[a-z]\\w*>")));
        stripped.remove(QStringLiteral("\\d"));
        if (stripped.contains(QRegularExpression(QStringLiteral("[^0-9;:()?*+{},\\[\\]]"))))
            return false;
        // The entry still takes its place in the list, so that decode() stops there instead of
        // letting a later alternative win.
        entry.form = Form::Unread;
    } else if (!form.captured(QStringLiteral("one")).isEmpty()) {
        entry.first = aliases.value(form.captured(QStringLiteral("one")).toLatin1(), form.captured(QStringLiteral("one")).toLatin1());
        const QString body = form.captured(QStringLiteral("body"));
        entry.form = body == QLatin1String("\\d+)?")  ? Form::OptionalDigits
                   : body == QLatin1String("\\d*)")   ? Form::Digits
                   : body == QLatin1String("[\\d;]*)") ? Form::DigitsAndSeparators
                                                       : Form::DigitsSeparatorsColons;
    } else if (!form.captured(QStringLiteral("first")).isEmpty()) {
        entry.form = Form::Pair;
        entry.first = aliases.value(form.captured(QStringLiteral("first")).toLatin1(), form.captured(QStringLiteral("first")).toLatin1());
        entry.second = aliases.value(form.captured(QStringLiteral("second")).toLatin1(), form.captured(QStringLiteral("second")).toLatin1());
    } else {
        entry.form = form.captured(QStringLiteral("zero")).isEmpty() ? Form::None : Form::OptionalZero;
    }
    entry.id = entries++;
    // A class of finals files the same entry, with the same id, under several keys.
    for (char final : units.last())
        keys[size_t(keyOf(marker, intermediate, final))].push_back(entry);
    return true;
}

inline bool ControlSequenceTable::matches(const Entry& entry, const ParameterText& text, Decoded& out)
{
    const auto add = [&](const QByteArray& name, int from, int to) {
        // Keeps a pointer to the entry's own name, so a Decoded may be used only while the table
        // exists unchanged.
        out.parameters[out.count++] = {&name, from, to - from};
    };
    const int begin = text.begin;
    const int end = text.end;
    const bool digitsAndSeparators = !text.others && !text.colons;
    out.count = 0;
    switch (entry.form) {
    case Form::None:
        return begin == end;
    case Form::OptionalZero:
        return begin == end || (end - begin == 1 && text.firstDigitIsZero);
    case Form::OptionalDigits:
    case Form::Digits:
        if (!digitsAndSeparators || text.separators > 0)
            return false;
        // An optional group that matched no digits reports no parameter, whereas \d* matches the
        // empty text and reports one of length 0.
        if (begin < end || entry.form == Form::Digits)
            add(entry.first, begin, end);
        return true;
    case Form::DigitsAndSeparators:
    case Form::DigitsSeparatorsColons:
        if (text.others || (text.colons && entry.form == Form::DigitsAndSeparators))
            return false;
        add(entry.first, begin, end);
        return true;
    case Form::Pair:
        if (!digitsAndSeparators || text.separators > 1)
            return false;
        // "12" reports only the first parameter, "12;5" reports 12 and 5, and ";5" reports an
        // empty first one and 5.
        if (text.separators == 0) {
            add(entry.first, begin, end);
        } else {
            add(entry.first, begin, text.firstSeparator);
            add(entry.second, text.firstSeparator + 1, end);
        }
        return true;
    case Form::Unread:
        break;
    }
    return false;
}

// For ESC [ ? 2 5 h at 0 the marker is '?', the parameter text runs from 3 to 5 and end becomes 6.
// The key is (4 * 17 + 0) * 63 + 40 = 4324. at must be below length, as the first byte is read
// without a test.
bool ControlSequenceTable::decode(const char* bytes, int length, int at, bool eightBit, Decoded& out, int& end) const
{
    if (keys.empty())
        return false;
    int p = at;
    if (bytes[p] == 0x1b && p + 1 < length && bytes[p + 1] == '[')
        p += 2;
    else if (uint8_t(bytes[p]) == 0x9b && eightBit)
        p += 1;
    else
        return false;
    char marker = 0;
    if (p < length && bytes[p] >= '<' && bytes[p] <= '?')
        marker = bytes[p++];
    ParameterText text;
    text.begin = p;
    text.firstDigitIsZero = p < length && bytes[p] == '0';
    // Counted in locals, so that the loop keeps them in registers.
    int separators = 0;
    int firstSeparator = -1;
    bool colons = false;
    bool others = false;
    for (; p < length; ++p) {
        const uint8_t c = uint8_t(bytes[p]);
        // One comparison is enough: below '0' the difference is negative and turns into a huge
        // unsigned number.
        if (unsigned(c - '0') <= 9u)
            continue;
        if (c < 0x30 || c > 0x3f)
            break;
        if (c == ';') {
            if (separators++ == 0)
                firstSeparator = p;
        } else if (c == ':') {
            colons = true;
        } else {
            // Also reached by a marker character that does not come first, as only the leading one
            // is taken as the marker.
            others = true;
        }
    }
    text.end = p;
    text.separators = separators;
    text.firstSeparator = firstSeparator;
    text.colons = colons;
    text.others = others;
    char intermediate = 0;
    int intermediates = 0;
    for (; p < length && isIntermediate(bytes[p]); ++p, ++intermediates)
        intermediate = bytes[p];
    // The final has to lie in 0x40 to 0x7e, which also keeps keyOf() inside the table.
    if (p >= length || !isFinal(bytes[p]))
        return false;
    // Written before the look-up, so it changes even when an Unread entry leads to false; it has
    // meaning only with a true result.
    end = p + 1;
    // No key holds two intermediates, so a sequence with more goes straight to the catch-all.
    if (intermediates <= 1) {
        for (const Entry& entry : keys[size_t(keyOf(marker, intermediate, bytes[p]))]) {
            if (entry.form == Form::Unread)
                return false;
            if (matches(entry, text, out)) {
                out.action = &entry.action;
                out.entry = entry.id;
                return true;
            }
        }
    }
    out.action = &dropAction;
    out.count = 0;
    out.entry = dropEntry;
    return true;
}
