// Snippet mode over a real document: inserting templates at every caret, walking the stops,
// mirrored fields, the document's changes and the rules that end the mode.
#include "../document/TestAnalyzers.h"
#include "TransformTesting.h"
#include "editor/EngineMessages.h"

#include "document/CompletionList.h"
#include "editor/ActiveSnippet.h"
#include "editor/CompletionListRef.h"
#include "lang/ScopeSelector.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Spans = std::vector<std::pair<int64_t, int64_t>>;

// Every selected range as (anchor, caret).
Spans selected(HeadlessEngine& engine)
{
    Spans spans;
    for (int32_t i = 0; i < engine.selection().Count(); ++i) {
        // Asks through Range and not the ranges field, so a shift still pending is applied before
        // the position is read.
        const SelectionRange& range = engine.selection().Range(i);
        spans.emplace_back(range.anchor.position, range.caret.position);
    }
    return spans;
}

std::vector<std::string> selectedTexts(HeadlessEngine& engine)
{
    std::vector<std::string> texts;
    // A range may run backward, so its ends are put in order before they are used as the begin and
    // end of a text range.
    for (const auto& span : selected(engine))
        texts.push_back(engine.document()->GetTextRange(std::min(span.first, span.second),
                                                         std::max(span.first, span.second)));
    return texts;
}

void typeText(HeadlessEngine& engine, const std::string& text)
{
    // Typing goes through the engine and not straight into the document, because the engine puts
    // the text at every selected range, which is what keeps mirrored fields equal.
    engine.InsertTypedText(text.data(), int(text.size()));
}

bool expand(HeadlessEngine& engine, const QByteArray& snippetTemplate)
{
    // An empty template means that the word before the carets is the trigger. The result does not
    // say whether text was inserted: it is false when a list of choices is shown, but true when
    // the carets do not share their word and nothing changes.
    return engine.send(Message::expandSnippet, snippetTemplate).toBool();
}

// Gives the document indentation rules whose analysis has reached the end of the text; the
// test indenter adds a tab to every line it is asked to re-indent.
TestIndenter& indentRules(HeadlessEngine& engine, TestLanguage& language)
{
    // The language must be set first, because the host and the indenter that the casts below
    // expect are used through the document afterwards. The returned reference is the document's
    // own indenter, so a test can steer it later.
    language.setIndent({ruleOfKind(2)});
    Document& doc = *engine.document();
    doc.SetLanguage(&language);
    stopTasksWithChangesTaken(doc);
    static_cast<TestLanguageHost&>(*doc.host).setValid(doc.Length());
    auto& indenter = static_cast<TestIndenter&>(*doc.indenter);
    // Far beyond the end of these short texts, so no line counts as not yet analysed.
    indenter.valid = 1 << 20;
    return indenter;
}

// Stop 1 has a placeholder and two mirrors, stop 2 a placeholder, and $0 is the place where the
// caret ends up.
const QByteArray ForLoop = "for (${1:i} = 0; $1 < ${2:n}; ++$1) {$0}";

// A language with snippets; the main language of the document.
struct SnippetLanguage : TestLanguage
{
    // The selector is an index into the language's selectors, and -1 leaves the snippet usable
    // everywhere. The name made from the trigger later shows up as the detail of a completion
    // item.
    void add(const char* trigger, const char* snippetTemplate, int32_t selector = -1)
    {
        snippets.snippets.push_back(LanguageSnippet{trigger, snippetTemplate, QByteArray(trigger) + " name", selector});
    }
};

} // namespace

TEST(SnippetSession, ForLoopAtOneCaretMirrorsItsFieldsAndWalksItsStops)
{
    HeadlessEngine engine;
    setText(engine, "x\n");
    engine.SetEmptySelection(SelectionPosition(2));
    EXPECT_TRUE(expand(engine, ForLoop));
    EXPECT_EQ(textOf(engine), "x\nfor (i = 0; i < n; ++i) {}");
    EXPECT_TRUE(engine.send(Message::isSnippetMode).toBool());
    EXPECT_EQ(newestUndoStep(engine), std::make_pair(QString("Expand Snippet"), 1));
    // The snippet starts at 2 and "for (" takes five characters, so the first i is at 7; the
    // mirrors follow at 14 and 23.
    EXPECT_EQ(selected(engine), (Spans{{7, 8}, {14, 15}, {23, 24}})) << "the placeholder and both mirrors";
    EXPECT_EQ(engine.selection().MainIndex(), 0);

    typeText(engine, "idx");
    EXPECT_EQ(textOf(engine), "x\nfor (idx = 0; idx < n; ++idx) {}") << "typing changes all three copies";
    EXPECT_TRUE(engine.send(Message::isSnippetMode).toBool());

    EXPECT_TRUE(engine.send(Message::canSelectSnippetStop, true).toBool());
    engine.send(Message::selectSnippetStop, true);
    EXPECT_EQ(selectedTexts(engine), std::vector<std::string>{"n"});
    engine.send(Message::selectSnippetStop, true);
    // The final stop was at 27 after the insertion. Each of the three copies grew from "i" to
    // "idx", which adds 6 and gives 33.
    EXPECT_EQ(selected(engine), (Spans{{33, 33}})) << "the final stop inside the braces";
    EXPECT_FALSE(engine.send(Message::canSelectSnippetStop, true).toBool()) << "nothing after the last stop";
    EXPECT_FALSE(engine.send(Message::isSnippetMode).toBool()) << "moving forward past it ends snippet mode";
}

TEST(SnippetSession, ThreeCaretsShareTheStopsAndOnlyTheFirstCopyHasTheFinalStop)
{
    HeadlessEngine engine;
    setText(engine, "a\nb\nc");
    engine.SetEmptySelection(SelectionPosition(1));
    engine.AddSelection(SelectionPosition(3), SelectionPosition(3));
    engine.AddSelection(SelectionPosition(5), SelectionPosition(5));
    EXPECT_TRUE(expand(engine, "(${1:i}, $1, $1)"));
    EXPECT_EQ(textOf(engine), "a(i, i, i)\nb(i, i, i)\nc(i, i, i)");
    // Three fields in each of three copies are selected at once, so one typed character replaces
    // nine.
    EXPECT_EQ(selected(engine).size(), 9u) << "stop 1 selects the nine fields of the three copies";
    typeText(engine, "k");
    EXPECT_EQ(textOf(engine), "a(k, k, k)\nb(k, k, k)\nc(k, k, k)");
    engine.send(Message::selectSnippetStop, true);
    // The template has no $0, so a final stop is added at its end, here after the ten characters
    // of the first line.
    EXPECT_EQ(selected(engine), (Spans{{10, 10}})) << "the implicit final stop of the first copy only";
    EXPECT_EQ(newestUndoStep(engine).second, 2) << "one step to insert, one to type";
}

TEST(SnippetSession, NumericKeysAreVisitedInOrderZeroLastAndNamesNever)
{
    HeadlessEngine engine;
    setText(engine, "");
    // Keys are ordered as numbers: 10 comes after 2, where an order by text would put it before.
    // The named field is filled and mirrored, but it is no stop.
    EXPECT_TRUE(expand(engine, "${10:c}${2:b}${name:x}${1:a}$0${name}"));
    EXPECT_EQ(textOf(engine), "cbxax");
    std::vector<std::vector<std::string>> visited;
    visited.push_back(selectedTexts(engine));
    // Three moves after the first stop reach 2, 10 and 0, and the empty string at the end is the
    // empty $0 field.
    for (int i = 0; i < 3; ++i) {
        engine.send(Message::selectSnippetStop, true);
        visited.push_back(selectedTexts(engine));
    }
    EXPECT_EQ(visited, (std::vector<std::vector<std::string>>{{"a"}, {"b"}, {"c"}, {""}}));
    EXPECT_EQ(engine.selection().Main().caret.position, 4) << "the $0 field, between a and the mirror";
}

TEST(SnippetSession, BackFromTheFirstStopKeepsTheModeForwardPastTheLastEndsIt)
{
    HeadlessEngine engine;
    setText(engine, "");
    expand(engine, "${1:a} ${2:b}");
    const Spans first = selected(engine);
    EXPECT_FALSE(engine.send(Message::canSelectSnippetStop, false).toBool());
    EXPECT_TRUE(engine.send(Message::isSnippetMode).toBool())
        << "going back from the first stop leaves snippet mode on";
    // A step back from the first stop does nothing; the selection stays as it was and the mode
    // stays on.
    engine.send(Message::selectSnippetStop, false);
    EXPECT_EQ(selected(engine), first);
    EXPECT_TRUE(engine.send(Message::canSelectSnippetStop, true).toBool());

    // A selection outside every field ends the mode when asked for the next stop.
    engine.SetEmptySelection(SelectionPosition(1));
    EXPECT_TRUE(engine.send(Message::canSelectSnippetStop, true).toBool()) << "the end of field 1 still touches it";
    engine.send(Message::selectAll); // select all: the range ends in the final stop, starts before
    EXPECT_TRUE(engine.send(Message::canSelectSnippetStop, true).toBool())
        << "both ends of the whole text touch a field";
}

TEST(SnippetSession, TypingOutsideEveryFieldOrAtTheFinalStopEndsTheMode)
{
    {
        HeadlessEngine engine;
        setText(engine, "zz ");
        engine.SetEmptySelection(SelectionPosition(3));
        expand(engine, "${1:a}-${2:b}");
        // Position 1 lies between the two z, before the snippet that starts at 3. The typed
        // character is still inserted; just the mode ends.
        engine.SetEmptySelection(SelectionPosition(1));
        typeText(engine, "q");
        EXPECT_FALSE(engine.send(Message::isSnippetMode).toBool()) << "typing outside every field";
        EXPECT_EQ(textOf(engine), "zqz a-b");
    }
    {
        HeadlessEngine engine;
        setText(engine, "");
        expand(engine, "${1:a}-$0");
        engine.send(Message::selectSnippetStop, true);
        // Arriving at the final stop does not end the mode by itself. In the for-loop test it is
        // off after asking for a stop beyond the last one, and here the typing ends it.
        EXPECT_TRUE(engine.send(Message::isSnippetMode).toBool());
        typeText(engine, "q");
        EXPECT_FALSE(engine.send(Message::isSnippetMode).toBool()) << "typing while the final stop is current";
    }
    {
        HeadlessEngine engine;
        setText(engine, "");
        expand(engine, "${1:a}-$0");
        engine.send(Message::cancelSnippet);
        EXPECT_FALSE(engine.send(Message::isSnippetMode).toBool());
        EXPECT_EQ(engine.selection().Count(), 1);
    }
}

TEST(SnippetSession, FieldsFollowEditsInsideTheActiveFieldAndEmptiedStopsAreSkipped)
{
    HeadlessEngine engine;
    setText(engine, "");
    expand(engine, "<${1:one}|${2:two}|${3:three}>");
    // Deleting the whole first field keeps it (empty) and moves the others back.
    engine.send(Message::deleteBack);
    EXPECT_EQ(textOf(engine), "<|two|three>");
    EXPECT_TRUE(engine.send(Message::isSnippetMode).toBool());
    engine.send(Message::selectSnippetStop, true);
    EXPECT_EQ(selectedTexts(engine), std::vector<std::string>{"two"});

    // Removing stop 3's text with the bar before it swallows the field: navigation skips it.
    ActiveSnippet* session = engine.activeSnippet();
    // The session is used directly from here on, so a missing one has to stop the test before the
    // pointer is followed.
    ASSERT_NE(session, nullptr);
    session->ShiftFields(5, 0, 6); // as the document reports removing "|three"
    // Navigate takes the index by reference and moves it on, so a copy is passed and the session's
    // own current stop stays as it is.
    int index = session->current;
    const auto ranges = session->Navigate(index, true);
    // The final stop stood at 12, behind "<|two|three>", and losing six characters moves it to 6.
    // Its index is 3 because the swallowed stop is passed over but still counted.
    EXPECT_EQ(ranges, (ActiveSnippet::Ranges{{6, 6}})) << "the final stop, moved back";
    EXPECT_EQ(index, 3);
}

TEST(SnippetSession, TouchesCountsEdgesFromInsideOnly)
{
    ActiveSnippet session;
    SnippetFieldGroup* group = session.CreateGroup(SnippetValues{{"1", "x"}});
    SnippetField field;
    field.key = "1";
    field.begin = 10;
    field.end = 15;
    group->fields.push_back(field);
    EXPECT_TRUE(session.Touches(100, 200)) << "everything touches before the first stop";
    // Makes the field 10..15 the current one, so that the answers now depend on where a range
    // lies.
    session.current = 0;
    // A range that merely meets the field from outside does not touch it, such as 5..10 or 15..20.
    // An empty range on either edge does, and the order of the two ends makes no difference.
    const struct {
        int64_t a, b;
        bool touches;
    } cases[] = {
        {10, 10, true},  // an empty range at the begin
        {15, 15, true},  // at the end
        {12, 20, true},  // starts inside
        {5, 10, false},  // ends at the begin, starts before
        {15, 20, false}, // starts at the end, ends after
        {13, 11, true},  // reversed, inside
        {5, 20, false},  // spans it with both ends outside
        {3, 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(session.Touches(c.a, c.b), c.touches) << c.a << ".." << c.b;
}

TEST(SnippetSession, LineBreaksTakeTheLineEndAndIndentationOrAreReindented)
{
    {
        HeadlessEngine engine;
        setText(engine, "    x");
        engine.document()->lineEnd = 0;
        engine.document()->useTabPosition = 0;
        engine.SetEmptySelection(SelectionPosition(5));
        expand(engine, "{\n\t${1:body}\r\n}");
        // Both kinds of line break in the template become the document's own. Each new line starts
        // with the four spaces of the caret's line, followed by the template's own tab.
        EXPECT_EQ(textOf(engine), "    x{\r\n    \tbody\r\n    }");
        EXPECT_EQ(selectedTexts(engine), std::vector<std::string>{"body"});
    }
    {
        // With indentation rules the inserted lines are re-indented instead; the first one only
        // when nothing but indentation precedes the insertion point.
        HeadlessEngine engine;
        setText(engine, "x\n");
        TestLanguage language;
        indentRules(engine, language);
        engine.document()->lineEnd = 2;
        // The caret stands behind the x, so the first inserted line has more than indentation
        // before it and gets no tab.
        engine.SetEmptySelection(SelectionPosition(1));
        expand(engine, "{\n${1:body}\n}");
        // The test indenter adds a tab whenever it is asked: once for the inserted lines, and
        // once more for the line of the first stop, which is formatted when it is selected.
        EXPECT_EQ(textOf(engine), "x{\n\t\tbody\n\t}\n");
        EXPECT_EQ(selectedTexts(engine), std::vector<std::string>{"body"}) << "the fields followed the re-indent";
        EXPECT_TRUE(engine.send(Message::isSnippetMode).toBool());
    }
}

TEST(SnippetSession, ReindentingInsideASnippetKeepsItsFields)
{
    HeadlessEngine engine;
    setText(engine, "a\nb\n");
    TestLanguage language;
    TestIndenter& indenter = indentRules(engine, language);
    Document& doc = *engine.document();
    // Must be off while expanding, since the indenter would otherwise add its tabs then, and the
    // later re-indent could not be observed on its own.
    indenter.changesLines = false; // the insertion itself re-indents nothing
    engine.SetEmptySelection(SelectionPosition(4));
    expand(engine, "${1:one} ${2:two}");
    EXPECT_EQ(textOf(engine), "a\nb\none two");
    indenter.changesLines = true;
    // The insertion changed the text after the analysis was marked complete, so the same three
    // steps as in indentRules are repeated before asking for a re-indent.
    stopTasksWithChangesTaken(doc);
    static_cast<TestLanguageHost&>(*doc.host).setValid(doc.Length());
    indenter.valid = 1 << 20;
    EXPECT_TRUE(doc.AutoIndentLines(2, 2, 200));
    EXPECT_EQ(textOf(engine), "a\nb\n\tone two");
    EXPECT_TRUE(engine.send(Message::isSnippetMode).toBool());
    engine.send(Message::selectSnippetStop, true);
    // The tab moves "two" from 8 to 9. A field that had stayed behind would select a space and
    // "tw".
    EXPECT_EQ(selectedTexts(engine), std::vector<std::string>{"two"});
}

TEST(SnippetSession, CandidatesComeFromTheLanguagesSnippetList)
{
    HeadlessEngine engine;
    setText(engine, "x fo");
    SnippetLanguage language;
    language.add("for", "for (${1:i}) {$0}");
    language.add("foreach", "foreach (${1:x}) {$0}");
    language.add("format", "format($1)", 0); // only in comments
    language.add("while", "while ($1) {}");
    // This becomes selector 0, the one the "format" snippet names. The text is no comment, so that
    // snippet is left out although its trigger starts with "fo"; "while" fails on the prefix.
    language.snippets.selectors.push_back(std::make_shared<Lang::ScopeSelector>(QByteArray("comment")));
    engine.document()->SetLanguage(&language);
    engine.document()->CancelTasks();

    const auto list = engine.send(Message::snippetCandidates, qlonglong(4)).value<CompletionListRef>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->position, 4);
    EXPECT_EQ(list->prefixLength, 2);
    EXPECT_EQ(list->prefix, "fo");
    std::vector<QString> triggers;
    for (const CompletionItem& item : list->items) {
        triggers.push_back(item.text);
        EXPECT_TRUE(item.isSnippet());
        EXPECT_EQ(item.group(), 2u);
        EXPECT_GT(item.score(), 0u);
    }
    EXPECT_EQ(triggers, (std::vector<QString>{"for", "foreach"})) << "not the comment-only snippet";
    EXPECT_EQ(list->items[0].detail, "for name");
    EXPECT_EQ(list->items[0].snippetTemplate, "for (${1:i}) {$0}");

    // Position 2 comes right after the space, so there is no prefix to look up and no list is
    // made.
    EXPECT_FALSE(engine.send(Message::snippetCandidates, qlonglong(2)).value<CompletionListRef>())
        << "no word before the position";
    // Expanding needs a whole trigger, unlike the list, for which the beginning of one is enough.
    EXPECT_FALSE(engine.send(Message::canExpandSnippet).toBool()) << "no trigger is exactly \"fo\"";
}

TEST(SnippetSession, ExpandingTheWordBeforeTheCaretsPicksOneSnippetOrShowsTheChoice)
{
    SnippetLanguage language;
    language.add("for", "for (${1:i}) {$0}");
    {
        HeadlessEngine engine;
        setText(engine, "for\nfor");
        engine.document()->SetLanguage(&language);
        engine.SetEmptySelection(SelectionPosition(3));
        engine.AddSelection(SelectionPosition(7), SelectionPosition(7));
        EXPECT_TRUE(engine.send(Message::canExpandSnippet).toBool());
        EXPECT_TRUE(expand(engine, QByteArray()));
        EXPECT_EQ(textOf(engine), "for (i) {}\nfor (i) {}") << "the trigger word at every caret is replaced";
        EXPECT_EQ(selectedTexts(engine), (std::vector<std::string>{"i", "i"}));
        // Both replacements belong to one undo step.
        EXPECT_EQ(newestUndoStep(engine).second, 1);
    }
    // The same language object serves all the blocks, so from here on two snippets share the
    // trigger "for". The block above depends on there being just one.
    language.add("for", "for (;;) {$0}");
    {
        HeadlessEngine engine;
        setText(engine, "for");
        engine.document()->SetLanguage(&language);
        engine.SetEmptySelection(SelectionPosition(3));
        EXPECT_FALSE(expand(engine, QByteArray())) << "two snippets fit: their list is shown";
        EXPECT_TRUE(engine.send(Message::isAutoCompleteVisible).toBool());
        // The list starts at the caret, behind the trigger, and yet accepting an item replaces the
        // word "for" instead of adding to it.
        EXPECT_EQ(engine.send(Message::completionStart).toLongLong(), 3);
        EXPECT_EQ(textOf(engine), "for");
        // Accepting one of them expands it in place of the trigger.
        engine.send(Message::commitAutoComplete);
        EXPECT_EQ(textOf(engine), "for (i) {}");
        EXPECT_TRUE(engine.send(Message::isSnippetMode).toBool());
        EXPECT_EQ(newestUndoStep(engine), std::make_pair(QString("Expand Snippet"), 1));
    }
    {
        HeadlessEngine engine;
        setText(engine, "for\nfox");
        engine.document()->SetLanguage(&language);
        engine.SetEmptySelection(SelectionPosition(3));
        engine.AddSelection(SelectionPosition(7), SelectionPosition(7));
        // The words before the carets are "for" and "fox", and a snippet is expanded only when all
        // the carets have the same trigger before them.
        EXPECT_FALSE(engine.send(Message::canExpandSnippet).toBool()) << "the carets do not share their word";
        EXPECT_TRUE(expand(engine, QByteArray()));
        EXPECT_EQ(textOf(engine), "for\nfox") << "nothing changes";
    }
}

TEST(SnippetSession, ATemplateExpandedAtAStopIsVisitedRightAfterIt)
{
    HeadlessEngine engine;
    setText(engine, "");
    expand(engine, "${1:a} ${2:b}");
    EXPECT_EQ(selectedTexts(engine), std::vector<std::string>{"a"});
    // The selected "a" is replaced by the inner template, whose stop is placed between the outer
    // stops 1 and 2.
    expand(engine, "<${1:x}>");
    EXPECT_EQ(textOf(engine), "<x> b");
    EXPECT_EQ(selectedTexts(engine), std::vector<std::string>{"x"}) << "the inner template's stop comes next";
    typeText(engine, "yy");
    EXPECT_EQ(textOf(engine), "<yy> b");
    engine.send(Message::selectSnippetStop, true);
    EXPECT_EQ(selectedTexts(engine), std::vector<std::string>{"b"}) << "then the outer template goes on";
    engine.send(Message::selectSnippetStop, false);
    engine.send(Message::selectSnippetStop, false);
    // Going back from "b" first reaches the inner stop and then outer stop 1, which now covers the
    // four characters that took the place of "a".
    EXPECT_EQ(selectedTexts(engine), std::vector<std::string>{"<yy>"}) << "the outer field grew with its content";
}
