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
    std::lock_guard<SpinLock> guard(m_lock);
    m_name = name;
}

bool File::IsRewritten() const
{
    const ReadOnlyFile::Stamp now = m_file.stamp();
    if (now.size != m_stamp.size || now.modified != m_stamp.modified)
        return true;
    if (now.changed == m_stamp.changed)
        return false;
    // The change time also moves when the file is renamed, linked, unlinked (replaced by a new
    // file), or gets another mode or owner; its bytes are intact then. Otherwise only its content
    // can have changed, with the modification time put back.
    return now.links == m_stamp.links && now.mode == m_stamp.mode && now.owner == m_stamp.owner
        && now.group == m_stamp.group && m_file.isSameFileAs(Name());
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
