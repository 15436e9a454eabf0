#include "platform/ReadOnlyFile.h"
#include "support/SpecialFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every test gets a fresh folder; path names the file in it that most tests write first.
class ReadOnlyFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
};

} // namespace

TEST_F(ReadOnlyFileTest, ReadsAtOffsetsAndStopsAtEndOfFile)
{
    writeFile(path, "0123456789");
    ReadOnlyFile file(path);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), 10);
    char buf[16] = {};
    EXPECT_EQ(file.readAt(3, buf, 4), 4);
    EXPECT_EQ(QByteArray(buf, 4), "3456");
    EXPECT_EQ(file.readAt(8, buf, 16), 2);
    EXPECT_EQ(QByteArray(buf, 2), "89");
    EXPECT_EQ(file.readAt(10, buf, 4), 0);
    EXPECT_EQ(file.readAt(-1, buf, 4), -1);
}

TEST_F(ReadOnlyFileTest, KeepsReadingTheOriginalFileAfterItIsReplaced)
{
    writeFile(path, "original");
    ReadOnlyFile file(path);
    ASSERT_TRUE(file.isOpen());
    const QString other = dir.filePath("b.txt");
    writeFile(other, "replaced");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    char buf[8];
    ASSERT_EQ(file.readAt(0, buf, 8), 8);
    EXPECT_EQ(QByteArray(buf, 8), "original");
    EXPECT_FALSE(file.isSameFileAs(path));
    ReadOnlyFile reopened(path);
    EXPECT_TRUE(reopened.isSameFileAs(path));
}

TEST_F(ReadOnlyFileTest, SeesTruncationAsAShortRead)
{
    writeFile(path, QByteArray(100, 'x'));
    ReadOnlyFile file(path);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 10), 0);
    char buf[100];
    EXPECT_EQ(file.readAt(0, buf, 100), 10);
    EXPECT_EQ(file.size(), 10);
}

TEST_F(ReadOnlyFileTest, ReportsMissingFilesAndDirectories)
{
    ReadOnlyFile missing(dir.filePath("none"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.errorString().isEmpty());
    char c;
    EXPECT_EQ(missing.readAt(0, &c, 1), -1);
    EXPECT_EQ(missing.size(), -1);
    ReadOnlyFile folder(dir.path());
    EXPECT_FALSE(folder.isOpen());
    ReadOnlyFile unnamed{QString()};
    EXPECT_FALSE(unnamed.isOpen());
}

TEST_F(ReadOnlyFileTest, DescriptorIsCloseOnExec)
{
    writeFile(path, "x");
    ReadOnlyFile file(path);
    ASSERT_TRUE(file.isOpen());
    // The only descriptor this object opened; find it through /proc and check its flag.
    bool found = false;
    for (int fd = 3; fd < 1024 && !found; ++fd) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        if (QFile::symLinkTarget(QString::fromLatin1(link)) == QFileInfo(path).canonicalFilePath()) {
            found = true;
            EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ReadOnlyFileTest, MovedObjectOwnsTheDescriptor)
{
    writeFile(path, "abc");
    ReadOnlyFile a(path);
    ReadOnlyFile b(std::move(a));
    EXPECT_FALSE(a.isOpen());
    ASSERT_TRUE(b.isOpen());
    char buf[3];
    EXPECT_EQ(b.readAt(0, buf, 3), 3);
}

TEST_F(ReadOnlyFileTest, StampNamesTheFileByDeviceAndInode)
{
    writeFile(path, "0123456789");
    ReadOnlyFile file(path);
    ASSERT_TRUE(file.isOpen());
    const ReadOnlyFile::Stamp opened = file.stamp();
    const ReadOnlyFile::Stamp named = ReadOnlyFile::stampOf(path);
    EXPECT_EQ(opened.size, 10);
    EXPECT_NE(opened.inode, 0u);
    EXPECT_EQ(named.device, opened.device);
    EXPECT_EQ(named.inode, opened.inode);
    EXPECT_EQ(named.changed, opened.changed);

    // Another file in its place is another inode; no file at all has no stamp.
    const QString other = dir.filePath("b.txt");
    writeFile(other, "replaced");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    EXPECT_NE(ReadOnlyFile::stampOf(path).inode, opened.inode);
    EXPECT_EQ(file.stamp().inode, opened.inode);
    EXPECT_EQ(ReadOnlyFile::stampOf(dir.filePath("none")).size, -1);
}

// The scanning open takes a path in the system's encoding; a folder opens but gives nothing to
// read, and a named pipe without a writer neither blocks the open nor the read.
TEST_F(ReadOnlyFileTest, ScanOpenReadsSmallFilesInOneCallAndNeverWaits)
{
    writeFile(path, "0123456789");
    ReadOnlyFile file;
    ASSERT_TRUE(file.openForScan(QFile::encodeName(path).constData()));
    char buf[64] = {};
    EXPECT_EQ(file.readOnce(0, buf, sizeof(buf)), 10);
    EXPECT_EQ(QByteArray(buf, 10), "0123456789");
    EXPECT_EQ(file.readOnce(4, buf, 3), 3);

    EXPECT_FALSE(file.openForScan(QFile::encodeName(dir.filePath("missing")).constData()));
    EXPECT_EQ(file.readOnce(0, buf, sizeof(buf)), -1);

    if (file.openForScan(QFile::encodeName(dir.path()).constData())) {
        EXPECT_EQ(file.readOnce(0, buf, sizeof(buf)), -1);
    }

    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(file.openForScan(fifo.constData()));
    EXPECT_LE(file.readOnce(0, buf, sizeof(buf)), 0);
}

// Opening never waits: a named pipe with no writer, a socket and a device are refused at once,
// each with a reason that names what it is, and a folder with the system's own reason.
TEST_F(ReadOnlyFileTest, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    SpecialFiles special(dir.path());
    ASSERT_EQ(special.all.size(), 4u) << "a named pipe and a socket could not be made";
    for (const SpecialFile& f : special.all) {
        SCOPED_TRACE(f.kind);
        PipeUnblocker unblocker(dir.filePath("pipe"));
        ReadOnlyFile file;
        EXPECT_FALSE(file.open(f.path));
        EXPECT_FALSE(file.isOpen());
        const QString expected = QString::fromLatin1(f.kind) == "folder" ? QStringLiteral("Is a directory")
                                                                          : QString::fromLatin1(f.kind);
        EXPECT_TRUE(file.errorString().contains(expected)) << file.errorString().toStdString();
        EXPECT_FALSE(unblocker.neededToUnblock.load()) << "open waited for a writer";
    }
    // A regular file opened after them reads as before, with blocking reads.
    writeFile(path, "text");
    ReadOnlyFile file(path);
    char buf[4];
    EXPECT_EQ(file.readAt(0, buf, 4), 4);
}
