/*
 * Checks the fold ranges found in small texts with tags and with branching blocks, and that ranges
 * kept up to date through edits match those of a new build. The texts are opened through Scheme,
 * which waits for the analysis, and the expected folds are mostly given as zero-based line pairs.
 * The last two tests look at updating: one makes random edits, the other calls run directly with a
 * cancel flag.
 */
#include "FoldFixture.h"

#include "support/RecordingWatcher.h"

#include <gtest/gtest.h>

#include <random>

using namespace FoldFixture;

namespace {

// begin takes only the <, since the slash and the name are merely looked ahead at. In </P> the
// close pattern can then match the / and keyword the P, while in <y/> self matches the / before
// the >. The raw string needs its f delimiter because the patterns contain a closing parenthesis
// followed by a quote.
const QByteArray TagFold = R"f({"type": "tag",
 "patterns": [{"name": "tag", "begin": "<(?=/?[A-Za-z])", "end": ">",
               "keyword": "(?<=<)[A-Za-z]\\w*|(?<=</)[A-Za-z]\\w*", "self": "/(?=>)", "close": "/(?=[A-Za-z])"}],
 "regions": [{"sequence": ["tag"], "title": "<>"}]})f";

const QByteArray BranchFold = R"f({"type": "syntax",
 "patterns": [{"name": "pp", "begin": "#if", "middle": "#else", "end": "#endif"}],
 "regions": [{"sequence": ["pp"]}]})f";

} // namespace

TEST(FoldTags, ClosingTagsCompareByTheLanguagesCase)
{
    const QByteArray text = "<div>\n<p>\nx\n</P>\n</DIV>\n";
    Scheme insensitive(TagFold, Grammar, ", \"CaseSensitive\": false");
    auto document = insensitive.open(text);
    EXPECT_EQ(foldLines(*document), (Lines{{0, 4}, {1, 3}}));

    // Without the key the language compares case, so </P> and </DIV> close nothing.
    Scheme sensitive(TagFold);
    auto strict = sensitive.open(text);
    const Lines folds = foldLines(*strict);
    // Unclosed, both blocks run to the end of the text.
    ASSERT_EQ(folds.size(), 2u);
    EXPECT_EQ(folds[1].second, 4);
}

TEST(FoldTags, SelfClosingTagFoldsAsItselfAndAStrayClosingTagFoldsNothing)
{
    Scheme scheme(TagFold);
    auto self = scheme.open("<x\n a\n/>\n<y/>\ny\n");
    EXPECT_EQ(foldLines(*self), (Lines{{0, 2}}));
    auto stray = scheme.open("a\n</x>\nb\n");
    EXPECT_TRUE(foldLines(*stray).empty());
}

TEST(FoldBranches, ABranchEndsAtTheLineEndWhenOnlyCommentsAndSpacesPrecedeTheNextBranch)
{
    Scheme scheme(BranchFold);
    const struct {
        const char* beforeElse;
        int64_t firstBranchEnd;
    } cases[] = {
        {"", 1},
        {"  /* c */ ", 1},
        {"x; ", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beforeElse);
        auto document = scheme.open(QByteArray("#if A\nx\n") + c.beforeElse + "#else\ny\n#endif\n");
        const Lines folds = foldLines(*document);
        ASSERT_EQ(folds.size(), 2u);
        EXPECT_EQ(folds[0], std::make_pair(int64_t(0), c.firstBranchEnd));
        EXPECT_EQ(folds[1], std::make_pair(int64_t(2), int64_t(3)));
    }
}

TEST(FoldModel, RandomEditsGiveTheLevelsOfTheFinalTextBuiltFromScratch)
{
    Scheme scheme(BraceFold);
    const char* pieces[] = {"int x = 1;", "f() {", "}", "// note", "/* block", "end */", "\"{str\"", "[", "]", "", "  {"};
    const char* inserts[] = {"{", "}", "\n", "// c\n", "/*", "*/", "\"", "x\n\n", "[\n"};
    // The fixed seed repeats the same text and edits on every run, so a failing step can be
    // reproduced.
    std::mt19937 random(7);
    QByteArray text;
    for (int i = 0; i < 150; ++i)
        text += QByteArray(pieces[random() % std::size(pieces)]) + "\n";
    auto document = scheme.open(text);
    // Without any levels here, the comparisons below could pass on empty lists.
    ASSERT_GT(foldAnalyzerOf(*document)->levelCount(), 0);
    auto rangesOf = [](Document& d) {
        std::vector<std::array<int64_t, 5>> list;
        std::vector<FoldRange> ranges;
        d.FoldRangesBetween(0, d.Length(), 0, ranges);
        for (const FoldRange& r : ranges)
            list.push_back({r.blockStart, r.blockEnd, r.bodyStart, r.bodyEnd, int64_t(r.level)});
        return list;
    };
    for (int step = 0; step < 40; ++step) {
        const int64_t length = document->Length();
        // The + 1 lets an edit fall at the very end of the text.
        const int64_t at = int64_t(random() % uint32_t(length + 1));
        if (random() % 3 == 0)
            edit(*document, at, std::min<int64_t>(int64_t(random() % 10), length - at), "");
        else
            edit(*document, at, 0, inserts[random() % std::size(inserts)]);
        Scheme::settle(*document);
        auto scratch = scheme.open(document->TextBytes(0, document->Length()));
        SCOPED_TRACE(step);
        ASSERT_EQ(rangesOf(*document), rangesOf(*scratch));
    }
}

TEST(FoldModel, ACancelledStepPublishesNothingAndTheNextBuildsAgain)
{
    Scheme scheme(BraceFold);
    auto document = scheme.open("a {\n}\nb {\n}\n");
    Lang::FoldAnalyzer* folder = foldAnalyzerOf(*document);
    const Lines before = foldLines(*document);
    ASSERT_EQ(before.size(), 2u);
    const int builds = folder->publishedBuilds();
    // The text itself stays the same, so the rebuild must end with the folds it had before.
    folder->Invalidate(0, document->Length());
    std::atomic<uint8_t> cancel{1};
    folder->run(cancel);
    EXPECT_EQ(folder->publishedBuilds(), builds);
    EXPECT_EQ(foldLines(*document), before);
    RecordingWatcher watcher;
    document->AddWatcher(&watcher);
    cancel = 0;
    // No second Invalidate is made: the stretch marked above must still be pending after the
    // cancelled run for this one to publish a build.
    folder->run(cancel);
    EXPECT_EQ(folder->publishedBuilds(), builds + 1);
    EXPECT_EQ(foldLines(*document), before);
    // Each published build is announced.
    int announced = 0;
    // The watcher was added after the cancelled run, so the build from opening the document is not
    // among its calls.
    for (const auto& call : watcher.callsOf(RecordingWatcher::Kind::Post))
        announced += call.event && int(call.event->type()) == int(DocEvent::FoldChanged);
    EXPECT_EQ(announced, 1);
    // The watcher is a local declared after document and so is destroyed before it; it must be
    // taken off while it still exists.
    document->RemoveWatcher(&watcher);
}
