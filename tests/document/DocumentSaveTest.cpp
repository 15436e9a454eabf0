// Saving a document under real conditions: a full disk, a folder that takes no new file, and
// ranges in every form the caller may give.

#include "PlainDocument.h"
#include "document/Document.h"
#include "regex/RegexLibrary.h"
#include "support/FileConditions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

TEST(DocumentSave, FullDiskFailsWithTheSystemsReasonAndKeepsTheOldFile)
{
    SmallTmpfs disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString path = disk.filePath("text.txt");
    const QByteArray old = "the old text\n";
    for (const int size : {12000, 300000}) {
        SCOPED_TRACE(size);
        writeBytes(path, old);
        ASSERT_TRUE(disk.fillLeaving(8192));
        const auto document = plainDocument(std::string(size_t(size), 'x'));
        EXPECT_EQ(document->SaveToFile(path, false, nullptr, 0, -1), QStringLiteral("No space left on device"));
        EXPECT_EQ(fileContent(path), old);
        disk.releaseFiller();
        EXPECT_EQ(filesIn(disk.path()), QStringList{"text.txt"});
    }
}

// The folder takes no new file but the file may be written: the save happens in place, and only
// once the whole text is converted and written aside.
TEST(DocumentSave, InPlaceSaveInALockedFolderNeverLosesTheOldText)
{
    SmallTmpfs disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString folder = disk.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/text.txt";
    const QByteArray old = QByteArray(3000, 'o') + "\n";
    writeBytes(path, old);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    NoPermissionOverride asUser;

    // The euro sign has no Latin-1 byte: refused, and not one old byte lost.
    const auto euro = plainDocument(std::string(2000, 'a') + "\xE2\x82\xAC");
    EXPECT_FALSE(euro->SaveToFile(path, false, QTextCodec::codecForName("ISO-8859-1"), 0, -1).isEmpty());
    EXPECT_EQ(fileContent(path), old);

    // A full disk part way through the new text: the old text is put back.
    ASSERT_TRUE(disk.fillLeaving(0));
    const auto longer = plainDocument(std::string(40000, 'n'));
    EXPECT_EQ(longer->SaveToFile(path, false, nullptr, 0, -1), QStringLiteral("No space left on device"));
    EXPECT_EQ(fileContent(path), old);
    disk.releaseFiller();

    const auto shorter = plainDocument("new\n");
    EXPECT_EQ(shorter->SaveToFile(path, false, nullptr, 0, -1), QString());
    EXPECT_EQ(fileContent(path), "new\n");
    EXPECT_EQ(filesIn(folder), QStringList{"text.txt"});
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST(DocumentSave, RangesAreReadAsGetTextRangeReadsThem)
{
    const auto document = plainDocument("0123456789");
    QTemporaryDir folder;
    struct Case {
        int64_t start;
        int64_t end;
        QByteArray expected;
    };
    const Case cases[] = {
        {0, -1, "0123456789"}, {3, -1, "3456789"}, {7, 2, "23456"},   {-5, 4, "0123"},
        {4, 99, "456789"},     {5, 5, ""},         {99, -1, ""},      {8, -3, "01234567"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.end);
        const QString path = folder.filePath("range.txt");
        writeBytes(path, "previous");
        EXPECT_EQ(document->SaveToFile(path, false, nullptr, c.start, c.end), QString());
        EXPECT_EQ(fileContent(path), c.expected);
        EXPECT_EQ(fileContent(path), QByteArray::fromStdString(document->GetTextRange(c.start, c.end)));
    }
}
