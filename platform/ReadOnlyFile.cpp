/*
 * Holds one read-only descriptor and answers reads, size and identity questions from it rather
 * than from the path. open checks the file before keeping the descriptor, while openForScan skips
 * the checks for speed. Reads carry their own offset and leave the object unchanged, but open,
 * close and moves replace m_fd and must not run alongside them.
 */
#include "platform/ReadOnlyFile.h"

#include "platform/FileKind.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReadOnlyFile::~ReadOnlyFile()
{
    close();
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : m_fd(other.m_fd), m_error(std::move(other.m_error))
{
    // Leaves the source closed, so the descriptor has one owner and is closed once.
    other.m_fd = -1;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    // Without this test, assigning an object to itself would close its own file.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_error = std::move(other.m_error);
        other.m_fd = -1;
    }
    return *this;
}

bool ReadOnlyFile::open(const QString& path)
{
    close();
    m_error.clear();
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) {
        m_error = QStringLiteral("No file name");
        return false;
    }
    // Without O_NONBLOCK, opening a named pipe waits until some program opens it for writing;
    // the flag is taken off again once the descriptor is known to be a regular file's.
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved first, because finding the kind of file may change errno.
        const int error = errno;
        // A socket is refused by open itself, in words that do not say why.
        const FileKind kind = fileKindOf(path);
        m_error = kind == FileKind::Socket ? notAFileReason(kind) : QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    // Asks about the descriptor, not the path, so the answer holds for the opened file even if the
    // name is replaced meanwhile.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        m_error = S_ISDIR(st.st_mode) ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                      : notAFileReason(fileKindOfMode(uint32_t(st.st_mode)));
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    // Stored only after every check has passed; a failed open leaves the object closed.
    m_fd = fd;
    return true;
}

bool ReadOnlyFile::openForScan(const char* nativePath, int folderFd)
{
    close();
    int fd;
    do {
        fd = ::openat(folderFd >= 0 ? folderFd : AT_FDCWD, nativePath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    // On failure this is -1, and m_error keeps whatever an earlier open left there.
    m_fd = fd;
    return fd >= 0;
}

int64_t ReadOnlyFile::readOnce(int64_t offset, char* dst, int64_t len) const
{
    if (m_fd < 0 || offset < 0 || len < 0)
        return -1;
    ssize_t got;
    do {
        // pread does not move a shared file position, which is what lets threads read at once.
        got = ::pread(m_fd, dst, size_t(len), off_t(offset));
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : int64_t(got);
}

void ReadOnlyFile::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int64_t ReadOnlyFile::size() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

namespace {

ReadOnlyFile::Stamp stampFrom(const struct stat& st)
{
    ReadOnlyFile::Stamp result;
    result.size = st.st_size;
    // Seconds and nanoseconds joined in one number: 5 s and 20 ns give 5000000020.
    result.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    result.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    result.links = uint64_t(st.st_nlink);
    result.mode = uint32_t(st.st_mode);
    result.owner = uint32_t(st.st_uid);
    result.group = uint32_t(st.st_gid);
    result.device = uint64_t(st.st_dev);
    result.inode = uint64_t(st.st_ino);
    return result;
}

} // namespace

ReadOnlyFile::Stamp ReadOnlyFile::stamp() const
{
    struct stat st;
    // A default Stamp has size -1, which no real file has, so it marks the failure.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return Stamp();
    return stampFrom(st);
}

ReadOnlyFile::Stamp ReadOnlyFile::stampOf(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return Stamp();
    return stampFrom(st);
}

int64_t ReadOnlyFile::readAt(int64_t offset, char* dst, int64_t len) const
{
    if (m_fd < 0 || offset < 0)
        return -1;
    int64_t done = 0;
    // Pieces of at most 1 GiB: 2.5 GiB take at least three calls. A len of 0 returns 0 without
    // reading, and an error after some pieces returns -1, not the count so far.
    while (done < len) {
        // Linux transfers at most about 2 GiB per call.
        const size_t want = size_t(std::min<int64_t>(len - done, int64_t(1) << 30));
        const ssize_t got = ::pread(m_fd, dst + done, want, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool ReadOnlyFile::isSameFileAs(const QString& path) const
{
    struct stat mine;
    struct stat theirs;
    if (m_fd < 0 || ::fstat(m_fd, &mine) != 0)
        return false;
    if (::stat(QFile::encodeName(path).constData(), &theirs) != 0)
        return false;
    // Inode numbers repeat across file systems, so the device must match too. Hard links and
    // symbolic links to the held file count as the same.
    return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}
