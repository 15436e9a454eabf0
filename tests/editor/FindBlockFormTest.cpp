// Every find path of the engine (find next and previous, incremental, find all, find all in a
// selection, replace all) with the expression run over the stored blocks against the same path
// on the callback matcher alone, for a table of requests, over the in-memory buffer (its gap
// moved between searches) and the large-file store read in small chunks, so that matches cross
// block edges. The answers must be the same; the requests that have a PCRE2 form must use it.
#include "document/Document.h"
#include "document/UndoHistory.h"
#include "editor/EngineTypes.h"
#include "regex/Grep.h"
#include "regex/RegexLibrary.h"
#include "support/ChunkedFileDocument.h"
#include "support/HeadlessEngine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int64_t, int64_t>;

constexpr uint8_t FindPrevious = 0;
constexpr uint8_t FindNext = 1;
constexpr uint8_t FindAll = 2;
constexpr uint8_t ReplaceEvery = 4;

struct RequestCase {
    const char* text;
    uint32_t options;
    bool pcre2; // the request's expression has a PCRE2 form for UTF-8 text
};

constexpr uint32_t Regex = Grep::Regex;
constexpr uint32_t Case = Grep::CaseSensitive;
constexpr uint32_t Word = Grep::WholeWord;

const RequestCase Requests[] = {
    {"[A-Z][a-z]+Event", Regex | Case, true},
    {"\\b\\w+ing\\b", Regex | Case, true},
    {"\"(?:[^\"\\\\\\n]|\\\\.)*\"", Regex | Case, true},
    {"event|gopher", Regex, true},
    {"^\\w+", Regex | Case, true},
    {"\\w+$", Regex, true},
    {"(\\w+)@(\\w+)\\.(com|org)", Regex | Case, true},
    // Whole words ignoring case, whose first and last characters make words with different
    // neighbours (the Kelvin sign is a K of its own script's letters only above 0xFF).
    {"go", Word, true},
    {"kelvin|über", Regex | Word, true},
    {"[a-z]+ing", Regex | Word, true},
    {"Grüße", Word | Case, true},
    // No PCRE2 form: the callback matcher alone.
    {"(\\w)\\1", Regex, false},
    {"event|stra", Regex, false}, // the st ligature folds to "st"
    {"\\w+", Regex | Word, false},
};

const char* const Words[] = {
    "needle", "KeyEvent", "MouseEvent", "going", "ring", "is", "this", "cat", "category", "\"str\\\"ing\"",
    "user@example.com", "a@b.org", "go", "gopher", "Go", "GO", "EVENT", "straße", "Grüße", "GRÜSSE", "über",
    "ÜBER", "Überall", "kelvin", "Kelvin", "\u212Aelvin", "é\u212Aelvin", "日kelvin", "\u212Aelvinя", "1\u212Aelvin", "1kelvin", "µ\u212Aelvin", "µkelvin",
    "日本語", "naïve", "aabb", "xx",
};
const char* const Separators[] = {" ", " ", "  ", "\n", "\r\n", "\t", ", ", "_"};

std::string makeText(std::mt19937& random, size_t size)
{
    std::string text;
    while (text.size() < size) {
        text += Words[random() % std::size(Words)];
        text += Separators[random() % std::size(Separators)];
    }
    return text;
}

// What one find path gave: the matches it selected, in order, and the text it left.
struct Outcome {
    std::vector<Span> spans;
    int count = 0;
    std::string text;
    bool operator==(const Outcome& other) const
    {
        return spans == other.spans && count == other.count && text == other.text;
    }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    out << outcome.count << " matches:";
    for (const Span& span : outcome.spans)
        out << " [" << span.first << "," << span.second << ")";
    return out;
}

class FindPaths
{
public:
    FindPaths(HeadlessEngine& engine, const RequestCase& request, bool moveGap)
        : engine(engine), request(request), moveGap(moveGap)
    {
    }

    // Find next from the start, or previous from the end, match after match.
    Outcome walk(bool forward)
    {
        Outcome outcome;
        const int64_t length = engine.document()->Length();
        select(forward ? 0 : length, forward ? 0 : length);
        for (int step = 0; step < 60; ++step) {
            prepare(forward ? FindNext : FindPrevious, 0);
            if (engine.ReplaceText(&grep) < 0)
                break;
            outcome.spans.push_back(mainSpan());
        }
        outcome.count = int(outcome.spans.size());
        return outcome;
    }

    // Incremental searches from a few places, as typing runs them.
    Outcome incremental()
    {
        Outcome outcome;
        for (const int64_t from : {int64_t(0), engine.document()->Length() / 3, engine.document()->Length() / 2}) {
            engine.ResetIncrementalSearch();
            select(from, from);
            prepare(FindNext, Grep::Incremental | Grep::Wrap);
            engine.ReplaceText(&grep);
            outcome.spans.push_back(mainSpan());
        }
        return outcome;
    }

    // Find all over the text, or over a selection of two ranges.
    Outcome findAll(bool inSelection)
    {
        Outcome outcome;
        const int64_t length = engine.document()->Length();
        engine.SetSearchScope(false);
        if (inSelection) {
            engine.SetSelection(SelectionPosition(length / 5), SelectionPosition(length / 3));
            engine.AddSelection(SelectionPosition(length / 2), SelectionPosition(length - length / 5));
        } else {
            select(0, 0);
        }
        prepare(FindAll, inSelection ? uint32_t(Grep::InSelection) : 0u);
        outcome.count = engine.ReplaceAll(&grep);
        for (int i = 0; i < engine.selection().Count(); ++i) {
            const SelectionRange& range = engine.selection().Range(i);
            outcome.spans.emplace_back(range.Start().position, range.End().position);
        }
        engine.SetSearchScope(false);
        return outcome;
    }

    // Replace All with a template that reorders the groups; undone after.
    Outcome replaceAll()
    {
        Outcome outcome;
        select(0, 0);
        prepare(ReplaceEvery, 0);
        grep.replacement = (request.options & Regex) ? "<$0|$1>" : "<>";
        outcome.count = engine.ReplaceAll(&grep);
        outcome.text = engine.document()->GetTextRange(0, engine.document()->Length());
        if (outcome.count > 0)
            engine.document()->UndoStep(false, &engine, true);
        return outcome;
    }

private:
    void prepare(uint8_t action, uint32_t extra)
    {
        grep.reset();
        grep.text = QString::fromUtf8(request.text);
        grep.options = request.options | extra;
        grep.action = action;
        grep.count = 0;
        if (moveGap) {
            // The in-memory buffer's gap lands somewhere new before each search.
            const int64_t at = headOf(engine.document()->GetTextRange(0, engine.document()->Length()),
                                      int64_t(random() % uint64_t(engine.document()->Length() + 1)));
            engine.document()->InsertString(at, "#");
            engine.document()->DeleteChars(at, 1);
        }
    }
    void select(int64_t anchor, int64_t caret)
    {
        engine.SetSelection(SelectionPosition(anchor), SelectionPosition(caret));
    }
    Span mainSpan() const
    {
        const SelectionRange main = engine.selection().Main();
        return {main.Start().position, main.End().position};
    }

    HeadlessEngine& engine;
    const RequestCase& request;
    bool moveGap;
    Grep grep;
    std::mt19937 random{7};
};

// Runs every path of every request both ways over the engine's document.
void expectSameAnswersWithAndWithoutBlocks(HeadlessEngine& engine, bool moveGap)
{
    const std::string before = engine.document()->GetTextRange(0, engine.document()->Length());
    for (const RequestCase& request : Requests) {
        SCOPED_TRACE(std::string(request.text) + " options " + std::to_string(request.options));
        std::vector<Outcome> outcomes[2];
        for (const bool blocks : {true, false}) {
            engine.SetBlockSearchAllowed(blocks);
            FindPaths paths(engine, request, moveGap);
            std::vector<Outcome>& out = outcomes[blocks];
            out.push_back(paths.walk(true));
            if (blocks && (request.options & (Regex | Word))) {
                EXPECT_EQ(engine.LastFindUsedPcre2(), request.pcre2);
            }
            out.push_back(paths.walk(false));
            out.push_back(paths.incremental());
            out.push_back(paths.findAll(false));
            out.push_back(paths.findAll(true));
            out.push_back(paths.replaceAll());
        }
        const char* const names[] = {"find next", "find previous", "incremental", "find all",
                                     "find all in selection", "replace all"};
        for (size_t i = 0; i < outcomes[0].size(); ++i)
            EXPECT_EQ(outcomes[1][i], outcomes[0][i]) << names[i];
        // The walks really met matches.
        EXPECT_GT(outcomes[1][3].count, 0);
        EXPECT_EQ(engine.document()->GetTextRange(0, engine.document()->Length()), before);
        if (::testing::Test::HasFailure())
            return;
    }
    engine.SetBlockSearchAllowed(true);
}

} // namespace

TEST(FindBlockForm, InMemoryBufferSameAnswersOnEveryFindPath)
{
    initializeRegexLibrary();
    std::mt19937 random(61);
    const std::string text = makeText(random, 6000);
    HeadlessEngine engine;
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
    expectSameAnswersWithAndWithoutBlocks(engine, true);
}

TEST(FindBlockForm, LargeFileStoreSameAnswersAcrossBlockEdges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(67);
    std::string text = makeText(random, 6000);
    const auto document = largeFileDocument(dir.filePath("find.txt"), text, 16, random);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(document->IsHugeMode());
    HeadlessEngine engine;
    engine.SetDocument(document);
    expectSameAnswersWithAndWithoutBlocks(engine, false);
}

// A find all with many more matches than the engine hands the selection at a time: the same
// ranges in the same order, the same count and the last match as the main range, with and
// without the block search.
TEST(FindBlockForm, FindAllWithManyMatchesSelectsEveryMatch)
{
    initializeRegexLibrary();
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += i % 7 == 0 ? "x = \"gr\xc3\xbc\xc3\x9f" "e\";\n" : "f(\"a\", \"b\\\"c\");\n";
    HeadlessEngine engine;
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
    Outcome outcomes[2];
    int mainIndex[2] = {-1, -1};
    for (const bool blocks : {true, false}) {
        engine.SetBlockSearchAllowed(blocks);
        engine.SetSelection(SelectionPosition(0), SelectionPosition(0));
        Grep grep;
        grep.text = QString::fromUtf8("\"(?:[^\"\\\\\\n]|\\\\.)*\"");
        grep.options = Regex | Case;
        grep.action = FindAll;
        outcomes[blocks].count = engine.ReplaceAll(&grep);
        for (int i = 0; i < engine.selection().Count(); ++i) {
            const SelectionRange& range = engine.selection().Range(i);
            outcomes[blocks].spans.emplace_back(range.Start().position, range.End().position);
        }
        mainIndex[blocks] = engine.selection().MainIndex();
        if (blocks) {
            EXPECT_TRUE(engine.LastFindUsedPcre2());
        }
    }
    engine.SetBlockSearchAllowed(true);
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[1].count, 10000 / 7 + 1 + (10000 - 10000 / 7 - 1) * 2);
    EXPECT_EQ(mainIndex[1], outcomes[1].count - 1);
    EXPECT_EQ(mainIndex[1], mainIndex[0]);
}
