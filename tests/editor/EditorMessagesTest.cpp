/*
 * Drives the editor through numbered messages: a test calls send with an id and up to two
 * arguments, then compares the returned QVariant and the state it changed in the editor or its
 * document. Masks, open undo groups, recording and the failure status persist between sends, so
 * the order of the calls matters. Two subclasses of HeadlessEngine step in at virtual methods, one
 * to throw from inside a handler and one to record which ids are passed on as keyboard commands.
 */
#include "document/Document.h"
#include "document/UndoHistory.h"
#include "editor/EditGuard.h"
#include "editor/EngineEvents.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

// Recording needs this bit as well as startRecording; with either one missing nothing is posted.
constexpr uint64_t MacroRecordMask = uint64_t(1) << 20;

// ASSERT_TRUE needs a function that returns void, and a failure leaves this helper but not the
// test that called it.
void insert(Editor& editor, int64_t position, const std::string& text)
{
    EditGuard guard(&editor, "Insert Text", 12, 2);
    ASSERT_TRUE(editor.document()->InsertText(position, text.data(), int64_t(text.size())));
}

} // namespace

TEST(EditorMessages, IdsWithoutHandlerAnswerInvalidAndChangeNothing)
{
    HeadlessEngine engine;
    insert(engine, 0, "text");
    // Both ids outside the handled range and gaps within it have to fall through: 2250, for
    // instance, lies between 2170 and 2324, which are used further down.
    for (int id : {9999, 2250, 0, -1, 2000, 3000, 3003, 20000, 40000}) {
        EXPECT_FALSE(engine.send(id, 1, 2).isValid()) << id;
        // An unknown id is not a failure, so the status must stay 0.
        EXPECT_EQ(engine.failureStatus(), 0) << id;
    }
    EXPECT_EQ(engine.send(Message::length).toLongLong(), 4);
}

TEST(EditorMessages, CallerValuesAreKeptAndReturned)
{
    HeadlessEngine engine;
    // Setter id, getter id, the value of a new editor and the value to store. The two values
    // differ in each row, so a setter that did nothing would be noticed.
    struct Case
    {
        int set, get;
        QVariant initial, value;
    } cases[] = {
        {2146, 2147, 0, 41},         {2148, 2149, 0, -7},         {2406, 2407, 2, 9},
        {2467, 2468, true, false},   {2622, 2623, 0, 123},        {2384, 2385, true, false},
        {2386, 2387, -1, 8},         {2382, 2383, 0, 1},          {2380, 2381, false, true},
        {30045, 30044, true, false},
    };
    for (const Case& c : cases) {
        // The rows share one engine, so this also catches an earlier setter that changed the value
        // of a later row.
        EXPECT_EQ(engine.send(c.get), c.initial) << c.get;
        engine.send(c.set, c.value);
        EXPECT_EQ(engine.send(c.get), c.value) << c.get;
    }
    // These two checks read state that the loop has written, so they must come after it.
    EXPECT_EQ(engine.send(Message::viewMode).toInt(), 1);
    EXPECT_FALSE(engine.document()->coalesceTextChanges);
    // The cursor override is shown at once.
    ASSERT_FALSE(engine.cursors.empty());
    // 8 is the value sent by the row with ids 2386 and 2387.
    EXPECT_EQ(engine.cursors.back(), 8);
}

TEST(EditorMessages, UndoStateMessagesFollowTheHistoryAndReadOnly)
{
    HeadlessEngine engine;
    EXPECT_FALSE(engine.send(Message::canUndo).toBool());
    EXPECT_FALSE(engine.send(Message::isModified).toBool());
    insert(engine, 0, "abc");
    EXPECT_TRUE(engine.send(Message::canUndo).toBool());
    EXPECT_TRUE(engine.send(Message::isModified).toBool());
    engine.send(Message::markSaved);
    EXPECT_FALSE(engine.send(Message::isModified).toBool());
    // Undoes the single step, so there is now something to redo.
    engine.document()->UndoStep(false, &engine, true);
    EXPECT_TRUE(engine.send(Message::canRedo).toBool());

    // A read-only document can neither be undone nor redone, whatever its history holds.
    insert(engine, 0, "xx");
    insert(engine, 0, "yy");
    engine.document()->UndoStep(false, &engine, true);
    // "xx" is left to undo and "yy" to redo, so the two false answers below can come from the
    // read-only flag alone.
    ASSERT_TRUE(engine.document()->CanUndo() && engine.document()->CanRedo());
    engine.send(Message::setDocumentReadOnly, true);
    EXPECT_TRUE(engine.send(Message::isReadOnly).toBool());
    EXPECT_FALSE(engine.send(Message::canUndo).toBool());
    EXPECT_FALSE(engine.send(Message::canRedo).toBool());
    // Lifted before the history is cleared; otherwise the last two checks would be false because
    // of the flag, whatever clearing did.
    engine.send(Message::setDocumentReadOnly, false);

    // A handled message without a result answers the int 0, whereas an id without a handler
    // answers an invalid value.
    EXPECT_EQ(engine.send(Message::setUndoEnabled, false), QVariant(int(0)));
    EXPECT_FALSE(engine.send(Message::isUndoCollecting).toBool());
    engine.send(Message::setUndoEnabled, true);
    engine.send(Message::clearUndoHistory);
    EXPECT_FALSE(engine.send(Message::canUndo).toBool());
    EXPECT_FALSE(engine.send(Message::canRedo).toBool());
}

TEST(EditorMessages, UndoGroupMessagesMakeOneStepNamedByTheFirstName)
{
    HeadlessEngine engine;
    engine.send(Message::openUndoGroup, QByteArray("Outer"));
    engine.send(Message::openUndoGroup, QByteArray("Inner"));
    engine.document()->InsertText(0, "ab", 2);
    // Brings the depth from 2 to 1, so "cd" still falls into the open outer group and shares the
    // record with "ab".
    engine.send(Message::closeUndoGroup);
    engine.document()->InsertText(2, "cd", 2);
    engine.send(Message::closeUndoGroup);
    engine.send(Message::closeUndoGroup); // nothing open: ignored
    const UndoHistory& history = *engine.document()->undo;
    ASSERT_EQ(history.RecordCount(), 1);
    EXPECT_EQ(undoNameOfId(history.RecordAt(0).nameId), QByteArray("Outer"));
    // The surplus close must not take the depth to -1, or the next group would not count properly.
    EXPECT_EQ(engine.document()->groupDepth, 0);
}

TEST(EditorMessages, SavingFlagRefusesSnapshots)
{
    HeadlessEngine engine;
    engine.send(Message::beginSaving);
    // The flag is kept on the document, not on the editor that received the message.
    EXPECT_TRUE(engine.document()->snapshotsRefused);
    engine.send(Message::endSaving);
    EXPECT_FALSE(engine.document()->snapshotsRefused);
}

TEST(EditorMessages, SubscriptionsWriteTheEditorAndDocumentMasks)
{
    HeadlessEngine engine;
    // Bits 42, 20 and 0 touch both halves of the mask: the document's word 0 gets bits 20 and 0,
    // and word 1 gets bit 42 - 32 = 10.
    const uint64_t bits = (uint64_t(1) << 42) | (uint64_t(1) << 20) | 1;
    engine.send(Message::subscribeEvents, QVariant::fromValue(qulonglong(bits)));
    EXPECT_EQ(engine.notificationMask(), bits);
    EXPECT_EQ(engine.document()->notificationMask[0], uint32_t(bits));
    EXPECT_EQ(engine.document()->notificationMask[1], uint32_t(bits >> 32));
    // Takes away the given bit and leaves the others, so word 0 is down to bit 20.
    engine.send(Message::unsubscribeEvents, QVariant::fromValue(qulonglong(1)));
    EXPECT_EQ(engine.notificationMask(), bits & ~uint64_t(1));
    EXPECT_EQ(engine.document()->notificationMask[0], uint32_t(1) << 20);
}

TEST(EditorMessages, MacroRecordingPostsOnlyRecordableIdsWhenSubscribed)
{
    HeadlessEngine engine;
    engine.send(Message::startRecording);
    engine.send(Message::clearText);
    EXPECT_TRUE(engine.eventsOf(EngineEvent::MacroRecord).empty()) << "not subscribed";

    engine.send(Message::subscribeEvents, QVariant::fromValue(qulonglong(MacroRecordMask)));
    // The explicit length keeps the zero byte and the "c" behind it; without it the array would
    // end after "ab".
    QByteArray bytes("ab\0c", 4);
    engine.send(Message::replaceSelectedBytes, bytes, 7);
    bytes[0] = 'X'; // the record holds its own copy
    engine.send(Message::setDocumentReadOnly, true); // not recordable
    engine.send(Message::stopRecording);
    // Sent after stopRecording, so it must not add a second record.
    engine.send(Message::replaceSelectedBytes, QByteArray("after"));
    const auto records = engine.eventsOf(EngineEvent::MacroRecord);
    // Of the messages sent since subscribing, the first replaceSelectedBytes is the one that
    // counts.
    ASSERT_EQ(records.size(), 1u);
    const auto& record = static_cast<const SciMacroRecordEvent&>(*records[0]);
    // The record carries the numeric id of the message that was sent.
    EXPECT_EQ(record.message, 2170);
    EXPECT_EQ(record.wParam.toByteArray(), QByteArray("ab\0c", 4));
    EXPECT_EQ(record.lParam.toInt(), 7);
}

TEST(EditorMessages, SharedDocumentTravelsAsATypedValue)
{
    HeadlessEngine first;
    HeadlessEngine second;
    insert(first, 0, "shared");
    const QVariant document = first.send(Message::sharedDocument);
    // The value carries the shared reference under its own type, not as a bare address in a
    // number.
    ASSERT_TRUE(document.canConvert<DocumentRef>());
    EXPECT_EQ(second.send(Message::shareDocument, document), QVariant(int(0)));
    // Compares addresses: both editors hold the same object, not equal copies.
    EXPECT_EQ(second.document(), first.document());
    EXPECT_EQ(second.send(Message::length).toLongLong(), 6);
    // No document, or something that is not one, gives a new empty document.
    for (const QVariant& none : {QVariant(), QVariant(qulonglong(0x1234))}) {
        second.send(Message::shareDocument, none);
        EXPECT_NE(second.document(), first.document());
        EXPECT_EQ(second.send(Message::length).toLongLong(), 0);
    }
}

namespace {

// An engine with one extra command that edits inside a guard pair and then fails.
class FailingEngine : public HeadlessEngine
{
public:
    static constexpr int FailingCommand = 39999;
    bool outOfMemory = true;

    // Other messages go to the base class. For its own id, the throw unwinds both guards, inner
    // before outer, before the exception gets to the code that turns it into a status.
    QVariant WndProc(int message, const QVariant& wParam, const QVariant& lParam) override
    {
        if (message != FailingCommand)
            return HeadlessEngine::WndProc(message, wParam, lParam);
        EditGuard outer(this, "Failing", 12, 2);
        EditGuard inner(this, "Inner", 12, 2);
        document()->InsertText(0, "partial", 7);
        // Stored in a member because the throw that follows ends the locals. Read while both
        // guards are open, so it shows the effect of opening them.
        generationInside = document()->taskGeneration.load();
        if (outOfMemory)
            throw std::bad_alloc();
        throw std::runtime_error("failed");
    }
    int generationInside = 0;
};

} // namespace

TEST(EditorMessages, FailingHandlerLeavesStatusAndClosesItsGuards)
{
    // Running out of memory gives status 2, the other exception status 1.
    struct Case
    {
        bool outOfMemory;
        int status;
    } cases[] = {{true, 2}, {false, 1}};
    for (const Case& c : cases) {
        FailingEngine engine;
        engine.outOfMemory = c.outOfMemory;
        const int generationBefore = engine.document()->taskGeneration.load();
        // The exception must not come out of send; the caller gets the int 0, as after a message
        // without a result.
        EXPECT_EQ(engine.send(FailingEngine::FailingCommand), QVariant(int(0)));
        EXPECT_EQ(engine.send(Message::failureStatus).toInt(), c.status);
        EXPECT_EQ(engine.send(Message::failureStatus).toInt(), c.status) << "kept until reset";
        // Guards closed: no group open, one undo step, the tasks cancelled once and restarted.
        EXPECT_EQ(engine.document()->groupDepth, 0);
        EXPECT_EQ(engine.selection().updateDepth, 0);
        // Two guards were opened, but the tasks were cancelled once.
        EXPECT_EQ(engine.generationInside, generationBefore + 1);
        EXPECT_EQ(engine.document()->undo->RecordCount(), 1);
        // The history keeps a depth of its own, which must be back at 0 as well as the document's.
        EXPECT_EQ(engine.document()->undo->Depth(), 0);
        // Reading the status does not clear it, so the caller has to set it back.
        engine.send(Message::setFailureStatus, 0);
        EXPECT_EQ(engine.send(Message::failureStatus).toInt(), 0);
        // The edit made before the throw is not rolled back: the seven bytes of "partial" stay,
        // held by the one undo record.
        EXPECT_EQ(engine.send(Message::length).toLongLong(), 7);
    }
}

namespace {

// Records the ids in place of running the commands. Returning the sum of the arguments lets the
// caller see that both arrived: 3 and 4 give 7.
class KeyCommandEngine : public HeadlessEngine
{
public:
    QVariant KeyCommand(int message, const QVariant& wParam, const QVariant& lParam) override
    {
        commands.push_back(message);
        return wParam.toInt() + lParam.toInt();
    }
    std::vector<int> commands;
};

} // namespace

TEST(EditorMessages, KeyboardCommandIdsReachKeyCommandWithBothArguments)
{
    KeyCommandEngine engine;
    const std::vector<int> keyIds = {2324, 2330, 2333, 2334, 2340, 2344, 2469, 20001, 20002, 20182, 20194};
    for (int id : keyIds)
        EXPECT_EQ(engine.send(id, 3, 4).toInt(), 7) << id;
    // Direct neighbours of keyboard ids, such as 2323 before 2324 and 20195 after 20194, so a
    // range drawn one too wide is caught.
    for (int id : {2323, 2331, 2339, 2345, 20003, 20181, 20195})
        engine.send(id, 3, 4);
    // Equality shows that the ids arrived once and in order, and that no neighbour got through.
    EXPECT_EQ(engine.commands, keyIds);
}

TEST(EditorMessages, GroupsOpenedByMessageCloseWithTheEditor)
{
    // Holds the document beyond the inner block, so its state can still be read after the other
    // editor is gone.
    HeadlessEngine keeper;
    {
        HeadlessEngine engine;
        engine.send(Message::shareDocument, keeper.send(Message::sharedDocument));
        engine.send(Message::openUndoGroup, QByteArray("Left Open"));
        // Goes straight to the shared document without a guard, so the depth of 1 comes from the
        // message alone.
        keeper.document()->InsertText(0, "abc", 3);
        EXPECT_EQ(keeper.document()->groupDepth, 1);
    }
    // Destroying the editor must close the group it opened, or the keeper's later edits would all
    // fall into it.
    EXPECT_EQ(keeper.document()->groupDepth, 0);
    EXPECT_EQ(keeper.document()->undo->RecordCount(), 1);
    // The same on a document switch: the group closes on the document it was opened on.
    keeper.send(Message::openUndoGroup);
    keeper.document()->InsertText(0, "d", 1);
    // Keeps the old document alive after the keeper lets go of it in the next line.
    const DocumentRef old = keeper.sharedDocument();
    keeper.send(Message::shareDocument, QVariant());
    EXPECT_EQ(old->groupDepth, 0);
    // "abc" and "d" are separate records, one from each group.
    EXPECT_EQ(old->undo->RecordCount(), 2);
}
