// Editing and change notification: the one modification primitive, the coalescing of contiguous
// changes into one pending change, its flush into every per-position structure, and the events
// the watchers receive.

#include "document/Document.h"

#include "document/AttributeRuns.h"
#include "document/CSuperBufferBase.h"
#include "document/ChangeTimeLayer.h"
#include "document/ColumnChunks.h"
#include "document/CompleteAnalyzerInterface.h"
#include "document/DocWatcher.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/HighlightLayers.h"
#include "document/IndentAnalyzerInterface.h"
#include "document/LanguageHostInterface.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/MarkScanner.h"
#include "document/OutlineAnalyzerInterface.h"
#include "document/PairAnalyzerInterface.h"
#include "document/SnippetSession.h"
#include "document/UndoGroupGuard.h"
#include "document/UndoHistory.h"

#include <algorithm>
#include <cstring>

namespace {

// Notification-mask bits of the text widget's signals the document tests itself.
constexpr int TextChangedBit = 40;
constexpr int TryModifyReadOnlyBit = 42;

constexpr int64_t NoPendingChange = INT64_MIN;

// Clears modifying however ReplaceRange leaves (a buffer may throw on a change it cannot hold).
struct ModifyingScope
{
    explicit ModifyingScope(int32_t& flag) : flag(flag) { flag = 1; }
    ~ModifyingScope() { flag = 0; }
    int32_t& flag;
};

// Where a position lands after text [position, position + deleted) became inserted bytes.
int64_t movedByChange(int64_t at, const ModificationRecord& change)
{
    if (at < change.position)
        return at;
    if (at >= change.position + change.deleted)
        return at + change.inserted - change.deleted;
    return change.position;
}

bool maskBit(const uint32_t mask[2], int bit)
{
    return (mask[bit / 32] >> (bit % 32)) & 1u;
}

} // namespace

bool Document::ReplaceRange(int64_t position, int64_t insertLength, const char* text, int64_t deleteLength)
{
    if (text && insertLength == -1)
        insertLength = int64_t(std::strlen(text));
    if (deleteLength <= 0 && insertLength <= 0)
        return false;
    // Every argument is checked before anything happens: a negative position or length would
    // corrupt the buffer and its line index.
    const int64_t length = Length();
    if (position < 0 || position > length || deleteLength < 0 || deleteLength > length - position
        || insertLength < 0 || (insertLength > 0 && !text))
        return false;

    TryModifyReadOnly();
    if (modifying)
        return false;
    ModifyingScope scope(modifying);
    if (readOnly)
        return false;
    // Making room may move the buffer's storage, which the analysis and scanner tasks read:
    // they stop first (the undo group below keeps them stopped until the change is done).
    const bool outermost = groupDepth == 0;
    if (outermost)
        CancelTasks();
    // The buffer's room is made before the record, the undo history or the line index change,
    // so a text it cannot hold is refused with the document exactly as it was.
    if (!ReserveRoom(insertLength - deleteLength)) {
        if (outermost)
            RestartTasks();
        return false;
    }

    const char* name = deleteLength > 0 ? (insertLength > 0 ? "Replace Text" : "Delete Text") : "Insert Text";
    UndoGroupGuard group(*this, name);

    const int64_t linesBefore = Lines();
    change = ModificationRecord();
    change.position = position;
    change.virtualSpace = virtualSpaceFill;
    change.inserted = insertLength;
    change.deleted = deleteLength;
    change.firstLine = LineFromPosition(position);
    change.lastLine = deleteLength > 0 ? LineFromPosition(position + deleteLength) : change.firstLine;
    change.lfAfterCr = buffer->CompletesCrLf(position, text, insertLength);
    change.text = insertLength > 0 ? text : nullptr;

    CoalesceChange(change);
    undo->AddAction(change);
    buffer->ApplyModification(change);
    columnChunks->TextChanged(change);
    change.linesAdded = Lines() - linesBefore;
    if (change.linesAdded != 0 && undo->IsCollecting() && !undo->IsSuspended())
        undo->AddLineShift(change.linesAdded);
    NotifyTextChanged(change);
    group.close();
    return true;
}

bool Document::ReserveRoom(int64_t growth)
{
    if (buffer->ReserveGrowth(growth))
        return true;
    roomRefused = true;
    return false;
}

bool Document::TakeRoomRefusal()
{
    const bool refused = roomRefused;
    roomRefused = false;
    return refused;
}

bool Document::InsertString(int64_t position, const std::string& text)
{
    return ReplaceRange(position, int64_t(text.size()), text.data(), 0);
}

bool Document::InsertText(int64_t position, const char* text, int64_t length)
{
    return ReplaceRange(position, length, text, 0);
}

bool Document::DeleteChars(int64_t position, int64_t length)
{
    return ReplaceRange(position, 0, nullptr, length);
}

void Document::TryModifyReadOnly()
{
    if (!readOnly || notifyingReadOnly)
        return;
    notifyingReadOnly = 1;
    if (maskBit(notificationMask, TryModifyReadOnlyBit))
        NotifyWatchers(std::make_shared<SciTryModifyReadOnlyEvent>());
    notifyingReadOnly = 0;
}

void Document::CoalesceChange(const ModificationRecord& record)
{
    if (pendingChange.position != NoPendingChange
        && pendingChange.position + pendingChange.inserted == record.position) {
        // A contiguous continuation, as when typing.
        pendingChange.inserted += record.inserted;
        pendingChange.deleted += record.deleted;
        return;
    }
    if (pendingChange.position != NoPendingChange)
        FlushPendingChange(pendingChange);
    pendingChange = ModificationRecord();
    pendingChange.position = record.position;
    pendingChange.virtualSpace = record.virtualSpace;
    pendingChange.inserted = record.inserted;
    pendingChange.deleted = record.deleted;
}

void Document::FlushPendingChange(const ModificationRecord& record)
{
    // The record is usually pendingChange itself, which is cleared at the end.
    const int64_t position = record.position;
    const int64_t inserted = record.inserted;
    const int64_t deleted = record.deleted;

    SciTextMultiChangeEvent& multi = *multiChange;
    multi.start = std::min(multi.start, position);
    if (multi.end <= position) {
        multi.end = position + inserted;
    } else {
        if (deleted > 0) {
            if (position + deleted > multi.end)
                multi.end = position;
            else
                multi.end -= deleted;
        }
        if (inserted > 0)
            multi.end += inserted;
    }
    multi.inserted += inserted;
    multi.deleted += deleted;

    const int64_t delta = inserted - deleted;
    if (delta != 0) {
        if (attributeRuns)
            attributeRuns->ApplyChange(position, deleted, inserted);
        // Each analyzer shifts its own runs in its own insertion mode.
        DocumentAnalyzer* const analyzers[] = {lexer.get(), host.get(), pairs.get(), indenter.get(),
                                               folder.get(), outliner.get(), completer.get()};
        for (DocumentAnalyzer* analyzer : analyzers)
            if (analyzer)
                analyzer->Shift(position, delta);
        if (changeTimes)
            changeTimes->Shift(position, delta);
        highlights->Shift(position, delta);
        for (const std::unique_ptr<MarkScanner>& scanner : scanners)
            scanner->Shift(position, delta);
    }
    analysisStart = std::min(analysisStart, position);

    for (DocWatcher* watcher : watcherCopy())
        watcher->Modified(record);
    pendingChange.position = NoPendingChange;
}

void Document::NotifyTextChanged(const ModificationRecord& record)
{
    multiChange->count += 1;
    AdjustForChange(record);
    if (!maskBit(notificationMask, TextChangedBit))
        return;
    // Inside one undo group only the first change is announced by itself.
    if (coalesceTextChanges && multiChange->count > 1)
        return;
    NotifyWatchers(std::make_shared<SciTextChangeEvent>(record.position, record.virtualSpace, record.linesAdded,
                                                        record.inserted, record.deleted));
}

void Document::AdjustForChange(const ModificationRecord& record)
{
    if (snippet) {
        if (snippet->FollowsChanges()) {
            // Re-indenting inside a snippet: the fields move with the text instead of ending it.
            snippet->ForEachField([&record](int64_t& start, int64_t& end) {
                start = movedByChange(start, record);
                end = movedByChange(end, record);
            });
        } else if (snippet->CurrentStop() == snippet->StopCount() - 1 || !snippet->InActiveField(record.position)) {
            snippet.reset();
        } else {
            snippet->ShiftFields(record.position, record.inserted, record.deleted);
        }
    }
    for (DocWatcher* watcher : watcherCopy())
        watcher->TextChanged(record);
}

void Document::BeginGroupNotify()
{
    multiChange->linesBefore = Lines();
    for (DocWatcher* watcher : watcherCopy())
        watcher->GroupStarted();
}

void Document::EndGroupNotify()
{
    if (pendingChange.position != NoPendingChange)
        FlushPendingChange(pendingChange);
    multiChange->linesAfter = Lines();
    const std::shared_ptr<SciTextMultiChangeEvent> finished = std::move(multiChange);
    multiChange = std::make_shared<SciTextMultiChangeEvent>();
    NotifyWatchers(finished);
}

void Document::PostSaveStateChange(bool clean)
{
    if (clean)
        MarkAllLinesSaved();
    NotifyWatchers(std::make_shared<SciSaveStateChangeEvent>(!clean));
}

std::vector<DocWatcher*> Document::watcherCopy() const
{
    SpinLockGuard guard(watcherLock);
    return watchers;
}

void Document::NotifyWatchers(const SharedEvent& event)
{
    for (DocWatcher* watcher : watcherCopy())
        watcher->Notify(event);
}

void Document::PostToWatchers(const SharedEvent& event)
{
    for (DocWatcher* watcher : watcherCopy())
        watcher->Post(event);
}

bool Document::WantsNotification(uint32_t low, uint32_t high) const
{
    return (low & notificationMask[0]) || (high & notificationMask[1]);
}

void Document::NotifyStylesChanged(int64_t start, int64_t end)
{
    InvalidateAnalyses(start, end);
    PostToWatchers(std::make_shared<SciSchemeChangeEvent>(DocEvent::StylesChanged, start, end));
}

void Document::PostPairChanged()
{
    PostToWatchers(std::make_shared<SciSchemeChangeEvent>(DocEvent::PairChanged, -1, -1));
}

void Document::PostFoldChanged()
{
    PostToWatchers(std::make_shared<SciSchemeChangeEvent>(DocEvent::FoldChanged, -1, -1));
}

void Document::PostOutlineChanged()
{
    PostToWatchers(std::make_shared<SciSchemeChangeEvent>(DocEvent::OutlineChanged, -1, -1));
}

void Document::PostHighlightChanged(int64_t start, int64_t end)
{
    PostToWatchers(std::make_shared<SciSchemeChangeEvent>(DocEvent::HighlightChanged, start, end));
}
