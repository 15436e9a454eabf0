// Find next and previous, Replace Text, Replace All and find all through the engine's messages,
// over a real document, with real search requests.
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "editor/SearchScope.h"
#include "regex/Grep.h"
#include "regex/RegexLibrary.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int64_t, int64_t>; // start, end of a selected range

// Drives searches the way a caller of the engine does: request() fills the one Grep object, run()
// sends it, and selected() and text() read the outcome. Each run starts from the selection the
// previous one left, so calling run() repeatedly walks through the text. The actions are 0 find
// previous, 1 find next, 2 find all, 3 replace text and 4 replace all.
class FindReplace : public ::testing::Test
{
protected:
    void SetUp() override { initializeRegexLibrary(); }

    // Inserts in front of what is there and removes nothing, so a test that calls it again must
    // delete the old text first. The caret goes to 0 because searches start from the selection.
    void setText(const std::string& text)
    {
        engine.document()->InsertText(0, text.data(), int64_t(text.size()));
        engine.send(Message::selectRange, 0, 0);
    }
    std::string text() const { return engine.document()->GetTextRange(0, engine.document()->Length()); }

    // Starts from a reset Grep, so options or-ed in between runs last only until the next request.
    // Case sensitivity is added here for every test.
    void request(const QString& pattern, uint32_t options, uint8_t action, const QString& replacement = {})
    {
        grep.reset();
        grep.text = pattern;
        grep.options = options | Grep::CaseSensitive;
        grep.action = action;
        grep.replacement = replacement;
    }
    // As the text view runs a search: the wrapped flag and the counter cleared first.
    QVariant run()
    {
        // Only the wrapped bit is cleared and the other state bits stay. The cast is there because
        // ~ widens its operand to int.
        grep.state &= uint8_t(~Grep::Wrapped);
        grep.count = 0;
        // Actions 2 and 4 go to the message that answers with a number of matches; the others go
        // to the one that answers with the start of the match found, or -1.
        const int message = grep.action == 2 || grep.action == 4 ? 20223 : 20224;
        // The message carries a pointer to the fixture's own Grep, which is how the wrapped flag,
        // the count and the error text come back to the test.
        return engine.send(message, QVariant::fromValue(SearchRequestRef{&grep}));
    }
    std::vector<Span> selected()
    {
        std::vector<Span> out;
        for (int i = 0; i < engine.selection().Count(); ++i) {
            const SelectionRange& range = engine.selection().Range(i);
            out.emplace_back(range.Start().position, range.End().position);
        }
        return out;
    }
    // Needs at least one range, since the first is read unchecked. That one replaces the old
    // selection and the rest are added to it.
    void select(std::vector<Span> ranges)
    {
        engine.SetSelection(SelectionPosition(ranges[0].first), SelectionPosition(ranges[0].second));
        for (size_t i = 1; i < ranges.size(); ++i)
            engine.AddSelection(SelectionPosition(ranges[i].first), SelectionPosition(ranges[i].second));
    }

    HeadlessEngine engine;
    Grep grep;
};

} // namespace

TEST_F(FindReplace, FindNextWalksTheMatchesAndWrapsOnlyWhenAsked)
{
    struct Case {
        const char* name;
        QString pattern;
        uint32_t options;
    };
    const Case cases[] = {
        {"literal", "one", 0},
        {"regular expression", "o.e", Grep::Regex},
        {"whole word", "one", Grep::WholeWord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.document()->DeleteChars(0, engine.document()->Length());
        setText("one two one bone one");
        request(c.pattern, c.options, 1);
        std::vector<int64_t> starts;
        for (int i = 0; i < 4; ++i)
            starts.push_back(run().toLongLong());
        // In "one two one bone one" the pattern occurs at 0, 8, 13 and 17. The one at 13 is inside
        // "bone", so the whole word search skips it and its fourth run already fails; the other
        // two searches reach 17 on their fourth run.
        const std::vector<int64_t> expected = c.options & Grep::WholeWord
            ? std::vector<int64_t>{0, 8, 17, -1}
            : std::vector<int64_t>{0, 8, 13, 17};
        EXPECT_EQ(starts, expected);
        EXPECT_EQ(selected(), (std::vector<Span>{{17, 20}})) << "no match leaves the last one selected";
        EXPECT_FALSE(grep.state & Grep::Wrapped);

        // Changes the option in place instead of making a new request. The selection is still 17
        // to 20 with nothing after it, so the next run has to wrap to 0.
        grep.options |= Grep::Wrap;
        EXPECT_EQ(run().toLongLong(), 0);
        EXPECT_TRUE(grep.state & Grep::Wrapped);
        EXPECT_EQ(grep.count.load(), 1);
        EXPECT_EQ(selected(), (std::vector<Span>{{0, 3}}));
    }
}

TEST_F(FindReplace, FindPreviousSearchesBackwardsFromTheSelectionStart)
{
    setText("ab ab ab");
    for (const uint32_t options : {0u, uint32_t(Grep::Regex)}) {
        SCOPED_TRACE(options);
        // Puts the caret at the end of the text, as a backward search from 0 would find nothing.
        // The second round needs it again because the first one moved the selection.
        engine.send(Message::selectRange, 8, 8);
        request(options ? "a(b)" : "ab", options, 0);
        EXPECT_EQ(run().toLongLong(), 6);
        EXPECT_EQ(selected(), (std::vector<Span>{{6, 8}}));
        EXPECT_EQ(run().toLongLong(), 3);
        EXPECT_EQ(run().toLongLong(), 0);
        EXPECT_EQ(run().toLongLong(), -1);
        // After the failed run the first match, at 0, is still selected, so wrapping continues
        // from the end of the text and gives 6 again.
        grep.options |= Grep::Wrap;
        EXPECT_EQ(run().toLongLong(), 6);
        EXPECT_TRUE(grep.state & Grep::Wrapped);
    }
}

TEST_F(FindReplace, InSelectionSearchStaysInsideTheScope)
{
    setText("a1 a2 a3 a4 a5");
    select({{3, 8}, {9, 11}});
    request("a.", Grep::Regex | Grep::InSelection | Grep::Wrap, 1);
    std::vector<int64_t> starts;
    // The pairs start at 0, 3, 6, 9 and 12, and the scope 3 to 8 and 9 to 11 holds those at 3, 6
    // and 9. The fourth run wraps to 3, not to 0. Each match found replaces the selection, so the
    // scope has to be kept apart from it.
    for (int i = 0; i < 4; ++i)
        starts.push_back(run().toLongLong());
    EXPECT_EQ(starts, (std::vector<int64_t>{3, 6, 9, 3}));
    ASSERT_NE(engine.searchScope(), nullptr);
    EXPECT_EQ(engine.searchScope()->ranges.size(), 2u) << "the scope holds both selected ranges";

    // A search without the option searches the whole document again.
    request("a.", Grep::Regex, 1);
    // The wrapped match at 3 to 5 is still selected, so the plain search goes on from there to 6.
    EXPECT_EQ(run().toLongLong(), 6);
}

TEST_F(FindReplace, ReplaceTextReplacesTheSelectedMatchAndFindsTheNext)
{
    setText("cat dog cat");
    request("cat", 0, 3, "cow");
    EXPECT_EQ(run().toLongLong(), 0) << "nothing selected: the first match is only found";
    EXPECT_EQ(text(), "cat dog cat");
    // The second run finds its match already selected, so it replaces it and moves on to 8. The
    // third replaces that one, finds nothing more and leaves an empty caret behind the new text,
    // at 11.
    EXPECT_EQ(run().toLongLong(), 8);
    EXPECT_EQ(text(), "cow dog cat");
    EXPECT_EQ(run().toLongLong(), -1);
    EXPECT_EQ(text(), "cow dog cow");
    EXPECT_EQ(selected(), (std::vector<Span>{{11, 11}}));
    // One undo takes back the last replacement alone: each Replace Text is an undo step of its
    // own.
    engine.document()->UndoStep(false, &engine, true);
    EXPECT_EQ(text(), "cow dog cat");
}

TEST_F(FindReplace, ReplacementsExpandGroups)
{
    setText("a=1 b=2");
    request("(\\w)=(\\d)", Grep::Regex, 4, "$2=$1");
    EXPECT_EQ(run().toInt(), 2);
    EXPECT_EQ(text(), "1=a 2=b");
}

TEST_F(FindReplace, ReplaceAllIsOneUndoStepAndNeverRematchesInsertedText)
{
    struct Case {
        const char* name;
        std::string text;
        QString pattern;
        uint32_t options;
        QString replacement;
        int count;
        std::string result;
    };
    // The "aaa" row gives six letters because the search goes on behind each inserted "aa". The
    // pattern x* matches the empty string at 0, 1, 2 and 3 of "abc", the end included, hence four
    // replacements. An empty text still has one place where ^ matches.
    const Case cases[] = {
        {"literal", "one two one two one", "one", 0, "1", 3, "1 two 1 two 1"},
        {"replacement holds the pattern", "aaa", "a", 0, "aa", 3, "aaaaaa"},
        {"empty matches", "abc", "x*", Grep::Regex, "-", 4, "-a-b-c-"},
        {"empty text", "", "^", Grep::Regex, "+", 1, "+"},
        {"no match", "abc", "z", 0, "-", 0, "abc"},
        {"deletion", "a,b,,c", ",", 0, "", 3, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.document()->DeleteUndoHistory();
        engine.document()->DeleteChars(0, engine.document()->Length());
        setText(c.text);
        // Forgets the filling of the text, so CanUndo() below tells about the replacement alone.
        // With no match there is no step, and the undo leaves the text as it is.
        engine.document()->DeleteUndoHistory();
        request(c.pattern, c.options, 4, c.replacement);
        EXPECT_EQ(run().toInt(), c.count);
        EXPECT_EQ(grep.count.load(), c.count);
        EXPECT_EQ(text(), c.result);
        EXPECT_EQ(engine.document()->CanUndo(), c.count > 0);
        engine.document()->UndoStep(false, &engine, true);
        EXPECT_EQ(text(), c.text) << "one undo step restores the text";
    }
}

TEST_F(FindReplace, ReplaceAllInSelectionReplacesInEveryRangeOnly)
{
    setText("x x x x x x");
    select({{2, 5}, {8, 11}});
    request("x", Grep::InSelection, 4, "yy");
    // The letters are at 0, 2, 4, 6, 8 and 10. The first range covers 2 and 4, the second 8 and
    // 10, so those at 0 and 6 stay. Each replacement is one character longer than its match, and
    // that growth must not shift which letters the second range covers.
    EXPECT_EQ(run().toInt(), 4);
    EXPECT_EQ(text(), "x yy yy x yy yy");
}

TEST_F(FindReplace, FindAllSelectsEveryMatch)
{
    setText("ab ab xx ab");
    request("ab", 0, 2);
    EXPECT_EQ(run().toInt(), 3);
    EXPECT_EQ(selected(), (std::vector<Span>{{0, 2}, {3, 5}, {9, 11}}));
    EXPECT_EQ(engine.selection().Range(0).RangeType(), 1u);
    EXPECT_EQ(text(), "ab ab xx ab");
}

TEST_F(FindReplace, ReadOnlyDocumentRefusesReplacementsButStillFinds)
{
    setText("cat cat cat");
    engine.EnableNotifications(uint64_t(1) << 42);
    engine.document()->SetReadOnly(true);
    engine.clearEvents();

    request("cat", 0, 4, "dog");
    EXPECT_EQ(run().toInt(), 0);
    EXPECT_EQ(grep.count.load(), 0) << "no replacement happened, none is counted";
    // One event for the whole refused request, although the text holds three matches.
    EXPECT_EQ(engine.eventsOf(DocEvent::TryModifyReadOnly).size(), 1u);

    engine.send(Message::selectRange, 0, 3);
    engine.clearEvents();
    request("cat", 0, 3, "dog");
    // A refused replacement does not go on to the next match either. The selection staying at 0 to
    // 3 is what makes the later find next give 4.
    EXPECT_EQ(run().toLongLong(), -1);
    EXPECT_EQ(selected(), (std::vector<Span>{{0, 3}})) << "the selection stays";
    EXPECT_EQ(engine.eventsOf(DocEvent::TryModifyReadOnly).size(), 1u);
    EXPECT_EQ(text(), "cat cat cat");

    request("cat", 0, 1);
    EXPECT_EQ(run().toLongLong(), 4);
    request("cat", 0, 2);
    EXPECT_EQ(run().toInt(), 3);
    EXPECT_EQ(text(), "cat cat cat");
}

TEST_F(FindReplace, BadRequestsChangeNothing)
{
    setText("abc");
    request("(", Grep::Regex, 4, "x");
    // The unclosed group cannot be compiled. Replace all then answers 0 and the searches -1, the
    // same values as for no match, so a caller has to read the error text to tell the two apart.
    EXPECT_EQ(run().toInt(), 0);
    EXPECT_FALSE(grep.errorText().empty());
    request("(", Grep::Regex, 1);
    EXPECT_EQ(run().toLongLong(), -1);
    EXPECT_EQ(engine.send(Message::replaceAll, QVariant()).toInt(), 0) << "no request";
    EXPECT_EQ(engine.send(Message::replaceText, QVariant()).toLongLong(), -1);
    EXPECT_EQ(text(), "abc");
}

TEST_F(FindReplace, SearchOverTheStepBudgetReportsPatternTooComplex)
{
    setText(std::string(40, 'a'));
    // Forty letters can be cut into pieces of one and two in 165,580,141 ways, and with no "c" in
    // the text none of them leads to a match. The budget ends such a search early.
    engine.document()->searchContext.stepBudget = 5000;
    engine.send(Message::selectRange, 40, 40);
    // The subexpression call keeps the search on the callback matcher, which the budget limits.
    request("(a|aa)*c\\g<1>", Grep::Regex, 0);
    EXPECT_EQ(run().toLongLong(), -1);
    EXPECT_EQ(engine.searchErrorText(), "pattern too complex");
    engine.document()->searchContext.stepBudget = 0;
    engine.send(Message::selectRange, 0, 0);
    request("a", 0, 1);
    EXPECT_EQ(run().toLongLong(), 0);
    // The error text belongs to the latest search: one that succeeds empties it.
    EXPECT_EQ(engine.searchErrorText(), "");
}

TEST_F(FindReplace, IncrementalSearchStartsWhereItBeganAndResets)
{
    setText("abc abd abe");
    engine.send(Message::selectRange, 4, 4);
    request("a", Grep::Incremental, 1);
    EXPECT_EQ(run().toLongLong(), 4);
    request("ab", Grep::Incremental, 1);
    // The first run selected 4 to 5, so a search from the selection's end would give 8. The
    // starting place is kept in the engine, since request() has reset the Grep.
    EXPECT_EQ(run().toLongLong(), 4) << "typing more searches again from where the search began";
    request("abe", Grep::Incremental, 1);
    EXPECT_EQ(run().toLongLong(), 8);
    engine.send(Message::resetIncrementalSearch);
    EXPECT_EQ(selected(), (std::vector<Span>{{4, 4}}));
}

TEST_F(FindReplace, IncrementalSearchOfTheCaretWordFindsThatWordFirst)
{
    // The find text a bare caret gives is its word: that word is the current match.
    setText("total = 1;\ntotal += 2;\nsum = total;");
    for (const int64_t caret : {int64_t(0), int64_t(2), int64_t(5)}) {
        SCOPED_TRACE(caret);
        // Has to come before the caret is set: a reset moves the selection back to where the last
        // incremental search began.
        engine.send(Message::resetIncrementalSearch);
        engine.send(Message::selectRange, qlonglong(caret), qlonglong(caret));
        request("total", Grep::Incremental, 1);
        // A search starting at caret 2 or 5 would miss the word around it and find the next
        // "total", at 11.
        EXPECT_EQ(run().toLongLong(), 0);
        EXPECT_EQ(selected(), (std::vector<Span>{{0, 5}}));
    }
}

TEST_F(FindReplace, SearchTextComesFromTheSelection)
{
    struct Case {
        const char* name;
        int64_t anchor;
        int64_t caret;
        std::string expected;
    };
    // In the text below, "two" is 0 to 3, two blanks follow and "words" is 5 to 10. Caret 4 is
    // between the blanks and touches no word. The range 9 to 20 runs over the line feed at 10, so
    // just the "s" before it is taken.
    const Case cases[] = {
        {"the word at the caret", 6, 6, "words"},
        {"the word before the caret", 3, 3, "two"},
        {"blanks at the caret", 4, 4, ""},
        {"the first line of a range", 9, 20, "s"},
        {"a plain range", 0, 2, "tw"},
    };
    setText("two  words\nnext line");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.send(Message::selectRange, qlonglong(c.anchor), qlonglong(c.caret));
        EXPECT_EQ(engine.send(Message::selectionText).value<std::string>(), c.expected);
    }
    engine.document()->DeleteChars(0, engine.document()->Length());
    setText(std::string(0x100000 + 10, 'x'));
    engine.send(Message::selectRange, 0, qlonglong(0x100000 + 10));
    // A longer selection is cut to 0x100000 characters, here losing the last ten.
    EXPECT_EQ(engine.send(Message::selectionText).value<std::string>().size(), size_t(0x100000));
}

TEST_F(FindReplace, SearchTextOfACaretOnPunctuationIsTheNeighbouringWordOrNothing)
{
    struct Case {
        int64_t caret;
        std::string expected;
    };
    // "#include <a_b.h>": no search text is a run of punctuation taken from under the caret.
    const Case cases[] = {
        {0, ""},         // before "#"
        {1, "include"},  // between "#" and the word
        {8, "include"},  // after the word, before the blank
        {9, ""},         // before "<"
        {10, "a_b"},     // an underscore is part of a word
        {13, "a_b"},     // right after the word, before "."
        {16, ""},        // after ">", at the line end
    };
    setText("#include <a_b.h>\n::\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        // The caret takes a word that touches it on either side. At 1 the word is to the right, at
        // 8 and 13 to the left, while at 9 and 16 both neighbours are blanks, punctuation or the
        // line end.
        engine.send(Message::selectRange, qlonglong(c.caret), qlonglong(c.caret));
        EXPECT_EQ(engine.send(Message::selectionText).value<std::string>(), c.expected);
    }
    // A selected punctuation character is still taken as it is.
    engine.send(Message::selectRange, qlonglong(0), qlonglong(1));
    EXPECT_EQ(engine.send(Message::selectionText).value<std::string>(), "#");
}
