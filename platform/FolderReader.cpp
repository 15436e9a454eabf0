/*
 * Lists one folder at a time through a descriptor that the reader owns from open() until close()
 * or release(). On Linux next() hands out records from a buffer and asks the system for more when
 * they are used up; elsewhere it reads a folder stream.
 */
#include "platform/FolderReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// As large as the C library's own buffer: one system call lists most folders whole.
constexpr size_t BufferBytes = 32768;

FolderReader::Type typeOf(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return FolderReader::Type::Folder;
    case DT_REG:
        return FolderReader::Type::File;
    case DT_LNK:
        return FolderReader::Type::Link;
    case DT_UNKNOWN:
        return FolderReader::Type::Unknown;
    default:
        return FolderReader::Type::Other;
    }
}

} // namespace

FolderReader::FolderReader() = default;

FolderReader::~FolderReader()
{
    close();
}

bool FolderReader::open(const char* nativePath)
{
    close();
    m_fd = ::open(nativePath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return false;
#if !defined(__linux__)
    // closedir also closes the descriptor its stream was made from, so the stream gets a duplicate
    // and m_fd stays valid for fd() and release().
    const int streamFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    m_stream = streamFd >= 0 ? ::fdopendir(streamFd) : nullptr;
    if (!m_stream) {
        // A failed fdopendir leaves the duplicate with us.
        if (streamFd >= 0)
            ::close(streamFd);
        close();
        return false;
    }
#endif
    return true;
}

bool FolderReader::next(Entry& entry)
{
    if (m_fd < 0 || m_ended)
        return false;
#if defined(__linux__)
    // After close() both are 0, so the first call for a folder always fills the buffer.
    if (m_at >= m_filled) {
        if (!m_buffer)
            m_buffer.reset(new char[BufferBytes]);
        const ssize_t got = ::getdents64(m_fd, m_buffer.get(), BufferBytes);
        // 0 is the end and -1 an error; either ends the listing until the next open().
        if (got <= 0) {
            m_ended = true;
            return false;
        }
        m_filled = size_t(got);
        m_at = 0;
    }
    const auto* record = reinterpret_cast<const dirent64*>(m_buffer.get() + m_at);
    // Records differ in length: after ones of 24 and 32 bytes m_at is 56. The name stays in the
    // buffer, which the next refill overwrites.
    m_at += record->d_reclen;
    entry.name = record->d_name;
    entry.type = typeOf(record->d_type);
    return true;
#else
    const dirent* record = ::readdir(static_cast<DIR*>(m_stream));
    if (!record) {
        m_ended = true;
        return false;
    }
    entry.name = record->d_name;
    entry.type = typeOf(record->d_type);
    return true;
#endif
}

int FolderReader::release()
{
    const int fd = m_fd;
    // Cleared first, so that close() resets the rest without closing the descriptor handed out.
    m_fd = -1;
    close();
    return fd;
}

void FolderReader::close()
{
#if !defined(__linux__)
    if (m_stream)
        ::closedir(static_cast<DIR*>(m_stream));
    m_stream = nullptr;
#endif
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_filled = 0;
    m_at = 0;
    m_ended = false;
}
