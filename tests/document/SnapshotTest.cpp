/*
 * Checks that a snapshot goes on answering with the text its buffer held when it was taken,
 * whatever edits follow. The single-threaded tests cover ranges and 16-byte windows before, across
 * and after the gap, reads past the end, and refusal while the host is saving. The last test lets
 * three threads read while the main thread edits, for both kinds of buffer.
 */
#include "BufferTesting.h"

#include "document/CSuperBuffer32.h"
#include "document/CSuperBuffer64.h"

#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <thread>

TEST(Snapshot, KeepsTheTextOfTheMomentItWasTaken)
{
    CSuperBuffer32 buffer;
    replaceText(buffer, 0, 0, "hello world");
    std::unique_ptr<Snapshot> snapshot = buffer.TakeSnapshot();
    replaceText(buffer, 0, 0, "new ");
    // The text is now "new hello world"; removing five bytes at 4 takes out "hello" and leaves
    // both spaces.
    replaceText(buffer, 4, 5, "");
    EXPECT_EQ(textOf(buffer), QByteArray("new  world"));
    EXPECT_EQ(snapshot->Length(), 11);
    EXPECT_EQ(QByteArray(snapshot->RangePointer(0, 11), 11), QByteArray("hello world"));
    EXPECT_EQ(snapshot->CharAt(4), 'o');
    EXPECT_EQ(snapshot->CharAt(11), 0);
    EXPECT_FALSE(snapshot->IsWide());
}

TEST(Snapshot, RangeAcrossTheGapIsAZeroTerminatedCopy)
{
    CSuperBuffer32 buffer;
    replaceText(buffer, 0, 0, "abcdefghijklmnopqrstuvwxyz");
    replaceText(buffer, 10, 0, "-");  // moves the gap to 11
    std::unique_ptr<Snapshot> snapshot = buffer.TakeSnapshot();
    const char* inFirst = snapshot->RangePointer(0, 5);
    EXPECT_EQ(QByteArray(inFirst, 5), QByteArray("abcde"));
    const char* across = snapshot->RangePointer(8, 14);
    // Compared without a length, so the zero after the six bytes is itself under test; the
    // one-sided ranges are compared with an explicit length.
    EXPECT_EQ(QByteArray(across), QByteArray("ij-klm"));
    const char* after = snapshot->RangePointer(20, 27);
    EXPECT_EQ(QByteArray(after, 7), QByteArray("tuvwxyz"));
}

TEST(Snapshot, WindowPastTheEndReadsZeros)
{
    CSuperBuffer32 buffer;
    replaceText(buffer, 0, 0, "0123456789abcdefghij");
    replaceText(buffer, 5, 0, "+");
    std::unique_ptr<Snapshot> snapshot = buffer.TakeSnapshot();
    const int64_t length = snapshot->Length();
    // The text has 21 bytes, so the window starts at 18 and only its first three bytes are text.
    const char* window = snapshot->Window16(length - 3);
    EXPECT_EQ(QByteArray(window, 3), QByteArray("hij"));
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ(window[i], 0);
    const char* crossing = buffer.Window16(0);
    EXPECT_EQ(QByteArray(crossing, 16), QByteArray("01234+56789abcde"));
}

TEST(Snapshot, LargeFileStoreRefusesSnapshotsWhileSaving)
{
    TestHost host;
    CSuperBuffer64 buffer(&host);
    replaceText(buffer, 0, 0, "text");
    host.saving = true;
    EXPECT_EQ(buffer.TakeSnapshot(), nullptr);
    host.saving = false;
    std::unique_ptr<Snapshot> snapshot = buffer.TakeSnapshot();
    ASSERT_NE(snapshot, nullptr);
    replaceText(buffer, 0, 4, "other");
    EXPECT_EQ(QByteArray(snapshot->RangePointer(0, 4), 4), QByteArray("text"));
}

// Reader threads read their snapshots while the GUI thread keeps editing the buffer.
TEST(Snapshot, OtherThreadsReadConsistentTextWhileTheBufferChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.txt");
    QByteArray content;
    for (int i = 0; i < 100000; ++i)
        content += "line of text " + QByteArray::number(i % 10) + "\n";
    {
        // The inner scope closes the file, which flushes it before the store loads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    CSuperBuffer32 memory;
    replaceText(memory, 0, 0, content);
    CSuperBuffer64 store;
    loadFileInChunks(store, path, 1 << 20);
    for (CSuperBufferBase* buffer : {static_cast<CSuperBufferBase*>(&memory), static_cast<CSuperBufferBase*>(&store)}) {
        std::atomic<bool> stop{false};
        std::atomic<int> failures{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 3; ++t) {
            // Snapshot and expected copy are taken with no edit in between; the edit after the
            // thread starts makes the next reader's text differ.
            std::unique_ptr<Snapshot> snapshot = buffer->TakeSnapshot();
            const QByteArray expected = textOf(*buffer);
            // The two atomics are captured by reference, so the readers must be joined before this
            // pass of the loop ends.
            readers.emplace_back([snap = std::shared_ptr<Snapshot>(std::move(snapshot)), expected, &stop, &failures, t] {
                int64_t pos = t * 1000;
                // Testing stop last gives each reader at least one comparison.
                do {
                    const int64_t n = std::min<int64_t>(5000, snap->Length() - pos);
                    if (std::memcmp(snap->RangePointer(pos, pos + n), expected.constData() + pos, size_t(n)) != 0)
                        ++failures;
                    if (std::memcmp(snap->Window16(pos), expected.constData() + pos, 16) != 0)
                        ++failures;
                    // Staying 6000 short of the end keeps both the 5000-byte and the 16-byte
                    // comparison inside the expected text.
                    pos = (pos + 777777) % (snap->Length() - 6000);
                } while (!stop.load());
            });
            replaceText(*buffer, int64_t(t) * 100, 10, "edited by the GUI thread\n");
        }
        for (int i = 0; i < 100; ++i)
            replaceText(*buffer, (int64_t(i) * 7919) % buffer->Length(), 3, "xy\r\n");
        stop = true;
        for (std::thread& r : readers)
            r.join();
        EXPECT_EQ(failures.load(), 0);
    }
}
