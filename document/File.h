#pragma once

#include "base/SpinLock.h"
#include "platform/ReadOnlyFile.h"

#include <QString>
#include <atomic>
#include <cstdint>

// The file behind the large-file store. It is opened once, when attached, and read by offset from
// any thread, so a rename, replace or delete of the file by another program does not change the
// text. A read that fails or comes back short, or after which the file's size, modification or
// change time differs from the values at open (the file was rewritten in place), marks the file
// damaged: the store's text can then no longer be trusted and must not be saved. A change time
// that moved while the rest stayed (a rename, a new link or mode) is judged once, not per read.
class File
{
public:
    explicit File(const QString& name);
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    QString Name() const;
    // Renames without reopening: the text keeps coming from the file opened at attach time.
    void SetName(const QString& name);

    bool IsOpen() const { return m_file.isOpen(); }
    // Size when opened; reads beyond it mark the file damaged.
    int64_t Size() const { return m_size; }
    // Reads exactly len bytes at offset or marks the file damaged; returns the bytes read.
    int64_t Read(int64_t offset, char* dst, int64_t len) const;
    bool IsDamaged() const { return m_damaged.load(std::memory_order_relaxed); }
    void MarkDamaged() const { m_damaged.store(true, std::memory_order_relaxed); }
    bool IsSameFileAs(const QString& path) const { return m_file.isSameFileAs(path); }

private:
    bool IsRewritten() const;
    // True when the stamp's change time may stand for new content: nothing else that moves it
    // changed, and the file still has the name the store knows it by.
    bool ChangeMayBeRewrite(const ReadOnlyFile::Stamp& now) const;

    mutable SpinLock m_lock;  // guards m_name
    QString m_name;
    ReadOnlyFile m_file;  // pread needs no lock
    int64_t m_size = 0;
    ReadOnlyFile::Stamp m_stamp;  // at open; never changes
    // The last change time judged to leave the bytes intact.
    mutable std::atomic<int64_t> m_intactChange{0};
    mutable std::atomic<bool> m_damaged{false};
};
