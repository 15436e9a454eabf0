#pragma once

#include <QString>
#include <cstdint>

// A file opened read-only by name once and then read by offset. The descriptor pins the file
// that was there at open time: a later rename, replace or delete by another program does not
// change what is read. Reads use pread, so several threads may read one object at once.
class ReadOnlyFile
{
public:
    ReadOnlyFile() = default;
    explicit ReadOnlyFile(const QString& path) { open(path); }
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens path (close-on-exec) when it is a regular file; any file held before is closed
    // first. Never waits: a named pipe, socket or device is refused with a reason that says so.
    bool open(const QString& path);
    // Opens the file at a path in the system's own encoding, for reading it through at once:
    // no check that it is not a folder (a folder fails on its first read), no error text, one
    // system call. A named pipe put in the file's place opens without waiting for a writer.
    // With folderFd (an open folder), nativePath is a name inside that folder: the system then
    // does not walk the whole path again.
    bool openForScan(const char* nativePath, int folderFd = -1);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Size of the opened file now, -1 when closed or on error.
    int64_t size() const;

    // Reads up to len bytes at offset into dst, retrying interrupted and partial reads. Returns the
    // number of bytes read (fewer only at the end of the file) or -1 on a read error.
    int64_t readAt(int64_t offset, char* dst, int64_t len) const;

    // One read of up to len bytes at offset (retried only when interrupted). A regular file
    // gives fewer than len bytes only at its end, so a short read needs no second one to tell
    // the end. Returns the bytes read or -1 on a read error.
    int64_t readOnce(int64_t offset, char* dst, int64_t len) const;

    // What tells a rewrite of the file's content: its size and its modification and change
    // times (nanoseconds), with what else moves the change time (links, mode, owner), and which
    // file it is (device and inode).
    struct Stamp
    {
        int64_t size = -1;
        int64_t modified = 0;
        int64_t changed = 0;
        uint64_t links = 0;
        uint32_t mode = 0;
        uint32_t owner = 0;
        uint32_t group = 0;
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    // The opened file's stamp now; size -1 when closed or on error.
    Stamp stamp() const;
    // The stamp of the file path names now (one stat, symbolic links followed); size -1 when
    // there is none.
    static Stamp stampOf(const QString& path);

    // True when path names the very file this object holds (same device and inode).
    bool isSameFileAs(const QString& path) const;

    // The system's text for the last failed open.
    QString errorString() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};
