/*
 * Checks the per-line change marks of a document: how edits, saves and resets set them and how the
 * queries read them. Each line's state combines the bits Saved (1), ChangedSinceLoad (2) and
 * NeedsAnalysis (4), and a line counts as changed unless its two low bits are exactly Saved. Most
 * tests start from text inserted with undo collection off, then edit it or write states straight
 * into the table. The table has a gap form and, from a threshold on, a run form, and
 * NextChangedLine may answer differently in the two. A plain line-by-line reading serves as the
 * reference for random states.
 */
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/LineChangeStates.h"
#include "document/UndoHistory.h"

#include "support/RecordingWatcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// A document whose text was loaded without undo collection: every line saved and unchanged.
std::shared_ptr<Document> loadedDocument(const std::string& text)
{
    auto document = std::make_shared<Document>();
    // Text inserted while collection is off counts as loaded and leaves its lines saved.
    // Collection must be on again before the helper returns, or later typing would pass for
    // loading too.
    document->undo->SetCollecting(false);
    // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions that return
    // void.
    EXPECT_TRUE(document->InsertString(0, text));
    document->undo->SetCollecting(true);
    return document;
}

// Turns a line into a changed, unsaved one. The inserted text has no line break, so the numbers of
// the other lines stay as they are.
void typeOnLine(Document& document, int64_t line)
{
    ASSERT_TRUE(document.InsertString(document.LineStart(line), "z"));
}

} // namespace

TEST(DocumentLineStates, NewDocumentHasNoChangedLines)
{
    auto document = std::make_shared<Document>();
    EXPECT_TRUE(document->IsLineSaved(0));
    EXPECT_FALSE(document->IsLineChanged(0));
    // Lines outside the document, below 0 or past the end, answer false instead of failing.
    EXPECT_FALSE(document->IsLineSaved(1));
    EXPECT_FALSE(document->IsLineSaved(-1));
    // With no changed line left the answer is the number of lines, one past the last, whereas
    // NextChangedLine answers -1.
    EXPECT_EQ(document->FirstChangedLineFrom(0), 1);
    EXPECT_EQ(document->NextChangedLine(0, 0, nullptr, nullptr), -1);
}

TEST(DocumentLineStates, QueriesFollowEditsSavesAndClearedMarks)
{
    auto document = loadedDocument("a\nb\nc\nd\ne");
    ASSERT_EQ(document->Lines(), 5);
    EXPECT_EQ(document->FirstChangedLineFrom(0), 5);

    typeOnLine(*document, 2);
    EXPECT_TRUE(document->IsLineChanged(2));
    EXPECT_FALSE(document->IsLineSaved(2));
    EXPECT_TRUE(document->IsLineSaved(1));
    EXPECT_EQ(document->FirstChangedLineFrom(0), 2);
    EXPECT_EQ(document->FirstChangedLineFrom(3), 5);
    // Both flags start with the opposite of the expected values, so the checks prove that the call
    // wrote them.
    bool saved = true;
    bool changed = false;
    EXPECT_EQ(document->NextChangedLine(0, 4, &saved, &changed), 2);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(changed);

    // After a save the line stays marked as changed, now saved.
    document->MarkAllLinesSaved();
    EXPECT_TRUE(document->IsLineSaved(2));
    EXPECT_TRUE(document->IsLineChanged(2));
    // Being saved does not take a line out of the query: Saved and ChangedSinceLoad together (3)
    // still differ from Saved alone.
    EXPECT_EQ(document->FirstChangedLineFrom(0), 2);
    EXPECT_EQ(document->NextChangedLine(0, 4, &saved, &changed), 2);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(changed);
    EXPECT_EQ(document->NextChangedLine(3, 4, nullptr, nullptr), -1);

    // An unsaved line answers at once; saved ones are only remembered.
    typeOnLine(*document, 4);
    EXPECT_EQ(document->NextChangedLine(0, 4, &saved, &changed), 4);
    EXPECT_FALSE(saved);
    typeOnLine(*document, 3);
    document->MarkAllLinesSaved();
    EXPECT_EQ(document->NextChangedLine(0, 4, &saved, &changed), 4) << "the last saved line visited";
    EXPECT_EQ(document->NextChangedLine(-3, 99, nullptr, nullptr), 4) << "the range is cut to the lines";

    // A new line moves the marks of the lines below it.
    ASSERT_TRUE(document->InsertString(0, "new\n"));
    EXPECT_FALSE(document->IsLineSaved(0));
    EXPECT_TRUE(document->IsLineSaved(3));
    EXPECT_TRUE(document->IsLineChanged(3));
    EXPECT_FALSE(document->IsLineChanged(2));

    RecordingWatcher watcher;
    document->AddWatcher(&watcher);
    // Clearing makes the present text the new starting point: both low bits go back to saved and
    // unchanged while the text stays.
    document->ClearChangeMarks();
    for (int64_t line = 0; line < document->Lines(); ++line) {
        EXPECT_TRUE(document->IsLineSaved(line)) << line;
        EXPECT_FALSE(document->IsLineChanged(line)) << line;
    }
    EXPECT_EQ(document->FirstChangedLineFrom(0), document->Lines());
    EXPECT_EQ(document->NextChangedLine(0, document->Lines() - 1, nullptr, nullptr), -1);
    const auto events = watcher.eventsAs<SciMarginChangeEvent>(DocEvent::ChangeMarksCleared);
    ASSERT_EQ(events.size(), 1u);
    // A line of -1 stands for the whole document; one event is sent, not one for each line.
    EXPECT_EQ(events[0]->line, -1);
    EXPECT_EQ(watcher.callsOf(RecordingWatcher::Kind::Notify).size(), 1u);
    // The watcher was declared after the document and would be destroyed first, so the document
    // has to go while its watcher still exists.
    document.reset();
}

// The same states in the gap form and in the run form (a million lines and more): a stretch of
// saved, changed lines answers its last line visited in the one and its first line in the other.
TEST(DocumentLineStates, ChangedLineQueriesInBothForms)
{
    for (const int64_t lines : {int64_t(300), LineChangeStates::RunFormThreshold + 10}) {
        SCOPED_TRACE(lines);
        // n - 1 line breaks make n lines, so the count lands exactly on the intended side of the
        // threshold.
        auto document = loadedDocument(std::string(size_t(lines - 1), '\n'));
        LineChangeStates& states = *document->lineStates;
        ASSERT_EQ(states.Count(), lines);
        const bool runForm = lines >= LineChangeStates::RunFormThreshold;
        ASSERT_EQ(states.InRunForm(), runForm);
        // The arguments are the first line, the bits to set, the bits to clear and the number of
        // lines.
        states.SetStates(100, LineChangeStates::ChangedSinceLoad, 0, 10); // 100 .. 109 saved, changed

        bool saved = false;
        bool changed = false;
        // The gap form goes line by line and remembers the last match, 109; the run form takes the
        // stretch as one step and remembers where it entered it, 100.
        EXPECT_EQ(document->NextChangedLine(0, 200, &saved, &changed), runForm ? 100 : 109);
        EXPECT_TRUE(saved);
        EXPECT_TRUE(changed);
        // A search that begins inside the stretch cannot answer a line before its own start, so
        // the run form gives 105 and not 100.
        EXPECT_EQ(document->NextChangedLine(105, 200, nullptr, nullptr), runForm ? 105 : 109);
        EXPECT_EQ(document->NextChangedLine(0, 99, nullptr, nullptr), -1);
        EXPECT_EQ(document->FirstChangedLineFrom(0), 100);
        EXPECT_EQ(document->FirstChangedLineFrom(104), 104);
        EXPECT_EQ(document->FirstChangedLineFrom(110), lines);

        states.SetStates(150, 0, LineChangeStates::Saved, 3); // 150 .. 152 unsaved, unchanged
        EXPECT_EQ(document->NextChangedLine(0, 200, &saved, &changed), 150);
        EXPECT_FALSE(saved);
        // A line that is unsaved without being marked as changed is still found; the two flags
        // tell the caller which of the cases it is.
        EXPECT_FALSE(changed);
        EXPECT_EQ(document->NextChangedLine(151, 200, nullptr, nullptr), 151);
        EXPECT_EQ(document->FirstChangedLineFrom(110), 150);
    }
}

TEST(DocumentLineStates, WholeDocumentUpdatesTouchOnlyTheirBits)
{
    auto document = loadedDocument("a\nb\nc\n");
    LineChangeStates& states = *document->lineStates;
    typeOnLine(*document, 1); // 6: changed, to be analysed
    // Clears the analysis bit throughout, leaving 1, 2, 1, 1, so that the next call has something
    // to set.
    states.SetStates(0, 0, LineChangeStates::NeedsAnalysis, states.Count());

    document->MarkAllLinesForAnalysis();
    EXPECT_EQ(states.ValueAt(0), 5);
    EXPECT_EQ(states.ValueAt(1), 6);
    EXPECT_EQ(states.ValueAt(3), 5);

    document->MarkAllLinesSaved();
    // 6 becomes 7: the Saved bit is added, while the change mark and the analysis bit stay.
    EXPECT_EQ(states.ValueAt(1), 7);
    EXPECT_EQ(states.ValueAt(2), 5);

    document->ResetLineStates();
    // Read through the document again and not through the earlier reference, as the reset may have
    // put another table in its place.
    EXPECT_EQ(document->lineStates->Count(), 1);
    EXPECT_EQ(document->lineStates->ValueAt(0), 5);
}

namespace {

// The change queries read line by line, as the definition goes.
int64_t nextChangedLineByLines(const Document& document, int64_t first, int64_t last, bool* saved, bool* changed)
{
    const LineChangeStates& states = *document.lineStates;
    // Only the upper end is cut; the caller must pass a first line inside the document.
    last = std::min(last, states.Count() - 1);
    int64_t remembered = -1;
    int64_t stretchStart = first;
    // No state is -1, so the first line visited begins a stretch of its own.
    int previous = -1;
    for (int64_t line = first; line <= last; ++line) {
        const uint8_t state = states.ValueAt(line);
        // Stretches are told apart by the whole state, so a difference in NeedsAnalysis alone
        // begins a new one even though the queries ignore that bit.
        if (state != previous) {
            stretchStart = line;
            previous = state;
        }
        // The mask drops NeedsAnalysis: 1 and 5 are both skipped as saved and unchanged.
        if ((state & 3) == LineChangeStates::Saved)
            continue;
        *saved = state & LineChangeStates::Saved;
        *changed = state & LineChangeStates::ChangedSinceLoad;
        if (!(state & LineChangeStates::Saved))
            return line;
        remembered = states.InRunForm() ? stretchStart : line;
    }
    return remembered;
}

} // namespace

// Random change marks in both table forms: the queries answer as reading every line would.
TEST(DocumentLineStates, ChangeQueriesAnswerAsReadingLineByLine)
{
    for (const int64_t lines : {int64_t(3000), LineChangeStates::RunFormThreshold + 3000}) {
        auto document = loadedDocument(std::string(size_t(lines - 1), '\n'));
        LineChangeStates& states = *document->lineStates;
        ASSERT_EQ(states.InRunForm(), lines >= LineChangeStates::RunFormThreshold);
        // The fixed seed repeats the same sequence, so a failure can be reproduced.
        std::mt19937 rng(7);
        for (int step = 0; step < 300; ++step) {
            const int64_t line = rng() % lines;
            // Values from 0 to 7 cover each combination of the three bits. Near the end of the
            // table the stretch may reach past the last line.
            states.SetStates(line, uint8_t(rng() % 8), uint8_t(rng() % 8), 1 + rng() % 400);
            for (int k = 0; k < 5; ++k) {
                const int64_t first = rng() % lines;
                const int64_t last = first + int64_t(rng() % 3000);
                bool saved = false, changed = false, savedByLines = false, changedByLines = false;
                const int64_t expected = nextChangedLineByLines(*document, first, last, &savedByLines, &changedByLines);
                ASSERT_EQ(document->NextChangedLine(first, last, &saved, &changed), expected) << lines << " " << first;
                // On a miss the flags carry no answer, so they are compared only when a line was
                // found.
                if (expected >= 0) {
                    EXPECT_EQ(saved, savedByLines);
                    EXPECT_EQ(changed, changedByLines);
                }
                // The reference for the second query: walk on until a line is not plainly saved,
                // or stop at the line count, which is also the answer for none.
                int64_t from = first;
                while (from < lines && (states.ValueAt(from) & 3) == LineChangeStates::Saved)
                    ++from;
                ASSERT_EQ(document->FirstChangedLineFrom(first), from);
            }
        }
    }
}
