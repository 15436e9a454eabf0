#include "document/File.h"

#include <algorithm>
#include <mutex>

File::File(const QString& name) : m_name(name), m_file(name)
{
    m_stamp = m_file.stamp();
    m_size = std::max<int64_t>(m_stamp.size, 0);
}

QString File::Name() const
{
    std::lock_guard<SpinLock> guard(m_lock);
    return m_name;
}

void File::SetName(const QString& name)
{
    {
        std::lock_guard<SpinLock> guard(m_lock);
        m_name = name;
    }
    // Renamed by the editor, which moved the change time; content untouched since the last read
    // keeps its stamp otherwise.
    const ReadOnlyFile::Stamp now = m_file.stamp();
    if (now.size == m_stamp.size && now.modified == m_stamp.modified)
        m_intactChange.store(now.changed, std::memory_order_relaxed);
}

bool File::ChangeMayBeRewrite(const ReadOnlyFile::Stamp& now) const
{
    if (now.links != m_stamp.links || now.mode != m_stamp.mode || now.owner != m_stamp.owner
        || now.group != m_stamp.group)
        return false;
    const ReadOnlyFile::Stamp named = ReadOnlyFile::stampOf(Name());
    return named.size >= 0 && named.device == m_stamp.device && named.inode == m_stamp.inode;
}

bool File::IsRewritten() const
{
    const ReadOnlyFile::Stamp now = m_file.stamp();
    if (now.size != m_stamp.size || now.modified != m_stamp.modified)
        return true;
    if (now.changed == m_stamp.changed || now.changed == m_intactChange.load(std::memory_order_relaxed))
        return false;
    // The change time also moves when the file is renamed, linked, unlinked (replaced by a new
    // file), or gets another mode or owner; its bytes are intact then. Otherwise only its content
    // can have changed, with the modification time put back.
    if (ChangeMayBeRewrite(now))
        return true;
    m_intactChange.store(now.changed, std::memory_order_relaxed);
    return false;
}

int64_t File::Read(int64_t offset, char* dst, int64_t len) const
{
    if (len <= 0)
        return 0;
    const int64_t got = m_file.readAt(offset, dst, len);
    // Checked after the read: a rewrite before or during it shows in the stamp.
    if (got != len || IsRewritten())
        MarkDamaged();
    return got < 0 ? 0 : got;
}
