#include "kit/CKitConfig.h"
#include "kit/HistoryRecord.h"
#include "support/AppWindowsFixture.h"
#include "support/ModalDialogCloser.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

namespace {

using KitHistoryTest = AppWindowsFixture;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST_F(KitHistoryTest, RecordsAreWrittenLastNameFirstAndReadBackEqual)
{
    CKitConfig config(QStringLiteral("Editor"));
    HistoryRecord& a = config.historyRecord("a");
    a.data = QStringList{"x", "y"};
    a.entries = {{{"url", QByteArray("/tmp/a")}, {"tab", 2}}};
    a.limit = 5;
    config.historyRecord("b").data = 7;
    ASSERT_TRUE(config.saveHistory());
    const QString path = config.kitProfilePath("/reopen.history");
    const QByteArray bytes = readFile(path);

    // magic, count 2, then the record "b" before "a".
    EXPECT_EQ(bytes.left(8).toHex(), "b9e7e60100000002");
    EXPECT_EQ(bytes.mid(8, 5).toHex(), "0000000162");

    CKitConfig reader(QStringLiteral("Editor"));
    ASSERT_TRUE(reader.loadHistory());
    EXPECT_EQ(reader.history().value("a"), a);
    EXPECT_EQ(reader.history().value("b").data, 7);
    EXPECT_EQ(reader.history().value("recent").limit, 999);
    EXPECT_EQ(reader.history().keys(), (QList<QByteArray>{"a", "b", "recent"}));

    // Cut inside the second record ("a"): the whole map is dropped, "recent" still gets its limit.
    writeFile(path, bytes.left(bytes.size() - 6));
    CKitConfig truncated(QStringLiteral("Editor"));
    truncated.historyRecord("old").data = 1;
    ASSERT_TRUE(truncated.loadHistory());
    EXPECT_EQ(truncated.history().keys(), (QList<QByteArray>{"recent"}));
    EXPECT_EQ(truncated.history().value("recent").limit, 999);

    // A count far beyond the file is damage too, not an allocation.
    writeFile(path, QByteArray::fromHex("b9e7e6017fffffff"));
    CKitConfig huge(QStringLiteral("Editor"));
    ASSERT_TRUE(huge.loadHistory());
    EXPECT_EQ(huge.history().keys(), (QList<QByteArray>{"recent"}));

    // Only the magic and no records: empty, then "recent" with its limit.
    writeFile(path, QByteArray::fromHex("b9e7e60100000000"));
    CKitConfig empty(QStringLiteral("Editor"));
    ASSERT_TRUE(empty.loadHistory());
    EXPECT_EQ(empty.history().keys(), (QList<QByteArray>{"recent"}));

    // A missing file changes nothing.
    QFile::remove(path);
    CKitConfig missing(QStringLiteral("Editor"));
    EXPECT_FALSE(missing.loadHistory());
    EXPECT_TRUE(missing.history().isEmpty());
}

TEST_F(KitHistoryTest, AKnownMapHasAFixedByteForm)
{
    CKitConfig config(QStringLiteral("Editor"));
    HistoryRecord& recent = config.historyRecord("recent");
    recent.limit = 999;
    recent.entries = {{{"url", QByteArray("a")}}};
    ASSERT_TRUE(config.saveHistory());
    const QByteArray expected = QByteArray::fromHex(
        "b9e7e601"                     // magic
        "00000001"                     // one record
        "00000006" "726563656e74"      // "recent"
        "00000000" "01"                // data: invalid variant
        "00000001"                     // one entry
        "00000001"                     // of one pair
        "00000006" "00750072006c"      // "url"
        "0000000c" "00" "00000001" "61" // QByteArray "a"
        "000003e7");                   // limit 999
    EXPECT_EQ(readFile(config.kitProfilePath("/reopen.history")).toHex(), expected.toHex());
}

TEST_F(KitHistoryTest, RecentListsHoldEachUrlOnceNewestFirst)
{
    HistoryRecord record;
    record.limit = 3;
    for (const char* url : {"/a", "/b", " /A ", "/c", " /a "})
        record.addRecent(url, {{"tab", 0}});
    QStringList urls;
    for (const QVariantMap& entry : record.entries)
        urls.append(QString::fromUtf8(entry.value("url").toByteArray()));
    // "/A" differs from "/a" in case only and is another file here.
    EXPECT_EQ(urls, (QStringList{"/a", "/c", "/A"}));
    record.removeUrl("  /c\t");
    EXPECT_EQ(record.entries.size(), 2);
}

TEST_F(KitHistoryTest, AFailedWriteSaysSoAndLeavesWhatWasThere)
{
    CKitConfig config(QStringLiteral("Editor"));
    config.historyRecord("a").data = 1;
    ASSERT_TRUE(config.saveHistory());
    const QString path = config.kitProfilePath("/reopen.history");
    // The folder cannot take the temporary file: a file stands where a folder should be.
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(folder + ".tmp", "x");
    ASSERT_TRUE(QFile::rename(folder + ".tmp", folder));
    config.historyRecord("b").data = 2;
    ModalDialogCloser closer;
    EXPECT_FALSE(config.saveHistory());
    EXPECT_EQ(readFile(folder), "x");
    // Told as a failed configuration write is, with the path and the reason.
    EXPECT_EQ(closer.count(), 1);
    EXPECT_EQ(closer.lastText(), "Could not save config file: \n" + path + "\n\nNot a directory");
}
