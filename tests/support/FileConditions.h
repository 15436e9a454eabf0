#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

// Real file-system conditions for tests of saving and loading.

// The bytes of the file at path, or "<missing>" when it cannot be read.
QByteArray fileContent(const QString& path);
// Every file in folder, hidden ones too (a left-over temporary file shows).
QStringList filesIn(const QString& folder);

// A small tmpfs mounted on a fresh temporary folder for one test (needs the right to mount;
// isMounted() is false otherwise and the test should skip). fillLeaving() fills it to the brim
// but for the given number of bytes, with a file that releaseFiller() removes.
class SmallTmpfs
{
public:
    explicit SmallTmpfs(int64_t bytes = 256 * 1024);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Leaves about free bytes (rounded down to whole pages) for new data.
    bool fillLeaving(int64_t free);
    void releaseFiller();
    int64_t freeBytes() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// Takes from the calling thread the power to pass over file permissions (as root has), so a
// folder or file without write permission refuses this thread as it would refuse a user. A
// no-op for a user without that power.
class NoPermissionOverride
{
public:
    NoPermissionOverride();
    ~NoPermissionOverride();
    NoPermissionOverride(const NoPermissionOverride&) = delete;
    NoPermissionOverride& operator=(const NoPermissionOverride&) = delete;

private:
    bool m_dropped = false;
    uint32_t m_effective[2] = {};
};
