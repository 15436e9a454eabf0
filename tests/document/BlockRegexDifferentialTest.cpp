// The block search of a document against its callback search, forwards and backwards, in both
// stores: the in-memory buffer with its gap moved into the match, onto the start and just
// before it, and the large-file store read from a file on disk in small chunks (with a few
// edits), so that block edges cut matches, look-behinds and characters. Patterns of every kind,
// compiled for the single-byte and the UTF-8 encoding, over ASCII and UTF-8 texts (also with
// malformed bytes); the start, the end and every group of each answer must agree.
#include "document/CSuperBufferBase.h"
#include "document/Document.h"
#include "document/LineBreakScanner.h"
#include "document/TextArrayData.h"
#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternProgram.h"
#include "regex/RegexLibrary.h"
#include "support/ChunkedFileDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr RegexOptions Plain = RegexOption::CaptureGroup | RegexOption::NewlineCrLf;

struct PatternCase {
    const char* pattern;
    RegexOptions options;
};

const PatternCase Patterns[] = {
    {"needle", Plain},
    {"[A-Z][a-z]+Event", Plain},
    {"\\b\\w+ing\\b", Plain},
    {"\"(?:[^\"\\\\\\n]|\\\\.)*\"", Plain},
    {"cat|category|dog(?:s|gy)?", Plain},
    {"^\\w+", Plain},
    {"\\w+$", Plain},
    {"^$", Plain},
    {"(?<=\\$)\\d+", Plain},
    {"(?<![a-z])is\\b", Plain},
    {"(\\w+)@(\\w+)\\.(com|org)", Plain},
    {"<(.+?)>", Plain},
    {"<.+>", Plain},
    {"(a|b)*?c", Plain},
    {"x*", Plain},
    {"x*", Plain | RegexOption::FindNotEmpty},
    {"\\b", Plain | RegexOption::FindNotEmpty},
    {"(?=dog)", Plain},
    {"event|stra", Plain | RegexOption::IgnoreCase},
    {"go", Plain | RegexOption::WholeWord},
    {"\\w+\\s+\\w+", Plain},
    // Non-ASCII characters in the pattern: only the UTF-8 programs take these.
    {"[äöüß]+", Plain},
    {"\\w*é\\w*", Plain},
    {"日本|語", Plain},
    {"(?<=ü)\\w", Plain},
    {".ß.", Plain},
    {"GRÜSSE|über", Plain | RegexOption::IgnoreCase},
};

const char* const AsciiWords[] = {
    "needle", "KeyEvent", "MouseEvent", "going", "ring", "is", "this", "cat", "category", "dogs",
    "doggy", "$42", "x", "xxx", "<a>", "<b c>", "\"str\\\"ing\"", "user@example.com", "a@b.org",
    "go", "gopher", "Go", "EVENT", "abc", "aabbc",
};
const char* const Utf8Words[] = {"Grüße", "straße", "naïve", "café", "日本語", "über", "ß", "é", "Ünïcödé", "xé"};
const char* const Separators[] = {" ", " ", " ", "  ", "\n", "\r\n", "\n\n", "\t", ", "};

std::string makeText(std::mt19937& random, bool utf8, size_t size)
{
    std::string text;
    while (text.size() < size) {
        const bool other = utf8 && random() % 4 == 0;
        text += other ? Utf8Words[random() % std::size(Utf8Words)] : AsciiWords[random() % std::size(AsciiWords)];
        text += Separators[random() % std::size(Separators)];
    }
    return text;
}

// Malformed UTF-8 put between the characters of text now and then (a stray continuation byte,
// a lone lead, a lead taking ASCII bytes, a surrogate, a five-byte form), as a file with a
// damaged or binary part reads: the callback search reads them as characters of its own.
std::string withMalformedBytes(std::string text, std::mt19937& random, int count)
{
    static const char* const broken[] = {"\x80", "\xff", "\xc3", ("\xe3" "ab"), "\xed\xa0\x80", "\xf8\x88\x80\x80\x80"};
    for (int i = 0; i < count; ++i) {
        size_t at = random() % (text.size() + 1);
        while (at > 0 && at < text.size() && (uint8_t(text[at]) & 0xC0) == 0x80)
            --at;
        text.insert(at, broken[random() % std::size(broken)]);
    }
    return text;
}

std::shared_ptr<Document> inMemoryDocument(const std::string& text)
{
    initializeRegexLibrary();
    auto document = std::make_shared<Document>();
    EXPECT_TRUE(document->InsertString(0, text));
    return document;
}

// Where the document's stored blocks begin (0 left out).
std::vector<int64_t> blockEdges(const Document& document)
{
    std::vector<int64_t> edges;
    for (int64_t pos = 0; pos < document.Length();) {
        int64_t start = 0;
        int64_t end = 0;
        document.BufferBlockAt(pos, &start, &end);
        EXPECT_GT(end, pos);
        pos = std::max(end, pos + 1);
        if (pos < document.Length())
            edges.push_back(pos);
    }
    return edges;
}

struct Answer {
    int64_t at = ONIG_MISMATCH;
    std::vector<std::pair<int64_t, int64_t>> groups;
    bool operator==(const Answer& other) const { return at == other.at && groups == other.groups; }
};

Answer answerOf(const Document& document, int64_t at, int groupCount)
{
    Answer answer;
    answer.at = at;
    if (at >= 0) {
        for (int group = 0; group <= groupCount; ++group)
            answer.groups.emplace_back(onigRegionBegin(document.searchContext.region, group),
                                       onigRegionEnd(document.searchContext.region, group));
    }
    return answer;
}

class Differential
{
public:
    Differential(Document& document, const std::string& text, const BlockRegexSearchHandle& search, bool moveGap)
        : document(document), text(text), search(search), moveGap(moveGap)
    {
    }

    // One search both ways; returns the callback search's answer.
    Answer compare(int64_t end, int64_t start, int64_t range)
    {
        const int groupCount = search->program()->groupCount;
        const Answer expected =
            answerOf(document, document.SearchRegex(end, start, range, search->program()), groupCount);
        if (moveGap)
            placeGap(expected, start);
        const Answer found =
            answerOf(document, document.SearchRegexInBlocks(end, start, range, search), groupCount);
        EXPECT_EQ(found, expected) << "end " << end << " start " << start << " range " << range << ": blocks "
                                   << found.at << ", callback " << expected.at;
        ++searches;
        return expected;
    }

    // Match after match, as find next and find previous walk them (the previous search of the
    // editor ends the text at its start).
    void walk(bool forward, bool endAtStart, int steps)
    {
        const int64_t length = int64_t(text.size());
        int64_t from = forward ? 0 : length;
        for (int i = 0; i < steps && from >= 0 && from <= length; ++i) {
            const int64_t end = forward || !endAtStart ? length : from;
            const Answer answer = compare(end, from, forward ? length : 0);
            if (answer.at < 0 || ::testing::Test::HasFailure())
                return;
            const int64_t matchEnd = answer.groups.empty() ? answer.at : answer.groups[0].second;
            from = forward ? std::max(matchEnd, nextHead(answer.at)) : headOf(text, answer.at - 1);
            if (!forward && answer.at == 0)
                return;
        }
    }

    int searches = 0;

private:
    int64_t nextHead(int64_t p) const
    {
        ++p;
        while (p < int64_t(text.size()) && (uint8_t(text[size_t(p)]) & 0xC0) == 0x80)
            ++p;
        return p;
    }

    // The gap of the in-memory buffer lands where the last edit was: inside the match, onto its
    // start, onto the search start or just before it, in turn.
    void placeGap(const Answer& expected, int64_t start)
    {
        int64_t at = start;
        const int64_t matchStart = expected.at;
        const int64_t matchEnd = expected.groups.empty() ? matchStart : expected.groups[0].second;
        switch (turn++ % 4) {
        case 0:
            if (matchStart >= 0)
                at = (matchStart + matchEnd + 1) / 2;
            break;
        case 1:
            if (matchStart >= 0)
                at = matchStart + 1;
            break;
        case 2:
            at = start - 1 - turn % 5;
            break;
        default:
            break;
        }
        at = std::clamp<int64_t>(at, 0, int64_t(text.size()));
        document.InsertString(at, "#");
        document.DeleteChars(at, 1);
    }

    Document& document;
    const std::string& text;
    BlockRegexSearchHandle search;
    bool moveGap;
    int turn = 0;
};

// Every pattern compiled for both encodings (a pattern with non-ASCII characters only for
// UTF-8), each program searched by `searches`; returns how many programs had the PCRE2 form.
template <class Searches>
int searchEveryPattern(Document& document, const std::string& text, bool moveGap, Searches&& searches)
{
    int rendered = 0;
    for (const PatternCase& c : Patterns) {
        const std::string pattern = c.pattern;
        const bool ascii = std::all_of(pattern.begin(), pattern.end(), [](char ch) { return uint8_t(ch) < 0x80; });
        for (const CallbackEncoding* encoding : {&CallbackEncodingASCII, &CallbackEncodingUTF8}) {
            if (!ascii && encoding != &CallbackEncodingUTF8)
                continue;
            SCOPED_TRACE(pattern + " options " + std::to_string(c.options) + " " + encoding->name);
            std::string error;
            const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, c.options, encoding, error);
            EXPECT_TRUE(search) << error;
            if (!search)
                continue;
            rendered += search->hasPcre2();
            Differential differential(document, text, search, moveGap);
            searches(differential);
            if (::testing::Test::HasFailure())
                return rendered;
        }
    }
    return rendered;
}

// Walks of matches both ways, and searches with random start, range and end.
int walkAndSearchAtRandom(Document& document, const std::string& text, bool moveGap, std::mt19937& random)
{
    const int64_t length = int64_t(text.size());
    return searchEveryPattern(document, text, moveGap, [&](Differential& differential) {
        differential.walk(true, false, 12);
        differential.walk(false, false, 12);
        differential.walk(false, true, 12);
        for (int i = 0; i < 16 && !::testing::Test::HasFailure(); ++i) {
            const int64_t end = i % 3 == 0 ? length : int64_t(random() % uint64_t(length + 1));
            const int64_t start = headOf(text, int64_t(random() % uint64_t(end + 1)));
            const bool backward = i % 2 == 1;
            const int64_t range = headOf(text, backward ? int64_t(random() % uint64_t(start + 1))
                                                        : start + int64_t(random() % uint64_t(end - start + 1)));
            differential.compare(end, start, range);
        }
    });
}

TEST(BlockRegexDifferential, InMemoryBufferWithTheGapInsideMatches)
{
    std::mt19937 random(41);
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8 text" : "ASCII text");
        const std::string text = makeText(random, utf8, 6000);
        const auto document = inMemoryDocument(text);
        const int rendered = walkAndSearchAtRandom(*document, text, true, random);
        // Most single-byte programs take the PCRE2 path, so both paths are really compared.
        EXPECT_GE(rendered, 15);
    }
}

TEST(BlockRegexDifferential, LargeFileStoreReadInSmallChunks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(43);
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8 text" : "ASCII text");
        std::string text = makeText(random, utf8, 6000);
        const auto document = largeFileDocument(dir.filePath(utf8 ? "utf8.txt" : "ascii.txt"), text, 16, random);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_TRUE(document->IsHugeMode());
        ASSERT_GT(blockEdges(*document).size(), 50u);
        walkAndSearchAtRandom(*document, text, false, random);
    }
}

// Over malformed bytes: windows of text PCRE2 is handed end before them or start after them,
// both ways, in both stores.
TEST(BlockRegexDifferential, MalformedUtf8InBothStores)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(53);
    {
        SCOPED_TRACE("in-memory buffer");
        const std::string text = withMalformedBytes(makeText(random, true, 4000), random, 40);
        const auto document = inMemoryDocument(text);
        walkAndSearchAtRandom(*document, text, true, random);
    }
    {
        SCOPED_TRACE("large-file store");
        std::string text = withMalformedBytes(makeText(random, true, 4000), random, 40);
        const auto document = largeFileDocument(dir.filePath("malformed.txt"), text, 16, random);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_TRUE(document->IsHugeMode());
        walkAndSearchAtRandom(*document, text, false, random);
    }
}

// The store reads its file in windows of fixed size: a text just longer than one, read in large
// chunks, has a block edge where the window ends besides those of its chunks and edits. Searches
// stay within a few thousand bytes of each edge, which the callback search then reads alone.
TEST(BlockRegexDifferential, LargeFileStoreAcrossItsReadWindows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(47);
    std::string text = makeText(random, true, size_t(TextArrayData::WindowSize) + 5000);
    const auto document = largeFileDocument(dir.filePath("windows.txt"), text, 40000, random);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::vector<int64_t> edges = blockEdges(*document);
    ASSERT_GE(edges.size(), 4u);
    const int64_t length = int64_t(text.size());
    searchEveryPattern(*document, text, false, [&](Differential& differential) {
        for (const int64_t edge : edges) {
            const int64_t before = headOf(text, std::max<int64_t>(edge - 40, 0));
            const int64_t after = headOf(text, std::min(edge + 40, length));
            const int64_t far = std::min(edge + 2000, length);
            differential.compare(far, before, after);
            differential.compare(far, after, headOf(text, std::max<int64_t>(edge - 2000, 0)));
            differential.compare(after, after, headOf(text, std::max<int64_t>(edge - 2000, 0)));
        }
    });
}

// Every answer of the block search over text equals the callback search's, both ways, from
// every start. hasForm: whether the pattern is expected to run on PCRE2 at all.
void expectAnswersLikeTheCallbackSearch(const char* pattern, const std::string& text, bool hasForm)
{
    SCOPED_TRACE(pattern);
    std::string error;
    const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, Plain, &CallbackEncodingASCII, error);
    ASSERT_TRUE(search) << error;
    EXPECT_EQ(search->hasPcre2(), hasForm);
    const auto document = inMemoryDocument(text);
    Differential differential(*document, text, search, false);
    const int64_t length = int64_t(text.size());
    for (int64_t from = 0; from <= length; ++from) {
        differential.compare(length, from, length);
        differential.compare(length, from, 0);
    }
}

// Faults of the PCRE2 in use. Around atomic groups: its JIT reports "a-" at 2 in "a1a-" when it
// searches from 0, which the group forbids, and its compiler makes b* possessive before a group
// that may match nothing ("b" in "b\n" unfound) — patterns with atomic groups keep to the
// callback matcher. A minimum length of 2 for a look-ahead before an alternative that may match
// nothing ("1" in "a1 zzzz" unfound) — that form runs without PCRE2's start optimisations.
TEST(BlockRegexDifferential, Pcre2Faults)
{
    expectAnswersLikeTheCallbackSearch("(?>1*?(?<!a)|a)-", "a1a- xa1a-a-", false);
    expectAnswersLikeTheCallbackSearch("b*(?>(?:a{2})*)[a-z]", "b\n", false);
    expectAnswersLikeTheCallbackSearch("(?=1)(?:x|)1", "a1 zzzz", true);
    expectAnswersLikeTheCallbackSearch("(?=1)(?:x|)1", "a1 zzzz 1x1", true);
}

} // namespace
