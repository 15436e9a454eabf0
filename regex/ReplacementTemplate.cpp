/*
 * Turns a replacement string into encoded bytes plus a list of group references, then splices
 * group text into a copy of those bytes for each match. build scans the string as characters and
 * feeds a TemplateWriter, which encodes the literal text and yields the byte offset that each
 * reference records. expand relies on those offsets, so bytes and references must stay together as
 * build left them. For UTF-16 and UTF-32 codecs the splicing happens in UTF-8, and the finished
 * result is converted last.
 */
#include "regex/ReplacementTemplate.h"

#include "regex/CodecText.h"
#include "regex/OnigRegion64.h"

#include <QTextCodec>
#include <QTextEncoder>

#include <climits>

namespace {

// Accepts ASCII digits and letters only; digits of other scripts give -1, which hexNumber passes
// on as a failure.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The value of `digits` hexadecimal digits at `at`, or -1 when there are too few or one is
// not a digit.
int hexNumber(const QString& text, int at, int digits)
{
    if (at < 0 || at + digits > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = hexValue(text[at + i]);
        if (digit < 0)
            return -1;
        // For "1B" the value goes from 1 to 1 * 16 + 11 = 27.
        value = value * 16 + digit;
    }
    return value;
}

bool isNameCharacter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Names are compared byte for byte, case included. The pointer returned refers into regex->names
// and holds only while that list is unchanged; a null regex or an unknown name gives null.
const PatternProgramName* findName(const PatternProgram* regex, const QByteArray& name)
{
    if (regex == nullptr)
        return nullptr;
    for (const PatternProgramName& entry : regex->names) {
        if (entry.name.size() == size_t(name.size())
            && entry.name.compare(0, entry.name.size(), name.constData(), size_t(name.size())) == 0)
            return &entry;
    }
    return nullptr;
}

// Builds the template text piece by piece. Literal text is collected as characters and
// encoded when a reference needs its byte offset, so that the scan never mistakes the trail
// byte of a multi-byte character (0x5C in Shift_JIS, Big5, GBK) for a backslash.
class TemplateWriter
{
public:
    // IgnoreHeader keeps the encoder from putting a byte order mark into the template.
    explicit TemplateWriter(QTextCodec* codec) : encoder(codec, QTextCodec::IgnoreHeader) {}

    void append(QChar c) { pending.append(c); }
    void append(const QString& s) { pending.append(s); }
    // Encodes the pending text first, because the length of bytes is the right position only once
    // everything before the reference is in it.
    int offset()
    {
        flush();
        return bytes.size();
    }
    QByteArray finish()
    {
        flush();
        return bytes;
    }

private:
    // A surrogate pair in literal text arrives as two appends; encoding it here, in one call,
    // keeps its halves together.
    void flush()
    {
        if (!pending.isEmpty())
            bytes += encoder.fromUnicode(pending);
        pending.clear();
    }

    QTextEncoder encoder;
    QString pending;
    QByteArray bytes;
};

// The character of the escape at text[i] (a backslash or dollar sign) and the number of
// characters it replaces; 0 when there is no escape there.
int readEscape(const QString& text, int i, QTextCodec* textCodec, QString& value)
{
    if (i + 1 >= text.size())
        return 0;
    switch (text[i + 1].unicode()) {
    case '\\': value = QStringLiteral("\\"); return 2;
    case 'a': value = QChar(0x07); return 2;
    case 'b': value = QChar(0x08); return 2;
    case 'e': value = QChar(0x1B); return 2;
    case 'f': value = QChar(0x0C); return 2;
    case 'n': value = QChar(0x0A); return 2;
    case 'r': value = QChar(0x0D); return 2;
    case 't': value = QChar(0x09); return 2;
    case 'v': value = QChar(0x0B); return 2;
    case 'u': {
        const int unit = hexNumber(text, i + 2, 4);
        if (unit < 0)
            return 0;
        int consumed = 6;
        if (QChar::isHighSurrogate(uint(unit))) {
            // The low half's digits stand 6 characters further on; the two between (its
            // prefix) are not examined.
            const int low = hexNumber(text, i + 8, 4);
            if (low < 0 || !QChar::isLowSurrogate(uint(low)))
                return 0;
            value = QString(QChar(ushort(unit))) + QChar(ushort(low));
            consumed = 12;
        } else {
            if (QChar::isLowSurrogate(uint(unit)) || QChar::isNonCharacter(uint(unit)))
                return 0;
            value = QChar(ushort(unit));
        }
        // A character the codec cannot write stays as typed rather than becoming '?'.
        return textCodec->canEncode(value) ? consumed : 0;
    }
    case 'x': {
        // The two digits name a character, not a raw byte: \xE9 in a UTF-8 template becomes the
        // two bytes C3 A9.
        const int code = hexNumber(text, i + 2, 2);
        if (code < 0)
            return 0;
        value = QChar(ushort(code));
        return textCodec->canEncode(value) ? 4 : 0;
    }
    default:
        return 0;
    }
}

} // namespace

std::unique_ptr<ReplacementTemplate> ReplacementTemplate::build(QTextCodec* codec,
                                                               const QString& replacement,
                                                               bool parse,
                                                               const PatternProgram* regex)
{
    auto result = std::make_unique<ReplacementTemplate>();
    result->codec = codec;
    result->viaUtf8 = isUtf16Codec(codec) || isUtf32Codec(codec);
    QTextCodec* textCodec = result->viaUtf8 || codec == nullptr
        ? QTextCodec::codecForMib(106)
        : codec;
    // The writer encodes with textCodec, not codec, so every offset recorded below counts bytes of
    // the intermediate UTF-8 text when viaUtf8 is set.
    TemplateWriter writer(textCodec);
    if (!parse) {
        writer.append(replacement);
        result->bytes = writer.finish();
        return result;
    }

    const QString& text = replacement;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') && c != QLatin1Char('$')) {
            writer.append(c);
            ++i;
            continue;
        }
        // readEscape has no case for a dollar sign, so \$ is settled here. Taking both characters
        // at once keeps the second from opening a reference: \$1 gives the text $1.
        if (c == QLatin1Char('\\') && i + 1 < text.size()
            && (text[i + 1] == QLatin1Char('\\') || text[i + 1] == QLatin1Char('$'))) {
            writer.append(text[i + 1]);
            i += 2;
            continue;
        }
        QString value;
        if (const int consumed = readEscape(text, i, textCodec, value)) {
            writer.append(value);
            i += consumed;
            continue;
        }
        // Takes a single digit, so $12 means group 1 followed by a literal 2; group 12 has to be
        // written ${12}.
        if (i + 1 < text.size() && text[i + 1].unicode() >= '0' && text[i + 1].unicode() <= '9') {
            result->references.append({writer.offset(), text[i + 1].unicode() - '0', QByteArray()});
            i += 2;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('{')) {
            // Without a closing brace, or with a name that is empty or holds another character
            // than those of isNameCharacter, control falls through and the text stays as typed.
            const int close = text.indexOf(QLatin1Char('}'), i + 2);
            if (close >= 0) {
                const QString name = text.mid(i + 2, close - i - 2).trimmed();
                bool valid = !name.isEmpty();
                bool digits = true;
                for (const QChar n : name) {
                    valid = valid && isNameCharacter(n);
                    digits = digits && n.unicode() >= '0' && n.unicode() <= '9';
                }
                if (valid) {
                    // Lossless, since a valid name holds ASCII characters only.
                    const QByteArray nameBytes = name.toLatin1();
                    int group = 0;
                    bool known = true;
                    if (digits) {
                        // Saturates at INT_MAX instead of overflowing: up to 214748363 another
                        // digit still fits, and INT_MAX itself is above that limit, so further
                        // digits leave it there.
                        for (const QChar d : name)
                            group = group > (INT_MAX - 9) / 10 ? INT_MAX : group * 10 + (d.unicode() - '0');
                    } else if (const PatternProgramName* entry = findName(regex, nameBytes)) {
                        // A single group is settled now; with several, which one took part differs
                        // from match to match, so -1 leaves the choice to expand.
                        group = entry->groups.size() == 1 ? entry->groups.front() : -1;
                    } else {
                        known = false;
                    }
                    // A name that no group carries is dropped with its braces.
                    if (known)
                        result->references.append({writer.offset(), group, nameBytes});
                    i = close + 1;
                    continue;
                }
            }
        }
        // Reached by a backslash or dollar sign that opens nothing. Just that one character is
        // taken, and the scan goes on with the next.
        writer.append(c);
        ++i;
    }
    result->bytes = writer.finish();
    return result;
}

QByteArray ReplacementTemplate::expand(const PatternProgram* regex, const OnigRegion64* region,
                                       ReplacementGetText getText, void* userData) const
{
    QByteArray result = bytes;
    // Runs from the last reference to the first, so an insertion never moves an offset still to be
    // used. For a$1b$2 the bytes are "ab" with offsets 1 and 2; groups "XY" and "Z" give "abZ",
    // then "aXYbZ". References sharing an offset also come out in order.
    for (int k = references.size() - 1; k >= 0; --k) {
        const ReplacementReference& reference = references[k];
        int group = reference.group;
        if (group == -1) {
            // A name several groups carry: the last of them that took part, else the last.
            const PatternProgramName* entry = findName(regex, reference.name);
            if (entry == nullptr || entry->groups.empty())
                continue;
            group = entry->groups.back();
            for (auto it = entry->groups.rbegin(); it != entry->groups.rend(); ++it) {
                if (onigRegionBegin(region, *it) != -1) {
                    group = *it;
                    break;
                }
            }
        }
        const int64_t begin = onigRegionBegin(region, group);
        // A begin of -1 marks a group that took no part in the match; its reference then adds
        // nothing.
        if (group < 0 || begin == -1 || getText == nullptr)
            continue;
        QByteArray text = getText(begin, onigRegionEnd(region, group) - begin, userData);
        // Group text comes in the searched text's codec; a UTF-8 template takes it as UTF-8.
        if (viaUtf8 && codec != nullptr)
            text = codec->toUnicode(text).toUtf8();
        result.insert(reference.offset, text);
    }
    if (viaUtf8 && codec != nullptr)
        result = encodeWithoutBom(codec, QString::fromUtf8(result));
    return result;
}
