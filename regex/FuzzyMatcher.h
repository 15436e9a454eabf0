#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QColor;

// Filters and ranks list entries by what the user typed. A pattern matches a candidate when
// its characters occur in the candidate in order, ignoring case; among all placements of the
// pattern's characters the one with the highest score wins. Word starts, characters after
// punctuation, camel-case humps, exact upper case and runs of adjacent characters score more.
//
// Not thread-safe: a matcher keeps the state of its last match (best placement, whole-match
// flag) so that highlight() can render it. Use one matcher per thread.
//
// Placements are searched within a prefix of a long candidate (4 Mi units divided by the pattern
// length) and for a bounded number of steps and scanned units, so time and memory per candidate
// are bounded whatever its length; a pattern that only fits further on scores its earliest
// placement (and does not match in Completion mode).
class FuzzyMatcher
{
public:
    // Ranking flavours of the lists that use the matcher.
    enum Mode : uint8_t {
        Lists = 0,      // address bar, filtered views and their item delegate
        Completion = 1, // auto-completion: the first pattern character must begin a word
        Palette = 2,    // command palette: larger word-start bonus, smaller run increment
    };

    explicit FuzzyMatcher(int mode = Lists);
    FuzzyMatcher(const std::string& pattern, int mode);

    // pattern is UTF-8.
    void setPattern(const std::string& pattern);
    void setMode(int mode);

    // Match value of a UTF-8 candidate; 0 for no match. A candidate of 7-bit bytes is matched
    // byte by byte without conversion.
    int match(const std::string& candidate);
    int matchText(const QString& candidate);

    // The match value plus 1/W, where W weighs the candidate's words and humps, so that among
    // equal match values shorter names with fewer words rank first. 0 for no match.
    double score(const QString& candidate);

    // The same values as matchText and score, found faster for a candidate that begins with the
    // pattern's first `shared` units exactly as typed when the last of those units occurs
    // nowhere after them, ignoring case (a typed folder with its trailing separator against the
    // entries of that folder): those pattern characters can then only sit on that prefix, so
    // only the rest of the pattern is placed. Other candidates are matched in full.
    int matchTextSharing(const QString& candidate, int32_t shared);
    double scoreSharing(const QString& candidate, int32_t shared);

    // The candidate as HTML, with the runs of the best placement in bold (and coloured when
    // either colour is valid).
    QString highlight(const QString& candidate, const QColor& foreground, const QColor& background);

    int mode() const { return m_mode; }
    const QString& patternText() const { return m_patternText; }
    // Candidate position (UTF-16 code units, or bytes for a 7-bit candidate) of each pattern
    // character in the best placement of the last match.
    const std::vector<int32_t>& positions() const { return m_positions; }
    // The last match was an empty pattern or a candidate equal to the pattern ignoring case.
    bool wholeMatch() const { return m_wholeMatch; }

private:
    template <typename Unit>
    int matchUnits(const Unit* candidate, int32_t candidateLength);
    bool pinsPrefix(const char16_t* candidate, int32_t candidateLength, int32_t shared) const;
    int matchPinned(const char16_t* candidate, int32_t candidateLength, int32_t shared);
    template <typename Unit>
    void fillClasses(const Unit* candidate);
    uint8_t* classRow(int32_t j) { return &m_classes[size_t(j - m_firstRow) * size_t(m_candidateLength)]; }
    const uint8_t* classRow(int32_t j) const
    {
        return &m_classes[size_t(j - m_firstRow) * size_t(m_candidateLength)];
    }
    void refillCursor(int32_t from);
    bool advanceCursor();
    int scorePlacement() const;
    int bestPlacement();

    std::string m_pattern;
    QString m_patternText;
    bool m_nonAscii = false;
    int32_t m_length = 0;
    int32_t m_candidateLength = 0;
    uint8_t m_mode = Lists;
    // Rows of m_candidateLength class codes, one per pattern index from m_firstRow on.
    std::vector<uint8_t> m_classes;
    // Pattern characters before m_firstRow sit on the candidate's first units; the placement
    // search starts after them with the value, run length and class code they leave.
    int32_t m_firstRow = 0;
    int m_pinnedValue = 0;
    int m_pinnedRun = 0;
    int m_pinnedCode = 0;
    // What the pattern's first `length` units add when they sit on a candidate's equal first
    // units: their value, the class code of the last, their word weight and the last's flags.
    struct {
        int32_t length = 0;
        int value = 0;
        int code = 0;
        int64_t weight = 0;
        uint8_t lastFlags = 0;
    } m_shared;
    uint8_t m_bonus[6] = {};
    std::vector<int32_t> m_positions;
    bool m_wholeMatch = false;
    std::vector<int32_t> m_cursor;
    int64_t m_scanned = 0;  // units scanned by the current placement search

    // The pattern lower-cased, unit by unit, compared against the lower-cased candidate.
    std::u16string m_patternLower;
};
