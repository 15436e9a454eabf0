#include "platform/SafeFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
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
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

void SafeFileWriter::cancel()
{
    closeTemporary();
}

bool SafeFileWriter::open(const QString& path, bool allowInPlace)
{
    return prepare(path, allowInPlace, false);
}

bool SafeFileWriter::openPrivate(const QString& path)
{
    return prepare(path, false, true);
}

bool SafeFileWriter::prepare(const QString& path, bool allowInPlace, bool ownerOnly)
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

    QByteArray name = QFile::encodeName(QFileInfo(target).absolutePath()) + "/." +
        QFile::encodeName(QFileInfo(target).fileName()) + ".velmsave";
    m_fd = makeTemporary(name);
    // Every name of a hard-linked file must see the new text: a rename would give only this
    // name a new file, so its content is replaced in place.
    if (m_fd >= 0 && allowInPlace && exists && old.st_nlink > 1)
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
