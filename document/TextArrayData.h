#pragma once

#include "base/ThreadLocal.h"

#include <QSharedData>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

class File;
class Uint64RunStyles;

// The text of the large-file store: a piece table over document positions. Every run of the
// table either refers to a range of the file or holds edited bytes in memory; file bytes are read
// on demand into two 256 KiB windows per reading thread (small enough that a scan of a window
// just read still finds it in the core's cache).
//
// Piece values keep a tag in the low two bits and an offset or an address in bits 16-63:
// 0 a file piece (the file offset of the run's first byte), 1 a small piece (a malloc'ed block of
// exactly the run's bytes), 2 a gap piece (a byte gap array holding the run's bytes).
//
// Shared by the store and its snapshots; the store changes it only while it holds the only
// reference, so readers on other threads see an unchanging table. Each reading thread has its own
// cache (run look-up and windows), so readers neither lock nor disturb each other.
class TextArrayData : public QSharedData
{
public:
    enum Tag : uint64_t { FilePiece = 0, SmallPiece = 1, GapPiece = 2 };
    // Small pieces become gap pieces at this size; gap pieces shrink back at ShrinkSize or less.
    static constexpr int64_t GapPieceSize = 2048;
    static constexpr int64_t ShrinkSize = 1023;
    static constexpr int64_t WindowSize = int64_t(256) << 10;

    struct Window
    {
        int64_t start = 0;
        int64_t end = 0;
        std::unique_ptr<char[]> buffer;
    };
    struct Cache
    {
        int64_t modification = 0;
        std::shared_ptr<const File> file;
        int64_t fileSize = 0;
        Window a;  // most recently used
        Window b;
        int64_t run = 0;
        uint64_t value = 0;
        int64_t runStart = INT64_MAX;
        int64_t runEnd = 0;
    };

    TextArrayData();
    // A private copy for a store that detaches from its snapshots: the same runs, copies of the
    // memory pieces, the same file.
    TextArrayData(const TextArrayData& other);
    ~TextArrayData();
    TextArrayData& operator=(const TextArrayData&) = delete;

    int64_t Length() const { return m_length; }
    int64_t Runs() const;
    int64_t RunStart(int64_t run) const;
    uint64_t RunValue(int64_t run) const;
    static Tag TagOf(uint64_t value) { return Tag(value & 3); }

    // Reading, from any thread.
    char CharAt(int64_t pos) const;
    int64_t GetRange(char* dst, int64_t pos, int64_t len) const;
    bool EqualRange(const char* bytes, int64_t start, int64_t end) const;
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) const;
    const char* Window16(int64_t pos, char* scratch) const;
    bool IsDamaged() const;

    // Changing, by the one owner.
    void Insert(int64_t pos, int64_t len, const char* bytes);
    void Delete(int64_t pos, int64_t len);
    // Appends a chunk of the file at pos, all but its last byte as a file piece.
    void AppendFileChunk(int64_t pos, int64_t len, int64_t fileOffset, char lastByte);
    void Modified() { m_modification.fetch_add(1, std::memory_order_relaxed); }

    std::shared_ptr<File> GetFile() const { return m_file; }
    void SetFile(std::shared_ptr<File> file);
    bool HasFilePieces() const;
    // The file now holds the text byte for byte: file pieces read from their own positions.
    void RebaseFilePieces();

private:
    void TrimRun(int64_t run, int64_t pos, int64_t len);
    void SplitAt(int64_t pos);
    void MergeRuns(int64_t run);
    static uint64_t MakePiece(const char* bytes, int64_t len);
    void FreePiece(int64_t run);
    static void FreeValue(uint64_t value);
    const Cache& LookupRun(int64_t pos) const;
    Cache& ThreadCache() const;
    const Window* GetWindow(Cache& cache, int64_t offset) const;
    void DropCaches();
    int64_t RunLength(int64_t run) const { return RunStart(run + 1) - RunStart(run); }
    // Copies a memory piece's bytes [from, from + n) into dst.
    static void CopyPieceBytes(uint64_t value, int64_t from, int64_t n, char* dst);

    int64_t m_length = 0;
    std::shared_ptr<File> m_file;
    std::unique_ptr<Uint64RunStyles> m_pieces;
    std::atomic<int64_t> m_modification{1};
    // Replaced as a whole to drop every thread's cache; only while no other thread reads.
    std::unique_ptr<ThreadLocal<Cache>> m_caches;
};
