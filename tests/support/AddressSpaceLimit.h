#pragma once
// Lets a test run one step with little memory left: the process's address space is limited to
// what it uses now plus a headroom, as `prlimit --as` limits a program, until the limit is
// lifted (at the latest when the object goes).
#include "support/AddressSanitizer.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <sys/resource.h>

// The process's address space now, in bytes; -1 when unknown.
inline int64_t addressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

// The address sanitizer reserves terabytes of shadow memory: no limit can be set under it.
constexpr bool addressSpaceCanBeLimited = !builtWithAddressSanitizer;

class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(int64_t headroom)
    {
        const int64_t used = addressSpaceInUse();
        if (!addressSpaceCanBeLimited || used < 0 || getrlimit(RLIMIT_AS, &m_saved) != 0)
            return;
        rlimit limited = m_saved;
        limited.rlim_cur = rlim_t(used + headroom);
        m_set = setrlimit(RLIMIT_AS, &limited) == 0;
    }
    ~AddressSpaceLimit() { lift(); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool isSet() const { return m_set; }
    void lift()
    {
        if (m_set)
            setrlimit(RLIMIT_AS, &m_saved);
        m_set = false;
    }

private:
    rlimit m_saved{};
    bool m_set = false;
};
