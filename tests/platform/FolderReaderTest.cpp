/*
 * Builds real temporary folders and reads them through one reader object, checking the entries it
 * reports, the descriptor it holds and how a failed open leaves it. The helper drains an open
 * reader into a map, which the tests compare by count and by name.
 */
#include "platform/FolderReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Expects an open reader and consumes it until next() reports the end. Keying by name merges
// duplicates, so the size counts distinct names.
std::map<std::string, FolderReader::Type> readAll(FolderReader& reader)
{
    std::map<std::string, FolderReader::Type> found;
    FolderReader::Entry entry;
    while (reader.next(entry))
        found[entry.name] = entry.type;
    return found;
}

} // namespace

TEST(FolderReader, ListsEveryEntryWithItsTypeAndKeepsTheFolderOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    QFile file(dir.filePath("a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(dir.filePath("a.txt"), dir.filePath("link")));

    FolderReader reader;
    ASSERT_TRUE(reader.open(QFile::encodeName(dir.path()).constData()));
    ASSERT_GE(reader.fd(), 0);
    const auto found = readAll(reader);
    ASSERT_EQ(found.size(), 5u) << "., .., sub, a.txt, link";
    EXPECT_EQ(found.count("."), 1u);
    EXPECT_EQ(found.count(".."), 1u);
    // A file system may leave the type unknown; the tree's own (tmpfs, ext4) tell it.
    const auto typeOr = [&](const char* name, FolderReader::Type type) {
        // An unknown type is replaced by the expected one and passes; a wrong known type still
        // fails. at() throws if the name was not listed.
        const FolderReader::Type got = found.at(name);
        return got == FolderReader::Type::Unknown ? type : got;
    };
    EXPECT_EQ(typeOr("sub", FolderReader::Type::Folder), FolderReader::Type::Folder);
    EXPECT_EQ(typeOr("a.txt", FolderReader::Type::File), FolderReader::Type::File);
    EXPECT_EQ(typeOr("link", FolderReader::Type::Link), FolderReader::Type::Link);

    // The descriptor opens the folder's files by name, also once handed over.
    const int fd = reader.release();
    ASSERT_GE(fd, 0);
    // After release() the caller owns the descriptor and must close it; the reader has none left
    // and yields no entries.
    EXPECT_EQ(reader.fd(), -1);
    FolderReader::Entry entry;
    EXPECT_FALSE(reader.next(entry));
    const int opened = ::openat(fd, "a.txt", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(opened, 0);
    ::close(opened);
    ::close(fd);
}

TEST(FolderReader, ReusesItsBufferForFolderAfterFolderAndFailsOnWhatIsNoFolder)
{
    QTemporaryDir dir;
    // More entries than one buffer holds.
    const std::string longName(200, 'n');
    for (int i = 0; i < 400; ++i) {
        QFile file(dir.filePath(QString::fromStdString(longName) + QString::number(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("small"));

    FolderReader reader;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(reader.open(QFile::encodeName(dir.path()).constData()));
        // 400 files, the folder small, "." and ".." make 403. The second round returns here from
        // the small folder, so entries left over from it would show.
        EXPECT_EQ(readAll(reader).size(), 403u);
        ASSERT_TRUE(reader.open(QFile::encodeName(dir.filePath("small")).constData()));
        EXPECT_EQ(readAll(reader).size(), 2u);
    }
    // This names one of the files created above, so the open fails because it is no folder, not
    // because it is missing.
    EXPECT_FALSE(reader.open(QFile::encodeName(dir.filePath(QString::fromStdString(longName) + "0")).constData()));
    EXPECT_FALSE(reader.open(QFile::encodeName(dir.filePath("missing")).constData()));
    // The reader had small open before the two failures, so a failed open must also drop the
    // earlier folder.
    EXPECT_EQ(reader.fd(), -1);
    FolderReader::Entry entry;
    EXPECT_FALSE(reader.next(entry));
}
