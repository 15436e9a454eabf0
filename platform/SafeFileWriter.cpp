#include "platform/SafeFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString tr(const char* text)
{
    return QCoreApplication::translate("SafeFileWriter", text);
}

// Writes all of data at the descriptor's position; 0 or the errno of the failure.
int writeAll(int fd, const char* data, int64_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<int64_t>(len, int64_t(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        data += n;
        len -= n;
    }
    return 0;
}

// Copies the whole content of from into to at offset 0 and cuts to to that length; 0 or errno.
int copyContent(int from, int to)
{
    struct stat st;
    if (::fstat(from, &st) != 0)
        return errno;
    char buffer[65536];
    for (off_t pos = 0; pos < st.st_size;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, pos);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO; // the copy shrank under us
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buffer + done, size_t(n - done), pos + done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (w == 0)
                return ENOSPC;
            done += w;
        }
        pos += n;
    }
    if (::ftruncate(to, st.st_size) != 0)
        return errno;
    if (::fsync(to) != 0)
        return errno;
    return 0;
}

mode_t currentUmask()
{
    // umask() can only be read by changing it, which races with other threads; the kernel
    // reports it here.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 022;
}

// A temporary file from a template ending in XXXXXX; the descriptor or -1 with errno set.
int makeTemporary(QByteArray& name)
{
    name.append(".XXXXXX");
    int fd;
    do {
        fd = ::mkostemp(name.data(), O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A temporary as makeTemporary makes it, locked for as long as the descriptor stays open. Between
// its creation and the lock another writer may take it for a leftover and remove it: then a new
// one is made.
int makeLockedTemporary(const QByteArray& base, QByteArray& name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = base;
        const int fd = makeTemporary(name);
        if (fd < 0)
            return fd;
        // A file system without flock (some network ones) keeps its temporaries unlocked, and
        // its leftovers stay: nothing could tell them from a running write's.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        struct stat mine;
        struct stat named;
        if (::fstat(fd, &mine) == 0 && ::lstat(name.constData(), &named) == 0 && sameFile(mine, named))
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Removes the temporaries named prefix + six characters in folder that no running writer holds
// locked: what killed writes of the same file left behind. Only regular files of this user.
void removeAbandonedTemporaries(const QByteArray& folder, const QByteArray& prefix)
{
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return;
    const int folderFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, named))
            (void)::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

// Free bytes for this user in the file system of folder; -1 when unknown.
int64_t freeBytesIn(const QByteArray& folder)
{
    struct statvfs fs;
    if (::statvfs(folder.constData(), &fs) != 0)
        return -1;
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

// The file at the end of path's chain of symbolic links (path itself when it is no link, also
// when it does not exist yet); errno's ELOOP in error for a chain that never ends.
QByteArray followLinks(QByteArray path, int& error)
{
    for (int level = 0; level < 40; ++level) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size())
            return path;
        target.truncate(int(n));
        // A relative target is relative to the folder of the link that holds it.
        if (!target.startsWith('/'))
            target.prepend(path.left(path.lastIndexOf('/') + 1));
        path = target;
    }
    error = ELOOP;
    return path;
}

} // namespace

SafeFileWriter::~SafeFileWriter()
{
    cancel();
}

bool SafeFileWriter::fail(int error, const QString& context)
{
    m_failed = true;
    const QString reason = systemText(error);
    m_error = context.isEmpty() ? reason : context.arg(reason);
    return false;
}

void SafeFileWriter::closeTemporary()
{
    // Removed while still locked: no other writer takes it for a leftover meanwhile.
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

void SafeFileWriter::cancel()
{
    closeTemporary();
}

bool SafeFileWriter::open(const QString& path, bool allowInPlace, LinkPolicy links)
{
    return prepare(path, allowInPlace, false, links);
}

bool SafeFileWriter::openPrivate(const QString& path)
{
    return prepare(path, false, true, MayReplaceLinked);
}

int SafeFileWriter::otherNames(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return st.st_nlink > 1 ? int(std::min<nlink_t>(st.st_nlink - 1, INT_MAX)) : 0;
}

bool SafeFileWriter::canWriteInPlace(const QString& path)
{
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)
        || ::access(name.constData(), W_OK) != 0)
        return false;
    // The old bytes are kept aside until the new ones are in place; a little room to spare.
    const int64_t free = freeBytesIn(QFile::encodeName(QDir::tempPath()));
    return free >= 0 && free - int64_t(st.st_size) >= int64_t(1) << 20;
}

bool SafeFileWriter::prepare(const QString& path, bool allowInPlace, bool ownerOnly, LinkPolicy links)
{
    cancel();
    m_failed = false;
    m_inPlace = false;
    m_error.clear();
    if (path.isEmpty()) {
        m_failed = true;
        m_error = tr("No file name.");
        return false;
    }
    int linkError = 0;
    m_target = followLinks(QFile::encodeName(QFileInfo(path).absoluteFilePath()), linkError);
    if (linkError)
        return fail(linkError);
    const QString target = QFile::decodeName(m_target);

    struct stat old;
    const bool exists = ::stat(m_target.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return fail(errno);
    if (exists && !S_ISREG(old.st_mode)) {
        m_failed = true;
        m_error = tr("%1 is not a regular file.").arg(target);
        return false;
    }
    // A rename would replace even a write-protected file; honour the protection instead.
    if (exists && ::access(m_target.constData(), W_OK) != 0)
        return fail(errno);

    // Every name of a hard-linked file must see the new text: a rename would give only this
    // name a new file, so its content is replaced in place where that can be done safely.
    const bool linked = exists && old.st_nlink > 1;
    const bool linkedInPlace = linked && allowInPlace && canWriteInPlace(target);
    if (linked && !linkedInPlace && links == KeepLinks) {
        m_failed = true;
        m_error = tr("%1 has other names (hard links), and it cannot be written in place now; it was not saved, so "
                     "that they do not keep the old text.")
                      .arg(target);
        return false;
    }

    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const QByteArray prefix = "." + QFile::encodeName(QFileInfo(target).fileName()) + ".velmsave.";
    removeAbandonedTemporaries(folder, prefix);
    QByteArray name;
    m_fd = makeLockedTemporary(folder + "/" + prefix.left(prefix.size() - 1), name);
    if (m_fd >= 0 && linkedInPlace)
        m_inPlace = true;
    if (m_fd < 0) {
        const int error = errno;
        const bool folderRefused = error == EACCES || error == EPERM || error == EROFS;
        if (!(allowInPlace && exists && folderRefused))
            return fail(error);
        // The folder takes no new file but the file may be written: collect the text aside.
        name = QFile::encodeName(QDir::tempPath()) + "/velmsave";
        m_fd = makeTemporary(name);
        if (m_fd < 0)
            return fail(errno);
        m_inPlace = true;
    }
    m_temporary = name;
    if (!m_inPlace) {
        const mode_t mode = ownerOnly ? 0600 : exists ? (old.st_mode & 07777) : (0666 & ~currentUmask());
        if (exists && !ownerOnly && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
            // Best effort: only the owner's group or root can keep the ownership.
            if (::fchown(m_fd, old.st_uid, old.st_gid) != 0)
                (void)::fchown(m_fd, uid_t(-1), old.st_gid);
        }
        if (::fchmod(m_fd, mode) != 0) {
            const int error = errno;
            closeTemporary();
            return fail(error);
        }
    }
    return true;
}

bool SafeFileWriter::write(const char* data, int64_t len)
{
    if (m_failed || m_fd < 0)
        return false;
    if (const int error = writeAll(m_fd, data, len))
        return fail(error);
    return true;
}

bool SafeFileWriter::commit(CommitGate* gate)
{
    if (m_failed || m_fd < 0) {
        closeTemporary();
        return false;
    }
    if (m_inPlace) {
        const bool ok = commitInPlace(gate);
        closeTemporary();
        return ok;
    }
    if (::fsync(m_fd) != 0) {
        const int error = errno;
        closeTemporary();
        return fail(error);
    }
    // The lock stays with a second descriptor until the rename is done: another writer must not
    // take the finished temporary for a leftover.
    m_lockFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        closeTemporary();
        return fail(error);
    }
    if (gate && !gate->mayChange()) {
        closeTemporary();
        return fail(ECANCELED);
    }
    if (::rename(m_temporary.constData(), m_target.constData()) != 0) {
        const int error = errno;
        closeTemporary();
        if (gate)
            gate->changed(false);
        return fail(error);
    }
    m_temporary.clear();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    if (gate)
        gate->changed(true);
    // Make the rename itself durable; the new content is already complete either way.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool SafeFileWriter::commitInPlace(CommitGate* gate)
{
    if (::fsync(m_fd) != 0)
        return fail(errno);
    int target;
    do {
        target = ::open(m_target.constData(), O_RDWR | O_CLOEXEC);
    } while (target < 0 && errno == EINTR);
    if (target < 0)
        return fail(errno);

    // Keep the old bytes aside before the first byte of the file changes.
    QByteArray backupName = QFile::encodeName(QDir::tempPath()) + "/" +
        QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).fileName()) + ".velmbackup";
    const int backup = makeTemporary(backupName);
    if (backup < 0) {
        const int error = errno;
        ::close(target);
        return fail(error, tr("Cannot keep a copy of the old content: %1"));
    }
    if (const int error = copyContent(target, backup)) {
        ::close(backup);
        ::unlink(backupName.constData());
        ::close(target);
        return fail(error, tr("Cannot keep a copy of the old content: %1"));
    }

    if (gate && !gate->mayChange()) {
        ::close(backup);
        ::unlink(backupName.constData());
        ::close(target);
        return fail(ECANCELED);
    }
    const int error = copyContent(m_fd, target);
    if (gate)
        gate->changed(error == 0);
    if (error == 0) {
        ::close(target);
        ::close(backup);
        ::unlink(backupName.constData());
        return true;
    }
    const int restoreError = copyContent(backup, target);
    ::close(target);
    ::close(backup);
    if (restoreError == 0) {
        ::unlink(backupName.constData());
        return fail(error);
    }
    return fail(error, tr("%1. The file could not be restored; its old content is kept in %2.")
                           .arg(QStringLiteral("%1"), QFile::decodeName(backupName)));
}
