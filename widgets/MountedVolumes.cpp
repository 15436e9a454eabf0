/*
 * Filters what Qt reports as mounted by state, file system type and device name in one pass, and
 * puts the root first.
 */
#include "widgets/MountedVolumes.h"

#include <QSet>

namespace {

bool isPseudoFileSystem(const QByteArray& type)
{
    // Types match whole, so "fuse.portal" is left out while another "fuse." type stays.
    static const QSet<QByteArray> pseudo = {
        "proc", "sysfs", "tmpfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "pstore",
        "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "bpf", "binfmt_misc",
        "autofs", "rpc_pipefs", "nsfs", "efivarfs", "ramfs", "squashfs", "selinuxfs", "fuse.gvfsd-fuse",
        "fuse.portal",
    };
    return pseudo.contains(type);
}

} // namespace

QList<QStorageInfo> browsableVolumes()
{
    QList<QStorageInfo> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || isPseudoFileSystem(volume.fileSystemType())
            || volume.device().startsWith("/dev/loop"))
            continue;
        // Prepending only the root leaves the other volumes in the order Qt reported them.
        if (volume.isRoot())
            volumes.prepend(volume);
        else
            volumes.append(volume);
    }
    return volumes;
}
