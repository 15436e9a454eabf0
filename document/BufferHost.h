#pragma once

class PerLineData;
class QThreadPool;
class LineChangeStates;
class WideLineEnds;

// What a text buffer needs of the document that owns it: the per-line data and the line change
// states that follow its lines, whether the undo history collects (new and changed lines are then
// marked as changed since load), and whether a save is running (the large-file store then makes no
// snapshots). A buffer without a host keeps only its text and line index.
class BufferHost
{
public:
    // Either may be null while the document has none.
    virtual PerLineData* PerLine() = 0;
    virtual LineChangeStates* LineStates() = 0;
    virtual bool IsCollectingUndo() const = 0;
    virtual bool IsSaving() const = 0;
    // Threads that may scan a large insertion for its line starts beside the calling thread;
    // null scans on the calling thread only.
    virtual QThreadPool* ScanPool() { return nullptr; }
    // ---- Wide line ends ----
    // The line ends of a text held in UTF-16 or UTF-32 (whole code units); null for line ends
    // of one byte.
    virtual const WideLineEnds* WideEnds() const { return nullptr; }

protected:
    ~BufferHost() = default;
};
