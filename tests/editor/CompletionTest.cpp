// The completion popup over a real engine and document: showing, filtering the entries a list
// brings, the keys it takes, and writing the accepted entry at every caret.
#include "TransformTesting.h"
#include "editor/EngineMessages.h"

#include "document/CompleteAnalyzerInterface.h"
#include "document/CompletionList.h"
#include "editor/CaretMover.h"
#include "editor/CompleteList.h"
#include "editor/CompletionEvents.h"
#include "editor/CompletionListRef.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// An empty snippetTemplate marks a plain entry, so most entries can be written with just a text
// and a score.
struct Entry {
    const char* text;
    uint32_t score;
    const char* snippetTemplate = "";
};

// The position and prefix must describe the caret and the typed word in the engine's text, since
// completing builds on them. Entries keep their order, so the row numbers in the tests are indexes
// into the braces.
CompletionListRef makeList(int64_t position, const QByteArray& prefix, const std::vector<Entry>& entries)
{
    auto list = std::make_shared<CompletionList>();
    list->position = position;
    list->prefix = prefix;
    list->prefixLength = prefix.size();
    for (const Entry& entry : entries) {
        CompletionItem item(QString::fromUtf8(entry.text), entry.snippetTemplate, 0, 1, entry.score);
        // Looks at the first character: a non-empty template makes the entry a snippet.
        if (*entry.snippetTemplate)
            item.flags |= CompletionItem::SnippetFlag;
        list->items.push_back(item);
    }
    return list;
}

void show(HeadlessEngine& engine, const CompletionListRef& list)
{
    // The list travels inside a QVariant as a shared pointer, so the engine gets the same object
    // and not a copy of its entries.
    engine.send(Message::showCompletionList, QVariant::fromValue(list));
}

// Chooses a row directly in the view, whatever its score, so a test can accept an entry that is
// not the best or that has score 0.
void setCurrentRow(HeadlessEngine& engine, int row)
{
    CompleteList* popup = engine.completeList();
    popup->setCurrentIndex(popup->completeModel()->index(row, 0));
}

// Keeps the order in which the events came and drops those outside the completer's range, such as
// text changes. Both ends of the range are included, so a test can compare the whole sequence
// exactly.
std::vector<int> completerEvents(HeadlessEngine& engine)
{
    std::vector<int> types;
    for (int type : engine.eventTypes()) {
        if (type >= CompletionEvent::Cancelled && type <= CompletionEvent::Selected)
            types.push_back(type);
    }
    return types;
}

// A small real completion analyzer: the words it has indexed are given by the test.
class WordIndex : public CompleteAnalyzer
{
public:
    // Only a reference to the document is kept, so the document must outlive the index.
    explicit WordIndex(Document& document) : m_document(document) {}
    // Reporting the whole text as done fits the empty methods below: nothing is ever gathered from
    // the text, and the known words are just those a test inserts.
    int64_t ValidUpTo() const override { return m_document.Length(); }
    void LowerStartTo(int64_t) override {}
    void Step(const std::atomic<uint8_t>&) override {}
    void Invalidate(int64_t, int64_t) override {}
    void Shift(int64_t, int64_t) override {}

    // Answers every request with one entry naming its position.
    std::shared_ptr<CompletionList> completeAt(int64_t first) override
    {
        auto list = std::make_shared<CompletionList>();
        list->position = first;
        // Naming the position in the entry lets a test see which position really arrived, for
        // example after clamping.
        list->items.emplace_back(QString::number(first), QByteArray(), 0, 0, 1);
        return list;
    }

    // Must be filled before the accept that is meant to find the word, as it is looked up at that
    // moment.
    std::set<std::string> words;

protected:
    // Compares the exact text between the two positions with the given words, so a part of a known
    // word does not count.
    bool isIndexedWord(int64_t start, int64_t end) const override
    {
        return words.count(m_document.GetTextRange(start, end)) != 0;
    }

private:
    Document& m_document;
};

// The reference is taken before ownership moves to the document. Moving the unique_ptr leaves the
// object where it is, so the reference holds as long as the document keeps this completer.
WordIndex& giveWordIndex(HeadlessEngine& engine)
{
    auto index = std::make_unique<WordIndex>(*engine.document());
    WordIndex& result = *index;
    engine.document()->completer = std::move(index);
    return result;
}

} // namespace

TEST(Completion, AcceptingWritesOnlyWhatTheWordLacks)
{
    // The list has the typed prefix "pri" in each case. What differs is the text behind the caret:
    // letters already there that the entry would write are passed over, while in "pri x" the blank
    // ends the word and "ntf" is inserted before it.
    const struct {
        const char* text;
        int64_t caret;
        int row; // 0 print, 1 printf
        const char* result;
        int64_t caretAfter;
    } cases[] = {
        {"print", 3, 0, "print", 5},   // pri|nt + print: nothing written, the caret goes behind it
        {"print", 3, 1, "printf", 6},  // pri|nt + printf: only "f"
        {"pri", 3, 1, "printf", 6},    // pri| + printf: "ntf"
        {"pri x", 3, 1, "printf x", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " row " + std::to_string(c.row));
        HeadlessEngine engine;
        setText(engine, c.text);
        engine.SetEmptySelection(SelectionPosition(c.caret));
        show(engine, makeList(3, "pri", {{"print", 5}, {"printf", 3}}));
        ASSERT_TRUE(engine.send(Message::isAutoCompleteVisible).toBool());
        EXPECT_EQ(engine.send(Message::completionIndex).toInt(), 0) << "the best score is current";
        // Row 1 has the lower score, so it has to be chosen by hand.
        setCurrentRow(engine, c.row);
        engine.send(Message::commitAutoComplete);
        EXPECT_EQ(textOf(engine), c.result);
        EXPECT_EQ(engine.selection().Count(), 1);
        EXPECT_EQ(engine.selection().Main().caret.position, c.caretAfter);
        EXPECT_TRUE(engine.selection().Main().Empty());
        EXPECT_FALSE(engine.send(Message::isAutoCompleteVisible).toBool());
        const auto selected = engine.eventsOf(CompletionEvent::Selected);
        // This must stop the test on failure, since front() below needs an element.
        ASSERT_EQ(selected.size(), 1u);
        // The events are kept under a base type; the cast is valid because the Selected type was
        // asked for.
        const auto& event = static_cast<const SciCompleterEvent&>(*selected.front());
        EXPECT_EQ(event.position, 0);
        // The event carries the full entry text, even where just "f" or nothing was written.
        EXPECT_EQ(event.text, c.row == 0 ? "print" : "printf");
        EXPECT_EQ(event.listType, 0);
    }
}

// The list is made for the caret at 3 alone, yet the missing "bar" must reach the carets at 7 and
// 11 too, as each stands behind the same word "foo".
TEST(Completion, ThreeCaretsCompleteInOneAutoCompleteStep)
{
    HeadlessEngine engine;
    setText(engine, "foo\nfoo\nfoo\n");
    engine.SetEmptySelection(SelectionPosition(3));
    engine.AddSelection(SelectionPosition(7), SelectionPosition(7));
    engine.AddSelection(SelectionPosition(11), SelectionPosition(11));
    show(engine, makeList(3, "foo", {{"foobar", 4}}));
    engine.send(Message::commitAutoComplete);
    EXPECT_EQ(textOf(engine), "foobar\nfoobar\nfoobar\n");
    EXPECT_EQ(newestUndoStep(engine), std::make_pair(QString("Auto Complete"), 1));
    // One undo takes back the three insertions together.
    EXPECT_EQ(undoOnce(engine), "foo\nfoo\nfoo\n");
}

TEST(Completion, AKnownWordAfterTheCaretIsNotReplaced)
{
    for (const bool known : {false, true}) {
        HeadlessEngine engine;
        setText(engine, "printable");
        WordIndex& index = giveWordIndex(engine);
        // "ntable" is what follows the caret in "pri|ntable". As a known word of its own it must
        // survive.
        if (known)
            index.words.insert("ntable");
        engine.SetEmptySelection(SelectionPosition(3));
        show(engine, makeList(3, "pri", {{"print", 5}}));
        engine.send(Message::commitAutoComplete);
        // Known: the missing "nt" goes in before "ntable" and the caret stops behind it at 3 + 2 =
        // 5. Unknown: the rest counts as part of the word being completed, the text stays the same
        // and the caret goes to its end at 9.
        EXPECT_EQ(textOf(engine), known ? "printntable" : "printable");
        EXPECT_EQ(engine.selection().Main().caret.position, known ? 5 : 9);
        // The accepted entry is remembered in both cases, even when the text did not change.
        EXPECT_TRUE(index.wasAccepted("print"));
    }
}

TEST(Completion, WithSeveralCaretsAnEntryEqualToTheTypedWordIsDropped)
{
    for (const int carets : {1, 2}) {
        HeadlessEngine engine;
        setText(engine, "foo foo");
        engine.SetEmptySelection(SelectionPosition(3));
        if (carets == 2)
            engine.AddSelection(SelectionPosition(7), SelectionPosition(7));
        // Two entries read "foo", but one has a template and would still write something. With two
        // carets just the plain one goes, which leaves "foobar" and the snippet.
        show(engine, makeList(3, "foo", {{"foo", 9}, {"foobar", 1}, {"foo", 2, "foo($1)"}}));
        EXPECT_EQ(engine.completeList()->completeModel()->rowCount(), carets == 2 ? 2 : 3);
    }
    // A list left without entries closes the popup and shows nothing.
    HeadlessEngine engine;
    setText(engine, "foo foo");
    engine.SetEmptySelection(SelectionPosition(3));
    engine.AddSelection(SelectionPosition(7), SelectionPosition(7));
    show(engine, makeList(3, "foo", {{"foo", 9}}));
    EXPECT_FALSE(engine.send(Message::isAutoCompleteVisible).toBool());
    // The list never opened, so there is not even a Cancelled event.
    EXPECT_TRUE(completerEvents(engine).empty());
}

TEST(Completion, AcceptingASnippetExpandsItAtEveryCaretInOneStep)
{
    HeadlessEngine engine;
    setText(engine, "fo\nfo");
    engine.SetEmptySelection(SelectionPosition(2));
    engine.AddSelection(SelectionPosition(5), SelectionPosition(5));
    // The typed "fo" is replaced and not kept in front of the template. The placeholder ${1:i}
    // leaves its default "i", and $0 leaves no text.
    show(engine, makeList(2, "fo", {{"for", 7, "for (${1:i}) {$0}"}}));
    engine.send(Message::commitAutoComplete);
    EXPECT_EQ(textOf(engine), "for (i) {}\nfor (i) {}");
    EXPECT_TRUE(engine.send(Message::isSnippetMode).toBool());
    // The undo step has the snippet's name here, not the "Auto Complete" of a plain entry.
    EXPECT_EQ(newestUndoStep(engine), std::make_pair(QString("Expand Snippet"), 1));
    const auto& event = static_cast<const SciCompleterEvent&>(*engine.eventsOf(CompletionEvent::Selected).front());
    // For a snippet the event reports the raw template, neither the entry text "for" nor the
    // expanded text.
    EXPECT_EQ(event.text, "for (${1:i}) {$0}");
}

TEST(Completion, KeysWhileTheListIsOpen)
{
    HeadlessEngine engine;
    setText(engine, "ab");
    engine.SetEmptySelection(SelectionPosition(2));
    show(engine, makeList(2, "ab", {{"abc", 3}, {"abd", 2}, {"abe", 1}}));

    // The caret already stands at the end of "ab", so neither this move nor the one to the line
    // end can change its position, and the list has no reason to close.
    engine.send(Message::moveTo, int(CaretMover::Char), 1);
    EXPECT_TRUE(engine.send(Message::isAutoCompleteVisible).toBool()) << "right at the document end does nothing";
    engine.send(Message::moveTo, int(CaretMover::LineEnd), 1);
    EXPECT_TRUE(engine.send(Message::isAutoCompleteVisible).toBool());
    engine.send(Message::moveTo, int(CaretMover::Line), 1);
    EXPECT_EQ(engine.send(Message::completionIndex).toInt(), 1) << "down moves the current row";
    EXPECT_EQ(engine.send(Message::completionText).toString(), "abd");
    engine.send(Message::moveTo, int(CaretMover::Line), -1);
    EXPECT_EQ(engine.send(Message::completionIndex).toInt(), 0);
    EXPECT_EQ(engine.selection().Main().caret.position, 2) << "the caret stayed";
    // Moving through the rows sends no completer event; this check comes before the move that
    // closes the list.
    EXPECT_TRUE(completerEvents(engine).empty());

    engine.send(Message::moveTo, int(CaretMover::Char), -1);
    EXPECT_FALSE(engine.send(Message::isAutoCompleteVisible).toBool()) << "left closes the list";
    EXPECT_EQ(engine.selection().Main().caret.position, 1) << "and moves";
    EXPECT_EQ(completerEvents(engine), std::vector<int>{CompletionEvent::Cancelled});
    // With no list open the queries still answer, with -1 for the row and the start, an empty text
    // and a prefix length of 0.
    EXPECT_EQ(engine.send(Message::completionIndex).toInt(), -1);
    EXPECT_EQ(engine.send(Message::completionText).toString(), QString());
    EXPECT_EQ(engine.send(Message::completionStart).toLongLong(), -1);
    EXPECT_EQ(engine.send(Message::completionPrefixLength).toInt(), 0);
}

TEST(Completion, DeletingBackPastTheWordStartCancels)
{
    HeadlessEngine engine;
    setText(engine, "x foo");
    engine.SetEmptySelection(SelectionPosition(5));
    show(engine, makeList(5, "foo", {{"foobar", 3}}));
    EXPECT_EQ(engine.send(Message::completionStart).toLongLong(), 5);
    EXPECT_EQ(engine.send(Message::completionPrefixLength).toInt(), 3);
    // The prefix length 3 puts the word start at 5 - 3 = 2. Three deletions bring the caret
    // exactly there, and the list stays open with nothing left of the word.
    for (int i = 0; i < 3; ++i)
        engine.send(Message::deleteBack);
    EXPECT_EQ(textOf(engine), "x ");
    EXPECT_EQ(completerEvents(engine), (std::vector<int>(3, CompletionEvent::CharDeleted)));
    EXPECT_TRUE(engine.send(Message::isAutoCompleteVisible).toBool());
    // Without clearing, the three CharDeleted events would still be in the comparison below.
    engine.clearEvents();
    // This deletion removes the blank before the word start, so it ends the completion.
    engine.send(Message::deleteBack);
    EXPECT_EQ(completerEvents(engine), std::vector<int>{CompletionEvent::Cancelled}) << "1003, not 1004";
    EXPECT_FALSE(engine.send(Message::isAutoCompleteVisible).toBool());
}

TEST(Completion, AcceptedTextsNeverExceedThirty)
{
    HeadlessEngine engine;
    setText(engine, "");
    WordIndex& index = giveWordIndex(engine);
    index.seedAcceptedHistory(7);
    for (int i = 0; i < 100; ++i) {
        // The padded numbers make a hundred different texts, word000 to word099, so the limit is
        // passed and older texts have to make room.
        index.rememberAccepted(QString("word%1").arg(i, 3, 10, QChar('0')));
        // Checked after each text, so going over the limit even for a moment would show.
        EXPECT_LE(index.acceptedTexts().size(), CompleteAnalyzer::AcceptedLimit);
    }
    EXPECT_EQ(index.acceptedTexts().size(), 30u);
    EXPECT_TRUE(index.wasAccepted("word099")) << "the newest text is always kept";
}

TEST(Completion, RowsSettingsAndTheListType)
{
    HeadlessEngine engine;
    setText(engine, "ab");
    engine.SetEmptySelection(SelectionPosition(2));
    EXPECT_EQ(engine.send(Message::autoCompleteMaxHeight).toInt(), 7);
    // The value is stored as 4 rather than refused, and the popup opened later works with that 4.
    engine.send(Message::setAutoCompleteMaxHeight, 2);
    EXPECT_EQ(engine.send(Message::autoCompleteMaxHeight).toInt(), 4) << "never fewer than four rows";
    engine.send(Message::setAutoCompleteMaxWidth, 12);
    EXPECT_EQ(engine.send(Message::autoCompleteMaxWidth).toInt(), 12);

    show(engine, makeList(2, "ab", {{"  ab   c ", 0}, {"abd", 0}}));
    EXPECT_EQ(engine.send(Message::completionIndex).toInt(), -1) << "no current row when every score is 0";
    // The list closes all the same, and the event is Cancelled and not Selected.
    engine.send(Message::commitAutoComplete);
    EXPECT_EQ(textOf(engine), "ab") << "accepting without a current row changes nothing";
    EXPECT_EQ(completerEvents(engine), std::vector<int>{CompletionEvent::Cancelled});
    // The accept above closed the popup, so the list has to be shown again.
    show(engine, makeList(2, "ab", {{"  ab   c ", 0}, {"abd", 0}}));
    setCurrentRow(engine, 0);
    // Blanks at both ends are gone and the inner three have become one.
    EXPECT_EQ(engine.send(Message::completionText).toString(), "ab c") << "the row's text, simplified";
    EXPECT_EQ(engine.completeList()->maxVisibleRows(), 4);

    // Removes the earlier Cancelled event, so the check below proves that changing the list type
    // closes the list silently.
    engine.clearEvents();
    engine.send(Message::setCompletionListType, 3);
    EXPECT_FALSE(engine.send(Message::isAutoCompleteVisible).toBool()) << "setting the list type closes the list";
    EXPECT_TRUE(completerEvents(engine).empty());
    EXPECT_EQ(engine.listType(), 3);
    EXPECT_TRUE(engine.send(Message::caretsShareWord).toBool()) << "one caret can always complete";
}

TEST(Completion, ThePopupSitsBelowTheWordOrAboveNearTheBottom)
{
    HeadlessEngine engine;
    std::string text;
    // Three hundred lines make the text much taller than the view, so that the caret's line can
    // later be scrolled out of sight.
    for (int i = 0; i < 300; ++i)
        text += "word\n";
    setText(engine, text);
    engine.SetEmptySelection(SelectionPosition(4));
    show(engine, makeList(4, "wo", {{"word", 3}, {"world", 2}}));
    // The word start is the caret less the prefix, 4 - 2 = 2, and the popup is placed by that
    // point and not by the caret.
    const QPointF top = engine.LocationFromPosition(SelectionPosition(2));
    QRect rect = engine.completionRectangle();
    // One pixel of slack allows for rounding the fractional line position.
    EXPECT_GE(rect.top(), int(top.y() + engine.LineHeight()) - 1) << "below the line";
    EXPECT_GE(rect.width(), 100);
    EXPECT_LT(rect.left(), int(top.x()));

    // The view is still at the top, so the last visible row is the row count less one and can
    // serve as a document line.
    const int64_t lastLine = engine.LinesOnScreen(false) - 1;
    const int64_t start = engine.document()->LineStart(lastLine);
    engine.SetEmptySelection(SelectionPosition(start + 4));
    show(engine, makeList(start + 4, "word", {{"word", 3}, {"wordy", 2}}));
    ASSERT_TRUE(engine.send(Message::isAutoCompleteVisible).toBool());
    // The prefix "word" is four long, so here the word start is the start of the line.
    const QPointF bottom = engine.LocationFromPosition(SelectionPosition(start));
    rect = engine.completionRectangle();
    EXPECT_LE(rect.bottom(), int(bottom.y())) << "above the line near the bottom";

    // The caret's line leaving the view closes the list.
    engine.ScrollTo(200);
    // Placing the list again is what notices that its line has gone.
    engine.PlaceCompletionList();
    EXPECT_FALSE(engine.send(Message::isAutoCompleteVisible).toBool());
    // One event for the whole test: replacing the first list with the second one recorded no
    // Cancelled.
    EXPECT_EQ(completerEvents(engine), std::vector<int>{CompletionEvent::Cancelled});
}

TEST(Completion, MouseDownAndCancelModesCloseTheList)
{
    HeadlessEngine engine;
    setText(engine, "ab");
    engine.SetEmptySelection(SelectionPosition(2));
    show(engine, makeList(2, "ab", {{"abc", 3}}));
    engine.MouseDown(QPointF(1, 1), 1000, 0);
    EXPECT_FALSE(engine.send(Message::isAutoCompleteVisible).toBool());
    show(engine, makeList(2, "ab", {{"abc", 3}}));
    engine.send(Message::cancelAutoComplete);
    EXPECT_FALSE(engine.send(Message::isAutoCompleteVisible).toBool());
    // One Cancelled for each way of closing, and none from opening the second list.
    EXPECT_EQ(completerEvents(engine), (std::vector<int>(2, CompletionEvent::Cancelled)));
}

TEST(Completion, TheAnalyzersWordsComeAsASharedList)
{
    HeadlessEngine engine;
    setText(engine, "abc");
    // The answer still converts to the list type but holds a null pointer.
    EXPECT_FALSE(engine.send(Message::completionsAt, qlonglong(2)).value<CompletionListRef>())
        << "no analyzer, no list";
    giveWordIndex(engine);
    // The text is three bytes long, so 99 becomes 3 before the analyzer is asked, and its entry
    // reads "3".
    const CompletionListRef list = engine.send(Message::completionsAt, qlonglong(99)).value<CompletionListRef>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->position, 3) << "the position is clamped to the text";
    EXPECT_EQ(list->items.front().text, "3");
    show(engine, list);
    // The two owners are this test and the popup. The count is exact, so a copy kept anywhere else
    // would fail the check.
    EXPECT_EQ(list.use_count(), 2) << "the popup shares the list";
    engine.send(Message::cancelAutoComplete);
    EXPECT_EQ(list.use_count(), 1) << "and lets it go when it closes";
}
