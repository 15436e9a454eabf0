// Editing a document: the modification primitive with its argument checks and read-only guard,
// coalescing of contiguous changes, the events the watchers receive, and group notification.

#include "PlainDocument.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/LineChangeStates.h"
#include "document/SnippetSession.h"
#include "document/UndoGroupGuard.h"
#include "document/UndoHistory.h"
#include "document/UndoModel.h"
#include "support/AddressSpaceLimit.h"
#include "support/RecordingWatcher.h"
#include "TaskTestAnalyzer.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

using Kind = RecordingWatcher::Kind;

// Numbers from 32 up live in the second word of the notification mask, as bit n - 32: 40 becomes
// bit 8 and 42 becomes bit 10.
constexpr uint32_t TextChangedBit = 1u << (40 - 32);
constexpr uint32_t TryModifyReadOnlyBit = 1u << (42 - 32);

struct EditingFixture : ::testing::Test
{
    EditingFixture()
    {
        // The read-only event is built only while its bit is set; a test below clears the bit and
        // sees no call at all.
        document->notificationMask[1] = TextChangedBit | TryModifyReadOnlyBit;
        document->AddWatcher(&watcher);
    }

    // Members are destroyed in reverse order of declaration, so this one must stay declared ahead
    // of the document.
    RecordingWatcher watcher; // outlives the document, which tells it of its deletion
    std::shared_ptr<Document> document = std::make_shared<Document>();
};

TEST_F(EditingFixture, InsertUpToTheNulAnnouncesOneChange)
{
    // An inserted length of -1 takes the text up to its terminating nul, 3 bytes here.
    ASSERT_TRUE(document->ReplaceRange(0, -1, "abc", 0));
    EXPECT_EQ(plainText(*document), "abc");

    const auto changes = watcher.eventsAs<SciTextChangeEvent>(DocEvent::TextChanged);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->position, 0);
    EXPECT_EQ(changes[0]->inserted, 3);
    EXPECT_EQ(changes[0]->deleted, 0);
    EXPECT_EQ(changes[0]->linesAdded, 0);

    // The change made its own undo group, named after what it did.
    std::unique_ptr<UndoModel> undoList(document->UndoListModel(false));
    ASSERT_EQ(undoList->rowCount(), 1);
    EXPECT_EQ(undoList->nameText(0), "Insert Text");

    // A lone change is a group of its own: one flush, then the group's summary.
    ASSERT_EQ(watcher.callsOf(Kind::Modified).size(), 1u);
    const auto groups = watcher.eventsAs<SciTextMultiChangeEvent>(DocEvent::TextMultiChanged);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->count, 1);
    EXPECT_EQ(groups[0]->inserted, 3);
    EXPECT_EQ(groups[0]->start, 0);
    EXPECT_EQ(groups[0]->end, 3);
}

TEST_F(EditingFixture, WatcherCallsFollowTheChangeFlowOrder)
{
    ASSERT_TRUE(document->InsertString(0, "x\ny"));
    std::vector<Kind> kinds;
    for (const auto& call : watcher.calls())
        kinds.push_back(call.kind);
    // The group opens, the change is announced, the group's close flushes and summarises it,
    // and the first change of a saved document makes it dirty.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::GroupStarted, Kind::TextChanged, Kind::Notify, Kind::Modified,
                                        Kind::Notify, Kind::Notify}));
    // These are the three Notify calls in the list of kinds: the change itself, the group's
    // summary, then the save state.
    EXPECT_EQ(watcher.eventTypes(),
              (std::vector<int>{DocEvent::TextChanged, DocEvent::TextMultiChanged, DocEvent::SaveStateChanged}));
    const auto saveStates = watcher.eventsAs<SciSaveStateChangeEvent>(DocEvent::SaveStateChanged);
    EXPECT_TRUE(saveStates[0]->dirty);
    const auto changes = watcher.eventsAs<SciTextChangeEvent>(DocEvent::TextChanged);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->linesAdded, 1);
    const auto groups = watcher.eventsAs<SciTextMultiChangeEvent>(DocEvent::TextMultiChanged);
    ASSERT_EQ(groups.size(), 1u);
    // The one line feed in "x\ny" takes the document from one line to two.
    EXPECT_EQ(groups[0]->linesBefore, 1);
    EXPECT_EQ(groups[0]->linesAfter, 2);
}

TEST_F(EditingFixture, ContiguousInsertsInOneGroupFlushOnceAtTheClose)
{
    {
        // The inner scope matters: the guard's destructor closes the group, and only then is the
        // merged change flushed.
        UndoGroupGuard group(*document, "Typing");
        EXPECT_TRUE(document->InsertString(0, "a"));
        EXPECT_TRUE(document->InsertString(1, "b"));
        EXPECT_TRUE(document->InsertString(2, "c"));
        EXPECT_TRUE(watcher.callsOf(Kind::Modified).empty());
        // Each insert begins where the pending one ends, so the three merge into a single record
        // of 3 bytes at position 0.
        EXPECT_EQ(document->pendingChange.position, 0);
        EXPECT_EQ(document->pendingChange.inserted, 3);
    }
    const auto flushed = watcher.callsOf(Kind::Modified);
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].record.position, 0);
    EXPECT_EQ(flushed[0].record.inserted, 3);
    // INT64_MIN is the position that stands for no pending change.
    EXPECT_EQ(document->pendingChange.position, INT64_MIN);
    EXPECT_EQ(plainText(*document), "abc");
}

TEST_F(EditingFixture, AChangeElsewhereFlushesThePendingOneFirst)
{
    // The group stays open to the end of the test, so the flush seen below comes from the third
    // insert and not from a close.
    UndoGroupGuard group(*document, "Edit");
    document->InsertString(0, "ab");
    document->InsertString(2, "cd");
    EXPECT_TRUE(watcher.callsOf(Kind::Modified).empty());
    // The pending change covers [0, 4) after the first two inserts. An insert at 0 does not
    // continue it at its end, so those 4 bytes are flushed and a new pending change of 1 byte
    // begins.
    document->InsertString(0, "X");
    const auto flushed = watcher.callsOf(Kind::Modified);
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].record.position, 0);
    EXPECT_EQ(flushed[0].record.inserted, 4);
    EXPECT_EQ(document->pendingChange.position, 0);
    EXPECT_EQ(document->pendingChange.inserted, 1);
}

TEST_F(EditingFixture, CoalescedGroupAnnouncesOnlyItsFirstChange)
{
    for (bool coalesce : {true, false}) {
        SCOPED_TRACE(coalesce);
        // Drops what the emptying of the text at the end of the previous pass recorded; otherwise
        // its group summary would be counted as well.
        watcher.clear();
        document->coalesceTextChanges = coalesce;
        {
            UndoGroupGuard group(*document, "Edit");
            document->InsertString(0, "one ");
            document->InsertString(0, "two ");
            document->DeleteChars(0, 2);
        }
        // Coalescing suppresses the single events after the first, but the summary still counts
        // all three changes: 4 + 4 bytes inserted and 2 deleted.
        EXPECT_EQ(watcher.events(DocEvent::TextChanged).size(), coalesce ? 1u : 3u);
        const auto groups = watcher.eventsAs<SciTextMultiChangeEvent>(DocEvent::TextMultiChanged);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0]->count, 3);
        EXPECT_EQ(groups[0]->inserted, 8);
        EXPECT_EQ(groups[0]->deleted, 2);
        EXPECT_EQ(groups[0]->start, 0);
        // Both passes must start from an empty text. The deletion runs after the guard's scope, so
        // it is a group of its own.
        document->DeleteChars(0, document->Length());
    }
}

TEST_F(EditingFixture, InvalidArgumentsAreRefusedWithoutNotification)
{
    // Ten bytes, which makes 10 the last valid position and 11 the first invalid one.
    ASSERT_TRUE(document->InsertString(0, "0123456789"));
    watcher.clear();
    // Some cases aim at checks that look right but are not enough. Inserting 3 and deleting -1 has
    // a positive sum, so testing the sum alone would let it through; 5 + INT64_MAX overflows, so
    // the end of a deletion cannot be tested by plain addition.
    struct Case
    {
        const char* what;
        int64_t position;
        int64_t inserted;
        const char* text;
        int64_t deleted;
    } const cases[] = {
        {"negative position", -1, 1, "x", 0},
        {"negative position deleting", -3, 0, nullptr, 2},
        {"negative deleted length", 5, 1, "x", -2},
        {"negative deleted, positive sum", 5, 3, "xyz", -1},
        {"inserted below -1", 0, -2, "x", 1},
        {"-1 without text", 0, -1, nullptr, 1},
        {"positive insert without text", 0, 2, nullptr, 0},
        {"position past the end", 11, 1, "x", 0},
        {"deletion past the end", 5, 0, nullptr, 6},
        {"huge deletion overflowing", 5, 0, nullptr, INT64_MAX},
        {"nothing to do", 3, 0, "x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(document->ReplaceRange(c.position, c.inserted, c.text, c.deleted));
    }
    EXPECT_EQ(plainText(*document), "0123456789");
    EXPECT_EQ(document->Lines(), 1);
    // Not even GroupStarted arrives, so the arguments must be checked before an undo group is
    // opened.
    EXPECT_TRUE(watcher.calls().empty());

    // The boundary itself is valid: a deletion ending exactly at the length.
    EXPECT_TRUE(document->DeleteChars(5, 5));
    EXPECT_EQ(plainText(*document), "01234");
    // Inserting exactly at the length is valid too, and appends.
    EXPECT_TRUE(document->InsertString(5, "!"));
    EXPECT_EQ(plainText(*document), "01234!");
}

TEST_F(EditingFixture, LfAfterCrMarksOnlyACompletedPair)
{
    struct Case
    {
        const char* before;
        int64_t at;
        const char* inserted;
        bool lfAfterCr;
    } const cases[] = {
        {"\rx", 1, "\n", true},    // a lone CR gets its LF
        {"\r", 1, "\nab", true},   // at the end of the text
        {"\r\n", 1, "\n", false},  // the CR already has its LF
        {"a\nx", 1, "\n", false},  // no CR before
        {"\rx", 1, "y\n", false},  // the text does not begin with LF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Declared before the document in each pass, so that it is destroyed after it.
        RecordingWatcher recorder;
        auto doc = std::make_shared<Document>();
        doc->InsertString(0, c.before);
        // Registered after the starting text is in, so the only change recorded is the one under
        // test.
        doc->AddWatcher(&recorder);
        ASSERT_TRUE(doc->InsertString(c.at, c.inserted));
        const auto changed = recorder.callsOf(Kind::TextChanged);
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].record.lfAfterCr, c.lfAfterCr);
    }
}

TEST_F(EditingFixture, ChangeRecordCarriesLinesAndVirtualSpace)
{
    document->InsertString(0, "one\ntwo\nthree\n");
    watcher.clear();
    // The document copies this value into the virtualSpace of the next change's record; the test
    // puts it back to 0 afterwards.
    document->virtualSpaceFill = 3;
    ASSERT_TRUE(document->ReplaceRange(2, 2, "XY", 6)); // "e\ntwo\n" -> "XY"
    document->virtualSpaceFill = 0;
    const auto changed = watcher.callsOf(Kind::TextChanged);
    ASSERT_EQ(changed.size(), 1u);
    const ModificationRecord& r = changed[0].record;
    EXPECT_EQ(r.position, 2);
    EXPECT_EQ(r.virtualSpace, 3);
    EXPECT_EQ(r.inserted, 2);
    EXPECT_EQ(r.deleted, 6);
    EXPECT_EQ(r.firstLine, 0);
    EXPECT_EQ(r.lastLine, 2);
    EXPECT_EQ(r.linesAdded, -2);
    EXPECT_EQ(plainText(*document), "onXYthree\n");
    EXPECT_EQ(document->Lines(), 2);
}

TEST_F(EditingFixture, GroupsAreNamedAfterWhatTheyDo)
{
    document->InsertString(0, "abc def");
    document->DeleteChars(0, 1);
    // One byte in and one out: a change that does both counts as a replacement, not as an
    // insertion or a deletion.
    document->ReplaceRange(0, 1, "X", 1);
    std::unique_ptr<UndoModel> undoList(document->UndoListModel(false));
    // Each call outside a group makes its own step, so three calls give three rows.
    ASSERT_EQ(undoList->rowCount(), 3);
    // Nearest step first.
    EXPECT_EQ(undoList->nameText(0), "Replace Text");
    EXPECT_EQ(undoList->nameText(1), "Delete Text");
    EXPECT_EQ(undoList->nameText(2), "Insert Text");
}

TEST_F(EditingFixture, LeavingAndReachingTheSavePointIsAnnounced)
{
    document->InsertString(0, "one\ntwo\n");
    document->SetSavePoint();
    // Bit 0 of a line's state is the saved mark; the other bits are masked out of the comparison.
    EXPECT_EQ(document->lineStates->ValueAt(1) & 1, 1); // saved lines are marked
    watcher.clear();

    document->InsertString(4, "x");
    auto saveStates = watcher.eventsAs<SciSaveStateChangeEvent>(DocEvent::SaveStateChanged);
    ASSERT_EQ(saveStates.size(), 1u);
    EXPECT_TRUE(saveStates[0]->dirty);
    EXPECT_EQ(document->lineStates->ValueAt(1) & 1, 0);

    // Further typing while dirty changes nothing about the save state.
    watcher.clear();
    document->InsertString(5, "y");
    EXPECT_TRUE(watcher.events(DocEvent::SaveStateChanged).empty());

    // An outer group that ends where it started announces nothing either.
    {
        UndoGroupGuard group(*document, "Nothing");
    }
    EXPECT_TRUE(watcher.events(DocEvent::SaveStateChanged).empty());

    // The argument has the opposite sense of the event's field: true means saved, and the event
    // then says dirty is false. The call also marks the lines as saved again.
    document->PostSaveStateChange(true);
    saveStates = watcher.eventsAs<SciSaveStateChangeEvent>(DocEvent::SaveStateChanged);
    ASSERT_EQ(saveStates.size(), 1u);
    EXPECT_FALSE(saveStates[0]->dirty);
    EXPECT_EQ(document->lineStates->ValueAt(1) & 1, 1);
}

TEST_F(EditingFixture, ReplaceTextGroupFlagLastsWhileTheGroupIsOpen)
{
    {
        // The flag is given to the outer group only. The inner group lacks it, and neither opening
        // nor closing the inner group may clear it.
        UndoGroupGuard outer(*document, "Replace All", UndoGroupGuard::MayMerge | UndoGroupGuard::ReplaceText);
        EXPECT_TRUE(document->inReplaceTextGroup);
        EXPECT_EQ(document->groupDepth, 1);
        {
            UndoGroupGuard inner(*document, "Replace Text");
            // groupDepth counts open guards, one for each level of nesting.
            EXPECT_EQ(document->groupDepth, 2);
        }
        EXPECT_TRUE(document->inReplaceTextGroup);
        // Only the outermost open starts a group for the watchers.
        EXPECT_EQ(watcher.callsOf(Kind::GroupStarted).size(), 1u);
    }
    EXPECT_FALSE(document->inReplaceTextGroup);
    EXPECT_EQ(document->groupDepth, 0);
}

TEST_F(EditingFixture, ReadOnlyRefusesEveryChangeWithOneEventPerCall)
{
    document->InsertString(0, "text");
    watcher.clear();
    document->SetReadOnly(true);
    EXPECT_TRUE(document->IsReadOnly());
    EXPECT_FALSE(document->InsertString(0, "x"));
    EXPECT_FALSE(document->DeleteChars(0, 1));
    EXPECT_EQ(plainText(*document), "text");
    // The list is compared whole, so a refused edit must produce its one event and no text change,
    // summary or save state event.
    EXPECT_EQ(watcher.eventTypes(), (std::vector<int>{DocEvent::TryModifyReadOnly, DocEvent::TryModifyReadOnly}));
    // A refused call must leave this count balanced.
    EXPECT_EQ(document->modifying, 0);

    // Without a receiver for the signal nothing is built.
    watcher.clear();
    // Clearing the bit silences the refusal but does not lift it: the insert below still fails.
    document->notificationMask[1] &= ~TryModifyReadOnlyBit;
    EXPECT_FALSE(document->InsertString(0, "x"));
    EXPECT_TRUE(watcher.calls().empty());

    document->SetReadOnly(false);
    EXPECT_TRUE(document->InsertString(0, "x"));
}

// A watcher that tries to change the document while it hears about a change.
class MeddlingWatcher : public RecordingWatcher
{
public:
    // Records first, then tries an insert for the read-only event alone. That insert is refused as
    // well, and the test below relies on the refusal raising no further event; otherwise the two
    // would call each other without end.
    void Notify(const SharedEvent& event) override
    {
        RecordingWatcher::Notify(event);
        if (int(event->type()) == DocEvent::TryModifyReadOnly)
            attempts.push_back(document->InsertString(0, "again"));
    }
    // Each nested insert would announce a change and come back here, so the recursion ends only
    // because the document refuses edits while it notifies.
    void TextChanged(const ModificationRecord& record) override
    {
        RecordingWatcher::TextChanged(record);
        attempts.push_back(document->InsertString(0, "nested"));
    }
    // Not owned; the test sets it before registering the watcher, since both callbacks use it
    // unchecked.
    Document* document = nullptr;
    std::vector<bool> attempts;
};

TEST(DocumentEditing, ChangesRequestedDuringNotificationAreIgnored)
{
    MeddlingWatcher watcher;
    auto document = std::make_shared<Document>();
    document->notificationMask[1] = TryModifyReadOnlyBit;
    watcher.document = document.get();
    document->AddWatcher(&watcher);

    EXPECT_TRUE(document->InsertString(0, "abc"));
    // One attempt, made in TextChanged, and it failed. The outer insert still succeeds and its
    // text is unaffected.
    EXPECT_EQ(watcher.attempts, std::vector<bool>{false});
    EXPECT_EQ(plainText(*document), "abc");

    // The refusal raised while the read-only event is delivered builds no second event.
    watcher.attempts.clear();
    watcher.clear();
    // This time the attempt comes from Notify, since a read-only document never gets as far as
    // TextChanged.
    document->SetReadOnly(true);
    EXPECT_FALSE(document->InsertString(0, "x"));
    EXPECT_EQ(watcher.attempts, std::vector<bool>{false});
    EXPECT_EQ(watcher.events(DocEvent::TryModifyReadOnly).size(), 1u);
}

TEST(DocumentEditing, AddWatcherKeepsOneEntryPerWatcher)
{
    RecordingWatcher first;
    // Built with true, this watcher counts as a primary one.
    RecordingWatcher primary(true);
    auto document = std::make_shared<Document>();
    EXPECT_EQ(document->PrimaryWatcher(), nullptr);
    EXPECT_TRUE(document->AddWatcher(&first));
    EXPECT_FALSE(document->AddWatcher(&first));
    EXPECT_EQ(document->watchers.size(), 1u);
    // With no primary watcher registered, the first one stands in; a primary one takes over as
    // soon as it is added, whatever the order.
    EXPECT_EQ(document->PrimaryWatcher(), &first);
    EXPECT_TRUE(document->AddWatcher(&primary));
    EXPECT_EQ(document->PrimaryWatcher(), &primary);

    document->InsertString(0, "x");
    // One call, so the refused second registration did not double the delivery.
    EXPECT_EQ(first.callsOf(Kind::TextChanged).size(), 1u);
}

TEST(DocumentEditing, DestructionTellsEveryWatcher)
{
    RecordingWatcher watcher;
    Document* address = nullptr;
    {
        auto document = std::make_shared<Document>();
        // Kept only to be compared; the pointer must not be followed once the scope has ended.
        address = document.get();
        document->AddWatcher(&watcher);
    }
    const auto deleted = watcher.callsOf(Kind::DocumentDeleted);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].document, address);
}

TEST(DocumentEditing, EventsReachWatchersFromPoolThreadsWhileWatchersRegister)
{
    RecordingWatcher first;
    // The document holds plain pointers to its watchers, so they are allocated one by one: growing
    // the vector must not move them. Declared before the document, they also outlive it.
    std::vector<std::unique_ptr<RecordingWatcher>> later;
    auto document = std::make_shared<Document>();
    document->AddWatcher(&first);
    // Holds both threads back until they exist, so that their posts overlap each other and the
    // registrations.
    std::atomic<bool> go{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 2; ++t) {
        posters.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 500; ++i)
                document->PostHighlightChanged(i, i + 1);
        });
    }
    go = true;
    for (int i = 0; i < 20; ++i) {
        // The watcher is stored before it is registered, because events may reach it from another
        // thread at once.
        later.push_back(std::make_unique<RecordingWatcher>());
        document->AddWatcher(later.back().get());
    }
    // The threads must have ended before the count is read and before the document and the
    // watchers go.
    for (std::thread& t : posters)
        t.join();
    // Two threads post 500 events each, and this watcher was registered before either began, so it
    // must have all 1000. How many the later ones get depends on timing, so they are not checked.
    EXPECT_EQ(first.events(DocEvent::HighlightChanged).size(), 1000u);
}

TEST(DocumentEditing, AnEditWaitsForTheRunningAnalysisAndRestartsIt)
{
    auto probe = std::make_shared<AnalyzerProbe>();
    auto document = std::make_shared<Document>();
    document->analysisEnabled = true;
    document->lexer = std::make_unique<TestLexerAnalyzer>(probe);
    // Keeps the step running until it is cancelled, so the insert below can only finish if it
    // cancels the analysis itself.
    probe->holdUntilCancelled = true;
    document->StartTask(*document->languageTask);
    // Without this wait the edit could come before the step has begun, and nothing would be
    // running to wait for.
    ASSERT_TRUE(waitUntil([&] { return probe->inStep.load(); }));

    ASSERT_TRUE(document->InsertString(0, "abc"));
    // The step had returned before the text changed, and the close queued the task again.
    EXPECT_EQ(probe->stepsReturned.load(), 1);
    // The restarted task runs on another thread, so its beginning has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return probe->stepsBegun.load() == 2; }));
    // The second step is held as well. CancelTasks ends it and waits for it, which is why the
    // count below can be read straight away.
    document->CancelTasks();
    EXPECT_EQ(probe->stepsReturned.load(), 2);
}

TEST(DocumentEditing, WantsNotificationTestsEitherWord)
{
    Document document;
    document.notificationMask[0] = 1u << 12;
    document.notificationMask[1] = 1u << 2;
    EXPECT_TRUE(document.WantsNotification(1u << 12, 0));
    EXPECT_TRUE(document.WantsNotification(0, 1u << 2));
    // Neighbouring bits in both words do not match, and an empty request matches nothing.
    EXPECT_FALSE(document.WantsNotification(1u << 13, 1u << 3));
    EXPECT_FALSE(document.WantsNotification(0, 0));
}

TEST(DocumentEditing, PostedSchemeEventsCarryTheirRange)
{
    RecordingWatcher watcher;
    auto document = std::make_shared<Document>();
    document->AddWatcher(&watcher);
    document->PostHighlightChanged(3, 9);
    document->NotifyStylesChanged(0, 4);
    document->PostPairChanged();
    document->PostFoldChanged();
    document->PostOutlineChanged();
    // All five calls reach the watcher through Post, including the one whose name begins with
    // Notify.
    EXPECT_EQ(watcher.callsOf(Kind::Post).size(), 5u);
    EXPECT_EQ(watcher.eventTypes(), (std::vector<int>{DocEvent::HighlightChanged, DocEvent::StylesChanged,
                                                      DocEvent::PairChanged, DocEvent::FoldChanged,
                                                      DocEvent::OutlineChanged}));
    // Type 0 selects the events of every type in order of arrival, so index 4 is the outline
    // event.
    const auto events = watcher.eventsAs<SciSchemeChangeEvent>(0);
    EXPECT_EQ(events[0]->start, 3);
    EXPECT_EQ(events[0]->end, 9);
    // Events posted without a range carry -1 at both ends.
    EXPECT_EQ(events[4]->start, -1);
    EXPECT_EQ(events[4]->end, -1);
}

TEST(DocumentEditing, GroupSummarySpansEveryChange)
{
    RecordingWatcher watcher;
    auto document = std::make_shared<Document>();
    // Inserted before the watcher is added, so the only summary it hears is that of the group
    // below.
    document->InsertString(0, std::string(100, '.'));
    document->AddWatcher(&watcher);
    {
        UndoGroupGuard group(*document, "Edit");
        document->InsertString(50, "abcd");  // [50, 54)
        document->DeleteChars(20, 10);       // before it: the span starts at 20, its end moves to 44
        document->InsertString(80, "xy");    // after it: the span grows to [20, 82)
    }
    const auto groups = watcher.eventsAs<SciTextMultiChangeEvent>(DocEvent::TextMultiChanged);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->start, 20);
    EXPECT_EQ(groups[0]->end, 82);
    EXPECT_EQ(groups[0]->inserted, 6);
    EXPECT_EQ(groups[0]->deleted, 10);
    EXPECT_EQ(groups[0]->count, 3);
}

// A snippet whose fields are plain ranges; stop k owns field k.
class TestSnippet : public SnippetSession
{
public:
    int CurrentStop() const override { return current; }
    int StopCount() const override { return int(fields.size()); }
    // Both ends count as inside, so typing directly at the end of the active field keeps the
    // session alive.
    bool InActiveField(int64_t position) const override
    {
        const auto& field = fields[size_t(current)];
        return position >= field.first && position <= field.second;
    }
    // Only a start behind the position moves, while an end at the position moves too, so text
    // inserted at either edge of a field becomes part of it. Inserting 2 bytes at 3 turns {2, 5}
    // into {2, 7} and {10, 12} into {12, 14}.
    void ShiftFields(int64_t position, int64_t inserted, int64_t deleted) override
    {
        shifted.push_back({position, inserted - deleted});
        for (auto& field : fields) {
            if (field.first > position)
                field.first += inserted - deleted;
            if (field.second >= position)
                field.second += inserted - deleted;
        }
    }
    bool FollowsChanges() const override { return follow; }
    void SetFollowsChanges(bool on) override { follow = on; }
    // Hands out references, so that the caller can move the fields in place.
    void ForEachField(const std::function<void(int64_t&, int64_t&)>& visit) override
    {
        for (auto& field : fields)
            visit(field.first, field.second);
    }

    // Serves as both the current stop and the index of its field, so it must stay below the number
    // of fields.
    int current = 0;
    bool follow = false;
    std::vector<std::pair<int64_t, int64_t>> fields{{2, 5}, {10, 12}};
    std::vector<std::pair<int64_t, int64_t>> shifted;
};

TEST(DocumentEditing, SnippetEndsOnAChangeOutsideItsActiveField)
{
    auto document = std::make_shared<Document>();
    document->InsertString(0, std::string(20, '-'));
    // The document owns the session after the reset. The raw pointer is kept for looking inside
    // and must not be used once the session has ended.
    auto* snippet = new TestSnippet;
    document->snippet.reset(snippet);

    document->InsertString(3, "ab"); // inside field 0: the session moves its own fields
    ASSERT_EQ(document->snippet.get(), snippet);
    EXPECT_EQ(snippet->shifted.size(), 1u);
    EXPECT_EQ(snippet->fields[1], (std::pair<int64_t, int64_t>{12, 14}));

    // The active field is {2, 7} by now, and position 18 lies beyond it.
    document->InsertString(18, "z"); // outside it: the session ends
    EXPECT_EQ(document->snippet, nullptr);
}

TEST(DocumentEditing, SnippetAtItsLastStopEndsOnAnyChange)
{
    auto document = std::make_shared<Document>();
    document->InsertString(0, std::string(20, '-'));
    auto* snippet = new TestSnippet;
    // The second of two stops, hence the last. Position 11 is inside its field {10, 12}, yet the
    // session ends.
    snippet->current = 1;
    document->snippet.reset(snippet);
    document->InsertString(11, "a");
    EXPECT_EQ(document->snippet, nullptr);
}

TEST(DocumentEditing, FollowingSnippetIsMovedByTheDocument)
{
    auto document = std::make_shared<Document>();
    document->InsertString(0, std::string(20, '-'));
    auto* snippet = new TestSnippet;
    snippet->follow = true;
    document->snippet.reset(snippet);

    // A following session survives a change outside its active field. The four spaces move the
    // fields to {6, 9} and {14, 16}.
    document->InsertString(0, "    ");   // outside the active field, before every field
    // The deletion covers [15, 17), and the end of field 1 at 16 falls within it, so that end
    // drops to 15, where the deletion starts.
    document->DeleteChars(15, 2);        // inside field 1 (now [14, 16)): its end clamps in
    ASSERT_EQ(document->snippet.get(), snippet);
    // The document moved the fields itself; the session's own ShiftFields was not called, which
    // would have shifted them twice.
    EXPECT_TRUE(snippet->shifted.empty());
    EXPECT_EQ(snippet->fields[0], (std::pair<int64_t, int64_t>{6, 9}));
    EXPECT_EQ(snippet->fields[1], (std::pair<int64_t, int64_t>{14, 15}));
}

} // namespace


// A text the in-memory buffer cannot hold is refused before the undo history, the line index or
// the watchers hear of it: the document stays exactly as it was and still works.
TEST(DocumentEditing, InsertionTheBufferCannotHoldLeavesTheDocumentAsItWas)
{
    RecordingWatcher watcher; // outlives the document, which still holds it at the end
    auto document = std::make_shared<Document>();
    const std::string original = "one\ntwo\n" + std::string(1 << 20, 'x');
    ASSERT_TRUE(document->InsertString(0, original));
    // The first insert must leave no undo step, or the CanUndo check below could not show that a
    // refused insert adds none.
    document->DeleteUndoHistory();
    document->AddWatcher(&watcher);
    const int64_t lines = document->Lines();

    // Run after each kind of refusal. It compares the text, the line count, the undo history and
    // the events, since a partly applied insert could show in just one of them.
    const auto expectUnchanged = [&] {
        EXPECT_EQ(plainText(*document), original);
        EXPECT_EQ(document->Lines(), lines);
        EXPECT_FALSE(document->CanUndo());
        EXPECT_TRUE(watcher.events().empty());
    };

    // Beyond what a 32-bit gap array counts: refused before a byte of the source is read.
    const char source[] = "never read past here";
    // The stated length is 2^31, one more than a signed 32-bit count can hold, while the array has
    // only a few bytes.
    EXPECT_FALSE(document->ReplaceRange(4, int64_t(1) << 31, source, 0));
    // A replacement is refused as a whole: the 5 bytes it was to delete must still be there.
    EXPECT_FALSE(document->ReplaceRange(0, (int64_t(1) << 31) + 10, source, 5));
    expectUnchanged();

    if (addressSpaceCanBeLimited) {
        // The memory for the growth is refused by the system.
        const std::string big(size_t(256) << 20, '\n');
        // Reading the flag resets it. This call discards whatever the refusals above left, so that
        // the true below can only come from the insert under the limit.
        document->TakeRoomRefusal();
        AddressSpaceLimit limit(int64_t(64) << 20);
        ASSERT_TRUE(limit.isSet());
        const bool inserted = document->InsertString(4, big);
        // Lifted before any expectation runs, because reporting a failure needs memory too.
        limit.lift();
        EXPECT_FALSE(inserted);
        // Told apart from the other refusals: the message layer reports it as out of memory.
        EXPECT_TRUE(document->TakeRoomRefusal());
        // The first call took the flag, so a second one finds nothing.
        EXPECT_FALSE(document->TakeRoomRefusal());
        expectUnchanged();
    }

    // Still a working document.
    ASSERT_TRUE(document->InsertString(4, "new\n"));
    EXPECT_EQ(document->Lines(), lines + 1);
    // A single step brings the original back, so the refused inserts left nothing behind in the
    // history.
    EXPECT_EQ(document->UndoStep(false, nullptr, false), UndoStepResult::Replayed);
    EXPECT_EQ(plainText(*document), original);
}

