#include "document/DocumentCharset.h"

#include "base/SpinLock.h"
#include "document/CSuperBufferBase.h"
#include "document/Document.h"
#include "document/WideLineEnds.h"
#include "regex/BoundedCharLength.h"

#include <QTextCodec>

#include <algorithm>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

// Per lead byte, the encoded marks starting with it: key = the mark's bytes read big-endian
// (only the last four survive), value = the mark's byte length. Only lead bytes 0x80 and above
// are ever looked up, so ASCII text never reaches a map and only those byLead are filled.
struct CombiningMarkTable {
    std::array<std::unique_ptr<std::unordered_map<uint32_t, uint8_t>>, 256> byLead;
};

namespace {

uint32_t markKey(const uint8_t* bytes, int length)
{
    uint32_t key = 0;
    for (int i = 0; i < length; ++i)
        key = (key << 8) | bytes[i];
    return key;
}

constexpr QTextCodec::ConversionFlags plainFlags = QTextCodec::IgnoreHeader;

QString decode(QTextCodec* codec, const char* bytes, int64_t length)
{
    if (length <= 0)
        return QString();
    if (!codec)
        return QString::fromLatin1(bytes, int(length));
    // A fresh state per call: nothing partial is carried over, a leading U+FEFF stays a
    // character, and pool threads may decode at the same time.
    QTextCodec::ConverterState state(plainFlags);
    QString text = codec->toUnicode(bytes, int(length), &state);
    // The bytes of a sequence cut off at the end wait in the state for the rest of it, which
    // never comes: each shows as a replacement character, as a stray byte elsewhere does,
    // instead of vanishing from the text.
    if (state.remainingChars > 0)
        text.append(QString(state.remainingChars, QChar::ReplacementCharacter));
    return text;
}

QByteArray encode(QTextCodec* codec, const QString& text)
{
    if (!codec)
        return text.toLatin1();
    QTextCodec::ConverterState state(plainFlags);
    return codec->fromUnicode(text.constData(), text.size(), &state);
}

std::unique_ptr<CombiningMarkTable> buildMarkTable(QTextCodec* codec)
{
    auto table = std::make_unique<CombiningMarkTable>();
    bool entered = false;
    auto enter = [&](uint32_t code) {
        const QString text = QString::fromUcs4(&code, 1);
        QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull | QTextCodec::IgnoreHeader);
        const QByteArray bytes = codec->fromUnicode(text.constData(), text.size(), &state);
        if (state.invalidChars != 0 || bytes.isEmpty() || bytes.size() > 255)
            return;
        if (decode(codec, bytes.constData(), bytes.size()) != text)
            return;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        if (data[0] < 0x80)
            return;
        auto& slot = table->byLead[data[0]];
        if (!slot)
            slot = std::make_unique<std::unordered_map<uint32_t, uint8_t>>();
        (*slot)[markKey(data, bytes.size())] = uint8_t(bytes.size());
        entered = true;
    };
    for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
        if (QChar::isMark(code))
            enter(code);
    }
    // The skin-tone modifiers are symbols, not marks, but belong to the emoji before them.
    for (uint32_t code = 0x1F3FB; code <= 0x1F3FF; ++code)
        enter(code);
    if (!entered)
        table.reset();
    return table;
}

// Codec -> table (null for a codec without marks). Guarded by lock; tables live until exit.
struct MarkTableCache {
    SpinLock lock;
    std::map<QTextCodec*, std::unique_ptr<CombiningMarkTable>> tables;
};

MarkTableCache& markTableCache()
{
    static MarkTableCache cache;
    return cache;
}

uint8_t readByteOfDocument(int64_t position, void* userData)
{
    return uint8_t(static_cast<const Document*>(userData)->CharAt(position));
}

uint64_t documentTextVersion(const void* userData)
{
    const CSuperBufferBase* buffer = static_cast<const Document*>(userData)->buffer.get();
    return buffer ? buffer->TextVersion() : 0;
}

} // namespace

const CombiningMarkTable* combiningMarkTable(QTextCodec* codec)
{
    if (!codec)
        return nullptr;
    MarkTableCache& cache = markTableCache();
    {
        std::lock_guard<SpinLock> guard(cache.lock);
        const auto found = cache.tables.find(codec);
        if (found != cache.tables.end())
            return found->second.get();
    }
    // Built outside the lock (about a million code points are tried); a table another thread
    // entered meanwhile wins.
    std::unique_ptr<CombiningMarkTable> built = buildMarkTable(codec);
    std::lock_guard<SpinLock> guard(cache.lock);
    auto inserted = cache.tables.emplace(codec, std::move(built));
    return inserted.first->second.get();
}

int combiningMarkLength(const CombiningMarkTable* table, const uint8_t* bytes, int length)
{
    if (!table || length <= 0 || bytes[0] < 0x80)
        return 0;
    const auto& slot = table->byLead[bytes[0]];
    if (!slot)
        return 0;
    const auto found = slot->find(markKey(bytes, length));
    return found == slot->end() ? 0 : found->second;
}

DocumentCharset::DocumentCharset(Document& owner) : document(&owner)
{
    subject.readByte = &readByteOfDocument;
    subject.userData = document;
    subject.textVersion = &documentTextVersion;
    SetEncoding(&CallbackEncodingUTF8);
}

DocumentCharset::~DocumentCharset() = default;

bool DocumentCharset::SetEncoding(const CallbackEncoding* newEncoding)
{
    if (!newEncoding || newEncoding == encoding)
        return false;
    encoding = newEncoding;
    codec = QTextCodec::codecForName(newEncoding->name);
    // Qt knows ISO-8859-11 only by the name of its near twin; without any codec (EUC-TW) the
    // text decodes byte for byte as Latin-1 rather than not at all.
    if (!codec && qstricmp(newEncoding->name, "ISO-8859-11") == 0)
        codec = QTextCodec::codecForName("TIS-620");
    marks = combiningMarkTable(codec);
    return true;
}

int64_t DocumentCharset::Length() const { return document->Length(); }

int DocumentCharset::EncodingCharLength(int64_t pos) const
{
    if (encoding->isSingleByte())
        return 1;
    const int length = encoding->mbc_enc_len_cb(&subject, pos);
    return length > 0 ? length : 1;
}

int64_t DocumentCharset::CharHead(int64_t pos, bool toNext) const
{
    return onigCharHead(subject, encoding, pos, toNext);
}

int64_t DocumentCharset::PreviousHead(int64_t pos) const
{
    if (pos <= 0)
        return 0;
    if (encoding->isSingleByte())
        return pos - 1;
    return encoding->left_adjust_char_head_cb(&subject, 0, pos - 1);
}

int DocumentCharset::MarkLengthAt(int64_t pos) const
{
    if (!marks)
        return 0;
    const uint8_t lead = ByteAt(pos);
    if (lead < 0x80 || !marks->byLead[lead])
        return 0;
    uint8_t bytes[8];
    const int length = std::min(EncodingCharLength(pos), int(sizeof bytes));
    for (int i = 0; i < length; ++i)
        bytes[i] = ByteAt(pos + i);
    return combiningMarkLength(marks, bytes, length);
}

int64_t DocumentCharset::CharLengthInBuffer(const char* bytes, int64_t limit) const
{
    if (limit <= 0)
        return 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes);
    auto lengthAt = [&](int64_t offset) { return boundedCharLength(*encoding, bytes + offset, limit - offset); };
    int64_t length = lengthAt(0);
    const WideLineEnds* wide = WideLineEnds::For(encoding);
    const bool lineEnd = wide ? wide->First(bytes, limit) != 0 : bytes[0] == '\r' || bytes[0] == '\n';
    while (marks && !lineEnd && length < limit) {
        const int markBytes = lengthAt(length);
        const int mark = combiningMarkLength(marks, data + length, markBytes);
        if (mark == 0 || length + mark > limit)
            break;
        length += mark;
    }
    return length;
}

bool DocumentCharset::LineEndBefore(int64_t pos) const
{
    if (pos <= 0)
        return false;
    if (const WideLineEnds* wide = document->buffer->WideEnds())
        return pos >= wide->Width() && wide->KindAt(*document->buffer, pos - wide->Width()) != 0;
    const uint8_t before = ByteAt(pos - 1);
    return before == '\r' || before == '\n';
}

int64_t DocumentCharset::SkipMarks(int64_t pos, int dir) const
{
    const int64_t length = Length();
    while (pos > 0 && pos < length && !LineEndBefore(pos)) {
        const int mark = MarkLengthAt(pos);
        if (mark == 0)
            break;
        pos = dir > 0 ? pos + mark : PreviousHead(pos);
    }
    return pos;
}

int64_t DocumentCharset::MovePositionOutsideChar(int64_t pos, int dir, bool checkLineEnd) const
{
    const int64_t length = Length();
    if (pos <= 0)
        return 0;
    if (pos >= length)
        return length;
    pos = SkipMarks(CharHead(pos, dir > 0), dir);
    if (checkLineEnd && pos > 0 && pos < length) {
        // CR LF: two bytes, or two whole units of UTF-16 or UTF-32.
        const int unit = encoding->min_enc_len;
        if (unit == 1 ? ByteAt(pos - 1) == '\r' && ByteAt(pos) == '\n' : document->buffer->CrLfAt(pos - unit))
            pos += dir > 0 ? unit : -unit;
    }
    return std::clamp<int64_t>(pos, 0, length);
}

int64_t DocumentCharset::MoveByCharacters(int64_t pos, int64_t n) const
{
    if (n == 0)
        return pos;
    const int64_t length = Length();
    const int dir = n > 0 ? 1 : -1;
    int64_t p = MovePositionOutsideChar(pos, -1, true);
    for (int64_t remaining = n;; remaining -= dir) {
        if (dir > 0 && p >= length)
            return length;
        if (dir < 0 && p <= 0)
            return 0;
        p = MovePositionOutsideChar(p + dir, dir, true);
        if (remaining == dir)
            return p;
    }
}

uint32_t DocumentCharset::CodePointAt(int64_t pos) const
{
    const uint8_t lead = ByteAt(pos);
    // The shortcut holds only where ASCII bytes stand for themselves; in UTF-16 and UTF-32 a
    // byte below 0x80 is half of a unit.
    if (lead < 0x80 && encoding->min_enc_len == 1)
        return lead;
    if (encoding == &CallbackEncodingUTF8)
        return onigCodeAt(subject, encoding, pos, Length());
    char bytes[8];
    const int length = std::min(EncodingCharLength(pos), int(sizeof bytes));
    for (int i = 0; i < length; ++i)
        bytes[i] = char(ByteAt(pos + i));
    const QString text = decode(codec, bytes, length);
    if (text.isEmpty())
        return 0;
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

uint32_t DocumentCharset::ContainingCodePoint(int64_t pos) const
{
    if (encoding->isSingleByte())
        return ByteAt(pos);
    const int64_t head = encoding->left_adjust_char_head_cb(&subject, 0, pos);
    return encoding->mbc_to_code_cb(&subject, head, Length());
}

bool DocumentCharset::IsCodeCtype(uint32_t code, int type) const
{
    return encoding->library->is_code_ctype(code, unsigned(type)) != 0;
}

bool DocumentCharset::IsCtypeAt(int64_t pos, int type) const
{
    return IsCodeCtype(ContainingCodePoint(pos), type);
}

QString DocumentCharset::ToUnicode(const char* bytes, int64_t length) const
{
    return decode(codec, bytes, length);
}

QByteArray DocumentCharset::FromUnicode(const QString& text) const { return encode(codec, text); }

uint32_t DocumentCharset::ChangeCaseOf(uint32_t code, int mode)
{
    switch (mode) {
    case 0:
        return QChar::toLower(code);
    case 1:
        return QChar::toUpper(code);
    case 2:
        return QChar::toTitleCase(code);
    case 3: {
        const bool lower =
            code < 128 ? (code >= 'a' && code <= 'z') : QChar::category(code) == QChar::Letter_Lowercase;
        return lower ? QChar::toUpper(code) : QChar::toLower(code);
    }
    default:
        return code;
    }
}

QByteArray DocumentCharset::ChangeCase(const QByteArray& bytes, int mode) const
{
    QVector<uint> codes = decode(codec, bytes.constData(), bytes.size()).toUcs4();
    bool changed = false;
    for (uint& code : codes) {
        const uint converted = ChangeCaseOf(code, mode);
        if (converted != code) {
            code = converted;
            changed = true;
        }
    }
    if (!changed)
        return bytes;
    return encode(codec, QString::fromUcs4(codes.constData(), codes.size()));
}
