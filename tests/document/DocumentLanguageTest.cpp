/*
 * Checks how a document turns a language's definitions into analyzers, how the analyzers' results
 * reach its queries, and how edits, style changes and a cleared language invalidate them. A test
 * fills in a TestLanguage first and then passes it to SetLanguage, which decides from those
 * definitions what to create. From there the tokenizer styles the text, and the language host and
 * the pair, indent, fold, outline and completion analyzers build on it. Results are reached by
 * waiting for the background tasks, by stepping tokenizer and host on the test's thread, or by
 * stopping the tasks and writing tokens into an analyzer by hand.
 */
#include "PlainDocument.h"
#include "document/Bimap.h"
#include "document/Document.h"
#include "document/RunStyles.h"
#include "document/TokenValue.h"
#include "support/RecordingWatcher.h"
#include "support/WaitUntil.h"
#include "TestAnalyzers.h"

#include <QStringListModel>

#include <gtest/gtest.h>

#include <functional>

namespace {

// "ab #c\n" then "\"s\" <e>z\n": style runs [0,3) code, [3,5) comment, [5,6) code, [6,9) string,
// [9,10) code, [10,13) embedded, [13,15) code.
const char* const StyledText = "ab #c\n\"s\" <e>z\n";

// Yields the exact value the tokenizer stores for plain content of a scope, so tests can compare
// whole style values. Scope 3, for example, gives 3 << 3 | 2 << 1 | 1 = 29.
uint32_t styleOf(uint32_t scope) { return TokenValue::make(scope, TokenValue::Content); }

// Stops the background tasks and runs the tokenizer and the host to the end on this thread.
void analyze(Document& document)
{
    // Cancelling comes first, so that no background task steps the same analyzers while this
    // thread does.
    document.CancelTasks();
    const std::atomic<uint8_t> running{0};
    // The tokenizer goes before the host because the host's style runs derive from the tokenizer's
    // styles. Either may be absent, depending on the language's definitions.
    if (document.lexer)
        document.lexer->Step(running);
    if (document.host)
        document.host->Step(running);
}

std::vector<int> postedTypes(const RecordingWatcher& watcher)
{
    // Keeps the order of posting, so a comparison with a list checks the sequence of events as
    // well as their number.
    std::vector<int> types;
    for (const RecordingWatcher::Call& call : watcher.callsOf(RecordingWatcher::Kind::Post))
        types.push_back(int(call.event->type()));
    return types;
}

} // namespace

TEST(TokenValue, FieldsReadFromOneLayout)
{
    // Bit 0 marks a valid value, bits 1 and 2 hold the kind and the rest the stack id. So 7 is
    // valid, kind 3 (End), stack 0, and 0xFFFFFFFF has stack 0xFFFFFFFF >> 3 = 0x1FFFFFFF.
    // Invalidating drops just the valid bit: kind and stack stay readable.
    const struct {
        uint32_t value;
        bool valid;
        TokenValue::Kind kind;
        uint32_t stack;
        bool hasStack;
    } cases[] = {
        {0, false, TokenValue::NoKind, 0, false},
        {1, true, TokenValue::NoKind, 0, false},
        {7, true, TokenValue::End, 0, false},
        {TokenValue::make(1, TokenValue::Begin), true, TokenValue::Begin, 1, true},
        {TokenValue::make(5, TokenValue::Content), true, TokenValue::Content, 5, true},
        {TokenValue::invalidated(TokenValue::make(5, TokenValue::End)), false, TokenValue::End, 5, true},
        {0xFFFFFFFF, true, TokenValue::End, 0x1FFFFFFF, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TokenValue::isValid(c.value), c.valid);
        EXPECT_EQ(TokenValue::kind(c.value), c.kind);
        EXPECT_EQ(TokenValue::stackId(c.value), c.stack);
        EXPECT_EQ(TokenValue::hasStack(c.value), c.hasStack);
    }
    EXPECT_EQ(TokenValue::make(3, TokenValue::Content), (3u << 3) | (2u << 1) | 1u);
    // The scope key tells content from a begin token of the same stack. The layout gives 29 for
    // content and 27 for begin, and without their two low bits these are 7 and 6.
    EXPECT_EQ(TokenValue::scopeKey(TokenValue::make(3, TokenValue::Content)), 7u);
    EXPECT_EQ(TokenValue::scopeKey(TokenValue::make(3, TokenValue::Begin)), 6u);
}

TEST(DocumentLanguage, SettingTheCurrentLanguageAgainChangesNothing)
{
    // Watcher and language are declared before the document, so they are destroyed after it and
    // the pointers it holds stay good throughout its life.
    RecordingWatcher watcher;
    TestLanguage language(2);
    auto document = plainDocument(StyledText);
    document->AddWatcher(&watcher);
    language.setPair({ruleOfKind(2)});
    language.tabSize = 8;
    ASSERT_TRUE(document->SetLanguage(&language));
    // The addresses are kept to show that the second call leaves the same analyzer objects in
    // place, along with the results they hold.
    LexerAnalyzer* const lexer = document->lexer.get();
    LanguageHost* const host = document->host.get();
    PairAnalyzer* const pairs = document->pairs.get();
    ASSERT_TRUE(lexer && host && pairs);
    // Forgets the events of the first switch, so the final check sees what the second call alone
    // produced.
    watcher.clear();
    document->tabSize = 3; // a later change of the editor's stays

    EXPECT_TRUE(document->SetLanguage(&language));
    EXPECT_EQ(document->lexer.get(), lexer);
    EXPECT_EQ(document->host.get(), host);
    EXPECT_EQ(document->pairs.get(), pairs);
    EXPECT_EQ(document->tabSize, 3);
    EXPECT_TRUE(watcher.calls().empty());
}

TEST(DocumentLanguage, SwitchCreatesTheAnalyzersTheDefinitionsCallFor)
{
    const uint32_t mask = ruleOfKind(1);
    const uint32_t rule = ruleOfKind(3);
    // The rows show the conditions one at a time. A tokenizer needs a grammar of at least two
    // entries. Mask rules do not count, but one real rule among them is enough. Fold types 3 and 4
    // need neither rules nor regions, while type 1 needs both. The host column is true exactly
    // where one of the five columns after it is, so a grammar alone gives a tokenizer without a
    // host.
    const struct {
        const char* name;
        std::function<void(TestLanguage&)> define;
        int entries;
        bool lexer, host, pairs, indenter, folder, outliner, completer;
    } cases[] = {
        {"nothing", [](TestLanguage&) {}, 0, false, false, false, false, false, false, false},
        {"grammar of one entry", [](TestLanguage&) {}, 1, false, false, false, false, false, false, false},
        {"grammar only", [](TestLanguage&) {}, 2, true, false, false, false, false, false, false},
        {"mask pair rules", [&](TestLanguage& l) { l.setPair({mask, mask}); }, 0, false, false, false, false, false, false, false},
        {"a real pair rule", [&](TestLanguage& l) { l.setPair({mask, rule}); }, 0, false, true, true, false, false, false, false},
        {"indent rules", [&](TestLanguage& l) { l.setIndent({rule}); }, 2, true, true, false, true, false, false, false},
        {"mask indent rules", [&](TestLanguage& l) { l.setIndent({mask}); }, 2, true, false, false, false, false, false, false},
        {"fold by indentation", [](TestLanguage& l) { l.setFold(3, 0, 0); }, 0, false, true, false, false, true, false, false},
        {"fold by paragraphs", [](TestLanguage& l) { l.setFold(4, 0, 0); }, 0, false, true, false, false, true, false, false},
        {"fold rules without regions", [](TestLanguage& l) { l.setFold(1, 2, 0); }, 0, false, false, false, false, false, false, false},
        {"fold rules and regions", [](TestLanguage& l) { l.setFold(1, 2, 1); }, 0, false, true, false, false, true, false, false},
        {"outline rules and regions", [](TestLanguage& l) { l.setOutline(0, 1, 1); }, 0, false, true, false, false, false, true, false},
        {"outline regions only", [](TestLanguage& l) { l.setOutline(0, 0, 1); }, 0, false, false, false, false, false, false, false},
        {"completion words", [](TestLanguage& l) { l.setComplete(1); }, 0, false, true, false, false, false, false, true},
        {"empty completion", [](TestLanguage& l) { l.setComplete(0); }, 0, false, false, false, false, false, false, false},
        {"everything",
         [&](TestLanguage& l) {
             l.setPair({rule});
             l.setIndent({rule});
             l.setFold(3, 0, 0);
             l.setOutline(4, 0, 0);
             l.setComplete(2);
         },
         5, true, true, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestLanguage language(c.entries);
        // A fresh document for each row keeps analyzers of an earlier row from satisfying this
        // one.
        auto document = plainDocument(StyledText);
        c.define(language);
        EXPECT_TRUE(document->SetLanguage(&language));
        EXPECT_EQ(document->language, &language);
        EXPECT_EQ(document->lexer != nullptr, c.lexer);
        EXPECT_EQ(document->host != nullptr, c.host);
        EXPECT_EQ(document->pairs != nullptr, c.pairs);
        EXPECT_EQ(document->indenter != nullptr, c.indenter);
        EXPECT_EQ(document->folder != nullptr, c.folder);
        EXPECT_EQ(document->outliner != nullptr, c.outliner);
        EXPECT_EQ(document->completer != nullptr, c.completer);
        // Either a tokenizer or a host is enough to turn analysis on; neither depends on the
        // other.
        EXPECT_EQ(document->analysisEnabled, c.lexer || c.host);
        EXPECT_EQ(document->HasLexer(), c.lexer);
        EXPECT_EQ(document->HasPairAnalyzer(), c.pairs);
        EXPECT_EQ(document->HasFoldAnalyzer(), c.folder);
        EXPECT_EQ(document->HasOutlineAnalyzer(), c.outliner);
        EXPECT_EQ(document->HasCompleteAnalyzer(), c.completer);
        EXPECT_EQ(document->HasIndentRules(-1), c.indenter);
        if (c.lexer) {
            // The switch may already have started tokenizing in the background, so the styles are
            // read under the tokenizer's lock. Their length has to match the text at once, however
            // far the styling has got.
            std::lock_guard<SpinLock> guard(document->lexer->lock);
            EXPECT_EQ(document->lexer->styles.length(), document->Length());
        }
    }
}

TEST(DocumentLanguage, TextSettingsFollowTheLanguages)
{
    Document document;
    // The steps run on one document, so each starts from what the one before left. A negative
    // value leaves the setting as it is: step 2 gives tab size 2 and no indent size, and the
    // indent follows to 2. Step 3 sets indent 3 and keeps tab 2; step 4 then moves the tab to 6
    // while the indent stays 3. A tab stop of 5 counts as true.
    const struct {
        int32_t tab, indent, tabPosition, tabStop;
        int32_t wantTab, wantIndent;
        bool wantFollows;
        int32_t wantTabPosition;
        bool wantTabStop;
    } steps[] = {
        {8, 0, 0, 5, 8, 8, true, 0, true},       // indent size 0 follows the tab size
        {2, -1, -1, -1, 2, 2, true, 0, true},    // and keeps following it
        {-1, 3, 2, 0, 2, 3, false, 2, false},    // an indent size of its own ends that
        {6, -1, -1, -1, 6, 3, false, 2, false},  // so a later tab size leaves it
    };
    // The languages are held by pointer, so growth of the vector does not move the one the
    // document currently refers to.
    std::vector<std::unique_ptr<TestLanguage>> languages;
    for (const auto& s : steps) {
        languages.push_back(std::make_unique<TestLanguage>());
        TestLanguage& language = *languages.back();
        language.tabSize = s.tab;
        language.indentSize = s.indent;
        language.useTabPosition = s.tabPosition;
        language.useTabStop = s.tabStop;
        document.SetLanguage(&language);
        SCOPED_TRACE(languages.size());
        EXPECT_EQ(document.tabSize, s.wantTab);
        EXPECT_EQ(document.indentSize, s.wantIndent);
        EXPECT_EQ(document.indentFollowsTab, s.wantFollows);
        EXPECT_EQ(document.useTabPosition, s.wantTabPosition);
        EXPECT_EQ(document.useTabStop, s.wantTabStop);
    }
}

TEST(DocumentLanguage, ClearingFreesTheAnalyzersAndAnnouncesIt)
{
    // Both ways of dropping a language must leave the same state and post the same events.
    for (const bool throughSetLanguage : {true, false}) {
        SCOPED_TRACE(throughSetLanguage ? "SetLanguage(null)" : "ClearLanguage");
        RecordingWatcher watcher;
        TestLanguage language(2);
        auto document = plainDocument(StyledText);
        document->AddWatcher(&watcher);
        language.setPair({ruleOfKind(2)});
        language.setIndent({ruleOfKind(2)});
        language.setFold(3, 0, 0);
        language.setOutline(3, 0, 0);
        language.setComplete(1);
        document->SetLanguage(&language);
        watcher.clear();

        if (throughSetLanguage) {
            EXPECT_TRUE(document->SetLanguage(nullptr));
        } else
            document->ClearLanguage();

        EXPECT_FALSE(document->lexer || document->host || document->pairs || document->indenter
                     || document->folder || document->outliner || document->completer);
        EXPECT_EQ(document->language, nullptr);
        EXPECT_FALSE(document->analysisEnabled);
        // The whole list is compared, so order and number matter. The indent and completion
        // analyzers are freed as well, but no event of their own is posted for them.
        EXPECT_EQ(postedTypes(watcher), (std::vector<int>{DocEvent::StylesChanged, DocEvent::PairChanged,
                                                          DocEvent::FoldChanged, DocEvent::OutlineChanged}));
        const auto styles = watcher.eventsAs<SciSchemeChangeEvent>(DocEvent::StylesChanged);
        ASSERT_EQ(styles.size(), 1u);
        // The style event covers the whole text, since each position loses its style when the
        // tokenizer goes.
        EXPECT_EQ(styles[0]->start, 0);
        EXPECT_EQ(styles[0]->end, document->Length());
        const auto folds = watcher.eventsAs<SciSchemeChangeEvent>(DocEvent::FoldChanged);
        // Unlike the style event, the fold event carries -1 at both ends instead of text
        // positions.
        EXPECT_EQ(folds[0]->start, -1);
        EXPECT_EQ(folds[0]->end, -1);
    }
}

TEST(DocumentLanguage, StyleQueriesWithoutTokenizerAnswerNeutralValues)
{
    TestLanguage language; // no grammar
    auto document = plainDocument(StyledText);
    // The pair rule brings in a host and a pair analyzer, so the answers below depend on the
    // missing tokenizer alone and not on a missing language.
    language.setPair({ruleOfKind(2)});
    document->SetLanguage(&language);
    const int64_t length = document->Length();
    EXPECT_FALSE(document->HasLexer());
    // Without a tokenizer there is nothing left to style, so the end of the styled text is the end
    // of the text. Code that waits for styling up to a position therefore does not wait in vain.
    EXPECT_EQ(document->EndStyled(), length);
    EXPECT_EQ(document->StyleAt(3), 0u);
    EXPECT_EQ(document->StyleRunFromPosition(7), 0);
    EXPECT_EQ(document->StyleOfRun(0), 0u);
    EXPECT_EQ(document->StyleRunStart(4), 0);
    // The text counts as a single run of style 0, and even a run number that does not exist gets
    // its end.
    for (int run : {0, 1, 99})
        EXPECT_EQ(document->StyleRunEnd(run), length);
    EXPECT_FALSE(document->RangeHasCommentStyle(0, length));
    Uint32RunStyles runs;
    document->FillStyleRuns(2, 7, runs);
    // The filled runs count from the start of the requested range: [2,7) gives 5 positions, here
    // in one run.
    EXPECT_EQ(runs.Length(), 5);
    EXPECT_EQ(runs.Runs(), 1);
}

TEST(DocumentLanguage, TheSwitchAndLaterEditsStyleTheTextInTheBackground)
{
    TestLanguage language(2);
    auto document = plainDocument(StyledText);
    document->SetLanguage(&language);
    // The tasks are left running here, since the test is about the background path; the wait ends
    // when the styled end reaches the text's end.
    ASSERT_TRUE(waitUntil([&] { return document->EndStyled() == document->Length(); }));
    EXPECT_EQ(document->StyleAt(3), styleOf(TestScope::Comment));
    EXPECT_EQ(document->StyleAt(0), styleOf(TestScope::Code));

    // An edit restarts the analysis over the changed lines.
    document->InsertString(0, "#");
    // The styled end alone would not prove a new pass, as it may still hold its value from before
    // the edit. Position 1 was code until now and turns into comment only once the first line has
    // been tokenized again.
    ASSERT_TRUE(waitUntil([&] {
        return document->EndStyled() == document->Length() && document->StyleAt(1) == styleOf(TestScope::Comment);
    }));
    EXPECT_EQ(document->StyleAt(0), styleOf(TestScope::Comment));
    // The inserted character moves the opening quote from 6 to 7, and the string keeps its style
    // there.
    EXPECT_EQ(document->StyleAt(7), styleOf(TestScope::String));
}

TEST(DocumentLanguage, StyleRunsServePaintingSelectionAndCommentTests)
{
    TestLanguage language(2);
    auto document = plainDocument(StyledText);
    document->SetLanguage(&language);
    analyze(*document);
    const int64_t length = document->Length();
    ASSERT_EQ(length, 15);
    EXPECT_EQ(document->EndStyled(), length);

    EXPECT_EQ(document->StyleAt(3), styleOf(TestScope::Comment));
    // Positions outside the text and run numbers past the last run give style 0 rather than
    // reading beyond the runs.
    EXPECT_EQ(document->StyleAt(length), 0u);
    EXPECT_EQ(document->StyleAt(-1), 0u);
    EXPECT_EQ(document->StyleRunFromPosition(4), 1);
    EXPECT_EQ(document->StyleRunStart(1), 3);
    EXPECT_EQ(document->StyleRunEnd(1), 5);
    EXPECT_EQ(document->StyleOfRun(1), styleOf(TestScope::Comment));
    EXPECT_EQ(document->StyleOfRun(99), 0u);

    // Backward gives the start of the style run and forward its exclusive end. Line ends belong to
    // runs, so the last run [13,15) includes the line end at 14: from 13 forward the answer is 15,
    // or 14 when stopping at the line end.
    const struct {
        int64_t position;
        int32_t direction;
        bool stopAtLineEnd;
        int64_t expected;
    } extents[] = {
        {1, -1, false, 0},   // back to the text's start
        {0, -1, false, 0},
        {1, 1, false, 3},
        {4, -1, false, 3},
        {4, 1, false, 5},
        {14, 1, false, 15},  // forward from the last position: the length
        {13, 1, true, 14},   // stops before the line end
        {13, 1, false, 15},
        {14, -1, true, 14},  // on a line end: an empty range, never an inverted one
        {14, 1, true, 14},
    };
    for (const auto& e : extents)
        EXPECT_EQ(document->ExtendByStyle(e.position, e.direction, e.stopAtLineEnd), e.expected)
            << e.position << " " << e.direction << " " << e.stopAtLineEnd;

    // The range is half open whichever bound comes first, so 0..3 misses the comment at 3 and 0..4
    // touches it. Two equal bounds still test that one position.
    const struct {
        int64_t a, b;
        bool comment;
    } ranges[] = {
        {0, 3, false},   // ends exactly where the comment starts
        {0, 4, true},
        {4, 0, true},    // either order
        {4, 4, true},
        {5, 15, false},
        {2, 3, false},
    };
    for (const auto& r : ranges)
        EXPECT_EQ(document->RangeHasCommentStyle(r.a, r.b), r.comment) << r.a << ".." << r.b;

    Uint32RunStyles runs;
    document->FillStyleRuns(2, 7, runs);
    ASSERT_EQ(runs.Length(), 5);
    // Entry i is the style at position 2 + i: the blank, the two comment characters, the line end
    // and the opening quote.
    const uint32_t expected[] = {styleOf(TestScope::Code), styleOf(TestScope::Comment), styleOf(TestScope::Comment),
                                 styleOf(TestScope::Code), styleOf(TestScope::String)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(runs.ValueAt(i), expected[i]) << i;
    // The two comment positions have equal values and form one run, which makes 4 runs of 5
    // positions.
    EXPECT_EQ(runs.Runs(), 4);
}

TEST(DocumentLanguage, AStyleChangeReopensTheDependentAnalysesOverWholeTokens)
{
    RecordingWatcher watcher;
    TestLanguage language(2);
    auto document = plainDocument(StyledText);
    document->AddWatcher(&watcher);
    language.setPair({ruleOfKind(2)});
    language.setIndent({ruleOfKind(2)});
    language.setOutline(3, 0, 0);
    language.setComplete(1);
    document->SetLanguage(&language);
    // The host must have reached the end first; otherwise the drop of its valid position further
    // down would prove nothing.
    analyze(*document);
    ASSERT_EQ(document->host->ValidUpTo(), document->Length());
    // The host keeps a token class shifted by ClassShift, not the tokenizer's style value.
    ASSERT_EQ(document->host->styleRunAt(4).style, TokenValue::Comment << LanguageHost::ClassShift);
    // Drops what the switch and the first analysis recorded, so just the effects of the
    // notification are compared.
    language.log->invalidated.clear();
    watcher.clear();

    // 4 lies in the comment [3,5), 7 in the string [6,9).
    document->NotifyStylesChanged(4, 7);

    // The start 4 is pulled back to the comment's start at 3 and the end 7 pushed on to the
    // string's end at 9. The host is valid only up to the widened start.
    EXPECT_EQ(document->host->ValidUpTo(), 3);
    // Comment, line end and string are all reset to 0 and so read as one run [3,9), while the code
    // on either side keeps its class.
    const LanguageHost::Run reset = document->host->styleRunAt(5);
    EXPECT_EQ(reset.start, 3);
    EXPECT_EQ(reset.end, 9);
    EXPECT_EQ(reset.style, 0);
    EXPECT_EQ(document->host->styleRunAt(2).style, TokenValue::Code << LanguageHost::ClassShift);
    EXPECT_EQ(document->host->styleRunAt(9).style, TokenValue::Code << LanguageHost::ClassShift);
    // Pair, indent, outline and completion analyzers, each over the widened range.
    EXPECT_EQ(language.log->ranges(), (std::vector<std::pair<int64_t, int64_t>>(4, {3, 9})));
    // The widget hears of the range the tokenizer changed.
    const auto styles = watcher.eventsAs<SciSchemeChangeEvent>(DocEvent::StylesChanged);
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_EQ(styles[0]->start, 4);
    EXPECT_EQ(styles[0]->end, 7);
}

TEST(DocumentLanguage, FoldInvalidationReopensTouchedTokensAndTheirNeighbours)
{
    // The stretches refer to the token layer laid out below. For 5..7 the start lies in plain
    // [2,6) and goes back to 2, and the end lies in token [6,8) and runs on through token [8,10)
    // to 10. An empty range such as 1..1 still clears the token around it.
    const struct {
        int64_t start, end;
        int64_t clearedFrom, clearedTo;
    } cases[] = {
        {5, 7, 2, 10}, // back over plain text to the token before, forward over the tokens after
        {1, 1, 0, 2},  // inside a token: that token, not the plain text after it
        {13, 15, 10, 15}, // back over plain text only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        TestLanguage language; // no grammar: the host is not widened by style runs
        language.setFold(3, 0, 0);
        Uint32Bimap words;
        auto document = plainDocument(StyledText);
        document->SetLanguage(&language);
        // Stops the background work before tokens are written by hand, as a running task could
        // overwrite them.
        document->CancelTasks();
        auto& fold = static_cast<RecordingAnalyzer<FoldAnalyzer>&>(*document->folder);
        // Word 0 is entered before the two real words, so neither of them is the first entry; run
        // value 0 means cleared in the checks below.
        words.idOf(0);
        const uint32_t plain = uint32_t(words.idOf(0x4000)) << 2;                 // kind 1, no rule
        const uint32_t token = uint32_t(words.idOf((1u << 5) | (2u << 14))) << 2; // rule 1, kind 2
        fold.tokens.words = &words;
        // [0,2) token, [2,6) plain, [6,8) token, [8,10) token, [10,12) plain, [12,15) token.
        const struct {
            int64_t start, end;
            // The two low bits lie below the word id. Values 1 and 2 there keep the neighbours
            // [6,8) and [8,10) apart, since equal values side by side would merge into one run.
            uint32_t value;
        } layer[] = {{0, 2, token}, {2, 6, plain}, {6, 8, token | 1}, {8, 10, token | 2}, {10, 12, plain}, {12, 15, token}};
        for (const auto& run : layer)
            fold.tokens.runs.fillRange(run.start, run.value, run.end - run.start);
        // Marks the whole layer as analysed, so the valid position can be seen to fall.
        fold.valid = document->Length();

        document->InvalidateAnalyses(c.start, c.end);

        EXPECT_EQ(fold.ValidUpTo(), c.clearedFrom);
        for (const auto& run : layer)
            for (int64_t p = run.start; p < run.end; ++p) {
                // Checks position by position that exactly the expected stretch became 0 and that
                // the tokens outside it kept their values.
                const bool cleared = p >= c.clearedFrom && p < c.clearedTo;
                EXPECT_EQ(fold.tokens.runs.valueAt(p), cleared ? 0u : run.value) << p;
            }
    }
}

TEST(DocumentLanguage, EmbeddedLanguagesAreFoundByStyle)
{
    TestLanguage inner;
    inner.setOutline(3, 0, 0);
    // The outer language needs a grammar, because the embedded one is found through the style at a
    // position.
    TestLanguage outer(2);
    outer.setPair({ruleOfKind(2)});
    outer.setOutline(4, 0, 0);
    outer.embed(&inner);
    TestLanguage stranger;
    auto document = plainDocument(StyledText);

    // Without a language the queries still answer: no language, index 0, and one region up to the
    // end of the text.
    EXPECT_EQ(document->LanguageAt(11, 0), nullptr);
    EXPECT_EQ(document->LanguageIndexAt(11, 0), 0);
    EXPECT_EQ(document->EmbeddedRegionEnd(11), document->Length());
    EXPECT_EQ(document->OutlineDefinitionOf(0), nullptr);

    document->SetLanguage(&outer);
    analyze(*document);
    EXPECT_EQ(document->LanguageAt(11, 0), &inner);
    EXPECT_EQ(document->LanguageAt(11, 100), &inner);
    EXPECT_EQ(document->LanguageAt(0, 0), &outer);
    EXPECT_EQ(document->LanguageAt(document->Length(), 0), &outer); // no style past the text
    EXPECT_EQ(document->LanguageIndexAt(11, 0), 1);
    EXPECT_EQ(document->LanguageIndexAt(3, 0), 0);
    EXPECT_EQ(document->IndexOfLanguage(&inner), 1);
    // A language that is not embedded gets index 0, the same as the outer one, so 0 does not prove
    // that a language was found.
    EXPECT_EQ(document->IndexOfLanguage(&stranger), 0);
    EXPECT_EQ(document->LexerOfLanguage(), outer.lexer());
    EXPECT_EQ(document->OutlineDefinitionOf(1), inner.outline);
    EXPECT_EQ(document->OutlineDefinitionOf(0), outer.outline);
    // An index beyond the embedded languages falls back to the outer language's definition.
    EXPECT_EQ(document->OutlineDefinitionOf(7), outer.outline);

    // The embedded run [10,13) is level 1; the text around it level 0.
    EXPECT_EQ(document->EmbeddedRegionEnd(11), 13);
    EXPECT_EQ(document->EmbeddedRegionEnd(10), 13);
    // From the outer level the region does not stop at the embedded run at 10 but includes it and
    // reaches the end of the text.
    EXPECT_EQ(document->EmbeddedRegionEnd(0), document->Length());

    // A language that does not nest others answers itself everywhere.
    outer.flags &= ~Language::EmbedsLanguages;
    EXPECT_EQ(document->LanguageAt(11, 0), &outer);
}

TEST(DocumentLanguage, LineContinuationIsTheCharacterBeforeTheLineEnd)
{
    TestLanguage language;
    auto document = plainDocument("a\\\nb\nc\\");
    EXPECT_FALSE(document->LineEndsWithContinuation(0)); // no language
    language.lineContinuation = '\\';
    document->SetLanguage(&language);
    EXPECT_TRUE(document->LineEndsWithContinuation(0));
    EXPECT_FALSE(document->LineEndsWithContinuation(1));
    // The last line has no line end, so the end of the text takes its place. A line number of -1
    // gives false.
    EXPECT_TRUE(document->LineEndsWithContinuation(2));
    EXPECT_FALSE(document->LineEndsWithContinuation(-1));
}

TEST(DocumentLanguage, PairQueriesReadBoundaryTokens)
{
    TestLanguage language;
    language.setPair({ruleOfKind(2)});
    Uint32Bimap words;
    auto document = plainDocument(StyledText);
    PairQueryResult result;
    // The result is filled with a status and a part beforehand to show that FindPair overwrites
    // both, even when there is no pair analyzer to ask.
    result.status = 0;
    result.parts.push_back({});
    document->FindPair(0, result);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.parts.empty());
    EXPECT_EQ(document->PairAt(0).start, -1);
    EXPECT_FALSE(document->PairStateAt(0).boundary);

    document->SetLanguage(&language);
    document->CancelTasks();
    PairAnalyzer& pairs = *document->pairs;
    // Runs store the id of a word shifted left by two, and the queries give back the word itself.
    // That is why the expected values are these words and not the run values.
    const uint32_t plainWord = 0x2000000;
    const uint32_t openWord = 0x10000000 | 0x4000000;  // opens (role 2), state class 1
    const uint32_t closeWord = 0x30000000 | 0x8000000; // closes (role 4), state class 3
    words.idOf(0);
    const uint32_t plain = uint32_t(words.idOf(plainWord)) << 2;
    const uint32_t open = uint32_t(words.idOf(openWord)) << 2;
    const uint32_t close = uint32_t(words.idOf(closeWord)) << 2;
    pairs.tokens.words = &words;
    // Hand-made layer over the 15 characters: an opening token at 0, plain [1,5), a closing token
    // at 5, plain [6,15).
    pairs.tokens.runs.fillRange(0, open, 1);
    pairs.tokens.runs.fillRange(1, plain, 4);
    pairs.tokens.runs.fillRange(5, close, 1);
    pairs.tokens.runs.fillRange(6, plain, 9);

    const PairBoundary at = document->PairAt(0);
    EXPECT_EQ(at.start, 0);
    EXPECT_EQ(at.end, 1);
    EXPECT_EQ(at.value, openWord);
    // On plain text the answer is start -1 and value 0, not the plain token's own word.
    EXPECT_EQ(document->PairAt(2).start, -1);
    EXPECT_EQ(document->PairAt(2).value, 0u);
    EXPECT_EQ(document->NextPair(2, true).start, 5);
    EXPECT_EQ(document->NextPair(2, true).value, closeWord);
    EXPECT_EQ(document->NextPair(2, false).start, 0);
    // The search leaves out the token at the given position, so nothing follows the closing token
    // at 5 and nothing precedes the opening one at 0.
    EXPECT_EQ(document->NextPair(5, true).start, -1);
    EXPECT_EQ(document->NextPair(0, false).start, -1);

    // The state at a position also takes in a boundary token that ends there: 1 reports the
    // opening token [0,1) and 6 the closing token [5,6), although both positions hold plain text.
    // One step further on, the plain word is returned.
    const struct {
        int64_t position;
        bool boundary;
        uint32_t value;
    } states[] = {{0, true, openWord}, {1, true, openWord}, {2, false, plainWord}, {6, true, closeWord}, {7, false, plainWord}};
    for (const auto& s : states) {
        const PairState state = document->PairStateAt(s.position);
        EXPECT_EQ(state.boundary, s.boundary) << s.position;
        EXPECT_EQ(state.value, s.value) << s.position;
    }
}

TEST(DocumentLanguage, AutoIndentReindentsInOneGroupWhenLinesChange)
{
    TestLanguage language;
    language.setIndent({ruleOfKind(2)});
    auto document = plainDocument("a\nb\nc\n");
    EXPECT_FALSE(document->AutoIndentLines(0, 1, 200)); // no indent analyzer
    EXPECT_EQ(document->IndentOfLine(1), 0);
    EXPECT_FALSE(document->HasIndentRules(0));

    document->SetLanguage(&language);
    stopTasksWithChangesTaken(*document);
    auto& indenter = static_cast<TestIndenter&>(*document->indenter);
    auto& host = static_cast<TestLanguageHost&>(*document->host);
    // Analyzer and host are both marked as done to the end, so indenting does not depend on tasks
    // that have been stopped.
    indenter.valid = document->Length();
    host.setValid(document->Length());
    EXPECT_TRUE(document->HasIndentRules(-1));
    EXPECT_TRUE(document->HasIndentRules(0));

    indenter.changesLines = false;
    // When the indenter changes nothing, the call returns false and leaves the text alone.
    EXPECT_FALSE(document->AutoIndentLines(1, 2, 200));
    EXPECT_EQ(document->GetTextRange(0, -1), "a\nb\nc\n");

    indenter.changesLines = true;
    EXPECT_TRUE(document->AutoIndentLines(2, 1, 200)); // either order
    EXPECT_EQ(document->GetTextRange(0, -1), "a\n\tb\n\tc\n");
    // The bounds 2 and 1 reach the indenter in ascending order, and the earlier call without
    // changes has left no entry.
    EXPECT_EQ(language.log->reindented, (std::vector<std::pair<int64_t, int64_t>>{{1, 2}}));

    // Inserting the tabs was an edit, which restarts the analysis and outdates the valid
    // positions, so both have to be set up again before the next call.
    stopTasksWithChangesTaken(*document);
    indenter.valid = document->Length();
    host.setValid(document->Length());
    EXPECT_TRUE(document->AutoIndentAt(0));
    EXPECT_EQ(document->GetTextRange(0, -1), "\ta\n\tb\n\tc\n");

    // The analyzer answers with the document's sizes and the nesting level at the line's start.
    stopTasksWithChangesTaken(*document);
    indenter.valid = document->Length();
    host.setStyle(3, 6, 0x22);
    document->tabSize = 8;
    document->indentSize = 3;
    EXPECT_EQ(document->IndentOfLine(1), 2038);
    EXPECT_EQ(document->IndentOfLine(0), 38);
    // An analysis that does not get there in time gives 0.
    indenter.valid = 0;
    EXPECT_EQ(document->IndentOfLine(1), 0);
}

TEST(DocumentLanguage, OutlineQueriesAdoptModelsAndFindItems)
{
    TestLanguage language;
    language.setOutline(3, 0, 0);
    Uint32Bimap words;
    auto document = plainDocument("  alpha\nbeta\n");
    // Without an outline analyzer there is no model, item 0 and start -1.
    EXPECT_EQ(document->OutlineModel(), nullptr);
    EXPECT_EQ(document->OutlineItemAt(3), 0);
    EXPECT_EQ(document->OutlineItemStart(7), -1);

    document->SetLanguage(&language);
    document->CancelTasks();
    auto& outliner = static_cast<TestOutliner&>(*document->outliner);
    // Item 7 covers [0,7), the first line without its line end. The second entry has id 0, which
    // marks an item that is not listed.
    outliner.items = {{7, 0, 7}, {0, 8, 12}};
    words.idOf(0);
    // The two words differ only in the field at bit 22, 1 for a part of an item and 4 for its
    // name. The part lies at 2 and the name at [3,7), so a search that stopped at the first item
    // token would give 2 instead of 3.
    const uint32_t itemPart = uint32_t(words.idOf((5u << 19) | (1u << 22))) << 2;
    const uint32_t itemName = uint32_t(words.idOf((5u << 19) | (4u << 22))) << 2;
    outliner.tokens.words = &words;
    outliner.tokens.runs.fillRange(2, itemPart, 1);
    outliner.tokens.runs.fillRange(3, itemName, 4);

    // An analyzer alone is not enough: until it has a pending model the answer stays null.
    EXPECT_EQ(document->OutlineModel(), nullptr);
    auto model = std::make_shared<QStringListModel>();
    outliner.pendingModel = model;
    EXPECT_EQ(document->OutlineModel(), model);
    // The first request takes over the pending model and empties that slot; the second returns the
    // same model without another adoption.
    EXPECT_EQ(document->OutlineModel(), model);
    EXPECT_EQ(outliner.adoptions, 1);
    EXPECT_EQ(outliner.pendingModel, nullptr);

    int64_t start = 0;
    int64_t end = 0;
    document->OutlineItemRange(7, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 7);
    // An unknown item resets both outputs to -1, so the 0 and 7 from the call before do not
    // linger.
    document->OutlineItemRange(99, start, end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(document->OutlineItemStart(7), 3); // past the blanks, at the name token
    EXPECT_EQ(document->OutlineItemStart(99), -1);
    EXPECT_EQ(document->OutlineItemAt(10), 7);   // back over the unlisted item
    EXPECT_EQ(document->OutlineItemAt(0), 7);

    // Without a name token the item starts after its blanks.
    outliner.tokens.runs.fillRange(0, 0, document->Length());
    EXPECT_EQ(document->OutlineItemStart(7), 2);
}

TEST(DocumentLanguage, ShiftsMoveRunsAndValidPositionsWithTheText)
{
    TestLanguage language(2);
    language.setPair({ruleOfKind(2)});
    auto document = plainDocument(StyledText);
    document->SetLanguage(&language);
    // Leaves tokenizer and host valid up to 15 with the tasks stopped, so the shifts below work on
    // settled runs.
    analyze(*document);
    LexerAnalyzer& lexer = *document->lexer;
    LanguageHost& host = *document->host;

    // Inserted inside the comment [3,5): the comment grows, what follows moves.
    lexer.Shift(4, 2);
    host.Shift(4, 2);
    EXPECT_EQ(lexer.runAt(6).start, 3);
    EXPECT_EQ(lexer.runAt(6).end, 7);
    EXPECT_EQ(lexer.runAt(6).value, styleOf(TestScope::Comment));
    EXPECT_EQ(lexer.runAt(8).value, styleOf(TestScope::String));
    EXPECT_EQ(lexer.ValidUpTo(), 17);
    EXPECT_EQ(host.styleRunAt(6).end, 7);
    EXPECT_EQ(host.ValidUpTo(), 17);

    // Removing a stretch that reaches past the valid position leaves it at the removal.
    lexer.LowerStartTo(10);
    // The removal covers [8,13), which contains the valid position 10. Subtracting 5 would give 5
    // and discard results in front of the removal that still hold, so the position stops at 8.
    lexer.Shift(8, -5);
    EXPECT_EQ(lexer.ValidUpTo(), 8);
    {
        std::lock_guard<SpinLock> guard(lexer.lock);
        // The 17 positions shrink by 5 to 12, whatever part of them was still valid.
        EXPECT_EQ(lexer.styles.length(), 12);
    }
    // A shift after the valid position leaves it.
    lexer.Shift(10, 3);
    EXPECT_EQ(lexer.ValidUpTo(), 8);
}
