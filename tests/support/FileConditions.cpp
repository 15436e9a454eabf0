/*
 * Makes and reads real file-system states: what a path and a folder hold, a disk that is nearly
 * full, and a thread that file permissions bind. The two guard classes change the system in their
 * constructors and undo it in their destructors, each keeping in one flag whether the change took
 * hold. When it did not, the destructor does nothing.
 */
#include "FileConditions.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

QByteArray fileContent(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

namespace {

const char* const fillerName = ".filler";

} // namespace

SmallTmpfs::SmallTmpfs(int64_t bytes)
{
    if (!m_dir.isValid())
        return;
    const QByteArray options = "size=" + QByteArray::number(qint64(bytes));
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) == 0;
}

SmallTmpfs::~SmallTmpfs()
{
    // This body runs before m_dir is destroyed, so the temporary folder is bare again when it is
    // removed. MNT_DETACH lets the unmount go through even while a file on it is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

int64_t SmallTmpfs::freeBytes() const
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &st) != 0)
        return -1;
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

bool SmallTmpfs::fillLeaving(int64_t free)
{
    if (!m_mounted)
        return false;
    const QByteArray name = QFile::encodeName(filePath(QLatin1String(fillerName)));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const char page[4096] = {};
    int64_t written = 0;
    for (;;) {
        const ssize_t n = ::write(fd, page, sizeof page);
        if (n <= 0)
            break;
        written += n;
    }
    const int64_t pageSize = 4096;
    // Only whole pages are given back. With 262144 bytes written and free at 10000, two pages are
    // cut and 253952 bytes stay; the size kept never goes below zero.
    const int64_t keep = std::max<int64_t>(0, written - (free / pageSize) * pageSize);
    const bool ok = ::ftruncate(fd, keep) == 0;
    ::close(fd);
    return ok && freeBytes() >= 0;
}

void SmallTmpfs::releaseFiller()
{
    QFile::remove(filePath(QLatin1String(fillerName)));
}

namespace {

constexpr uint32_t overrideBits =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER) | (1u << CAP_LINUX_IMMUTABLE);

} // namespace

NoPermissionOverride::NoPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0 || (data[0].effective & overrideBits) == 0)
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // These capabilities all have numbers below 32, so they sit in the first of the two words. The
    // permitted set stays as it is, which lets the destructor raise them again.
    data[0].effective &= ~overrideBits;
    // capset on the raw system call changes the calling thread only.
    m_dropped = ::syscall(SYS_capset, &header, data) == 0;
}

NoPermissionOverride::~NoPermissionOverride()
{
    if (!m_dropped)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    ::syscall(SYS_capset, &header, data);
}
