#include "ReaderTesting.h"
#include "editkit/FileWatcher.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A watcher of its own, and the reports it made, each with the time it arrived on this thread.
class FileWatcherTest : public ::testing::Test
{
protected:
    FileWatcherTest()
    {
        QObject::connect(watcher.get(), &FileWatcher::fileChanged, &receiver, [this](const QString& path) {
            reports.append(path);
            times.append(clock.elapsed());
        });
        watcher->start();
        clock.start();
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    // Another program changes the file: a shell command run to its end.
    static void shell(const QString& command)
    {
        QProcess sh;
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        ASSERT_TRUE(sh.waitForFinished(20000));
        ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().constData();
    }

    // Waits up to ms for the reports to reach count.
    bool waitForReports(int count, int ms = 4000)
    {
        QElapsedTimer waited;
        waited.start();
        while (reports.size() < count && waited.elapsed() < ms)
            QTest::qWait(20);
        return reports.size() >= count;
    }

    QTemporaryDir dir;
    std::unique_ptr<FileWatcher> watcher = std::make_unique<FileWatcher>();
    QObject receiver;
    QStringList reports;
    QList<qint64> times;
    QElapsedTimer clock;
};

} // namespace

TEST_F(FileWatcherTest, QuickRewriteIsReportedOnceAfterItSettles)
{
    const QString path = file("a.txt");
    writeFile(path, "one\n");
    watcher->addPath(path);
    QTest::qWait(1200); // the file's own creation has settled long ago for the watcher

    const qint64 written = clock.elapsed();
    shell(QStringLiteral("printf 'two\\n' >> '%1'").arg(path));
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(reports.first(), path);
    const qint64 delay = times.first() - written;
    EXPECT_GE(delay, 700);
    EXPECT_LE(delay, 2500);
    EXPECT_TRUE(watcher->isReported(path));

    // Reported paths stay quiet until re-armed.
    shell(QStringLiteral("printf 'three\\n' >> '%1'").arg(path));
    QTest::qWait(2200);
    EXPECT_EQ(reports.size(), 1);

    watcher->rearm(path);
    EXPECT_FALSE(watcher->isReported(path));
    shell(QStringLiteral("printf 'four\\n' >> '%1'").arg(path));
    ASSERT_TRUE(waitForReports(2));
}

TEST_F(FileWatcherTest, GrowingFileIsReportedOnlyAfterTheGrowthStops)
{
    const QString path = file("log.txt");
    writeFile(path, "start\n");
    watcher->addPath(path);
    QTest::qWait(1000);

    // Another program appends every 100 ms for 3 s.
    QProcess writer;
    writer.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("i=0; while [ $i -lt 30 ]; do printf 'line\\n' >> '%1'; sleep 0.1; i=$((i+1)); done")
                      .arg(path)});
    ASSERT_TRUE(writer.waitForStarted());
    while (writer.state() != QProcess::NotRunning)
        QTest::qWait(20);
    const qint64 stopped = clock.elapsed();
    EXPECT_TRUE(reports.isEmpty()) << "reported while the file still grew";
    ASSERT_TRUE(waitForReports(1));
    EXPECT_LE(times.first() - stopped, 2500);
    EXPECT_EQ(readAll(path).count("line\n"), 30);
}

TEST_F(FileWatcherTest, FileStillChangingLongPastItsStoredTimeIsReportedAnyway)
{
    const QString path = file("busy.txt");
    writeFile(path, "x");
    watcher->addPath(path);
    const QDateTime now = QDateTime::currentDateTime();
    // A modification time in the future keeps the file "changing" for every pass.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(now.addSecs(30), QFileDevice::FileModificationTime));
    QTest::qWait(2500);
    EXPECT_TRUE(reports.isEmpty());

    // More than 60 s past the time the watcher stored: reported although still changing.
    ASSERT_TRUE(f.setFileTime(now.addSecs(95), QFileDevice::FileModificationTime));
    ASSERT_TRUE(waitForReports(1));
}

TEST_F(FileWatcherTest, ReplacedByRenameIsNoticedAndWatchedAgainAfterRearm)
{
    const QString path = file("saved.txt");
    writeFile(path, "v1\n");
    watcher->addPath(path);
    QTest::qWait(200);

    // Other programs save by writing a temporary file and renaming it over the original.
    shell(QStringLiteral("printf 'v2\\n' > '%1.tmp' && mv '%1.tmp' '%1'").arg(path));
    ASSERT_TRUE(waitForReports(1));

    // The old inode's watch is gone; re-arming (a declined reload) must watch the new file.
    watcher->rearm(path);
    QTest::qWait(200);
    shell(QStringLiteral("printf 'v3\\n' > '%1.tmp' && mv '%1.tmp' '%1'").arg(path));
    ASSERT_TRUE(waitForReports(2));

    // addPath (what a view does after reloading) arms it as well.
    watcher->addPath(path);
    QTest::qWait(200);
    shell(QStringLiteral("printf 'v4\\n' > '%1.tmp' && mv '%1.tmp' '%1'").arg(path));
    ASSERT_TRUE(waitForReports(3));
    EXPECT_EQ(reports, QStringList({path, path, path}));
}

TEST_F(FileWatcherTest, DeletedFileIsReportedAndItsReturnReportedAgain)
{
    const QString path = file("gone.txt");
    writeFile(path, "here\n");
    watcher->addPath(path);
    QTest::qWait(200);
    shell(QStringLiteral("rm '%1'").arg(path));
    ASSERT_TRUE(waitForReports(1));

    // What a view does for a vanished file: watch it again, now by polling.
    watcher->removePath(path);
    watcher->addPath(path);
    EXPECT_EQ(watcher->entryCount(), 1);
    QTest::qWait(1200);
    shell(QStringLiteral("printf 'back\\n' > '%1'").arg(path));
    ASSERT_TRUE(waitForReports(2));
}

TEST_F(FileWatcherTest, PolledPathGoesBackToPollingWhenRearmed)
{
    const QString path = file("later.txt");
    watcher->addPath(path); // missing: polled
    QTest::qWait(1200);
    shell(QStringLiteral("printf 'made\\n' > '%1'").arg(path));
    ASSERT_TRUE(waitForReports(1));

    // A declined reload re-arms the entry only; the path must still be watched afterwards.
    watcher->rearm(path);
    QTest::qWait(1200);
    shell(QStringLiteral("printf 'more\\n' >> '%1'").arg(path));
    ASSERT_TRUE(waitForReports(2));
}

TEST_F(FileWatcherTest, RemovedPathIsNeitherNotifiedNorPolled)
{
    const QString watched = file("watched.txt");
    const QString missing = file("missing.txt");
    writeFile(watched, "a");
    watcher->addPath(watched);
    watcher->addPath(missing);
    watcher->removePath(watched);
    watcher->removePath(missing);
    EXPECT_EQ(watcher->entryCount(), 0);
    shell(QStringLiteral("printf b >> '%1'; printf c > '%2'").arg(watched, missing));
    QTest::qWait(2500);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_FALSE(watcher->isReported(watched));
}

// A path through a symbolic link names whatever file the link leads to now: pointing the link
// (or a linked folder on the path) elsewhere is a change of the file at that path, although
// neither file's content changed. Files of the same size and age, so only their identity differs.
TEST_F(FileWatcherTest, PathThroughALinkPointedElsewhereIsReported)
{
    struct Case
    {
        const char* name;
        const char* setUp;      // made in the folder before watching
        const char* watched;    // the path watched, inside the folder
        const char* retarget;   // what another program does
    };
    const Case cases[] = {
        {"file link", "printf 'one\\n' > t1.txt && printf 'two\\n' > t2.txt && touch -r t1.txt t2.txt && "
                      "ln -s t1.txt link.txt",
         "link.txt", "ln -sfn t2.txt link.txt"},
        {"folder link", "mkdir d1 d2 && printf 'one\\n' > d1/f.txt && printf 'two\\n' > d2/f.txt && "
                        "touch -r d1/f.txt d2/f.txt && ln -s d1 cur",
         "cur/f.txt", "ln -sfn d2 cur"},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        shell(QStringLiteral("cd '%1' && %2").arg(folder.path(), QString::fromLatin1(c.setUp)));
        const QString path = folder.filePath(QString::fromLatin1(c.watched));
        watcher->addPath(path);
        // A pass takes the baseline before the link moves.
        watcher->pollOnce();
        shell(QStringLiteral("cd '%1' && %2").arg(folder.path(), QString::fromLatin1(c.retarget)));
        ASSERT_TRUE(waitForReports(++expected, 8000));
        EXPECT_EQ(reports.last(), path);
        watcher->removePath(path);
    }
}
