/*
 * Drives documents through edits and through steps back and forward in their undo history, then
 * checks the text, the stored records and what watchers were told. The helpers build up a state:
 * load puts in text that leaves no record, typeKeys adds recorded single-byte edits, and stepAll
 * runs the history to one end. UndoStep takes the direction first, false for undo and true for
 * redo, and replays at most one record a call. Several tests also read, count or damage the stored
 * records, so they depend on how edits are merged into them. Tests that edit text make their own
 * documents, so none sees another's history.
 */
#include "PlainDocument.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/LineChangeStates.h"
#include "document/UndoHistory.h"
#include "document/UndoModel.h"
#include "document/UndoSelectionSource.h"
#include "support/RecordingWatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A watcher with a selection, as an editor has: the history stores its selection bytes.
class SelectionWatcher : public RecordingWatcher, public UndoSelectionSource
{
public:
    SelectionWatcher() : RecordingWatcher(true) {}
    QByteArray SaveSelectionState() const override { return selection; }
    bool IsSelectionEmpty() const override { return selectionEmpty; }
    bool IsOvertype() const override { return overtype; }

    // A test sets these three before the edit or group end at which the history is to read them
    // through the overrides above; they stay as set until the test changes them.
    QByteArray selection;
    bool selectionEmpty = false;
    bool overtype = false;
};

std::shared_ptr<Document> newDocument(bool huge = false)
{
    auto document = std::make_shared<Document>();
    // The mode is chosen while the document is still empty, before a test puts in any text.
    if (huge)
        document->SetHugeMode(true);
    return document;
}

// Types text one byte at a time, each key its own undo group, as an editor does.
void typeKeys(Document& document, int64_t position, const std::string& text)
{
    // ReplaceRange takes the position, the number of bytes to insert, the text and the number of
    // bytes to delete there. A failed assertion here ends only this helper, not the test that
    // called it.
    for (char key : text)
        ASSERT_TRUE(document.ReplaceRange(position++, 1, &key, 0));
}

// Undoes (or redoes) every step; the number of steps taken.
int stepAll(Document& document, bool redo)
{
    int steps = 0;
    // CanUndo or CanRedo is asked again before each step, so the loop ends when that side of the
    // history is used up.
    while (redo ? document.CanRedo() : document.CanUndo()) {
        EXPECT_EQ(document.UndoStep(redo, nullptr, false), UndoStepResult::Replayed);
        ++steps;
        // A step that fails leaves CanUndo true, and EXPECT_EQ does not stop the loop, so without
        // this cap a broken record would keep the test running for ever.
        if (steps > 100000)
            break;
    }
    return steps;
}

// Loads text without recording it, as the file loader does.
void load(Document& document, const std::string& text)
{
    // Collecting is off only for this one insertion. It must be on again before the test edits, or
    // those edits would leave nothing to undo.
    document.SetCollectingUndo(false);
    ASSERT_TRUE(document.ReplaceRange(0, int64_t(text.size()), text.data(), 0));
    document.SetCollectingUndo(true);
}

} // namespace

TEST(UndoHistory, TypingTwoWordsKeyByKeyGivesTwoSteps)
{
    auto document = newDocument();
    typeKeys(*document, 0, "abc def");
    // The space opens the second record, so the seven keys are stored as "abc" and " def". The
    // first undo therefore takes the space away together with the word.
    EXPECT_EQ(document->undo->RecordCount(), 2);

    EXPECT_EQ(document->UndoStep(false, nullptr, false), UndoStepResult::Replayed);
    EXPECT_EQ(plainText(*document), "abc");
    EXPECT_EQ(document->UndoStep(false, nullptr, false), UndoStepResult::Replayed);
    EXPECT_EQ(plainText(*document), "");
    EXPECT_FALSE(document->CanUndo());

    // Redo must take the same two steps as undo did: the replays neither split nor join records.
    EXPECT_EQ(stepAll(*document, true), 2);
    EXPECT_EQ(plainText(*document), "abc def");
}

TEST(UndoHistory, LineBreakStartsAStepAndNeverMerges)
{
    auto document = newDocument();
    typeKeys(*document, 0, "ab\n\ncd");
    // "ab", the two line breaks on their own, then "cd".
    EXPECT_EQ(document->undo->RecordCount(), 4);
    // This removes "cd" alone. The next undo removes only the second line break, which shows that
    // two breaks in a row stay separate steps.
    document->UndoStep(false, nullptr, false);
    EXPECT_EQ(plainText(*document), "ab\n\n");
    document->UndoStep(false, nullptr, false);
    EXPECT_EQ(plainText(*document), "ab\n");
}

TEST(UndoHistory, RecordsAbove80BytesAreCompressed)
{
    // Thirteen header bytes (no actions, no line entries) plus the text.
    for (int total : {80, 81}) {
        UndoGroup group;
        // The text is 67 bytes for a total of 80 and 68 bytes for a total of 81, one case on each
        // side of the threshold.
        group.text = QByteArray(total - 13, 'x');
        UndoRecord record;
        group.writeTo(record);
        SCOPED_TRACE(total);
        EXPECT_EQ(record.isCompressed(), total > 80);
        if (total == 80) {
            EXPECT_EQ(record.bytes.size(), 80);
        }
        UndoGroup decoded;
        // Reading unpacks a compressed record in place, so the record passed in is itself changed.
        // That is why the flag is checked again below, after it was checked as written.
        ASSERT_TRUE(decoded.readFrom(record));
        EXPECT_EQ(decoded.text, group.text);
        EXPECT_FALSE(record.isCompressed()); // a record once read stays plain
    }
}

TEST(UndoHistory, GroupThatChangesNothingLeavesNoRecord)
{
    auto document = newDocument();
    document->BeginUndoGroup("Nothing");
    document->BeginUndoGroup("Inner");
    // The document is empty, so position 5 does not exist. The refused edit is the only one inside
    // the two nested groups, and closing both must leave the history as if they had never been
    // opened.
    EXPECT_FALSE(document->ReplaceRange(5, 0, nullptr, 3)); // beyond the text: refused
    document->EndUndoGroup(true);
    document->EndUndoGroup(true);
    EXPECT_EQ(document->undo->RecordCount(), 0);
    EXPECT_FALSE(document->CanUndo());
    EXPECT_EQ(document->CompareToSavePoint(true), 0);
}

TEST(UndoHistory, UndoPastSavePointThenTypingLeavesTheDocumentModified)
{
    auto document = newDocument();
    typeKeys(*document, 0, "ab cd");
    document->SetSavePoint();
    EXPECT_EQ(document->CompareToSavePoint(false), 0);

    // Undo takes back " cd", so the saved state now lies ahead on the redo side, which the
    // comparison reports as -1.
    document->UndoStep(false, nullptr, false);
    EXPECT_EQ(document->CompareToSavePoint(false), -1);
    // A new edit discards the redo side, and the save point goes with it because it lay in the
    // discarded part. From here on SavePoint is -1 and the comparison gives 1 wherever the history
    // stands.
    typeKeys(*document, 2, "x");
    EXPECT_EQ(document->undo->SavePoint(), -1);
    EXPECT_FALSE(document->CanRedo());
    EXPECT_EQ(document->CompareToSavePoint(false), 1);

    // Even with every step undone the saved text is not reached again.
    stepAll(*document, false);
    EXPECT_EQ(plainText(*document), "");
    EXPECT_EQ(document->CompareToSavePoint(false), 1);
}

TEST(UndoHistory, RecordThatFailsToDecompressIsKeptWithItsIndex)
{
    struct Case
    {
        const char* name;
        // Changes the stored bytes in place. The cases give lambdas that capture nothing, since
        // only those convert to a plain function pointer.
        void (*damage)(QByteArray&);
    };
    const Case cases[] = {
        {"truncated frame", [](QByteArray& bytes) { bytes.chop(bytes.size() / 2); }},
        {"garbage", [](QByteArray& bytes) {
             // Keeps the length but overwrites every byte, unlike the first case, which keeps the
             // leading bytes and loses half of the frame.
             for (int i = 0; i < bytes.size(); ++i)
                 bytes[i] = char(0xA5 ^ i);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = newDocument();
        const std::string text(200, 'q');
        ASSERT_TRUE(document->ReplaceRange(0, int64_t(text.size()), text.data(), 0));
        // Deletes 150 of the 200 bytes as a second record. Its text is far above the 80-byte
        // threshold, so the record is stored compressed and there is a frame to damage.
        ASSERT_TRUE(document->ReplaceRange(0, 0, nullptr, 150));
        // A reference into the history, not a copy, so the damage below reaches the record that
        // undo will read.
        UndoRecord& record = document->undo->RecordAt(1);
        ASSERT_TRUE(record.isCompressed());
        c.damage(record.bytes);
        // Copied after the damage and before the attempt. Reading can rewrite a record in place,
        // and this copy shows that a failed read leaves both bytes and flags alone.
        const UndoRecord damaged = record;

        EXPECT_EQ(document->UndoStep(false, nullptr, false), UndoStepResult::Unreadable);
        EXPECT_EQ(plainText(*document), std::string(50, 'q'));
        // The index still points at the unreadable record, the second of two, so the history has
        // not moved past it and the older record is not replayed on text it does not fit.
        EXPECT_EQ(document->undo->CurrentIndex(), 1);
        EXPECT_EQ(document->undo->RecordCount(), 2);
        EXPECT_EQ(document->undo->RecordAt(1).bytes, damaged.bytes);
        EXPECT_EQ(document->undo->RecordAt(1).flags, damaged.flags);
        // Trying again fails the same way; nothing was applied in part.
        EXPECT_EQ(document->UndoStep(false, nullptr, false), UndoStepResult::Unreadable);
        EXPECT_EQ(plainText(*document), std::string(50, 'q'));
    }
}

TEST(UndoHistory, RandomEditsUndoToTheOriginalAndRedoToTheFinalText)
{
    for (bool huge : {false, true}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "huge " << huge << " seed " << seed);
            // A fixed seed gives this generator the same sequence on every platform. The
            // remainders below keep it so, where the standard distributions may differ between
            // libraries, and a failing seed can be run again.
            std::mt19937 random(seed);
            auto document = newDocument(huge);
            load(*document, "first line\r\nsecond\rthird\n\nfifth line of the text\n");
            const std::string original = plainText(*document);
            // Lone CR and LF are among the pieces so that an insertion can complete or split a CR
            // LF pair, in the loaded text or in text added earlier.
            const char* pieces[] = {"x", "yz", "\n", "\r\n", "\r", " word ", "0123456789abcdef", ""};
            for (int group = 0; group < 60; ++group) {
                const bool named = random() % 2;
                if (named)
                    document->BeginUndoGroup("Random");
                // A named group holds one to four edits that undo as one step. Without a name,
                // each edit stands by itself and may merge with its neighbours.
                const int edits = named ? 1 + int(random() % 4) : 1;
                for (int e = 0; e < edits; ++e) {
                    const int64_t length = document->Length();
                    // The extra one in the remainder lets the end of the text be chosen too; an
                    // empty document leaves only position 0.
                    const int64_t position = length ? int64_t(random() % (length + 1)) : 0;
                    // At most five bytes are deleted, cut to what is left after the position. With
                    // a length of 10 and position 8, no more than 2 can go.
                    const int64_t deleted = std::min<int64_t>(length - position, int64_t(random() % 6));
                    const char* piece = pieces[random() % 8];
                    // The length -1 inserts the text up to its terminating zero. The result is not
                    // asserted because an empty piece with nothing to delete asks for no change.
                    document->ReplaceRange(position, -1, piece, random() % 3 ? deleted : 0);
                }
                if (named)
                    document->EndUndoGroup(true);
            }
            const std::string final = plainText(*document);
            // Guards against an empty success: if the edits had cancelled out or left few records,
            // the comparisons below would prove little.
            ASSERT_NE(final, original);
            ASSERT_GT(document->undo->RecordCount(), 20);
            std::vector<QByteArray> recorded;
            // Copied before the first replay, because replaying rewrites the records for the
            // opposite direction.
            for (int i = 0; i < document->undo->RecordCount(); ++i)
                recorded.push_back(document->undo->RecordAt(i).bytes);
            stepAll(*document, false);
            EXPECT_EQ(plainText(*document), original);
            stepAll(*document, true);
            EXPECT_EQ(plainText(*document), final);
            // Back in undo form, every record reads as it was recorded.
            for (int i = 0; i < document->undo->RecordCount(); ++i)
                EXPECT_EQ(document->undo->RecordAt(i).bytes, recorded[size_t(i)]) << i;
            // And once more, both ways, on the rewritten records.
            stepAll(*document, false);
            EXPECT_EQ(plainText(*document), original);
            stepAll(*document, true);
            EXPECT_EQ(plainText(*document), final);
        }
    }
}

TEST(UndoHistory, ReplayRestoresTheSelectionInTheEditorsOrder)
{
    SelectionWatcher editor; // outlives the document, which tells it when it goes
    auto document = newDocument();
    document->AddWatcher(&editor);
    // Set before the group opens, so that this state is the one stored as the selection before the
    // edit; the change to "after" comes before the group closes for the same reason.
    editor.selection = "before";
    document->BeginUndoGroup("Edit");
    ASSERT_TRUE(document->ReplaceRange(0, -1, "hello", 0));
    editor.selection = "after";
    document->EndUndoGroup(false);

    using Kind = RecordingWatcher::Kind;
    // Keeps the text changes and the three kinds of selection restore in the order they arrived
    // and drops other calls, so one comparison covers both which calls came and their order.
    auto restores = [&] {
        std::vector<std::pair<Kind, QByteArray>> found;
        for (const auto& call : editor.calls())
            if (call.kind == Kind::RestoreAfterUndo || call.kind == Kind::RestoreAfterRedo
                || call.kind == Kind::RestoreBeforeRedo || call.kind == Kind::TextChanged)
                found.emplace_back(call.kind, call.state);
        return found;
    };

    editor.clear();
    ASSERT_EQ(document->UndoStep(false, &editor, true), UndoStepResult::Replayed);
    // Undo changes the text first and then restores the old selection, which belongs to the old
    // text.
    EXPECT_EQ(restores(), (std::vector<std::pair<Kind, QByteArray>>{{Kind::TextChanged, {}},
                                                                    {Kind::RestoreAfterUndo, "before"}}));
    editor.clear();
    ASSERT_EQ(document->UndoStep(true, &editor, true), UndoStepResult::Replayed);
    // Redo first restores the selection held before the edit, while the old text is still there,
    // then changes the text and restores the selection held after it.
    EXPECT_EQ(restores(), (std::vector<std::pair<Kind, QByteArray>>{{Kind::RestoreBeforeRedo, "before"},
                                                                    {Kind::TextChanged, {}},
                                                                    {Kind::RestoreAfterRedo, "after"}}));
    // Without restoreSelection (every step but the last of a multi-step undo) nothing is restored.
    editor.clear();
    ASSERT_EQ(document->UndoStep(false, &editor, false), UndoStepResult::Replayed);
    EXPECT_TRUE(editor.callsOf(Kind::RestoreAfterUndo).empty());
}

TEST(UndoHistory, BareCaretAfterTypingIsNotStoredUnlessOvertyping)
{
    for (bool overtype : {false, true}) {
        SelectionWatcher editor;
        auto document = newDocument();
        editor.selection = "caret";
        // An empty selection alone lets the history leave out the state after typing. With
        // overtype on, the state is kept even though the selection is empty.
        editor.selectionEmpty = true;
        editor.overtype = overtype;
        document->AddWatcher(&editor);
        ASSERT_TRUE(document->ReplaceRange(0, -1, "a", 0));
        UndoGroup group;
        ASSERT_TRUE(group.readFrom(document->undo->RecordAt(0)));
        EXPECT_EQ(group.selectionBefore, "caret");
        EXPECT_EQ(group.selectionAfter, overtype ? QByteArray("caret") : QByteArray());
    }
}

TEST(UndoHistory, GroupTakesTheFirstNameGiven)
{
    auto document = newDocument();
    // Neither a null nor an empty name counts as given, so the group still takes its name from the
    // third call.
    document->BeginUndoGroup(nullptr);
    document->BeginUndoGroup("");
    document->BeginUndoGroup("Indent  \t Lines");
    ASSERT_TRUE(document->ReplaceRange(0, -1, "a", 0)); // its own "Insert Text" group is inner
    document->EndUndoGroup(false);
    document->EndUndoGroup(false);
    document->EndUndoGroup(false);

    document->BeginUndoGroup("Outer");
    document->BeginUndoGroup("Inner");
    // A line break never merges with the step before it, so this edit makes the second row that
    // the model is expected to have.
    ASSERT_TRUE(document->ReplaceRange(0, -1, "\n", 0));
    document->EndUndoGroup(false);
    document->EndUndoGroup(false);

    // The test takes ownership of the returned model. The undo side lists the newest step first,
    // so row 0 is "Outer".
    std::unique_ptr<UndoModel> model(document->UndoListModel(false));
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0), Qt::DisplayRole).toString(), "Outer");
    EXPECT_EQ(model->nameText(1), "Indent Lines"); // white space simplified
}

TEST(UndoHistory, NamesBeyond255KeepTheirOwnIds)
{
    auto document = newDocument();
    // More names than one byte can number. Each is used for a line break, which keeps the 300
    // steps from merging.
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "Distinct command " + QByteArray::number(i);
        document->BeginUndoGroup(name.constData());
        ASSERT_TRUE(document->ReplaceRange(0, -1, "\n", 0));
        document->EndUndoGroup(false);
    }
    std::unique_ptr<UndoModel> undoSide(document->UndoListModel(false));
    ASSERT_EQ(undoSide->rowCount(), count);
    for (int row = 0; row < count; ++row)
        ASSERT_EQ(undoSide->nameText(row), QString("Distinct command %1").arg(count - 1 - row));

    // The names survive a replay, and the redo side lists the nearest step first.
    document->UndoStep(false, nullptr, false);
    document->UndoStep(false, nullptr, false);
    std::unique_ptr<UndoModel> redoSide(document->UndoListModel(true));
    ASSERT_EQ(redoSide->rowCount(), 2);
    EXPECT_EQ(redoSide->nameText(0), QString("Distinct command %1").arg(count - 2));
    EXPECT_EQ(redoSide->nameText(1), QString("Distinct command %1").arg(count - 1));
}

TEST(UndoHistory, ListTextsAreCutAndTimesShowTheDayWhenNotToday)
{
    const QByteArray longName = "  Replace " + QByteArray(80, 'w') + "  ";
    UndoModel model({{undoNameId(longName), 0}});
    // With its white space simplified the name starts with "Replace ", 8 characters, and 56 of the
    // 80 letters follow, making 64 before the dots. Only the shown text is cut: the id still gives
    // back the name with its outer spaces.
    EXPECT_EQ(model.nameText(0), "Replace " + QString(56, 'w') + "...");
    EXPECT_EQ(undoNameOfId(undoNameId(longName)), longName);
    EXPECT_TRUE(undoNameOfId(-1).isEmpty());

    const QDateTime noon(QDate(2026, 3, 7), QTime(12, 5));
    // The current day is passed in, so the result does not depend on when the test runs. On
    // another day the month and day come first, without leading zeros.
    EXPECT_EQ(UndoModel::timeText(noon.toMSecsSinceEpoch(), QDate(2026, 3, 7)), "12:05");
    EXPECT_EQ(UndoModel::timeText(noon.toMSecsSinceEpoch(), QDate(2026, 3, 8)), "3-7 12:05");
}

TEST(UndoHistory, UndoGivesUntouchedLinesTheirStatesBack)
{
    // Loaded lines read 5 (saved, to be analysed); typing makes a line 6.
    struct Case
    {
        bool saveAfterTyping;
        uint8_t afterUndo;
    };
    // Without a save the line gets its 5 back. With a save after typing, undo moves away from the
    // saved text, so the line returns as 4: the 5 without its saved bit.
    for (const Case& c : {Case{false, 5}, Case{true, 4}}) {
        SCOPED_TRACE(c.saveAfterTyping);
        auto document = newDocument();
        load(*document, "l0\nl1\nl2\n");
        typeKeys(*document, 4, "x");
        EXPECT_EQ(document->lineStates->ValueAt(1), 6);
        if (c.saveAfterTyping)
            document->SetSavePoint();
        document->UndoStep(false, nullptr, false);
        EXPECT_EQ(document->lineStates->ValueAt(1), c.afterUndo);
        EXPECT_EQ(document->lineStates->ValueAt(0), 5);
    }
}

TEST(UndoHistory, UndoFindsTheLinesOfAnActionAfterOneThatAddedLines)
{
    auto document = newDocument();
    load(*document, "l0\nl1\nl2\nl3\n");
    typeKeys(*document, 0, "x"); // line 0 is changed from here on
    document->BeginUndoGroup("Two places");
    ASSERT_TRUE(document->ReplaceRange(0, -1, "A\nB\n", 0)); // adds two lines, records none
    ASSERT_TRUE(document->ReplaceRange(document->LineStart(5), -1, "z", 0)); // the old line 3
    document->EndUndoGroup(false);
    ASSERT_EQ(plainText(*document), "A\nB\nxl0\nl1\nl2\nzl3\n");

    document->UndoStep(false, nullptr, false);
    EXPECT_EQ(plainText(*document), "xl0\nl1\nl2\nl3\n");
    for (int line = 1; line <= 3; ++line)
        EXPECT_EQ(document->lineStates->ValueAt(line) & LineChangeStates::ChangedSinceLoad, 0) << line;
}

TEST(UndoHistory, DeletingOnAfterAnInsertionUndoesEveryByte)
{
    // The last deletion continues the insertion before it, whose bytes do not end the group's
    // text: the first deletion's bytes do.
    auto document = newDocument();
    load(*document, "0123456789");
    document->BeginUndoGroup("Edit");
    // The text goes from "0123456789" to "23456789", then "23456Z789" with the insertion,
    // "23456Z89" and "23456Z9". One undo has to put back "01", "7" and "8" in their places and
    // take out the "Z".
    ASSERT_TRUE(document->DeleteChars(0, 2));
    ASSERT_TRUE(document->ReplaceRange(5, -1, "Z", 0));
    ASSERT_TRUE(document->DeleteChars(6, 1));
    ASSERT_TRUE(document->DeleteChars(6, 1));
    document->EndUndoGroup(false);
    ASSERT_EQ(plainText(*document), "23456Z9");
    document->UndoStep(false, nullptr, false);
    EXPECT_EQ(plainText(*document), "0123456789");
    document->UndoStep(true, nullptr, false);
    EXPECT_EQ(plainText(*document), "23456Z9");
}

TEST(UndoHistory, ReplaceAllOfOneWordStoresItOnce)
{
    auto document = newDocument();
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "needle, ";
    load(*document, text);
    document->BeginUndoGroup("Replace All");
    // The search resumes where the last word was removed: the first is found at 0, the next at 2
    // after the remaining ", ", then at 4. When none is left, find returns npos, which becomes -1
    // as a signed number and ends the loop.
    for (int64_t at = 0; (at = int64_t(plainText(*document).find("needle", size_t(at)))) >= 0;)
        ASSERT_TRUE(document->DeleteChars(at, 6));
    document->EndUndoGroup(false);
    UndoGroup group;
    ASSERT_TRUE(group.readFrom(document->undo->RecordAt(0)));
    // All 50 deletions are kept as actions of their own, but they share one stored copy of the six
    // bytes. Undo must still put the word back at 50 different places.
    EXPECT_EQ(group.actionCount, 50u);
    EXPECT_EQ(group.text, "needle");
    document->UndoStep(false, nullptr, false);
    EXPECT_EQ(plainText(*document), text);
}

TEST(UndoHistory, ReplayAnnouncesTheSaveStateWhenItLeavesOrReachesTheSavePoint)
{
    RecordingWatcher watcher;
    auto document = newDocument();
    document->AddWatcher(&watcher);
    typeKeys(*document, 0, "ab");
    watcher.clear();
    document->SetSavePoint();
    // Collects the dirty flags announced since the last call and then clears the watcher, so each
    // check below sees only the events of the step just before it.
    auto dirtyFlags = [&] {
        std::vector<bool> flags;
        for (const auto& event : watcher.eventsAs<SciSaveStateChangeEvent>(1034))
            flags.push_back(event->dirty);
        watcher.clear();
        return flags;
    };
    EXPECT_EQ(dirtyFlags(), std::vector<bool>{false});
    document->UndoStep(false, nullptr, false);
    EXPECT_EQ(dirtyFlags(), std::vector<bool>{true});
    document->UndoStep(true, nullptr, false);
    EXPECT_EQ(dirtyFlags(), std::vector<bool>{false});
    // The document stands at its save point when the history goes, so it is announced as not dirty
    // and still compares equal to the saved state.
    document->DeleteUndoHistory();
    EXPECT_EQ(dirtyFlags(), std::vector<bool>{false});
    EXPECT_FALSE(document->CanUndo());
    EXPECT_EQ(document->CompareToSavePoint(true), 0);
}

TEST(UndoHistory, ReplayIsRefusedOnReadOnlyDocumentsAndInsideGroups)
{
    auto document = newDocument();
    typeKeys(*document, 0, "ab");
    document->SetReadOnly(true);
    // A refused step changes nothing and reports Skipped rather than an error. The same answer
    // comes while a group is open and, at the end, when no step is left.
    EXPECT_EQ(document->UndoStep(false, nullptr, false), UndoStepResult::Skipped);
    document->SetReadOnly(false);
    document->BeginUndoGroup("Open");
    EXPECT_EQ(document->UndoStep(false, nullptr, false), UndoStepResult::Skipped);
    document->EndUndoGroup(false);
    EXPECT_EQ(plainText(*document), "ab");
    // The empty group "Open" left no record of its own, so this single step takes back "ab" at
    // once.
    EXPECT_EQ(document->UndoStep(false, nullptr, false), UndoStepResult::Replayed);
    EXPECT_EQ(document->UndoStep(false, nullptr, false), UndoStepResult::Skipped);
    EXPECT_EQ(plainText(*document), "");
}

TEST(UndoHistory, ChangeTooLargeToKeepDropsTheHistoryAndLeavesTheDocumentModified)
{
    auto document = newDocument();
    // The limit has to be in place before the edits it applies to. The words typed next are far
    // below it, while the 100-byte block goes over it.
    document->undo->SetTextLimit(64);
    typeKeys(*document, 0, "small steps");
    document->SetSavePoint();
    const std::string big(100, 'b');
    ASSERT_TRUE(document->ReplaceRange(0, int64_t(big.size()), big.data(), 0));
    document->BeginUndoGroup("Delete All");
    ASSERT_TRUE(document->DeleteChars(0, 100));
    // These three bytes would fit the limit by themselves. The edit is still applied, turning
    // "small steps" into "ll steps", though it cannot be undone.
    ASSERT_TRUE(document->DeleteChars(0, 3)); // nothing more of the group is recorded
    document->EndUndoGroup(false);
    EXPECT_EQ(plainText(*document), "ll steps");
    EXPECT_FALSE(document->CanUndo());
    EXPECT_FALSE(document->CanRedo());
    // The saved text can no longer be reached by undo or redo, so the document must count as
    // modified although its history is empty.
    EXPECT_EQ(document->CompareToSavePoint(true), 1);

    // Recording starts again with the next group.
    typeKeys(*document, 0, "x");
    // Takes back only the "x" and not the large deletion, so the new record starts from the text
    // as the dropped group left it.
    EXPECT_EQ(document->UndoStep(false, nullptr, false), UndoStepResult::Replayed);
    EXPECT_EQ(plainText(*document), "ll steps");
}
