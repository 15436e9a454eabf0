#pragma once
// The notification events a document builds for its editors' text widget. Each is created as a
// shared object (event and counts in one block, std::make_shared) so that the widget's queue can
// keep it after the synchronous delivery to the watchers.

#include <QEvent>

#include <cstdint>
#include <memory>

using SharedEvent = std::shared_ptr<QEvent>;

// Event type numbers; the text widget dispatches on them.
namespace DocEvent {
enum Type : int {
    HighlightChanged = 1007,   // SciSchemeChangeEvent: highlight layer or scanner marks changed
    FindResultsScanned = 1013, // SciHighlightEvent, scanner 2
    MarksScanned = 1014,       // SciHighlightEvent, scanner 1
    WordUnderCaretScanned = 1015, // SciHighlightEvent, scanner 0
    MarkerAdded = 1023,        // SciMarginChangeEvent
    MarkerDeleted = 1024,      // SciMarginChangeEvent, line -1 = all lines
    ChangeMarksCleared = 1025, // SciMarginChangeEvent, line -1
    MarginStyleChanged = 1026, // SciMarginChangeEvent
    MarginTextChanged = 1027,  // SciMarginChangeEvent
    SaveStateChanged = 1034,   // SciSaveStateChangeEvent
    AttributesChanged = 1035,  // SciSchemeChangeEvent
    FoldChanged = 1036,        // SciSchemeChangeEvent, -1, -1
    OutlineChanged = 1037,     // SciSchemeChangeEvent, -1, -1
    PairChanged = 1038,        // SciSchemeChangeEvent, -1, -1
    StylesChanged = 1039,      // SciSchemeChangeEvent
    ScrollbarMarksSet = 1040,  // SciScrollbarMarkEvent
    ScrollbarMarksRemoved = 1041, // SciScrollbarMarkEvent
    Dropped = 1043,            // reserved: the engine drops it, nothing posts it
    TextChanged = 1044,        // SciTextChangeEvent
    TextMultiChanged = 1045,   // SciTextMultiChangeEvent
    TryModifyReadOnly = 1046,  // SciTryModifyReadOnlyEvent
};
} // namespace DocEvent

// A range of styles, attributes or highlights changed; -1, -1 for "everything of this kind".
class SciSchemeChangeEvent : public QEvent
{
public:
    SciSchemeChangeEvent(int type, int64_t start, int64_t end);
    ~SciSchemeChangeEvent() override;

    // The range's end is stored before its start.
    int64_t end;
    int64_t start;
};

// A line's margin changed (markers, margin text or style); line -1 means every line.
class SciMarginChangeEvent : public QEvent
{
public:
    SciMarginChangeEvent(int type, int32_t line);
    ~SciMarginChangeEvent() override;

    int32_t line;
};

class SciSaveStateChangeEvent : public QEvent
{
public:
    explicit SciSaveStateChangeEvent(bool dirty);
    ~SciSaveStateChangeEvent() override;

    bool dirty;
};

class SciScrollbarMarkEvent : public QEvent
{
public:
    explicit SciScrollbarMarkEvent(int type);
    ~SciScrollbarMarkEvent() override;
};

// One text change, announced right after it was made.
class SciTextChangeEvent : public QEvent
{
public:
    SciTextChangeEvent(int64_t position, int64_t virtualSpace, int64_t linesAdded, int64_t inserted, int64_t deleted);
    ~SciTextChangeEvent() override;

    int64_t position;
    int64_t virtualSpace;
    int64_t linesAdded;
    int64_t inserted;
    int64_t deleted;
};

// The changes of one outermost undo group, announced when it closes.
class SciTextMultiChangeEvent : public QEvent
{
public:
    // A fresh event: no changes, start INT64_MAX, end -1.
    SciTextMultiChangeEvent();
    ~SciTextMultiChangeEvent() override;

    int64_t linesAfter = 0;
    int64_t inserted = 0;      // sum over the changes
    int64_t deleted = 0;       // sum over the changes
    int64_t start = INT64_MAX; // lowest changed position
    int64_t end = -1;          // end of the changed span
    int64_t linesBefore = 0;
    int64_t count = 0;         // number of changes
};

class SciTryModifyReadOnlyEvent : public QEvent
{
public:
    SciTryModifyReadOnlyEvent();
    ~SciTryModifyReadOnlyEvent() override;
};

// A mark scanner completed its scan (types 1013 to 1015, one per scanner).
class SciHighlightEvent : public QEvent
{
public:
    explicit SciHighlightEvent(int type);
    ~SciHighlightEvent() override;
};
