#pragma once
// The text one file scanner of a find in files searches: a file read from disk, or a snapshot
// of a document open in a view. It serves the byte, 16-byte window and stored-block access the
// literal and regular-expression kernels read, so one set of kernels reads both.
//
// Files are read with pread, never mapped: a file that another program truncates while it is
// searched gives a short read (readFailed()), not a fault that kills the editor. Files up to
// 1 MiB are read whole into one reused buffer; larger ones through two windows of 256 KiB after
// their first MiB (what the first read brought). Small windows stay in the processor's cache
// between the read and the search, and cost each scanner little memory to back: a window is
// filled by one read, so its memory is backed when it is made rather than page by page during
// that read; the buffer, mostly filled only in part, is left to the reads.

#include "editor/EngineTypes.h"
#include "platform/FreshMemory.h"
#include "platform/ReadOnlyFile.h"
#include "regex/BlockRegexSearch.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

class ScanText : public TextBlocks
{
public:
    static constexpr int64_t ReadBufferSize = int64_t(1) << 20;
    static constexpr int64_t WindowSize = int64_t(256) << 10;

    ScanText();
    ScanText(const ScanText&) = delete;
    ScanText& operator=(const ScanText&) = delete;

    // Reads the file at nativePath, in the system's own encoding; with folderFd (the open folder
    // of the file), nativePath is the file's name inside that folder. False when it cannot be
    // opened or read. With stamp, what the file looks like now is kept for openedStamp().
    bool openFile(const char* nativePath, int folderFd = -1, bool stamp = false);
    void openSnapshot(SnapshotRef snapshot);
    void close();

    bool fromSnapshot() const { return m_snapshot != nullptr; }
    const Snapshot* snapshot() const { return m_snapshot.get(); }
    int64_t Length() const { return m_size; }
    // What the file looked like when it was opened (files only).
    const ReadOnlyFile::Stamp& openedStamp() const { return m_stamp; }
    // A read after opening came up short (the file shrank): what was read is not the file.
    bool readFailed() const { return m_readFailed; }

    // ---- What the kernels read ----
    char CharAt(int64_t pos)
    {
        const Window& first = m_windows[0];
        if (pos >= first.start && pos < first.end)
            return first.data[pos - first.start];
        return slowCharAt(pos);
    }
    const char* Window16(int64_t pos);
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) override;
    // The bytes [start, end) (clipped to the text).
    QByteArray bytes(int64_t start, int64_t end);

    // The start of the line holding pos: one past the last line feed before pos, else 0.
    int64_t lineStartBefore(int64_t pos);
    // The first line feed at or after pos, else the text's length.
    int64_t lineFeedFrom(int64_t pos);

    // A byte reader for the regular-expression matcher; userData is the ScanText.
    static uint8_t readByte(int64_t pos, void* userData);

private:
    // Reads the opened file: one read tells a small file whole, a larger one is read window by
    // window.
    bool readOpened();

    struct Window
    {
        const char* data = nullptr;
        int64_t start = 0;
        int64_t end = 0; // exclusive; empty window when end <= start
        char* storage = nullptr;
    };
    char slowCharAt(int64_t pos);
    // The window holding pos (0 <= pos < size), reading it when needed; it becomes the first.
    const Window& windowFor(int64_t pos);

    ReadOnlyFile m_file;
    ReadOnlyFile::Stamp m_stamp;
    SnapshotRef m_snapshot;
    int64_t m_size = 0;
    bool m_readFailed = false;
    std::unique_ptr<char[]> m_readBuffer;
    FreshMemory::Block m_windowBuffers[2];
    Window m_windows[2];
    char m_scratch[16] = {};
};
