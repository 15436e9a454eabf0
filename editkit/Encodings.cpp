#include "editkit/Encodings.h"

#include "base/AsciiPrefix.h"
#include "editkit/UniversalChardet.h"
#include "platform/SystemCodec.h"
#include "regex/CallbackEncoding.h"
#include "regex/Utf8Validity.h"

#include <QTextCodec>

#include <algorithm>
#include <array>
#include <cstring>
#include <emmintrin.h>
#include <new>

namespace {

QTextCodec* namedCodec(const char* name)
{
    QTextCodec* codec = QTextCodec::codecForName(name);
    Q_ASSERT(codec);
    return codec;
}

// The system's codec, or fallback when Qt does not know the locale's character set.
QTextCodec* systemCodec(QTextCodec* fallback)
{
    QTextCodec* codec = QTextCodec::codecForName(systemCodecName());
    return codec ? codec : fallback;
}

// The encodings a document holds as the file's bytes, in the order a look-up prefers them.
const std::array<const CallbackEncoding*, CallbackEncodingCount>& heldEncodings()
{
    static const std::array<const CallbackEncoding*, CallbackEncodingCount> list = [] {
        static const char* const names[CallbackEncodingCount] = {
            "US-ASCII",    "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4", "ISO-8859-5",
            "ISO-8859-6",  "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11",
            "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16", "UTF-8",      "UTF-16BE",
            "UTF-16LE",    "UTF-32BE",    "UTF-32LE",    "EUC-JP",      "EUC-TW",     "EUC-KR",
            "EUC-CN",      "Shift_JIS",   "CP932",       "KOI8",        "KOI8-R",     "CP1251",
            "Big5",        "GB18030"};
        std::array<const CallbackEncoding*, CallbackEncodingCount> records{};
        for (int i = 0; i < CallbackEncodingCount; ++i) {
            records[size_t(i)] = callbackEncodingByName(names[i]);
            Q_ASSERT(records[size_t(i)]);
        }
        return records;
    }();
    return list;
}

// The name Qt knows a codec by, for the names the charset detector reports that Qt has under
// another name; any other name as it is.
QByteArray detectorAlias(const QByteArray& name)
{
    static const struct
    {
        const char* detector;
        const char* qt;
    } aliases[] = {{"UHC", "windows-949"}, {"ISO-8859-11", "TIS-620"}};
    for (const auto& alias : aliases) {
        if (name.compare(alias.detector, Qt::CaseInsensitive) == 0)
            return QByteArray(alias.qt);
    }
    return name;
}

} // namespace

QTextCodec* utf8Codec()
{
    static QTextCodec* const codec = namedCodec("UTF-8");
    return codec;
}

QTextCodec* utf16BECodec()
{
    static QTextCodec* const codec = namedCodec("UTF-16BE");
    return codec;
}

QTextCodec* utf16LECodec()
{
    static QTextCodec* const codec = namedCodec("UTF-16LE");
    return codec;
}

QTextCodec* utf32BECodec()
{
    static QTextCodec* const codec = namedCodec("UTF-32BE");
    return codec;
}

QTextCodec* utf32LECodec()
{
    static QTextCodec* const codec = namedCodec("UTF-32LE");
    return codec;
}

int bomLength(const QByteArray& bytes, QTextCodec* codec)
{
    if (!codec)
        return 0;
    const QByteArray mark = bomForCodec(codec->name());
    return !mark.isEmpty() && bytes.startsWith(mark) ? mark.size() : 0;
}

namespace {

// Bytes 0-6 and 14-31 count towards binary content; 7, 8, 11 and 12 (bell, backspace,
// vertical tab, form feed) are neutral; every other byte is text.
inline bool countedControl(unsigned char c)
{
    return c <= 6 || (c >= 14 && c <= 31);
}

inline bool neutralControl(unsigned char c)
{
    return c == 7 || c == 8 || c == 11 || c == 12;
}

// 7-bit text in an escape-based encoding: it designates a character set (ESC $ ..., ESC ( ...,
// ESC ) ...), holds no terminal control sequence (ESC [) and, besides its escape, shift-out and
// shift-in bytes, fewer than ten control bytes.
bool isEscapeEncodedText(const char* data, int length)
{
    bool designates = false;
    int controls = 0;
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80)
            return false;
        if (c == 0x1b) {
            const char next = i + 1 < length ? data[i + 1] : 0;
            if (next == '[')
                return false;
            designates = designates || next == '$' || next == '(' || next == ')';
        } else if (c != 0x0e && c != 0x0f && countedControl(c) && ++controls >= 10) {
            return false;
        }
    }
    return designates;
}

bool controlBytesSayBinary(const char* data, int length);

} // namespace

bool isBinaryData(const char* data, int length)
{
    if (!data || length <= 0)
        return false;
    return controlBytesSayBinary(data, length) && !isEscapeEncodedText(data, length);
}

namespace {

bool controlBytesSayBinary(const char* data, int length)
{
    const auto first = static_cast<unsigned char>(data[0]);
    if ((first == 0 || first >= 254)
        && QTextCodec::codecForUtfText(QByteArray::fromRawData(data, std::min(length, 4)), nullptr))
        return false;
    int controls = 0;
    bool onlyControls = true;
    int i = 0;
    if (length > 10) {
        // Ten counted bytes anywhere make the data binary; otherwise it is binary only when no
        // byte is text. (Very short data has its own rule, below.)
        const __m128i zero = _mm_setzero_si128();
        __m128i text = zero;
        const auto classify = [&text, zero](const char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(6)), v);
            const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(14));
            const __m128i high = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(17)), shifted);
            const __m128i counted = _mm_or_si128(low, high);
            const __m128i neutral = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(7)), _mm_cmpeq_epi8(v, _mm_set1_epi8(8))),
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(11)), _mm_cmpeq_epi8(v, _mm_set1_epi8(12))));
            text = _mm_or_si128(text, _mm_cmpeq_epi8(_mm_or_si128(counted, neutral), zero));
            return counted;
        };
        for (; i + 32 <= length; i += 32) {
            const __m128i a = classify(data + i);
            const __m128i b = classify(data + i + 16);
            if (_mm_movemask_epi8(_mm_or_si128(a, b))) {
                controls += __builtin_popcount(unsigned(_mm_movemask_epi8(a)))
                    + __builtin_popcount(unsigned(_mm_movemask_epi8(b)));
                if (controls >= 10)
                    return true;
            }
        }
        onlyControls = _mm_movemask_epi8(text) == 0;
    }
    for (; i < length; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (countedControl(c)) {
            ++controls;
            if (controls == 10)
                return true;
            if (length <= 10 && controls * 2 >= length)
                return true;
        } else if (!neutralControl(c)) {
            onlyControls = false;
        }
    }
    return onlyControls;
}

} // namespace

namespace {

constexpr int DetectionHead = 24 * 1024;
constexpr int DetectionBudget = 48 * 1024;

// One past the last byte below 0x30 in [from, to), or from when there is none. Such a byte
// (line ends, blanks, most punctuation) is never part of a multi-byte character in any
// ASCII-based encoding, so text cut there keeps its characters whole.
int cutAfterSafeByte(const char* data, int from, int to)
{
    for (int i = to - 1; i >= from; --i) {
        if (static_cast<unsigned char>(data[i]) < 0x30)
            return i + 1;
    }
    return from;
}

bool hasHighByte(const char* data, int length)
{
    unsigned char any = 0;
    for (int i = 0; i < length; ++i)
        any |= static_cast<unsigned char>(data[i]);
    return any & 0x80;
}

// What the detector reads of a long sample: its start, then the pieces of the rest (lines, or
// at most 4 KiB cut at a safe byte) that hold non-ASCII bytes, up to 48 KiB in all. The
// detector's statistics settle long before that, while it reads only a few MiB a second.
QByteArray detectionSample(const QByteArray& sample)
{
    if (sample.size() <= DetectionBudget)
        return sample;
    const char* data = sample.constData();
    const int size = sample.size();
    int position = cutAfterSafeByte(data, 0, DetectionHead);
    if (position == 0)
        position = DetectionHead;
    QByteArray reduced(data, position);
    while (position < size && reduced.size() < DetectionBudget) {
        const int window = std::min(size - position, 4096);
        const void* lf = std::memchr(data + position, '\n', size_t(window));
        int end = lf ? int(static_cast<const char*>(lf) - data) + 1 : cutAfterSafeByte(data, position, position + window);
        if (end == position)
            end = position + window;
        const int length = end - position;
        if (hasHighByte(data + position, length)) {
            if (reduced.size() + length > DetectionBudget)
                break;
            reduced.append(data + position, length);
        }
        position = end;
    }
    return reduced;
}

// A lead byte followed by fewer continuation bytes than its character needs.
bool isCutCharacter(const uint8_t* p, size_t n)
{
    if (n == 0 || p[0] < 0xC2 || p[0] > 0xF4)
        return false;
    const size_t needed = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
    if (n >= needed)
        return false;
    for (size_t i = 1; i < n; ++i) {
        if (!isUtf8Continuation(p[i]))
            return false;
    }
    return true;
}

} // namespace

int utf8SampleLength(const QByteArray& sample, bool cut)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(sample.constData());
    const size_t n = size_t(sample.size());
    const size_t whole = validUtf8Prefix(bytes, n);
    if (whole == n || (cut && isCutCharacter(bytes + whole, n - whole)))
        return int(whole);
    return -1;
}

QTextCodec* detectCodec(const QByteArray& sample, QTextCodec* fallback, bool* decided)
{
    if (decided)
        *decided = true;
    const auto failed = [fallback, decided] {
        if (decided)
            *decided = false;
        return fallback ? fallback : resolveCodecName("SYSTEM");
    };
    if (sample.isEmpty())
        return failed();
    // Text in several scripts is where the detector's statistics go wrong (emoji, Korean and
    // Hebrew lines read as a Baltic code page), and other encodings' text beyond 7 bits is
    // practically never well-formed UTF-8. A sample cut inside its last character still is,
    // provided a whole character beyond 7 bits comes before, so that one stray high byte at the
    // end of a Latin-1 text is not taken for the start of a character.
    if (utf8SampleLength(sample, true) > asciiPrefixLength(sample.constData(), sample.size()))
        return utf8Codec();
    QByteArray data = detectionSample(sample);
    // Short texts give the detector too little to go on; repeating them keeps the statistics
    // of the text and passes the detector's minimum.
    if (data.size() < 1024)
        data = sample.repeated(std::max(2, 1024 / sample.size()));
    QByteArray name;
    try {
        UniversalChardet detector;
        if (!detector.handleData(data.constData(), size_t(data.size())))
            return failed();
        detector.dataEnd();
        name = detector.charset();
    } catch (const std::bad_alloc&) {
        return failed();
    }
    if (fallback && name.compare("ASCII", Qt::CaseInsensitive) == 0)
        return fallback;
    // The detector names a marked UTF-16 or UTF-32 text without its byte order; the mark tells
    // it, and only the ordered codecs have a mark to strip and to write back.
    if (name.compare("UTF-16", Qt::CaseInsensitive) == 0 || name.compare("UTF-32", Qt::CaseInsensitive) == 0) {
        if (QTextCodec* ordered = QTextCodec::codecForUtfText(sample, nullptr))
            return ordered;
    }
    if (name.isEmpty() || !QTextCodec::codecForName(detectorAlias(name)))
        return failed();
    return resolveCodecName(name);
}

int unicodeUnitSize(QTextCodec* codec)
{
    if (!codec)
        return 1;
    const QByteArray name = codec->name();
    if (name.startsWith("UTF-16"))
        return 2;
    return name.startsWith("UTF-32") ? 4 : 1;
}

QTextCodec* resolveCodecName(const QByteArray& name)
{
    QTextCodec* codec = nullptr;
    if (name.compare("ASCII", Qt::CaseInsensitive) == 0)
        codec = systemCodec(utf8Codec());
    else if (name.compare("SYSTEM", Qt::CaseInsensitive) == 0)
        codec = systemCodec(QTextCodec::codecForLocale());
    else if (!name.isEmpty())
        codec = QTextCodec::codecForName(detectorAlias(name));
    return codec ? codec : QTextCodec::codecForLocale();
}

const CallbackEncoding* onigEncodingFor(const char* codecName)
{
    if (!codecName || !*codecName)
        return nullptr;
    QTextCodec* codec = QTextCodec::codecForName(codecName);
    if (!codec)
        return nullptr;
    QList<QByteArray> names = codec->aliases();
    names.prepend(codec->name());
    names.prepend(QByteArray(codecName));
    for (const CallbackEncoding* encoding : heldEncodings()) {
        for (const QByteArray& name : names) {
            if (name.compare(encoding->name, Qt::CaseInsensitive) == 0)
                return encoding;
        }
    }
    return nullptr;
}

bool needsUtf8Conversion(QTextCodec* codec)
{
    if (!codec)
        return false;
    const CallbackEncoding* encoding = onigEncodingFor(codec->name().constData());
    return !encoding || encoding == &CallbackEncodingUTF16_BE || encoding == &CallbackEncodingUTF16_LE
        || encoding == &CallbackEncodingUTF32_BE || encoding == &CallbackEncodingUTF32_LE;
}
