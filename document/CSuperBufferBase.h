#pragma once

#include "document/LineBreakScanner.h"
#include "document/ModificationRecord.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class BufferHost;
class LinePartition;
class Snapshot;
class WideLineEnds;

// A chunk read from a file whose line starts the file reader already found. The document sets it
// around the insertion of that chunk so the buffer neither scans it again nor (in the large-file
// store) copies it.
struct PreScannedChunk
{
    int64_t fileOffset = 0;
    char firstByte = 0;
    char lastByte = 0;
    // Unsigned delta stream of the line starts, relative to the chunk's start; zstd-compressed
    // unless compressed is false (a load that hands its streams over at once).
    QByteArray lineStarts;
    bool compressed = true;
    // Instead of lineStarts, for an insertion whose reader scanned it in parts (on a pool): the
    // streams LineBreakScanner::ScanInParallel gives for the inserted bytes at their position.
    std::vector<QByteArray> textStreams;
};

// The text of a document: its bytes, its 64-bit length and its line index. The document hands
// every change to ApplyModification; the base part brings the line index, the host's per-line
// data and its line change states up to date, and the subclass then changes the bytes.
//
// Changes run on the GUI thread. Worker threads may call the line queries at any time the
// document is not editing; the line index locks itself when it is sparse. Window16 uses one
// scratch per buffer, so only one thread at a time may use it.
class CSuperBufferBase
{
public:
    // Insertions at least this long are scanned for line starts on the host's scan pool too.
    static constexpr int64_t ParallelScanBytes = int64_t(8) << 20;
    // Texts up to this size without a line end (and not following a CR) change only line
    // lengths: typing never scans.
    static constexpr int64_t UnscannedInsert = 64;

    explicit CSuperBufferBase(BufferHost* host);
    virtual ~CSuperBufferBase();
    CSuperBufferBase(const CSuperBufferBase&) = delete;
    CSuperBufferBase& operator=(const CSuperBufferBase&) = delete;

    virtual void ApplyModification(ModificationRecord& record);
    // Makes room for the text to grow by growth bytes before anything of a change is recorded;
    // false when the buffer cannot hold it (too large, or memory refused), with the text as it was.
    virtual bool ReserveGrowth(int64_t growth) { Q_UNUSED(growth); return true; }
    // The document reached its save point: the large-file store re-points its file pieces.
    virtual void RebaseOnFile() {}
    virtual QString FileName() const { return QString(); }
    // The byte at pos, 0 outside [0, Length()).
    virtual char CharAt(int64_t pos) const = 0;
    // Copies up to len bytes from pos into dst; returns the number copied.
    virtual int64_t GetRange(char* dst, int64_t pos, int64_t len) const = 0;
    // True when the text bytes [start, end) equal bytes.
    virtual bool EqualRange(const char* bytes, int64_t start, int64_t end) const = 0;
    // One contiguous stored block holding pos, with its text range [start, end). At or past the
    // length: a zero byte with the range [pos, pos + 1).
    virtual const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) const = 0;
    // 16 readable bytes equal to the text at [pos, pos + 16), zeros past the end; valid until
    // the next call.
    virtual const char* Window16(int64_t pos) = 0;
    virtual void SetFile(const QString& name) { Q_UNUSED(name); }
    virtual std::unique_ptr<Snapshot> TakeSnapshot() = 0;
    // True when some text could not be read back (the large-file store's file was truncated or
    // became unreadable); such text must not be saved.
    virtual bool IsDamaged() const { return false; }
    // True when path names the very file (device and inode) the text is still read from.
    virtual bool ReadsFrom(const QString& path) const { Q_UNUSED(path); return false; }
    // Told by the saving routine after a save committed; verbatim means the file at path now
    // holds the whole text byte for byte.
    virtual void NoteSaved(const QString& path, bool verbatim) { Q_UNUSED(path); Q_UNUSED(verbatim); }

    int64_t Length() const { return m_length; }
    // Changes with every change of the bytes and never repeats, not even for another buffer;
    // never 0. What a reader worked out from the bytes holds while it stays the same.
    uint64_t TextVersion() const { return m_textVersion; }
    int64_t Lines() const;
    int64_t LineFromPosition(int64_t pos) const;
    int64_t LineStart(int64_t line) const;
    int64_t LineEnd(int64_t line) const;
    QByteArray GetLine(int64_t line, bool withEol) const;

    LinePartition& LineIndex() const { return *m_lines; }
    BufferHost* Host() const { return m_host; }
    bool TracksLines() const { return m_trackLines; }
    void SetTrackLines(bool track) { m_trackLines = track; }
    // A new dense index of one empty line (the document resets before a load).
    void ResetLineIndex();

    // ---- Wide line ends ----
    // The line ends of a text held in UTF-16 or UTF-32 are whole code units (the host says
    // which); null when they are single bytes.
    const WideLineEnds* WideEnds() const;
    // Inserting text at pos completes a CR LF pair: the text begins with an LF, a lone CR comes
    // before pos and no LF after it (units of the wide line ends, bytes otherwise).
    bool CompletesCrLf(int64_t pos, const char* text, int64_t len) const;
    // The CR of a CR LF pair starts at pos (units of the wide line ends, bytes otherwise).
    bool CrLfAt(int64_t pos) const;
    // Finds every line start of the text again, after its line ends changed width (the
    // encoding changed); the per-line data and change states follow the lines.
    void RescanLines();

    void SetPreScannedChunk(PreScannedChunk chunk) { m_preScanned = std::move(chunk); }
    void ClearPreScannedChunk() { m_preScanned.reset(); }
    const std::optional<PreScannedChunk>& PreScanned() const { return m_preScanned; }

protected:
    // Line maintenance: the index and, through the host, the per-line data and change states.
    void InsertText(int64_t line, int64_t delta);
    void InsertLineStart(int64_t line, int64_t pos);
    int64_t InsertLines(int64_t line, const QByteArray& stream, bool startsLine, int64_t base = 0, int64_t skip = 0);
    int64_t InsertLines(int64_t line, const std::vector<QByteArray>& streams, bool startsLine, int64_t skip = 0);
    void RemoveLines(int64_t line, int64_t count);
    void SetLineStart(int64_t line, int64_t pos);

    void AddLength(int64_t delta) { m_length += delta; }
    // Fills the scratch from GetRange (zeros past the end) and returns it.
    const char* FillWindow(int64_t pos);

    char m_window[16] = {};

private:
    // Returns the line that holds pos afterwards.
    // before, and the line ends read, are units of wide (when set) and bytes otherwise.
    int64_t RemoveDeletedLines(int64_t pos, int64_t del, int64_t ins, int64_t line, int64_t endLine, char before,
                               const WideLineEnds* wide = nullptr);
    // found: the inserted bytes' line starts as ScanInParallel gives them, when already known.
    void InsertScanned(const ModificationRecord& record, int64_t line, char before,
                       const std::vector<QByteArray>* found = nullptr, const WideLineEnds* wide = nullptr);
    // The line maintenance of a change to a text with wide line ends (after InsertText).
    void ApplyWideLines(const WideLineEnds& wide, const ModificationRecord& record, int64_t line, int64_t endLine);
    // The unit (wide) or byte at pos.
    char LineEndAt(const WideLineEnds* wide, int64_t pos) const;
    void InsertPreScanned(const ModificationRecord& record, int64_t line);
    // Appends the lines of the pre-scanned chunk at p from the sample it carries, when the
    // index is sparse and keeps the sample's blocks; false (nothing changed) otherwise.
    // joinsCr: the chunk's leading LF completes a CR before it.
    bool InsertSampled(int64_t p, int64_t line, bool joinsCr);
    uint8_t NewLineState() const;
    // The per-line data and change states of count new lines from line on.
    void InsertLineData(int64_t line, int64_t count, bool startsLine);

    // mutable: sparse line queries split blocks on demand.
    std::unique_ptr<LinePartition> m_lines;
    LineBreakScanner m_scanner;
    BufferHost* m_host;
    bool m_trackLines = true;
    int64_t m_length = 0;
    uint64_t m_textVersion;
    std::optional<PreScannedChunk> m_preScanned;
};
