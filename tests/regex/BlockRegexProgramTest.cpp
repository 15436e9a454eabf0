// The block search of a program compiled before (BlockRegexSearch::forProgram): its PCRE2 form
// comes from the text, options and syntax the program keeps, and answers as the program does;
// and a search reads nothing of a block past the starts its range allows.
#include "CutText.h"

#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/MemorySubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternProgram.h"
#include "regex/PatternSearch.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {


using Groups = std::vector<std::pair<int64_t, int64_t>>;

Groups groupsOf(const OnigRegion64* region, int count)
{
    Groups groups;
    for (int i = 0; i <= count; ++i)
        groups.emplace_back(onigRegionBegin(region, i), onigRegionEnd(region, i));
    return groups;
}

} // namespace

TEST(BlockRegexProgram, PcreFormFollowsTheProgramsOwnTextOptionsAndSyntax)
{
    struct Case {
        const char* pattern;
        RegexOptions options;
        const RegexSyntax* syntax;
        const char* text;
    };
    const Case cases[] = {
        // The caret word: literal text, whole words, no empty match.
        {"wombat", RegexOption::WholeWord | RegexOption::FindNotEmpty, &literalSyntax,
         "wombat wombats _wombat wombat. xwombat wombat"},
        {"a.c(", RegexOption::None, &literalSyntax, "abc a.c( a.c"},
        {"^ab$", RegexOption::NegateSingleLine, &regexSyntax, "ab\nab\r\nxab\nab"},
        {"^ab$", RegexOption::None, &regexSyntax, "ab\nab\r\nxab\nab"},
        {"a b c # spaced", RegexOption::IgnoreCase | RegexOption::Extend, &regexSyntax, "abc ABC a b c aBc"},
        {"(a+)(?<tail>b)?c", RegexOption::CaptureGroup | RegexOption::NewlineCrLf, &regexSyntax, "aac abc xaabc ac\r\nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string error;
        const auto* begin = reinterpret_cast<const uint8_t*>(c.pattern);
        const OnigRegexHandle program =
            makeOnigRegex(begin, begin + std::strlen(c.pattern), c.options, &CallbackEncodingASCII, c.syntax, error);
        ASSERT_TRUE(program) << error;
        EXPECT_EQ(program->patternText, c.pattern);
        const BlockRegexSearchHandle search = BlockRegexSearch::forProgram(program);
        ASSERT_TRUE(search);
        EXPECT_EQ(search->program(), program) << "the program itself is the callback side";
        EXPECT_TRUE(search->hasPcre2());

        const std::string text = c.text;
        const int64_t size = int64_t(text.size());
        MemorySubject subject(text.data(), size);
        OnigRegion64 byBlocks{};
        OnigRegion64 byProgram{};
        for (int64_t cut = 1; cut < size; cut += 5) {
            CutText blocks(text, {cut});
            for (int64_t start = 0; start <= size; ++start) {
                const int64_t at = search->search(subject, blocks, size, start, size, &byBlocks);
                const int64_t expected = onig_search_cb(&subject, program.get(), size, start, start, size, &byProgram);
                ASSERT_EQ(at, expected) << "from " << start << ", cut at " << cut;
                if (expected >= 0) {
                    ASSERT_EQ(groupsOf(&byBlocks, program->groupCount), groupsOf(&byProgram, program->groupCount));
                }
            }
        }
        onig_region64_free_contents(&byBlocks);
        onig_region64_free_contents(&byProgram);
    }
    EXPECT_EQ(BlockRegexSearch::forProgram(nullptr), nullptr);
}

// A search over a short range of a long block tries no start past the range: the memory after
// the range's end (and the little a match attempt there reads) is not readable, and a search
// that looked for starts through the rest of the block would fault. A scan searching such a
// block range by range would otherwise read the block's rest again for every range.
TEST(BlockRegexProgram, SearchReadsNoStartsPastItsRange)
{
    const int64_t page = sysconf(_SC_PAGESIZE);
    const int64_t readable = 16 * page;
    void* mapping = mmap(nullptr, size_t(readable + page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    char* text = static_cast<char*>(mapping);
    const std::string filler = "the cat sat on the mat\n";
    for (int64_t i = 0; i < readable; ++i)
        text[i] = filler[size_t(i) % filler.size()];
    const std::string word = " wombat ";
    const int64_t early = 2 * page; // a match well inside the range
    std::copy(word.begin(), word.end(), text + early - 1);
    ASSERT_EQ(mprotect(text + readable, size_t(page), PROT_NONE), 0);

    // One block and one text, as long as the mapping: the search may read only up to the
    // range's end (and what a match attempt there reads).
    class Mapped final : public TextBlocks
    {
    public:
        Mapped(const char* bytes, int64_t size) : bytes(bytes), size(size) {}
        const char* BlockAt(int64_t, int64_t& start, int64_t& end) override
        {
            start = 0;
            end = size;
            return bytes;
        }

    private:
        const char* bytes;
        int64_t size;
    } blocks(text, readable + page);
    MemorySubject subject(text, readable);
    const int64_t range = readable - 256;
    for (const char* pattern : {"\\bwombat\\b", "[0-9]+x", "(?<=w)o"}) {
        SCOPED_TRACE(pattern);
        std::string error;
        const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0, &CallbackEncodingASCII, error);
        ASSERT_TRUE(search && search->hasPcre2()) << error;
        const bool found = pattern[0] != '[';
        EXPECT_EQ(search->search(subject, blocks, readable + page, early + 2, range, nullptr), ONIG_MISMATCH);
        EXPECT_EQ(search->search(subject, blocks, readable + page, 0, range, nullptr),
                  found ? early + (pattern[0] == '(' ? 1 : 0) : ONIG_MISMATCH);
    }
    munmap(mapping, size_t(readable + page));
}
