// The block search against the callback matcher's own search over the same text: fixed and
// random patterns, texts cut into blocks of random lengths (matches, look-behinds and partial
// matches across the edges), random start, range and end, groups included.
#include "CutText.h"
#include "RandomPatterns.h"

#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/MemorySubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternProgram.h"
#include "regex/PatternSearch.h"
#include "regex/Pcre2JitContext.h"
#include "regex/Utf8Validity.h"
#include "support/Printable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct Found {
    int64_t at = ONIG_MISMATCH;
    std::vector<std::pair<int64_t, int64_t>> groups;
    bool operator==(const Found& other) const { return at == other.at && groups == other.groups; }
};

Found groupsOf(int64_t at, const OnigRegion64* region, int groupCount)
{
    Found found;
    found.at = at;
    if (at >= 0) {
        for (int i = 0; i <= groupCount; ++i)
            found.groups.emplace_back(onigRegionBegin(region, i), onigRegionEnd(region, i));
    }
    return found;
}

// One search of text cut into blocks, by the block search and by the callback search, groups
// included; false (with a failure) when they differ. The answer is the callback search's.
class SearchBothWays
{
public:
    SearchBothWays(const BlockRegexSearchHandle& search, const std::string& text, std::vector<int64_t> cuts)
        : search_(search), text_(text), blocks_(text, std::move(cuts)), subject_(text.data(), int64_t(text.size()))
    {
    }
    ~SearchBothWays()
    {
        onig_region64_free_contents(&a_);
        onig_region64_free_contents(&b_);
    }

    bool same(int64_t end, int64_t start, int64_t range)
    {
        const int groupCount = search_->program()->groupCount;
        const Found byBlocks = groupsOf(search_->search(subject_, blocks_, end, start, range, &a_), &a_, groupCount);
        answer = groupsOf(onig_search_cb(&subject_, search_->program().get(), end, start, start, range, &b_), &b_,
                          groupCount);
        const bool same = byBlocks == answer;
        EXPECT_TRUE(same) << "text \"" << (text_.size() < 2000 ? printable(text_) : "(long)") << "\" start "
                          << start << " range " << range << " end " << end << ": blocks " << byBlocks.at
                          << ", callback " << answer.at;
        return same;
    }

    Found answer;

private:
    const BlockRegexSearchHandle& search_;
    const std::string& text_;
    CutText blocks_;
    MemorySubject subject_;
    OnigRegion64 a_{};
    OnigRegion64 b_{};
};

// Searches every (start, range, end) drawn for one pattern and text both ways; returns false
// after the first difference.
bool agree(const BlockRegexSearchHandle& search, const std::string& text, std::mt19937& random, int trials)
{
    const int64_t size = int64_t(text.size());
    std::vector<int64_t> cuts;
    for (int i = int(random() % 8); i > 0 && size > 0; --i)
        cuts.push_back(int64_t(random() % uint32_t(size)));
    SearchBothWays both(search, text, cuts);
    bool same = true;
    for (int t = 0; t < trials && same; ++t) {
        const int64_t end = t % 3 == 0 || size == 0 ? size : int64_t(random() % uint32_t(size + 1));
        const int64_t start = t == 0 ? 0 : int64_t(random() % uint32_t(end + 1));
        // Every fourth search runs backwards.
        const int64_t range = t % 4 == 3 ? int64_t(random() % uint32_t(start + 1))
            : t % 2 == 0               ? end
                                       : start + int64_t(random() % uint32_t(end - start + 1));
        same = both.same(end, start, range);
    }
    return same;
}

TEST(BlockRegexSearch, FixedPatternsAgreeWithTheCallbackSearch)
{
    const char* const patterns[] = {
        "[A-Z][a-z]+Event", "\\b\\w+ing\\b", "\"(?:[^\"\\\\\\n]|\\\\.)*\"", "^ab", "b$", "(?<=a)b",
        "(?<!ab)c", "\\bab\\b", "a*", "x|$", "(a|ab)(c|bcd)", "\\Aab", "b\\z", "b\\Z", "(?=ab)a", "a{2,}b",
        "[^\\n]*\\n", "(?i)AB", "\\d+\\.\\d+",
    };
    std::mt19937 random(17);
    const char alphabet[] = "abcAB\"\\\n ingEvent01.x";
    for (const char* pattern : patterns) {
        std::string error;
        const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0, &CallbackEncodingASCII, error);
        ASSERT_TRUE(search) << pattern << ": " << error;
        for (int round = 0; round < 40; ++round) {
            std::string text(size_t(random() % 120), ' ');
            for (char& c : text)
                c = alphabet[random() % (sizeof alphabet - 1)];
            ASSERT_TRUE(agree(search, text, random, 12)) << "pattern " << printable(pattern);
        }
    }
    // The patterns of the search figures have the PCRE2 form; \G has not.
    std::string error;
    EXPECT_TRUE(BlockRegexSearch::create("\\b\\w+ing\\b", 0, &CallbackEncodingASCII, error)->hasPcre2());
    EXPECT_FALSE(BlockRegexSearch::create("\\Gab", 0, &CallbackEncodingASCII, error)->hasPcre2());
}

// How many of the random patterns compiled, and how many of those have a PCRE2 form.
struct RandomRun {
    int compiled = 0;
    int rendered = 0;
};

// `rounds` random patterns compiled for `encoding` with random options, each searched over three
// texts of makeText(patterns, random, s) for s = 0, 1, 2.
template <class MakeText>
void randomPatternsAgree(uint32_t seed, int rounds, const CallbackEncoding* encoding, MakeText makeText, RandomRun& run)
{
    RandomPatterns patterns(seed);
    std::mt19937 random(seed + 6);
    const RegexOptions optionSets[] = {0, 0x100, 0x8100, 0x8101, 0x8104};
    for (int round = 0; round < rounds; ++round) {
        const std::string pattern = patterns.pattern(2 + patterns.pick(2));
        std::string error;
        const BlockRegexSearchHandle search =
            BlockRegexSearch::create(pattern, optionSets[patterns.pick(5)], encoding, error);
        if (!search)
            continue;
        ++run.compiled;
        run.rendered += search->hasPcre2();
        for (int s = 0; s < 3; ++s)
            ASSERT_TRUE(agree(search, makeText(patterns, random, s), random, 8)) << "pattern " << printable(pattern);
    }
}

TEST(BlockRegexSearch, RandomPatternsAgreeWithTheCallbackSearch)
{
    RandomRun run;
    randomPatternsAgree(23, 400, &CallbackEncodingASCII,
                        [](RandomPatterns& patterns, std::mt19937&, int) { return patterns.subject(40); }, run);
    EXPECT_GT(run.compiled, 200);
    // Enough of them run on PCRE2 (those with atomic groups, frequent here, do not).
    EXPECT_GT(run.rendered * 3, run.compiled);
}

// UTF-8 text from pieces: ASCII words, characters of two, three and four bytes (letters of other
// scripts, the Kelvin sign, sharp s), the Unicode line terminators and, when asked, malformed
// bytes (a stray continuation, a lone lead, a lead taking ASCII bytes, a surrogate, an overlong
// and a five-byte form) that the callback matcher reads as characters of its own.
std::string utf8Text(std::mt19937& random, int pieces, bool malformed)
{
    static const char* const valid[] = {
        "a", "b", "ing", "Event", "Key", "x", " ", " ", "\n", "\r\n", "\r", "\"", "\\", "_", "1", "\xc3\xa9",
        "\xc3\x89", "\xc3\x9f", "\xe2\x84\xaa", "k", "K", "\xf0\x9d\x94\xb8", "\xe6\x97\xa5\xe6\x9c\xac",
        "\xe2\x80\xa8", "\xc2\x85", "\xc3\xb1ing", "\xd0\x96", "\xc2\xb2"};
    static const char* const broken[] = {"\xff", "\xc3", "\x80", "\xed\xa0\x80", "\xf8\x88\x80\x80\x80",
                                         "\xc0\xaf", ("\xe3" "ab"), "\xf4\x90\x80\x80"};
    std::string text;
    for (int i = 0; i < pieces; ++i) {
        if (malformed && random() % 8 == 0)
            text += broken[random() % (sizeof broken / sizeof *broken)];
        else
            text += valid[random() % (sizeof valid / sizeof *valid)];
    }
    return text;
}

TEST(BlockRegexSearch, Utf8PatternsAgreeWithTheCallbackSearch)
{
    const char* const patterns[] = {
        "[A-Z][a-z]+Event", "\\b\\w+ing\\b", "\"(?:[^\"\\\\\\n]|\\\\.)*\"", "^a", "a$", "b\\Z", "(?<=\xc3\xa9)a",
        "(?<!\\w)ing", "\\b\xc3\xa9\\w*", "(?i)k", "(?i)\xc3\x89+", "(?i:K)ey", ".+", "[^a]+", "\\W+\\b", "\\s",
        "\\R", "(?<=(?i)k)a", "\\B.", "a|\\b", "\xf0\x9d\x94\xb8+", "[\xc3\xa0-\xc3\xbf]+", "(a)|(\xc3\xa9)",
        "x*", "\\w+?\\b", "(?m:.)b", "[[:alpha:]]+", "\\p{Greek}|\\p{Han}+", "\\d\\D", "\\h+",
        "(?<=\\w\\w)x", "(?<!\xc3\xa9\\W)b", "(?<=\xe6\x97\xa5\xe6\x9c\xac)\\W", "\\w\xc3\xa9", ".\xc3\x9f."};
    std::mt19937 random(41);
    int rendered = 0;
    for (const char* pattern : patterns) {
        for (const RegexOptions options : {RegexOptions(0), RegexOptions(0x8000)}) {
            std::string error;
            const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, options, &CallbackEncodingUTF8, error);
            ASSERT_TRUE(search) << pattern << ": " << error;
            rendered += search->hasPcre2();
            for (int round = 0; round < 30; ++round) {
                // Every fifth text is long enough for windows that grow and end inside matches.
                const int pieces = round % 5 == 4 ? 400 + int(random() % 400) : int(random() % 40);
                const std::string text = utf8Text(random, pieces, round % 3 == 0);
                ASSERT_TRUE(agree(search, text, random, 12)) << "pattern " << printable(pattern);
            }
        }
    }
    // Whole words, with the script rule between letters of several scripts.
    for (const char* pattern : {"ing", "k", "K", "\xc3\xa9", "x \xd0\x96", "\xe6\x97\xa5\xe6\x9c\xac", "1", "\xc2\xb2"}) {
        std::string error;
        const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0x10000, &CallbackEncodingUTF8, error);
        ASSERT_TRUE(search && search->hasPcre2()) << pattern;
        for (int round = 0; round < 30; ++round)
            ASSERT_TRUE(agree(search, utf8Text(random, int(random() % 40), round % 3 == 0), random, 12))
                << "whole word " << printable(pattern);
    }
    EXPECT_GE(rendered, 2 * 30);
    // The patterns of the search figures have the PCRE2 form in UTF-8 too; a case-insensitive
    // literal that a sharp s could match has not.
    std::string error;
    for (const char* pattern : {"[A-Z][a-z]+Event", "\\b\\w+ing\\b", "\"(?:[^\"\\\\\\n]|\\\\.)*\""})
        EXPECT_TRUE(BlockRegexSearch::create(pattern, 0, &CallbackEncodingUTF8, error)->hasPcre2()) << pattern;
    EXPECT_FALSE(BlockRegexSearch::create("(?i)ss", 0, &CallbackEncodingUTF8, error)->hasPcre2());
}

// Where a stretch of UTF-8 text is plain ASCII the search runs the form compiled for ASCII:
// long ASCII stretches with a character beyond ASCII or a malformed byte now and then, and short
// ones between many such characters (words running into them, look-backs reaching over them),
// searched at random and match after match both ways with one subject (whose memo of checked
// text carries over).
TEST(BlockRegexSearch, Utf8PatternsAgreeOverPlainAsciiStretches)
{
    static const char* const ascii[] = {"a", "b", "ing", "Event", "Key", "x", " ", " ", "\n", "\r\n", "\r",
                                        "\"", "\\", "_", "1", "k", "K", "-", "\t"};
    static const char* const other[] = {"\xc3\xa9", "\xe2\x84\xaa", "\xe2\x80\xa8", "\xc2\x85", "\xff", "\xc3",
                                        "\xc3\xb1ing", "\"\xc3\xb1\""};
    const char* const patterns[] = {"\\b\\w+ing\\b", "\"(?:[^\"\\\\\\n]|\\\\.)*\"", "(?i)k\\w", "^\\w+$",
                                    ".{3}\\b", "(?<=\\W)\\w", "\\B[^a]", "(?i)[^k]e"};
    std::mt19937 random(43);
    for (const char* pattern : patterns) {
        std::string error;
        const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0, &CallbackEncodingUTF8, error);
        ASSERT_TRUE(search && search->hasPcre2()) << pattern;
        for (int round = 0; round < 16; ++round) {
            // One piece in this many is not plain ASCII.
            const uint32_t rarity = round < 12 ? 150 : 4;
            std::string text;
            const int pieces = 200 + int(random() % 1500);
            for (int i = 0; i < pieces; ++i)
                text += random() % rarity == 0 ? other[random() % (sizeof other / sizeof *other)]
                                            : ascii[random() % (sizeof ascii / sizeof *ascii)];
            ASSERT_TRUE(agree(search, text, random, 8)) << "pattern " << printable(pattern);
            const int64_t size = int64_t(text.size());
            CutText blocks(text, {size / 3, size / 3 + 1 + int64_t(random() % 64)});
            MemorySubject bySearch(text.data(), size);
            MemorySubject byCallback(text.data(), size);
            OnigRegion64 region{};
            for (int64_t from = 0; from <= size;) {
                const int64_t at = search->search(bySearch, blocks, size, from, size, &region);
                const int64_t end = at >= 0 ? onigRegionEnd(&region, 0) : 0;
                const int64_t expected = onig_search_cb(&byCallback, search->program().get(), size, from, from, size, &region);
                ASSERT_EQ(at, expected) << "pattern " << printable(pattern) << " from " << from;
                if (at < 0)
                    break;
                ASSERT_EQ(end, onigRegionEnd(&region, 0)) << "pattern " << printable(pattern) << " at " << at;
                from = end > at ? end : at + 1;
            }
            // And back, as find previous walks: from the start before the last match found.
            for (int64_t from = size; from >= 0;) {
                const int64_t at = search->search(bySearch, blocks, size, from, 0, &region);
                const int64_t end = at >= 0 ? onigRegionEnd(&region, 0) : 0;
                const int64_t expected = onig_search_cb(&byCallback, search->program().get(), size, from, from, 0, &region);
                ASSERT_EQ(at, expected) << "pattern " << printable(pattern) << " back from " << from;
                if (at < 0)
                    break;
                ASSERT_EQ(end, onigRegionEnd(&region, 0)) << "pattern " << printable(pattern) << " at " << at;
                from = at - 1;
            }
            onig_region64_free_contents(&region);
        }
    }
}

// A find all takes runs of matches in bulk, a small buffer at a time, and searches one by one
// where the bulk stops: its matches must be the callback matcher's, match after match, over
// texts cut into blocks, with malformed bytes now and then, with the range ending before the
// text, and with patterns that match empty.
TEST(BlockRegexSearch, BulkMatchesOfAFindAllAreTheCallbackSearchesMatches)
{
    const char* const patterns[] = {"\"(?:[^\"\\\\\\n]|\\\\.)*\"", "\\b\\w+ing\\b", "[A-Z][a-z]+Event",
                                    "\\w+", "(?<=a)b|\xc3\xa9", "a|\\b", ".\\b"};
    std::mt19937 random(47);
    int collected = 0;
    for (const char* pattern : patterns) {
        std::string error;
        const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0, &CallbackEncodingUTF8, error);
        ASSERT_TRUE(search && search->collectsMatches()) << pattern;
        for (int round = 0; round < 12; ++round) {
            const std::string text = utf8Text(random, 100 + int(random() % 600), round % 3 == 0);
            const int64_t size = int64_t(text.size());
            std::vector<int64_t> cuts;
            for (int i = int(random() % 4); i > 0; --i)
                cuts.push_back(int64_t(random() % uint32_t(size)));
            const int64_t range = round % 4 == 1 ? int64_t(random() % uint32_t(size + 1)) : size;
            CutText blocks(text, cuts);
            MemorySubject bulkSubject(text.data(), size);
            MemorySubject callbackSubject(text.data(), size);
            OnigRegion64 region{};
            std::vector<std::pair<int64_t, int64_t>> inBulk;
            std::vector<std::pair<int64_t, int64_t>> oneByOne;
            std::pair<int64_t, int64_t> buffer[3];
            for (int64_t from = 0; from <= range;) {
                MatchSpans spans{buffer, int64_t(std::size(buffer)), 0};
                if (search->collectMatches(bulkSubject, blocks, size, from, range, spans) > 0) {
                    collected += int(spans.count);
                    inBulk.insert(inBulk.end(), buffer, buffer + spans.count);
                    from = buffer[spans.count - 1].second;
                    continue;
                }
                const int64_t at = search->search(bulkSubject, blocks, size, from, range, &region);
                if (at < 0)
                    break;
                inBulk.emplace_back(at, onigRegionEnd(&region, 0));
                from = inBulk.back().second > at ? inBulk.back().second : at + 1;
            }
            for (int64_t from = 0; from <= range;) {
                const int64_t at =
                    onig_search_cb(&callbackSubject, search->program().get(), size, from, from, range, &region);
                if (at < 0)
                    break;
                oneByOne.emplace_back(at, onigRegionEnd(&region, 0));
                from = oneByOne.back().second > at ? oneByOne.back().second : at + 1;
            }
            onig_region64_free_contents(&region);
            ASSERT_EQ(inBulk, oneByOne) << "pattern " << printable(pattern) << " text \"" << printable(text)
                                        << "\" range " << range;
        }
    }
    // The bulk form really took most matches.
    EXPECT_GT(collected, 1000);
}

// Word boundaries where plain ASCII meets other characters: a word in -ing that runs on into a
// letter beyond ASCII (no boundary), one that ends at a mark that is no letter (a boundary), and
// one that a letter beyond ASCII begins; walked match after match with one subject, over one
// block and over blocks cut next to those characters.
TEST(BlockRegexSearch, Utf8WordBoundariesWhereAsciiMeetsOtherCharacters)
{
    const std::string pieces[] = {"running\xc3\xa9 ", "walking\xe2\x80\xa6", "\xc3\xa9rring ", "sing ",
                                  "\xce\xbbing\xce\xbb ", "ping\xe2\x80\xa8", "x_ing\xc3\xa9ing ", "thing\n"};
    const char* const patterns[] = {"\\b\\w+ing\\b", "ing\\b", "(?<=\\w)ing", "\\Bing\\B"};
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += pieces[size_t(i * 7 % 8)];
    const int64_t size = int64_t(text.size());
    for (const char* pattern : patterns) {
        std::string error;
        const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0, &CallbackEncodingUTF8, error);
        ASSERT_TRUE(search && search->hasPcre2()) << pattern;
        for (const int64_t cut : {int64_t(0), int64_t(9), int64_t(size / 2)}) {
            CutText blocks(text, cut > 0 ? std::vector<int64_t>{cut} : std::vector<int64_t>{});
            MemorySubject bySearch(text.data(), size);
            MemorySubject byCallback(text.data(), size);
            OnigRegion64 region{};
            int matches = 0;
            for (int64_t from = 0; from <= size; ++matches) {
                const int64_t at = search->search(bySearch, blocks, size, from, size, &region);
                const int64_t end = at >= 0 ? onigRegionEnd(&region, 0) : 0;
                const int64_t expected =
                    onig_search_cb(&byCallback, search->program().get(), size, from, from, size, &region);
                ASSERT_EQ(at, expected) << "pattern " << pattern << " cut " << cut << " from " << from;
                if (at < 0)
                    break;
                ASSERT_EQ(end, onigRegionEnd(&region, 0)) << "pattern " << pattern << " at " << at;
                from = end > at ? end : at + 1;
            }
            EXPECT_GT(matches, 10) << pattern;
            onig_region64_free_contents(&region);
        }
    }
}

// A search that goes on where the subject's checked text ends: before a malformed byte, a
// character cut by the block's end, or the text's end. An earlier search on the same subject
// leaves the checked stretch ending there.
TEST(BlockRegexSearch, Utf8SearchesGoOnWhereTheCheckedTextEnds)
{
    const std::string texts[] = {"aaaa\x80" "b", "aaa\xc3\xa9\x80\x80" "b", "aaaa\xc3", "aa\xe2\x84" "a\xff" "b",
                                 "aaaaaaaa\xf0\x9d\x94\xb8" "a"};
    const char* const patterns[] = {"[^a]", ".", "\\W", "(?<=a)\\W", "\\b", "a\\B", "(?<!a).", "[^a]\\z"};
    for (const std::string& text : texts) {
        const int64_t size = int64_t(text.size());
        for (const int64_t cut : {int64_t(0), int64_t(5), int64_t(6)}) {
            for (const char* pattern : patterns) {
                std::string error;
                const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0, &CallbackEncodingUTF8, error);
                const BlockRegexSearchHandle primer = BlockRegexSearch::create("a", 0, &CallbackEncodingUTF8, error);
                ASSERT_TRUE(search && primer) << pattern;
                CutText blocks(text, cut > 0 && cut < size ? std::vector<int64_t>{cut} : std::vector<int64_t>{});
                MemorySubject subject(text.data(), size);
                OnigRegion64 region{};
                for (int64_t from = 0; from < size; ++from) {
                    primer->search(subject, blocks, size, 0, size, &region);
                    const int64_t byBlocks = search->search(subject, blocks, size, from, size, &region);
                    const int64_t byCallback =
                        onig_search_cb(&subject, search->program().get(), size, from, from, size, &region);
                    EXPECT_EQ(byBlocks, byCallback) << "text \"" << printable(text) << "\" cut " << cut << " pattern "
                                                    << pattern << " from " << from;
                }
                onig_region64_free_contents(&region);
            }
        }
    }
}

// Patterns that read a bounded stretch from each start are searched without partial matching
// where that stretch lies inside the block: every block edge of short texts, every start, with
// what each element reads past itself (a CR LF line end, the character after a word or a dot
// with CR LF line ends) right at the edge; unbounded patterns beside them.
TEST(BlockRegexSearch, BoundedPatternsAgreeAtEveryBlockEdge)
{
    const struct {
        const char* pattern;
        RegexOptions options;
    } cases[] = {
        {"a$", 0x8000}, {"a.", 0x8000}, {"ab\\b", 0}, {"a(?=b\r\n)", 0}, {"\\ba\\b", 0}, {"a\\Z", 0x8000},
        {"ab", 0x10000}, {"(?:ab|a)c?$", 0}, {"\\W\\W", 0}, {"a{2,3}\\B", 0},
        // Unbounded: the last two may cross a line feed.
        {"a[^\\n]*b", 0}, {"\\w+$", 0x8000}, {"a.*\\r", 0}, {"(?:a|\\s)+b", 0}, {"a[^c]*b", 0},
    };
    const std::string texts[] = {"xa\r\nab\r\na\rab ab_a\r\n", "aab\r\nabc\naaaa ab", "ab\xe6\x97\xa5\xf0\x9f\x98\x80" "a\r\n",
                                 "a\n\na bbb aaaaaaaaaaaa\nb a xxxxxxxxxxxxxxxxx ab\r\nab\na"};
    for (const auto* encoding : {&CallbackEncodingASCII, &CallbackEncodingUTF8}) {
        for (const auto& c : cases) {
            std::string error;
            const BlockRegexSearchHandle search = BlockRegexSearch::create(c.pattern, c.options, encoding, error);
            ASSERT_TRUE(search && search->hasPcre2()) << c.pattern;
            for (const std::string& text : texts) {
                const int64_t size = int64_t(text.size());
                for (int64_t cut = 1; cut < size; ++cut) {
                    CutText blocks(text, {cut});
                    MemorySubject subject(text.data(), size);
                    OnigRegion64 region{};
                    for (int64_t from = 0; from <= size; ++from) {
                        const int64_t byBlocks = search->search(subject, blocks, size, from, size, &region);
                        const int64_t byCallback =
                            onig_search_cb(&subject, search->program().get(), size, from, from, size, &region);
                        ASSERT_EQ(byBlocks, byCallback) << "pattern " << c.pattern << " text \"" << printable(text)
                                                        << "\" cut " << cut << " from " << from;
                    }
                    onig_region64_free_contents(&region);
                }
            }
        }
    }
}

// Classes, case folds and word boundaries of the PCRE2 form are code-point classes computed from
// the encoding: every match over a text of many thousand characters (the ASCII controls, Latin,
// Greek, Cyrillic, the general punctuation with its line terminators, CJK, the mathematical
// letters above the basic plane, fullwidth forms) is the callback matcher's.
TEST(BlockRegexSearch, Utf8ClassesAgreeOverManyCharacters)
{
    std::string text;
    auto append = [&](OnigCodePoint from, OnigCodePoint to) {
        for (OnigCodePoint code = from; code <= to; ++code) {
            OnigUChar bytes[8];
            text.append(reinterpret_cast<const char*>(bytes), size_t(CallbackEncodingUTF8.code_to_mbc(code, bytes)));
        }
    };
    append(0x01, 0x2FFF);
    append(0x3040, 0x3100);
    append(0x4E00, 0x4E40);
    append(0xFF00, 0xFFEF);
    append(0x1D400, 0x1D7FF);
    std::vector<int64_t> cuts;
    for (int64_t cut = 4093; cut < int64_t(text.size()); cut += 4093)
        cuts.push_back(cut);
    CutText blocks(text, cuts);
    MemorySubject subject(text.data(), int64_t(text.size()));
    const char* const patterns[] = {
        "\\w+", "\\W+", "\\s", "\\d+", "[[:alpha:]]+", "[[:punct:]]", "\\p{Greek}+", "(?i)k", "(?i)\xc3\xa9",
        "(?i)\xcf\x83", "(?i)[\xd0\xb0-\xd1\x8f]+", ".+", "\\b.", "\\B.", "[^a-z]+", "\\h+", "$", "^."};
    const int64_t size = int64_t(text.size());
    OnigRegion64 a{};
    OnigRegion64 b{};
    for (const char* pattern : patterns) {
        std::string error;
        const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0, &CallbackEncodingUTF8, error);
        ASSERT_TRUE(search && search->hasPcre2()) << pattern;
        int matches = 0;
        for (int64_t from = 0; from < size; ++matches) {
            const int64_t byBlocks = search->search(subject, blocks, size, from, size, &a);
            const int64_t byCallback = onig_search_cb(&subject, search->program().get(), size, from, from, size, &b);
            ASSERT_EQ(byBlocks, byCallback) << pattern << " from " << from;
            if (byBlocks < 0)
                break;
            ASSERT_EQ(onigRegionEnd(&a, 0), onigRegionEnd(&b, 0)) << pattern << " at " << byBlocks;
            from = std::max(onigRegionEnd(&a, 0), byBlocks + 1);
        }
        EXPECT_GT(matches, 0) << pattern;
    }
    onig_region64_free_contents(&a);
    onig_region64_free_contents(&b);
}

// A class holding a negated POSIX bracket holds code points beyond Unicode, which UTF-8 writes in
// one byte: the search must still allow for the longest character it can match.
TEST(BlockRegexSearch, NegatedBracketsInClassesMatchCharactersOfSeveralBytes)
{
    const std::string text = "\xc2\xb2 Key";
    std::string error;
    const BlockRegexSearchHandle search = BlockRegexSearch::create("[[:^alpha:]] ", 0, &CallbackEncodingUTF8, error);
    ASSERT_TRUE(search && search->hasPcre2());
    CutText blocks(text, {});
    MemorySubject subject(text.data(), int64_t(text.size()));
    const int64_t size = int64_t(text.size());
    EXPECT_EQ(onig_search_cb(&subject, search->program().get(), size, 0, 0, size, nullptr), 0);
    EXPECT_EQ(search->search(subject, blocks, size, 0, size, nullptr), 0);
}

TEST(BlockRegexSearch, RandomPatternsAgreeOnUtf8Text)
{
    RandomRun run;
    randomPatternsAgree(31, 300, &CallbackEncodingUTF8,
                        [](RandomPatterns&, std::mt19937& random, int s) {
                            return utf8Text(random, int(random() % 16), s == 2);
                        },
                        run);
    // Case-insensitive back-references, frequent here, have no UTF-8 form.
    EXPECT_GT(run.compiled, 150);
    EXPECT_GT(run.rendered * 3, run.compiled);
}

// Backward searches in UTF-8 from every start of a text, with malformed bytes now and then or
// often, characters of up to four bytes and block edges inside and before characters beyond
// ASCII: malformed bytes and cut characters land on every place of the windows of starts the
// walk takes, look-behinds reach back over characters of several bytes to them, and plain ASCII
// ends at a block edge where a match goes on beyond ASCII.
TEST(BlockRegexSearch, Utf8BackwardSearchesAgreeFromEveryStart)
{
    const char* const patterns[] = {
        "\\b\\w+ing\\b", "\"(?:[^\"\\\\\\n]|\\\\.)*\"", "\\w+", "\\B.", "a$", "^\\w", "(a)|(\xc3\xa9)", "x*",
        "(?<=\xf0\x9d\x94\xb8)\\w", "(?<=\\w{3})\\b", "(?<!\xe6\x97\xa5)\\W", "(?<=\xe6\x97\xa5\xe6\x9c\xac)\\W",
        "\\w\xc3\xa9", ".\xc3\x9f."};
    static const char* const strays[] = {"\xff", "\x80", "\xe3", "\xf0\x9d"};
    std::mt19937 random(53);
    for (const char* pattern : patterns) {
        std::string error;
        const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0, &CallbackEncodingUTF8, error);
        ASSERT_TRUE(search && search->hasPcre2()) << pattern << ": " << error;
        // Well-formed; with a few malformed bytes; with many.
        for (int round = 0; round < 3; ++round) {
            std::string text = utf8Text(random, 150 + int(random() % 100), round == 2);
            for (int i = 0; round == 1 && i < 3; ++i)
                text.insert(random() % text.size(), strays[random() % (sizeof strays / sizeof *strays)]);
            const int64_t size = int64_t(text.size());
            std::vector<int64_t> cuts;
            for (int64_t p = 1; p < size && cuts.size() < 4; ++p) {
                if (uint8_t(text[size_t(p)]) >= 0x80 && random() % 30 == 0)
                    cuts.push_back(p);
            }
            cuts.push_back(int64_t(random() % uint32_t(size)));
            SearchBothWays both(search, text, cuts);
            for (int64_t start = size; start >= 0; --start) {
                ASSERT_TRUE(both.same(size, start, 0)) << "pattern " << printable(pattern);
                const int64_t range = std::max<int64_t>(0, start - 1 - int64_t(random() % 200));
                ASSERT_TRUE(both.same(start + int64_t(random() % uint32_t(size - start + 1)), start, range))
                    << "pattern " << printable(pattern);
            }
        }
    }
}

// Plain ASCII up to a block edge where a match goes on beyond ASCII: the form compiled for ASCII
// subjects, which cannot see a partial match there, must not decide those starts.
TEST(BlockRegexSearch, Utf8BackwardMatchesGoingOnBeyondAsciiAtABlockEdge)
{
    const struct {
        const char* pattern;
        const char* word;    // ends with its match, ASCII up to the first character beyond
        int64_t asciiBefore; // characters of the match before that one
    } cases[] = {
        {".\xc3\x9f.", "stra\xc3\x9f" "e", 1},
        {"\\w\xc3\xa9", "caf\xc3\xa9", 1},
        {"ab(?:\xe6\x97\xa5|c)\\b", "ab\xe6\x97\xa5", 2},
    };
    for (const auto& c : cases) {
        std::string error;
        const BlockRegexSearchHandle search = BlockRegexSearch::create(c.pattern, 0, &CallbackEncodingUTF8, error);
        ASSERT_TRUE(search && search->hasPcre2()) << c.pattern;
        std::string text;
        for (int i = 0; i < 10; ++i)
            text += "int x = 1; ";
        text += std::string(c.word) + " end";
        const int64_t edge = int64_t(std::find_if(text.begin(), text.end(), [](char ch) { return uint8_t(ch) >= 0x80; })
                                     - text.begin());
        SearchBothWays both(search, text, {edge});
        for (int64_t start = edge; start > edge - 40; --start) {
            ASSERT_TRUE(both.same(int64_t(text.size()), start, 0)) << "pattern " << printable(c.pattern);
            const int64_t match = edge - c.asciiBefore;
            EXPECT_EQ(both.answer.at, start >= match ? match : ONIG_MISMATCH) << printable(c.pattern) << " " << start;
        }
    }
}

// Backward searches whose match runs far past the window of starts it lies in: PCRE2's subject
// grows past the match, up to a limit beyond which the callback matcher decides; a malformed
// byte or a block edge inside the match stops the growth, a character beyond ASCII in a plain
// ASCII match changes the form that matches.
TEST(BlockRegexSearch, Utf8BackwardMatchesLongerThanTheirWindow)
{
    struct Case {
        int64_t length;     // of the quoted text
        const char* piece;  // it repeats
        const char* inside; // in its middle
        bool cut;           // a block edge in its middle
    };
    const Case cases[] = {
        {40, "ab", "", false},
        {3000, "\xc3\xa9\xe6\x97\xa5 ", "", false},
        {70000, "ab ", "", false},
        {70000, "ab ", "\xe6\x97\xa5", false},
        {70000, "ab ", "\xff", false},
        {70000, "\xc3\xa9x", "", true},
        {(int64_t(1) << 20) + 5000, "\xc3\xa9x", "", false},
    };
    // The second pattern has a form for plain ASCII; it finds no quoted text with a malformed byte.
    for (const char* pattern : {"\"([^\"]*)\"", "\"([\\w ]*)\""}) {
        std::string error;
        const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0, &CallbackEncodingUTF8, error);
        ASSERT_TRUE(search && search->hasPcre2());
        const bool words = std::string(pattern).find("\\w") != std::string::npos;
        for (const Case& c : cases) {
            std::string body;
            while (int64_t(body.size()) < c.length)
                body += c.piece;
            body.insert(body.size() / 2, c.inside);
            std::string text;
            for (int i = 0; i < 20; ++i)
                text += "int x\xc3\xa9 = 1;\n";
            const int64_t open = int64_t(text.size());
            text += "\"" + body + "\"";
            const int64_t close = int64_t(text.size()) - 1;
            for (int i = 0; i < 50; ++i)
                text += " tail ab\xc3\xa9";
            const int64_t size = int64_t(text.size());
            SCOPED_TRACE(std::string(pattern) + " " + std::to_string(c.length) + " " + printable(c.piece) + " "
                         + printable(c.inside));
            const int64_t expected = words && std::string(c.inside) == "\xff" ? ONIG_MISMATCH : open;
            std::vector<int64_t> cuts;
            if (c.cut)
                cuts.push_back(open + int64_t(body.size()) / 2 + 1);
            SearchBothWays both(search, text, cuts);
            ASSERT_TRUE(both.same(size, size, 0));
            EXPECT_EQ(both.answer.at, expected);
            ASSERT_TRUE(both.same(size, open + 10, 0));
            ASSERT_TRUE(both.same(close + 1, close, 0));
            EXPECT_EQ(both.answer.at, expected);
            ASSERT_TRUE(both.same(size, close, open + 1));
            EXPECT_EQ(both.answer.at, ONIG_MISMATCH);
        }
    }
}

// A search text without any block of its own: the text's length is not the block's end.
TEST(BlockRegexSearch, WithoutPcre2FormTheCallbackSearchAnswersAlone)
{
    std::string error;
    const BlockRegexSearchHandle search = BlockRegexSearch::create("(?<n>a)\\g<n>", 0, &CallbackEncodingUTF8, error);
    ASSERT_TRUE(search);
    EXPECT_FALSE(search->hasPcre2());
    const std::string text = "xaxaab";
    CutText blocks(text, {3});
    MemorySubject subject(text.data(), int64_t(text.size()));
    EXPECT_EQ(search->search(subject, blocks, 6, 0, 6, nullptr), 3);
    EXPECT_EQ(search->search(subject, blocks, 6, 6, 0, nullptr), 3);
}

// The search matches with the subject's JIT context: it gives one to a subject without, a larger
// one to a subject whose context holds too few groups, and keeps one that is large enough.
TEST(BlockRegexSearch, MatchesWithTheSubjectsOwnJitContext)
{
    std::string error;
    const BlockRegexSearchHandle search = BlockRegexSearch::create("(a)(b)(c)", 0, &CallbackEncodingASCII, error);
    ASSERT_TRUE(search && search->hasPcre2());
    const std::string text = "xxabcx";
    CutText blocks(text, {});
    MemorySubject subject(text.data(), int64_t(text.size()));
    OnigRegion64 region{};
    EXPECT_EQ(search->search(subject, blocks, 6, 0, 6, &region), 2);
    ASSERT_TRUE(subject.jit);
    EXPECT_GE(subject.jit->pairs, 4u);
    EXPECT_EQ(onigRegionBegin(&region, 3), 4);

    subject.jit = std::make_unique<Pcre2::JitContext>(2);
    EXPECT_EQ(search->search(subject, blocks, 6, 1, 6, &region), 2);
    EXPECT_GE(subject.jit->pairs, 4u);
    const Pcre2::JitContext* kept = subject.jit.get();
    EXPECT_EQ(search->search(subject, blocks, 6, 0, 6, &region), 2);
    EXPECT_EQ(subject.jit.get(), kept);
    EXPECT_EQ(onigRegionEnd(&region, 2), 4);
    onig_region64_free_contents(&region);
}

} // namespace
