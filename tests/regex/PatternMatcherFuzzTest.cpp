// The matcher and the search against the system's Oniguruma on generated patterns and subjects
// in memory: the anchored match at every position, the forward and the backward search from
// every position, and every group of each. Seeds are fixed; VELM_REGEX_FUZZ_ROUNDS raises the
// number of patterns for longer runs.
//
// Only the feature set both engines share is generated. Left out on purpose, because the two
// engines are meant to differ there: CR, VT, FF and the Unicode line separators (only LF ends
// a line in the library), a subject that ends with LF (our ^ matches after it), multi-character
// case folds, subexpression calls, and \G anywhere but at the pattern's start.

#include "PatternMatchSupport.h"

#include "regex/MemorySubject.h"
#include "regex/PatternMatcher.h"
#include "regex/PatternSearch.h"
#include "support/OnigOracle.h"
#include "support/Printable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>

namespace {

int fuzzRounds(int ciRounds)
{
    const char* text = std::getenv("VELM_REGEX_FUZZ_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : ciRounds;
}

// A generated piece of pattern: its text, whether it can match the empty string, and whether
// it is one quantified item (quantifying it again would nest quantifiers).
struct Piece {
    std::string text;
    bool canBeEmpty = false;
    bool quantified = false;
};

// What subjects are made of and the literal texts of patterns, per encoding.
struct Alphabet {
    std::vector<std::string> subjectPieces;
    std::vector<std::string> literals;
};

const Alphabet unicodeAlphabet{
    {"a", "b", "c", "A", "B", "1", "_", " ", "\n", "\xC3\xA9", "\xE6\xBC\xA2"},
    {"a", "b", "c", "A", "ab", "bc", "1", " ", "\\n", "\xC3\xA9", "\xE6\xBC\xA2"}};

const Alphabet byteAlphabet{
    {"a", "b", "c", "A", "B", "1", "_", " ", "\n", "\xE9", "\xC9", "\xFF"},
    {"a", "b", "c", "A", "ab", "bc", "1", " ", "\\n", "\xE9", "\\xC9"}};

// Shift_JIS: double-byte characters whose second byte is an ASCII letter or a backslash; a
// search must never find "A" inside one of them. Half-width katakana are left out: the pattern
// compiler counts them as word characters, the library does not.
const Alphabet shiftJisAlphabet{
    {"a", "b", "A", "1", "_", " ", "\n", "\x83\x41", "\x83\x5C", "\x82\xA0"},
    {"a", "b", "A", "ab", "1", " ", "\\n", "\x83\x41", "\x82\xA0", "\x83\x5C"}};

class PatternGenerator
{
public:
    PatternGenerator(uint32_t seed, const Alphabet& alphabet) : random_(seed), alphabet_(alphabet) {}

    std::string pattern()
    {
        groups_ = 0;
        open_.clear();
        std::string text = chance(10) ? "(?i)" : "";
        if (chance(10))
            text += "(?m)";
        anchoredAtStart = chance(8);
        if (!anchoredAtStart && chance(10))
            text += chance(50) ? ".*" : "(.*)";
        // \K only at the top level: the library reports groups that end before they begin when
        // a \K inside a repeated group is backtracked over.
        if (anchoredAtStart)
            return text + "\\G(?:" + alternation(3, false).text + ")";
        return text + alternation(3, true).text;
    }

    std::string subject()
    {
        const int length = uniform(0, 10);
        std::string text;
        for (int i = 0; i < length; ++i)
            text += pick(alphabet_.subjectPieces);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // The last pattern begins with \G: a match can start at the search start only.
    bool anchoredAtStart = false;

private:
    bool chance(int percent) { return uniform(0, 99) < percent; }
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    const std::string& pick(const std::vector<std::string>& choices)
    {
        return choices[size_t(uniform(0, int(choices.size()) - 1))];
    }

    Piece alternation(int depth, bool topLevel)
    {
        Piece piece = sequence(depth, topLevel);
        while (chance(25)) {
            const Piece next = sequence(depth, topLevel);
            piece.text += "|" + next.text;
            piece.canBeEmpty = piece.canBeEmpty || next.canBeEmpty;
            piece.quantified = false;
        }
        return piece;
    }

    Piece sequence(int depth, bool topLevel)
    {
        Piece piece{"", true, false};
        const int count = uniform(depth > 0 ? 1 : 0, 3);
        for (int i = 0; i < count; ++i) {
            const Piece next = item(depth, topLevel);
            piece.text += next.text;
            piece.canBeEmpty = piece.canBeEmpty && next.canBeEmpty;
            piece.quantified = count == 1 && next.quantified;
        }
        return piece;
    }

    // Only what cannot match empty is quantified: the two engines leave loops over empty
    // iterations differently (the library also leaves counted loops, the pattern language only
    // unbounded ones).
    Piece item(int depth, bool topLevel)
    {
        bool quantifiable = true;
        Piece piece = atom(depth, topLevel, quantifiable);
        if (quantifiable && !piece.canBeEmpty && !piece.quantified && chance(30)) {
            static const char* const quantifiers[] = {"*", "+", "?", "{2}", "{1,2}", "{0,3}", "{2,}",
                                                      "*?", "+?", "??", "{1,2}?", "*+", "++", "?+"};
            const int which = uniform(0, 13);
            piece.text += quantifiers[which];
            static const bool optional[] = {true, false, true, false, false, true, false,
                                            true, false, true, false, true, false, true};
            piece.canBeEmpty = optional[which];
            piece.quantified = true;
        }
        return piece;
    }

    std::string literal()
    {
        return pick(alphabet_.literals);
    }

    // One character of fixed length, for look-behind bodies.
    std::string fixedAtom()
    {
        static const char* const atoms[] = {"a", "b", "c", "\\w", "\\d", ".", "[ab]", "[^a]", " "};
        return atoms[uniform(0, 8)];
    }

    Piece group(const std::string& open, int depth)
    {
        Piece body = alternation(depth - 1, false);
        return Piece{open + body.text + ")", body.canBeEmpty, false};
    }

    Piece atom(int depth, bool topLevel, bool& quantifiable)
    {
        const int kind = uniform(0, depth > 0 ? 13 : 6);
        switch (kind) {
        case 0:
        case 1:
            return Piece{literal()};
        case 2:
            return Piece{"."};
        case 3: {
            static const char* const classes[] = {"[ab]", "[^a]", "[a-c]", "[^\\n]", "\\w", "\\W", "\\d", "\\s", "[[:alpha:]]", "[\\w&&[^b]]", "\\h"};
            return Piece{classes[uniform(0, 10)]};
        }
        case 4: {
            quantifiable = false;
            static const char* const anchors[] = {"^", "$", "\\A", "\\z", "\\Z", "\\b", "\\B"};
            return Piece{anchors[uniform(0, 6)], true};
        }
        case 5:
            if (groups_ > 0)
                return Piece{"\\" + std::to_string(uniform(1, groups_)), true};
            return Piece{literal()};
        case 6:
            if (topLevel && chance(30)) {
                quantifiable = false;
                return Piece{"\\K", true};
            }
            return Piece{literal()};
        case 7:
        case 8: {
            const int number = ++groups_;
            open_.push_back(number);
            Piece piece = group("(", depth);
            open_.pop_back();
            return piece;
        }
        case 9: {
            Piece body = alternation(depth - 1, false);
            // (?:x+)+ would be one quantifier in the pattern language: nested ones reduce.
            return Piece{"(?:" + body.text + ")", body.canBeEmpty, body.quantified};
        }
        case 10:
            return group("(?>", depth);
        case 11:
            quantifiable = false;
            return Piece{group(chance(50) ? "(?=" : "(?!", depth).text, true};
        case 12: {
            quantifiable = false;
            std::string body = fixedAtom();
            if (chance(40))
                body += fixedAtom();
            if (chance(20))
                body += "|" + fixedAtom();
            return Piece{(chance(50) ? "(?<=" : "(?<!") + body + ")", true};
        }
        default: {
            // A condition on a group that is already closed.
            int closed = 0;
            for (int g = groups_; g >= 1 && closed == 0; --g) {
                bool isOpen = false;
                for (int o : open_)
                    isOpen = isOpen || o == g;
                if (!isOpen)
                    closed = g;
            }
            if (closed == 0)
                return Piece{literal()};
            const Piece yes = sequence(depth - 1, false);
            const Piece no = sequence(depth - 1, false);
            return Piece{"(?(" + std::to_string(closed) + ")" + yes.text + "|" + no.text + ")",
                         yes.canBeEmpty || no.canBeEmpty};
        }
        }
    }

    std::mt19937 random_;
    const Alphabet& alphabet_;
    int groups_ = 0;
    std::vector<int> open_;
};

// Control characters and bytes above 0x7F as escapes, so that a failure prints on one line.
struct LibraryRegex {
    OnigRegex regex = nullptr;
    ~LibraryRegex()
    {
        if (regex)
            onig_free(regex);
    }
};

struct LibraryRegion {
    OnigRegion* region = onig_region_new();
    ~LibraryRegion() { onig_region_free(region, 1); }
};

std::string describeGroups(const OnigRegion64& ours)
{
    std::ostringstream text;
    for (int i = 0; i < ours.num_regs; ++i)
        text << " (" << ours.beg[i] << "," << ours.end[i] << ")";
    return text.str();
}

std::string describeGroups(const OnigRegion& library)
{
    std::ostringstream text;
    for (int i = 0; i < library.num_regs; ++i)
        text << " (" << library.beg[i] << "," << library.end[i] << ")";
    return text.str();
}

// The library's anchored match at every character head of the subject: the reference for our
// match and, scanned in order, for our searches (a search returns the first start that matches;
// the library's own backward search stops matches at its start and cannot serve).
struct ReferenceMatches {
    std::vector<int64_t> heads;
    std::vector<int> lengths;
    std::vector<std::string> groups;
    bool broken = false; // the library reported a group that ends before it begins
};

ReferenceMatches referenceMatches(OnigRegex library, const CallbackEncoding& encoding, const std::string& subject)
{
    MemorySubject memory(subject.data(), int64_t(subject.size()));
    const auto* text = reinterpret_cast<const OnigUChar*>(subject.data());
    const int64_t end = int64_t(subject.size());
    LibraryRegion region;
    ReferenceMatches reference;
    for (int64_t at = 0; at <= end; ++at) {
        if (at < end && encoding.left_adjust_char_head_cb(&memory, 0, at) != at)
            continue;
        reference.heads.push_back(at);
        reference.lengths.push_back(onig_match(library, text, text + end, text + at, region.region, ONIG_OPTION_NONE));
        reference.groups.push_back(describeGroups(*region.region));
        for (int g = 0; g < region.region->num_regs; ++g)
            reference.broken = reference.broken || region.region->beg[g] > region.region->end[g];
    }
    return reference;
}

// Runs every anchored match and every search of one pattern over one subject and compares them
// with the reference; returns the first difference, or an empty text.
std::string compareOnSubject(const PatternProgram& ours, OnigRegex library, const CallbackEncoding& encoding,
                             const std::string& subject, bool anchoredAtStart)
{
    MemorySubject memory(subject.data(), int64_t(subject.size()));
    const int64_t end = int64_t(subject.size());
    const ReferenceMatches reference = referenceMatches(library, encoding, subject);
    if (reference.broken)
        return {};
    const int heads = int(reference.heads.size());
    ScopedRegion region;
    std::ostringstream difference;
    for (int i = 0; i < heads; ++i) {
        const int64_t at = reference.heads[i];
        const int64_t match = onig_match_cb(&memory, &ours, end, at, at, &region, 0);
        const std::string groups = match >= 0 ? describeGroups(region) : std::string();
        const std::string expectedGroups = reference.lengths[i] >= 0 ? reference.groups[i] : std::string();
        if (match != reference.lengths[i] || groups != expectedGroups) {
            difference << "match at " << at << ": ours " << match << groups << ", library "
                       << reference.lengths[i] << expectedGroups;
            return difference.str();
        }
        // The first start from at that matches, forwards and backwards (\G holds at `at` only).
        int forward = -1;
        for (int j = i; j < heads && forward < 0; ++j)
            if (reference.lengths[j] >= 0 && (!anchoredAtStart || j == i))
                forward = j;
        int backward = -1;
        for (int j = i; j >= 0 && backward < 0; --j)
            if (reference.lengths[j] >= 0 && (!anchoredAtStart || j == i))
                backward = j;
        const struct {
            const char* name;
            int64_t range;
            int expected;
        } searches[] = {{"forward", end, forward}, {"backward", 0, backward}};
        for (const auto& search : searches) {
            const int64_t found = onig_search_cb(&memory, &ours, end, at, at, search.range, &region);
            const int64_t expected = search.expected >= 0 ? reference.heads[search.expected] : -1;
            const std::string foundGroups = found >= 0 ? describeGroups(region) : std::string();
            const std::string wanted = search.expected >= 0 ? reference.groups[search.expected] : std::string();
            if (found != expected || foundGroups != wanted) {
                difference << search.name << " search from " << at << ": ours " << found << foundGroups
                           << ", library " << expected << wanted;
                return difference.str();
            }
        }
    }
    return {};
}

void runDifferential(const CallbackEncoding& encoding, const Alphabet& alphabet, RegexOptions options,
                     uint32_t seed, int patterns, int subjectsPerPattern)
{
    PatternGenerator generator(seed, alphabet);
    OnigSyntaxType librarySyntax = oracleSyntax(regexSyntax);
    int compared = 0;
    int failures = 0;
    for (int round = 0; round < patterns && failures < 5; ++round) {
        const std::string pattern = generator.pattern();
        std::string error;
        const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
        OnigRegexHandle ours = makeOnigRegex(begin, begin + pattern.size(), options, &encoding, &regexSyntax, error);
        LibraryRegex library;
        OnigErrorInfo info{};
        const int libraryResult = onig_new(&library.regex, begin, begin + pattern.size(), oracleOptions(options),
                                           encoding.library, &librarySyntax, &info);
        if (std::getenv("VELM_REGEX_FUZZ_VERBOSE") && (!ours || libraryResult != ONIG_NORMAL))
            std::printf("skipped %s: %s / %d\n", pattern.c_str(), error.c_str(), libraryResult);
        if (!ours || libraryResult != ONIG_NORMAL)
            continue; // accept/reject is the compiler's oracle test
        for (int i = 0; i < subjectsPerPattern; ++i) {
            const std::string subject = generator.subject();
            const std::string difference = compareOnSubject(*ours, library.regex, encoding, subject, generator.anchoredAtStart);
            ++compared;
            if (!difference.empty()) {
                ADD_FAILURE() << "pattern \"" << printable(pattern) << "\" on subject \"" << printable(subject)
                              << "\": " << difference;
                ++failures;
                break;
            }
        }
    }
    EXPECT_GT(compared, patterns / 4) << "too few generated patterns compiled in both engines";
}

TEST(PatternMatcherDifferential, Utf8AgreesWithTheLibrary)
{
    runDifferential(CallbackEncodingUTF8, unicodeAlphabet, RegexOption::CaptureGroup, 20240611u, fuzzRounds(400), 6);
}

TEST(PatternMatcherDifferential, Latin1AgreesWithTheLibrary)
{
    runDifferential(CallbackEncodingISO_8859_1, byteAlphabet, RegexOption::CaptureGroup, 7091u, fuzzRounds(300), 6);
}

TEST(PatternMatcherDifferential, ShiftJisAgreesWithTheLibrary)
{
    runDifferential(CallbackEncodingSJIS, shiftJisAlphabet, RegexOption::CaptureGroup, 3301u, fuzzRounds(400), 6);
}

TEST(PatternMatcherDifferential, IgnoreCaseAndFindNotEmptyAgreeWithTheLibrary)
{
    runDifferential(CallbackEncodingUTF8, unicodeAlphabet,
                    RegexOption::CaptureGroup | RegexOption::IgnoreCase | RegexOption::FindNotEmpty, 5150u,
                    fuzzRounds(400), 6);
}

} // namespace
