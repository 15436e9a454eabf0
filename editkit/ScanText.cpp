/*
 * Serves text to the search kernels from a document snapshot or an open file, block by block.
 * Opening either source first drops the previous one. A snapshot leaves both windows empty, so
 * reads fall through to it. For files, the inline CharAt tests only the first window; a miss goes
 * to windowFor, which brings the wanted window to the front or reads it over the older one.
 */
#include "editkit/ScanText.h"

#include "document/Snapshot.h"

#include <algorithm>
#include <cstring>

ScanText::ScanText() = default;

// The read and window buffers stay allocated for the next file; only the windows describing them
// are emptied.
void ScanText::close()
{
    m_file.close();
    m_snapshot.reset();
    m_size = 0;
    m_readFailed = false;
    m_stamp = ReadOnlyFile::Stamp();
    m_windows[0] = Window();
    m_windows[1] = Window();
}

bool ScanText::openFile(const char* nativePath, int folderFd, bool stamp)
{
    close();
    if (!m_file.openForScan(nativePath, folderFd))
        return false;
    if (stamp)
        m_stamp = m_file.stamp();
    return readOpened();
}

bool ScanText::readOpened()
{
    if (!m_readBuffer)
        m_readBuffer.reset(new char[ReadBufferSize + 16]);
    // A regular file reads short only at its end: a small file takes one call.
    const int64_t got = m_file.readOnce(0, m_readBuffer.get(), ReadBufferSize + 1);
    if (got < 0)
        return false;
    // The read asked for one byte over the limit: 1,048,576 bytes or fewer are the whole file,
    // 1,048,577 mean there is more.
    if (got <= ReadBufferSize) {
        m_size = got;
        m_windows[0] = Window{m_readBuffer.get(), 0, m_size, nullptr};
        return true;
    }
    m_size = m_file.size();
    if (m_size <= ReadBufferSize)
        return false; // it shrank since the read
    // What the read brought is the first window; the next ones come through the window buffers.
    m_windows[0] = Window{m_readBuffer.get(), 0, ReadBufferSize, nullptr};
    return true;
}

void ScanText::openSnapshot(SnapshotRef snapshot)
{
    close();
    m_snapshot = std::move(snapshot);
    m_size = m_snapshot ? m_snapshot->Length() : 0;
}

const ScanText::Window& ScanText::windowFor(int64_t pos)
{
    if (pos >= m_windows[0].start && pos < m_windows[0].end)
        return m_windows[0];
    if (pos >= m_windows[1].start && pos < m_windows[1].end) {
        // The front window is the one CharAt tests inline, so reads that stay here avoid the slow
        // path.
        std::swap(m_windows[0], m_windows[1]);
        return m_windows[0];
    }
    // The older window gives its buffer to the new one.
    Window fresh = m_windows[1];
    // An empty window, or the one over the read buffer, has no storage: it takes the buffer that
    // the front window is not using.
    if (!fresh.storage) {
        const int slot = m_windowBuffers[0] && m_windows[0].storage == m_windowBuffers[0].get() ? 1 : 0;
        if (!m_windowBuffers[slot])
            m_windowBuffers[slot] = FreshMemory::backed(size_t(WindowSize));
        fresh.storage = m_windowBuffers[slot].get();
    }
    // Windows start at multiples of WindowSize: position 1,300,000 gives 1,048,576 to 1,310,720,
    // or to the file's end if that is nearer.
    fresh.start = pos - pos % WindowSize;
    const int64_t want = std::min(WindowSize, m_size - fresh.start);
    const int64_t got = m_file.readAt(fresh.start, fresh.storage, want);
    if (got != want) {
        // Zeros replace stale bytes so the scan can run on; readFailed() tells the caller that its
        // results do not match the file.
        m_readFailed = true;
        std::memset(fresh.storage, 0, size_t(want));
    }
    fresh.data = fresh.storage;
    fresh.end = fresh.start + want;
    m_windows[1] = m_windows[0];
    m_windows[0] = fresh;
    return m_windows[0];
}

char ScanText::slowCharAt(int64_t pos)
{
    if (pos < 0 || pos >= m_size)
        return 0;
    if (m_snapshot)
        return m_snapshot->CharAt(pos);
    const Window& window = windowFor(pos);
    return window.data[pos - window.start];
}

const char* ScanText::Window16(int64_t pos)
{
    if (m_snapshot)
        return m_snapshot->Window16(pos);
    const Window& first = m_windows[0];
    if (pos >= first.start && pos + 16 <= first.end)
        return first.data + (pos - first.start);
    // Bytes that cross the first window's edge are gathered in m_scratch, with zeros beyond the
    // text; the next such call overwrites them.
    for (int i = 0; i < 16; ++i)
        m_scratch[i] = CharAt(pos + i);
    return m_scratch;
}

const char* ScanText::BlockAt(int64_t pos, int64_t& start, int64_t& end)
{
    if (m_snapshot)
        return m_snapshot->BlockAt(pos, start, end);
    if (pos < 0 || pos >= m_size) {
        // Outside the text the block is a single zero byte, so a caller still gets a range that
        // holds pos.
        static const char zero = 0;
        start = pos;
        end = pos + 1;
        return &zero;
    }
    const Window& window = windowFor(pos);
    start = window.start;
    end = window.end;
    return window.data;
}

QByteArray ScanText::bytes(int64_t start, int64_t end)
{
    start = std::max<int64_t>(start, 0);
    end = std::min(end, m_size);
    QByteArray result;
    if (end <= start)
        return result;
    result.reserve(int(end - start));
    for (int64_t pos = start; pos < end;) {
        int64_t blockStart;
        int64_t blockEnd;
        const char* block = BlockAt(pos, blockStart, blockEnd);
        const int64_t stop = std::min(end, blockEnd);
        result.append(block + (pos - blockStart), int(stop - pos));
        pos = stop;
    }
    return result;
}

int64_t ScanText::lineStartBefore(int64_t pos)
{
    pos = std::min(pos, m_size);
    while (pos > 0) {
        int64_t blockStart;
        int64_t blockEnd;
        // Searching from pos - 1 leaves out a line feed at pos itself: in "ab\ncd", pos 2 gives 0
        // and pos 4 gives 3.
        const char* block = BlockAt(pos - 1, blockStart, blockEnd);
        const auto* found = static_cast<const char*>(::memrchr(block, '\n', size_t(pos - blockStart)));
        if (found)
            return blockStart + (found - block) + 1;
        pos = blockStart;
    }
    return 0;
}

int64_t ScanText::lineFeedFrom(int64_t pos)
{
    pos = std::max<int64_t>(pos, 0);
    while (pos < m_size) {
        int64_t blockStart;
        int64_t blockEnd;
        const char* block = BlockAt(pos, blockStart, blockEnd);
        const int64_t stop = std::min(blockEnd, m_size);
        const auto* found = static_cast<const char*>(::memchr(block + (pos - blockStart), '\n', size_t(stop - pos)));
        if (found)
            return blockStart + (found - block);
        pos = stop;
    }
    return m_size;
}

uint8_t ScanText::readByte(int64_t pos, void* userData)
{
    return uint8_t(static_cast<ScanText*>(userData)->CharAt(pos));
}
