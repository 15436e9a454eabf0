#pragma once
// The entries of folders, read through one buffer that the reader keeps from folder to folder:
// the C library's folder streams allocate (and the first listing touches) a buffer of 32 KiB
// for every folder they open, which for a walk of thousands of folders is the most memory it
// makes the system hand out.

#include <cstddef>
#include <memory>

class FolderReader
{
public:
    enum class Type { Unknown, Folder, File, Link, Other };
    struct Entry
    {
        const char* name; // valid until the next call
        Type type;        // Unknown where the file system does not tell it with the name
    };

    FolderReader();
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Opens the folder at a path in the system's own encoding (close-on-exec); the folder held
    // before is closed first. False when it cannot be opened as a folder.
    bool open(const char* nativePath);
    // The next entry ("." and ".." included); false at the end or on a read error.
    bool next(Entry& entry);
    // The open folder's descriptor (for opening its files by name), -1 when none is open.
    int fd() const { return m_fd; }
    // Hands the open folder's descriptor to the caller, who closes it; the reader is closed.
    int release();
    void close();

private:
    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;
    size_t m_filled = 0;
    size_t m_at = 0;
    bool m_ended = false;
#if !defined(__linux__)
    void* m_stream = nullptr; // DIR*, where the system offers no other way
#endif
};
