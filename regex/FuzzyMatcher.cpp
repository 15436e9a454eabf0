#include "regex/FuzzyMatcher.h"

#include <QChar>
#include <algorithm>

namespace {

// Step count (two steps per placement tried) after which the search settles for the best
// placement found so far.
constexpr int64_t stepLimit = 65536;

// Bytes of the class table (pattern length times scored candidate length): a candidate longer
// than this divided by the pattern length is scored on that prefix only.
constexpr int64_t classBudget = int64_t(1) << 22;

// Candidate units the placement search may scan before it settles, whatever the step count:
// with sparse matches one step can scan a whole row.
constexpr int64_t scanLimit = int64_t(1) << 22;

enum : uint8_t { UpperFlag = 1, SpaceFlag = 2, PunctFlag = 4 };

uint8_t qtFlags(uint c)
{
    return uint8_t((QChar::isUpper(c) ? UpperFlag : 0) | (QChar::isSpace(c) ? SpaceFlag : 0)
                   | (QChar::isPunct(c) ? PunctFlag : 0));
}

// Qt's character properties of the 7-bit range, looked up once so that the byte-wise path and
// the common case of the UTF-16 path agree with QChar without calling into it.
struct AsciiProperties {
    char16_t lower[128];
    uint8_t flags[128];
};

const AsciiProperties asciiProperties = [] {
    AsciiProperties table{};
    for (uint c = 0; c < 128; ++c) {
        table.lower[c] = char16_t(QChar::toLower(c));
        table.flags[c] = qtFlags(c);
    }
    return table;
}();

inline char16_t lowerUnit(char16_t c)
{
    return c < 128 ? asciiProperties.lower[c] : char16_t(QChar::toLower(uint(c)));
}

inline uint8_t unitFlags(char16_t c)
{
    return c < 128 ? asciiProperties.flags[c] : qtFlags(c);
}

inline bool isUpperUnit(char16_t c)
{
    return c < 128 ? (asciiProperties.flags[c] & UpperFlag) != 0 : QChar::isUpper(uint(c));
}

// Word-start weight of a character given its predecessor's flags: 5 after a space, 4 after
// punctuation, 3 at a camel-case hump, 1 elsewhere. The first character counts as after a
// space. Twice this (plus the exact-case bit) is the class code of a matching position.
inline int kindAfter(uint8_t previous, uint8_t current)
{
    if (previous & SpaceFlag)
        return 5;
    if (previous & PunctFlag)
        return 4;
    if ((current & UpperFlag) && !(previous & UpperFlag))
        return 3;
    return 1;
}

template <typename Unit>
inline int positionKind(const Unit* s, int32_t i)
{
    return i == 0 ? 5 : kindAfter(unitFlags(s[i - 1]), unitFlags(s[i]));
}

// Adds the word weight of units [from, to) of s to weight; previous holds the flags of the
// unit before them (a space before the first).
void addWordWeight(const char16_t* s, int32_t from, int32_t to, int64_t& weight, uint8_t& previous)
{
    for (int32_t i = from; i < to; ++i) {
        const uint8_t current = unitFlags(s[i]);
        weight += kindAfter(previous, current);
        previous = current;
    }
}

// The match value plus 1/W, where W weighs the candidate's words and humps.
double withWordWeight(int value, int64_t weight)
{
    if (value <= 0)
        return 0;
    // An empty candidate (only an empty pattern matches it) has no words at all and ranks
    // above every other; the +1 keeps it finite.
    return weight > 0 ? value + 1.0 / double(weight) : value + 1.0;
}

double withWordWeight(int value, const QString& candidate)
{
    if (value <= 0)
        return 0;
    int64_t weight = 0;
    uint8_t previous = SpaceFlag;
    addWordWeight(reinterpret_cast<const char16_t*>(candidate.utf16()), 0, candidate.size(), weight, previous);
    return withWordWeight(value, weight);
}

bool isSevenBit(const std::string& s)
{
    unsigned char any = 0;
    for (const char c : s)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

} // namespace

FuzzyMatcher::FuzzyMatcher(int mode)
{
    setMode(mode);
}

FuzzyMatcher::FuzzyMatcher(const std::string& pattern, int mode)
{
    setMode(mode);
    setPattern(pattern);
}

void FuzzyMatcher::setPattern(const std::string& pattern)
{
    m_shared.length = 0;
    m_pattern = pattern;
    m_patternText = QString::fromStdString(pattern);
    m_nonAscii = !isSevenBit(pattern);
    m_length = m_patternText.size();
    m_positions.assign(size_t(m_length), 0);
    m_cursor.assign(size_t(m_length), 0);
    m_patternLower.resize(size_t(m_length));
    for (int32_t j = 0; j < m_length; ++j)
        m_patternLower[size_t(j)] = lowerUnit(m_patternText.at(j).unicode());
}

void FuzzyMatcher::setMode(int mode)
{
    m_shared.length = 0;
    m_mode = uint8_t(mode == Completion || mode == Palette ? mode : Lists);
    // Index = class code / 2. Index 2 never occurs as a class and holds the run increment.
    const uint8_t run = m_mode == Palette ? 1 : 2;
    const uint8_t wordStart = m_mode == Palette ? 4 : 2;
    const uint8_t bonus[6] = {1, 1, run, 3, 3, wordStart};
    std::copy(bonus, bonus + 6, m_bonus);
}

int FuzzyMatcher::match(const std::string& candidate)
{
    if (!isSevenBit(candidate))
        return matchText(QString::fromStdString(candidate));
    if (m_nonAscii || candidate.size() > size_t(INT32_MAX)) {
        m_wholeMatch = false;
        return 0;
    }
    return matchUnits(reinterpret_cast<const unsigned char*>(candidate.data()), int32_t(candidate.size()));
}

int FuzzyMatcher::matchText(const QString& candidate)
{
    return matchUnits(reinterpret_cast<const char16_t*>(candidate.utf16()), candidate.size());
}

double FuzzyMatcher::score(const QString& candidate)
{
    return withWordWeight(matchText(candidate), candidate);
}

double FuzzyMatcher::scoreSharing(const QString& candidate, int32_t shared)
{
    const auto* s = reinterpret_cast<const char16_t*>(candidate.utf16());
    const int32_t a = candidate.size();
    if (!pinsPrefix(s, a, shared))
        return score(candidate);
    const int value = matchPinned(s, a, shared);
    if (value <= 0)
        return 0;
    // The shared units are the pattern's: their weight was summed with their value.
    int64_t weight = m_shared.weight;
    uint8_t previous = m_shared.lastFlags;
    addWordWeight(s, shared, a, weight, previous);
    return withWordWeight(value, weight);
}

int FuzzyMatcher::matchTextSharing(const QString& candidate, int32_t shared)
{
    const auto* s = reinterpret_cast<const char16_t*>(candidate.utf16());
    const int32_t a = candidate.size();
    if (!pinsPrefix(s, a, shared))
        return matchText(candidate);
    return matchPinned(s, a, shared);
}

// Whether the first `shared` pattern characters can only sit on the candidate's first units.
// Every placement then keeps them there: the last of them has no other position, and the ones
// before must fit in front of it. Completion mode, candidates no longer than the pattern
// (scored as a whole) and long candidates (scored on a prefix) keep the full path.
bool FuzzyMatcher::pinsPrefix(const char16_t* s, int32_t a, int32_t shared) const
{
    const int32_t n = m_length;
    if (shared <= 0 || shared > n || a <= n || m_mode == Completion || int64_t(n) * a > classBudget)
        return false;
    const auto* exact = reinterpret_cast<const char16_t*>(m_patternText.utf16());
    if (!std::equal(s, s + shared, exact))
        return false;
    const char16_t last = m_patternLower[size_t(shared - 1)];
    for (int32_t i = shared; i < a; ++i) {
        if (lowerUnit(s[i]) == last)
            return false;
    }
    return true;
}

// matchUnits for a candidate whose prefix pinsPrefix accepted. The search visits exactly the
// placements the full search visits before its first pinned row would move (the full search
// finds no placement after that), in the same order and with the same step and scan counts,
// so the value and best placement are the same, including when the search is capped.
int FuzzyMatcher::matchPinned(const char16_t* s, int32_t a, int32_t k)
{
    const int32_t n = m_length;
    m_candidateLength = a;
    m_wholeMatch = false;
    const char16_t* lower = m_patternLower.data();
    const int run = m_bonus[2];

    int32_t p = k;
    for (int32_t j = k; j < n; ++j, ++p) {
        while (p < a && lowerUnit(s[p]) != lower[j])
            ++p;
        if (p == a)
            return 0;
        m_cursor[size_t(j)] = p;
    }

    // The pinned characters form one run of adjacent positions on units equal to the
    // pattern's, so what they add is the same for every candidate sharing them.
    if (m_shared.length != k) {
        m_shared.length = k;
        m_shared.value = 0;
        m_shared.weight = 0;
        m_shared.lastFlags = SpaceFlag;
        for (int32_t j = 0; j < k; ++j) {
            m_shared.code = 2 * positionKind(s, j) + (isUpperUnit(s[j]) ? 1 : 0);
            m_shared.value += m_bonus[m_shared.code / 2] + run * j + (m_shared.code & 1);
        }
        addWordWeight(s, 0, k, m_shared.weight, m_shared.lastFlags);
    }
    for (int32_t j = 0; j < k; ++j)
        m_cursor[size_t(j)] = j;
    if (k == n) {
        m_positions = m_cursor;
        return m_shared.value;
    }
    m_firstRow = k;
    m_pinnedValue = m_shared.value;
    m_pinnedRun = run * (k - 1);
    m_pinnedCode = m_shared.code;

    m_classes.assign(size_t(n - k) * size_t(a), 0);
    fillClasses(s);
    return bestPlacement();
}

template <typename Unit>
int FuzzyMatcher::matchUnits(const Unit* s, int32_t a)
{
    const int32_t n = m_length;
    m_candidateLength = a;
    m_wholeMatch = false;
    m_firstRow = 0;
    m_pinnedValue = 0;
    if (n == 0) {
        m_wholeMatch = true;
        return 100;
    }
    if (a < n)
        return 0;

    const char16_t* lower = m_patternLower.data();
    const auto* exact = reinterpret_cast<const char16_t*>(m_patternText.utf16());
    const int run = m_bonus[2];

    if (a == n) {
        int value = 4 * n;
        for (int32_t i = 0; i < n; ++i) {
            const char16_t c = s[i];
            if (lowerUnit(c) != lower[i])
                return 0;
            value += (c == exact[i] ? 1 : 0) + run * (i + 1);
        }
        m_wholeMatch = true;
        return value;
    }

    // Greedy placement: proves the pattern occurs at all and bounds where each row can match.
    int32_t p = 0;
    for (int32_t j = 0; j < n; ++j, ++p) {
        while (p < a && lowerUnit(s[p]) != lower[j])
            ++p;
        if (p == a)
            return 0;
        m_cursor[size_t(j)] = p;
    }

    // A long candidate is scored on its leading part, so time and memory per candidate stay
    // bounded. When the pattern only fits further on, the earliest placement is the one scored.
    const int32_t scoredPrefix = int32_t(std::min<int64_t>(classBudget / n, INT32_MAX));
    if (a > scoredPrefix) {
        if (m_cursor[size_t(n - 1)] >= scoredPrefix) {
            if (m_mode == Completion)
                return 0;
            m_positions = m_cursor;
            int value = 0;
            int runLength = 0;
            for (int32_t j = 0; j < n; ++j) {
                const int32_t at = m_cursor[size_t(j)];
                const int code = 2 * positionKind(s, at) + (s[at] == exact[j] && isUpperUnit(s[at]) ? 1 : 0);
                runLength = j > 0 && at == m_cursor[size_t(j - 1)] + 1 ? runLength + run : 0;
                value += m_bonus[code / 2] + runLength + (code & 1);
            }
            return value;
        }
        a = scoredPrefix;
        m_candidateLength = a;
    }

    m_classes.assign(size_t(n) * size_t(a), 0);
    fillClasses(s);

    if (m_mode == Completion && n > 1) {
        // The first character must begin a word, or start a run with the second one.
        uint8_t* row = m_classes.data();
        int32_t first = -1;
        for (int32_t i = m_cursor[0]; i <= a - n; ++i) {
            if (row[i] < 2)
                continue;
            if (row[i] / 2 == 1 && lowerUnit(s[i + 1]) != lower[1])
                row[i] &= 1;
            else if (first < 0)
                first = i;
        }
        if (first < 0)
            return 0;
        // The later characters must follow the new first position, not the greedy one.
        m_cursor[0] = first;
        refillCursor(1);
    }

    return bestPlacement();
}

// Class codes of the positions each row's character may take, from its greedy position on.
template <typename Unit>
void FuzzyMatcher::fillClasses(const Unit* s)
{
    const int32_t n = m_length;
    const int32_t a = m_candidateLength;
    const char16_t* lower = m_patternLower.data();
    const auto* exact = reinterpret_cast<const char16_t*>(m_patternText.utf16());
    for (int32_t j = m_firstRow; j < n; ++j) {
        uint8_t* row = classRow(j);
        for (int32_t i = m_cursor[size_t(j)]; i <= a - n + j; ++i) {
            const char16_t c = s[i];
            if (lowerUnit(c) != lower[j])
                continue;
            const int exactUpper = c == exact[j] && isUpperUnit(c) ? 1 : 0;
            row[i] = uint8_t(2 * positionKind(s, i) + exactUpper);
        }
    }
}

// Places every pattern character from index `from` on at the first matching position after
// its predecessor, or at the candidate length when there is none.
void FuzzyMatcher::refillCursor(int32_t from)
{
    const int32_t n = m_length;
    const int32_t a = m_candidateLength;
    for (int32_t j = from; j < n; ++j) {
        const uint8_t* row = classRow(j);
        const int32_t limit = j + a - n + 1;
        int32_t p = m_cursor[size_t(j - 1)] + 1;
        const int32_t from = p;
        while (p < limit && row[p] < 2)
            ++p;
        m_scanned += p - from;
        m_cursor[size_t(j)] = p < limit ? p : a;
    }
}

// Moves the cursor to the next placement like an odometer. False when every placement of the
// first character has been tried.
bool FuzzyMatcher::advanceCursor()
{
    const int32_t n = m_length;
    const int32_t a = m_candidateLength;
    int32_t b = n - 1;
    for (;;) {
        const uint8_t* row = classRow(b);
        const int32_t limit = b + a - n + 1;
        int32_t p = m_cursor[size_t(b)] + 1;
        const int32_t from = p;
        while (p < limit && row[p] < 2)
            ++p;
        m_scanned += p - from;
        if (p < limit) {
            m_cursor[size_t(b)] = p;
            break;
        }
        m_cursor[size_t(b)] = a;
        if (b == m_firstRow)
            return false;
        --b;
    }
    refillCursor(b + 1);
    return true;
}

int FuzzyMatcher::scorePlacement() const
{
    const int run = m_bonus[2];
    int value = m_pinnedValue;
    int runLength = m_pinnedRun;
    int previousCode = m_pinnedCode;
    for (int32_t j = m_firstRow; j < m_length; ++j) {
        const int32_t p = m_cursor[size_t(j)];
        const int code = classRow(j)[p];
        if (j > 0 && ((previousCode >= 4 && code >= 4) || p == m_cursor[size_t(j - 1)] + 1))
            runLength += run;
        else
            runLength = 0;
        value += m_bonus[code / 2] + runLength + (code & 1);
        previousCode = code;
    }
    return value;
}

// Exhaustive search over placements, capped so that long candidates with many repeated letters
// stay fast; the best placement found until the cap counts.
int FuzzyMatcher::bestPlacement()
{
    const int32_t n = m_length;
    const int32_t a = m_candidateLength;
    if (m_cursor[size_t(m_firstRow)] >= a)
        return 0;
    int best = 0;
    int64_t steps = 0;
    m_scanned = 0;
    for (;;) {
        ++steps;
        if (m_cursor[size_t(n - 1)] < a) {
            const int value = scorePlacement();
            if (value > best) {
                best = value;
                m_positions = m_cursor;
            }
        }
        if (steps++ >= stepLimit || m_scanned > scanLimit)
            break;
        if (!advanceCursor())
            break;
    }
    return best;
}
