// The East Asian multi-byte encodings: EUC-JP, Shift_JIS (and CP932 over its data), EUC-KR and
// EUC-CN, EUC-TW, Big5 and GB18030. Lengths come from the lead byte (GB18030: the first two
// bytes), code points join the bytes big-endian and stop at end, LF ends lines. The backward
// searches for a character head are our own, so that they read the subject byte by byte.
#include "regex/EncodingFamily.h"

#include <algorithm>

namespace {

using namespace EncodingFamily;

constexpr bool inRange(unsigned c, unsigned low, unsigned high)
{
    return c >= low && c <= high;
}

// A stretch [from, to] of bytes that each continue a run (EUC: 0xA1-0xFE; GB18030: lead-class
// bytes), found by an earlier backward scan of the same text. Inside such a run only its start
// tells where characters begin, so a caret stepping through a long one (a line of text without
// a single ASCII byte, or binary data) would scan back to that start on every step. One per
// thread, for the text its last long scan crossed; kept while the subject reports the same
// text version.
struct RunMemo {
    SubjectReadByte readByte = nullptr;
    const void* userData = nullptr;
    OnigEncoding family = nullptr; // which bytes count as run bytes
    uint64_t version = 0;
    int64_t from = 0;
    int64_t to = -1;

    // Shorter runs cost little to scan again and leave the memo to a longer one.
    static constexpr int64_t MinimumRun = 64;

    bool holds(int64_t p) const { return p >= from && p <= to; }
    // [low, high] are run bytes too: joined to the stretch they touch, or remembered instead.
    void note(int64_t low, int64_t high)
    {
        if (high - low + 1 < MinimumRun)
            return;
        if (low <= to + 1 && high + 1 >= from) {
            from = std::min(from, low);
            to = std::max(to, high);
        } else {
            from = low;
            to = high;
        }
    }
};

thread_local RunMemo runMemo;

// The calling thread's memo for the subject's text as it is now (emptied when the text or the
// subject differ from the last), or null: pattern text in memory, and subjects that do not
// know their text's version, scan afresh every time.
RunMemo* runMemoFor(const MemoryBytes&, OnigEncoding)
{
    return nullptr;
}

RunMemo* runMemoFor(const SubjectBytes& bytes, OnigEncoding family)
{
    const MatchSubject* subject = bytes.subject;
    const uint64_t version = subject->textVersion ? subject->textVersion(subject->userData) : 0;
    if (version == 0)
        return nullptr;
    RunMemo& memo = runMemo;
    if (memo.version != version || memo.readByte != subject->readByte || memo.userData != subject->userData
        || memo.family != family)
        memo = RunMemo{subject->readByte, subject->userData, family, version, 0, -1};
    return &memo;
}

// The parts every family here shares: LF, big-endian code points that stop at end.
template <class Family>
struct MultiByte {
    template <class S>
    static int newline(const S& bytes, int64_t p, int64_t end)
    {
        return p < end && bytes(p) == 0x0A;
    }

    template <class S>
    static OnigCodePoint code(const S& bytes, int64_t p, int64_t end)
    {
        const int length = Family::length(bytes, p);
        OnigCodePoint value = bytes(p);
        for (int i = 1; i < length && p + i < end; ++i)
            value = (value << 8) | bytes(p + i);
        return value;
    }

    static int codeLength(OnigCodePoint code) { return Family::library()->code_to_mbclen(code); }
    static int writeCode(OnigCodePoint code, OnigUChar* buffer)
    {
        return Family::library()->code_to_mbc(code, buffer);
    }

    // ASCII letters fold, every other character stays as it is.
    template <class S>
    static int caseFold(const S& bytes, OnigCaseFoldType, int64_t* pp, int64_t, OnigUChar* to)
    {
        const int64_t p = *pp;
        const uint8_t lead = bytes(p);
        if (lead < 0x80) {
            to[0] = asciiLower(lead);
            *pp = p + 1;
            return 1;
        }
        const int length = Family::length(bytes, p);
        *pp = p + length;
        return copyBytes(bytes, p, length, to);
    }

    // The EUC families: trail bytes lie in 0xA1-0xFE and single bytes never do. Scan back to a
    // byte outside that range, then step forwards by whole characters; inside a run of
    // two-byte characters only the distance's parity is left to decide. The scan crosses a
    // run it crossed before in one step.
    template <class S>
    static int64_t eucLeftAdjust(const S& bytes, int64_t start, int64_t p)
    {
        if (p <= start)
            return p;
        RunMemo* memo = runMemoFor(bytes, Family::library());
        int64_t q = p;
        while (q > start) {
            if (memo && memo->holds(q))
                q = std::max(start, memo->from - 1);
            else if (inRange(bytes(q), 0xA1, 0xFE))
                --q;
            else
                break;
        }
        if (memo)
            memo->note(q + 1, p);
        const int length = Family::length(bytes, q);
        if (q + length > p)
            return q;
        q += length;
        return q + ((p - q) & ~int64_t(1));
    }

    // Shift_JIS and Big5: when the byte at p may be a trail byte, scan back over bytes that
    // may be lead bytes, then step forwards as above. The scan stops after LeadRunLookBack
    // bytes, so that a walk backwards over a long run of such bytes (binary data read as text)
    // costs a bounded amount per step instead of the whole run; past that distance the
    // characters of the run are taken to start at even distances from start. Real text breaks
    // such runs within a few characters.
    static constexpr int64_t LeadRunLookBack = 64;
    template <class S>
    static int64_t leadTrailLeftAdjust(const S& bytes, int64_t start, int64_t p)
    {
        if (p <= start)
            return p;
        int64_t q = p;
        if (Family::canBeTrail(bytes(q))) {
            const int64_t limit = std::max(start, p - LeadRunLookBack);
            while (q > start) {
                if (!Family::isLead(bytes(--q))) {
                    ++q;
                    break;
                }
                if (q == limit && q > start) {
                    q += (q - start) & 1;
                    return q + ((p - q) & ~int64_t(1));
                }
            }
        }
        const int length = Family::length(bytes, q);
        if (q + length > p)
            return q;
        q += length;
        return q + ((p - q) & ~int64_t(1));
    }
};

// The Japanese encodings fold ASCII letters and the full-width letters of their double-byte
// set; every other character stays as it is.
template <class Family, class S>
int japaneseCaseFold(const S& bytes, OnigCaseFoldType, int64_t* pp, int64_t end, OnigUChar* to)
{
    const int64_t p = *pp;
    const int length = Family::length(bytes, p);
    *pp = p + length;
    if (length == 1) {
        to[0] = asciiLower(bytes(p));
        return 1;
    }
    const OnigCodePoint code = Family::code(bytes, p, end);
    const OnigCodePoint lower = Family::lowerCase(code);
    if (lower == code)
        return copyBytes(bytes, p, length, to);
    to[0] = OnigUChar(lower >> 8);
    to[1] = OnigUChar(lower);
    return 2;
}

struct EucJp : MultiByte<EucJp> {
    static OnigEncoding library() { return &OnigEncodingEUC_JP; }
    // A value above two bytes that no three-byte character carries is too big for the
    // encoding, rather than merely invalid.
    static int codeLength(OnigCodePoint code)
    {
        if (code > 0xFFFF && (code > 0xFFFFFF || (code & 0x808080) != 0x808080))
            return ONIGERR_TOO_BIG_WIDE_CHAR_VALUE;
        return library()->code_to_mbclen(code);
    }
    template <class S>
    static int length(const S& bytes, int64_t p)
    {
        const uint8_t lead = bytes(p);
        if (lead == 0x8E)
            return 2;
        if (lead == 0x8F)
            return 3;
        return inRange(lead, 0xA1, 0xFE) ? 2 : 1;
    }
    template <class S>
    static int64_t leftAdjust(const S& bytes, int64_t start, int64_t p)
    {
        return eucLeftAdjust(bytes, start, p);
    }
    // Full-width Latin, Greek and Cyrillic capitals fold to their small letters.
    static OnigCodePoint lowerCase(OnigCodePoint code)
    {
        if (inRange(code, 0xA3C1, 0xA3DA) || inRange(code, 0xA6A1, 0xA6B8))
            return code + 0x20;
        if (inRange(code, 0xA7A1, 0xA7C1))
            return code + 0x30;
        return code;
    }
    template <class S>
    static int caseFold(const S& bytes, OnigCaseFoldType flag, int64_t* pp, int64_t end,
                        OnigUChar* to)
    {
        return japaneseCaseFold<EucJp>(bytes, flag, pp, end, to);
    }
};

struct Sjis : MultiByte<Sjis> {
    static OnigEncoding library() { return &OnigEncodingSJIS; }
    // No character is longer than two bytes.
    static int codeLength(OnigCodePoint code)
    {
        return code > 0xFFFF ? ONIGERR_TOO_BIG_WIDE_CHAR_VALUE : library()->code_to_mbclen(code);
    }
    static bool isLead(uint8_t c) { return inRange(c, 0x81, 0x9F) || inRange(c, 0xE0, 0xFC); }
    static bool canBeTrail(uint8_t c) { return inRange(c, 0x40, 0x7E) || inRange(c, 0x80, 0xFC); }
    template <class S>
    static int length(const S& bytes, int64_t p)
    {
        return isLead(bytes(p)) ? 2 : 1;
    }
    template <class S>
    static int64_t leftAdjust(const S& bytes, int64_t start, int64_t p)
    {
        return leadTrailLeftAdjust(bytes, start, p);
    }
    static OnigCodePoint lowerCase(OnigCodePoint code)
    {
        if (inRange(code, 0x8260, 0x8279))
            return code + 0x21;
        if (inRange(code, 0x839F, 0x83B6))
            return code + 0x20;
        if (inRange(code, 0x8440, 0x8460)) // the small letters skip the trail byte 0x7F
            return code + (code >= 0x844F ? 0x31 : 0x30);
        return code;
    }
    template <class S>
    static int caseFold(const S& bytes, OnigCaseFoldType flag, int64_t* pp, int64_t end,
                        OnigUChar* to)
    {
        return japaneseCaseFold<Sjis>(bytes, flag, pp, end, to);
    }
};

// EUC-KR and EUC-CN share one set of functions.
struct EucKr : MultiByte<EucKr> {
    static OnigEncoding library() { return &OnigEncodingEUC_KR; }
    template <class S>
    static int length(const S& bytes, int64_t p)
    {
        return inRange(bytes(p), 0xA1, 0xFE) ? 2 : 1;
    }
    template <class S>
    static int64_t leftAdjust(const S& bytes, int64_t start, int64_t p)
    {
        return eucLeftAdjust(bytes, start, p);
    }
};

struct EucTw : MultiByte<EucTw> {
    static OnigEncoding library() { return &OnigEncodingEUC_TW; }
    template <class S>
    static int length(const S& bytes, int64_t p)
    {
        const uint8_t lead = bytes(p);
        if (lead == 0x8E)
            return 4; // single shift 2: plane byte and a two-byte character follow
        return inRange(lead, 0xA1, 0xFE) ? 2 : 1;
    }
    template <class S>
    static int64_t leftAdjust(const S& bytes, int64_t start, int64_t p)
    {
        return eucLeftAdjust(bytes, start, p);
    }
};

struct Big5 : MultiByte<Big5> {
    static OnigEncoding library() { return &OnigEncodingBIG5; }
    static bool isLead(uint8_t c) { return inRange(c, 0xA1, 0xFE); }
    static bool canBeTrail(uint8_t c) { return inRange(c, 0x40, 0x7E) || inRange(c, 0x80, 0xFE); }
    template <class S>
    static int length(const S& bytes, int64_t p)
    {
        return isLead(bytes(p)) ? 2 : 1;
    }
    template <class S>
    static int64_t leftAdjust(const S& bytes, int64_t start, int64_t p)
    {
        return leadTrailLeftAdjust(bytes, start, p);
    }
};

// GB18030 byte classes: C1 only ever a single byte, C2 a trail byte of a two-byte character,
// C4 a digit (second and fourth byte of a four-byte character), CM a lead byte (or a trail
// byte of a two-byte character).
enum Gb18030Class : uint8_t { C1, C2, C4, CM };

constexpr Gb18030Class gb18030Class(unsigned c)
{
    if (inRange(c, 0x30, 0x39))
        return C4;
    if (inRange(c, 0x81, 0xFE))
        return CM;
    if (inRange(c, 0x40, 0x7E) || c == 0x80)
        return C2;
    return C1;
}

struct Gb18030 : MultiByte<Gb18030> {
    static OnigEncoding library() { return &OnigEncodingGB18030; }

    // A lead followed by a digit starts a four-byte character, by a byte that cannot follow a
    // lead a single-byte one (the lead alone), else a two-byte one.
    template <class S>
    static int length(const S& bytes, int64_t p)
    {
        if (gb18030Class(bytes(p)) != CM)
            return 1;
        switch (gb18030Class(bytes(p + 1))) {
        case C4:
            return 4;
        case C1:
            return 1;
        default:
            return 2;
        }
    }

    template <class S>
    static int64_t leftAdjust(const S& bytes, int64_t start, int64_t p);
};

// The library's backward state machine. Reading backwards from p, each state records the
// alternation of lead-like bytes (CM), digits (C4) and other trail bytes (C2) seen so far and
// knows where p's character begins (`back` bytes before p) should the scan stop there: at a
// byte that can only end a character (C1, or a class the state has no transition for), or at
// start.
namespace Gb18030Back {

enum State : int8_t {
    Stop = -1,
    Start,
    OneC2,
    OneC4,
    OneCM,
    OddCMOneCX,
    EvenCMOneCX,
    OneCMC4,
    OddCMC4,
    OneC4OddCMC4,
    EvenCMC4,
    OneC4EvenCMC4,
    OddCMOddCMC4,
    EvenCMOddCMC4,
    OddCMEvenCMC4,
    EvenCMEvenCMC4,
    OddC4CM,
    OneCMOddC4CM,
    EvenC4CM,
    OneCMEvenC4CM,
    EvenCMOddC4CM,
    OddCMOddC4CM,
    EvenCMEvenC4CM,
    OddCMEvenC4CM,
};

struct Row {
    int8_t back;
    State onC2, onC4, onCM; // C1 always stops the scan
};

// Indexed by State.
constexpr Row rows[] = {
    /* Start */ {0, OneC2, OneC4, OneCM},
    /* OneC2 */ {0, Stop, Stop, OddCMOneCX},
    /* OneC4 */ {0, Stop, Stop, OneCMC4},
    /* OneCM */ {0, Stop, OddC4CM, OddCMOneCX},
    /* OddCMOneCX */ {1, Stop, Stop, EvenCMOneCX},
    /* EvenCMOneCX */ {0, Stop, Stop, OddCMOneCX},
    /* OneCMC4 */ {1, Stop, OneC4OddCMC4, EvenCMOneCX},
    /* OddCMC4 */ {1, Stop, OneC4OddCMC4, OddCMOddCMC4},
    /* OneC4OddCMC4 */ {1, Stop, Stop, EvenCMC4},
    /* EvenCMC4 */ {3, Stop, OneC4EvenCMC4, OddCMEvenCMC4},
    /* OneC4EvenCMC4 */ {3, Stop, Stop, OddCMC4},
    /* OddCMOddCMC4 */ {3, Stop, Stop, EvenCMOddCMC4},
    /* EvenCMOddCMC4 */ {1, Stop, Stop, OddCMOddCMC4},
    /* OddCMEvenCMC4 */ {1, Stop, Stop, EvenCMEvenCMC4},
    /* EvenCMEvenCMC4 */ {3, Stop, Stop, OddCMEvenCMC4},
    /* OddC4CM */ {0, Stop, Stop, OneCMOddC4CM},
    /* OneCMOddC4CM */ {2, Stop, EvenC4CM, EvenCMOddC4CM},
    /* EvenC4CM */ {2, Stop, Stop, OneCMEvenC4CM},
    /* OneCMEvenC4CM */ {0, Stop, OddC4CM, EvenCMEvenC4CM},
    /* EvenCMOddC4CM */ {0, Stop, Stop, OddCMOddC4CM},
    /* OddCMOddC4CM */ {2, Stop, Stop, EvenCMOddC4CM},
    /* EvenCMEvenC4CM */ {2, Stop, Stop, OddCMEvenC4CM},
    /* OddCMEvenC4CM */ {0, Stop, Stop, EvenCMEvenC4CM},
};

constexpr State next(const Row& row, Gb18030Class c)
{
    switch (c) {
    case C2:
        return row.onC2;
    case C4:
        return row.onC4;
    case CM:
        return row.onCM;
    default:
        return Stop;
    }
}

// A state that lead-class bytes only move to a partner state and back: a run of n of them
// leaves it where n's parity says, whatever their values.
constexpr bool alternatesOnLeads(State state)
{
    const State partner = rows[state].onCM;
    return partner != Stop && rows[partner].onCM == state;
}

} // namespace Gb18030Back

// Runs of lead-class bytes that an earlier scan of the same text crossed are crossed in one step.
template <class S>
int64_t Gb18030::leftAdjust(const S& bytes, int64_t start, int64_t p)
{
    using namespace Gb18030Back;
    RunMemo* memo = runMemoFor(bytes, library());
    State state = Start;
    int64_t runTop = -1; // the first lead-class byte of the run the scan is in, -1 outside one
    int64_t q = p;
    for (; q >= start; --q) {
        if (memo && memo->holds(q) && alternatesOnLeads(state)) {
            const int64_t low = std::max(start, memo->from);
            if ((q - low) % 2 == 0)
                state = rows[state].onCM;
            runTop = runTop < 0 ? q : runTop;
            q = low;
            continue;
        }
        const Gb18030Class c = gb18030Class(bytes(q));
        const State following = next(rows[state], c);
        if (following == Stop)
            break;
        state = following;
        runTop = c != CM ? -1 : runTop < 0 ? q : runTop;
    }
    if (memo && runTop >= 0)
        memo->note(q + 1, runTop);
    return p - rows[state].back;
}

} // namespace

const CallbackEncoding CallbackEncodingEUC_JP =
    EncodingRecord<EucJp>::make("EUC-JP", 1, 3, &OnigEncodingEUC_JP, 0);
const CallbackEncoding CallbackEncodingSJIS =
    EncodingRecord<Sjis>::make("Shift_JIS", 1, 2, &OnigEncodingSJIS, 0);
// The library has no CP932 object; its Shift_JIS data is the nearest.
const CallbackEncoding CallbackEncodingCP932 =
    EncodingRecord<Sjis>::make("CP932", 1, 2, &OnigEncodingSJIS, 0);
const CallbackEncoding CallbackEncodingEUC_KR =
    EncodingRecord<EucKr>::make("EUC-KR", 1, 2, &OnigEncodingEUC_KR, 0);
const CallbackEncoding CallbackEncodingEUC_CN =
    EncodingRecord<EucKr>::make("EUC-CN", 1, 2, &OnigEncodingEUC_CN, 0);
const CallbackEncoding CallbackEncodingEUC_TW =
    EncodingRecord<EucTw>::make("EUC-TW", 1, 4, &OnigEncodingEUC_TW, 0);
const CallbackEncoding CallbackEncodingBIG5 =
    EncodingRecord<Big5>::make("Big5", 1, 2, &OnigEncodingBIG5, 0);
const CallbackEncoding CallbackEncodingGB18030 =
    EncodingRecord<Gb18030>::make("GB18030", 1, 4, &OnigEncodingGB18030, 0);
