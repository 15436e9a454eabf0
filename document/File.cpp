#include "document/File.h"

#include <mutex>

File::File(const QString& name) : m_name(name), m_file(name)
{
    m_size = m_file.isOpen() ? m_file.size() : 0;
    if (m_size < 0)
        m_size = 0;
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

int64_t File::Read(int64_t offset, char* dst, int64_t len) const
{
    if (len <= 0)
        return 0;
    const int64_t got = m_file.readAt(offset, dst, len);
    if (got != len)
        MarkDamaged();
    return got < 0 ? 0 : got;
}
