#include "platform/SafeFileWriter.h"
#include "support/FileConditions.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Writes path and gives its file a second name, other.
void writeLinked(const QString& path, const QString& other, const QByteArray& bytes)
{
    writeBytes(path, bytes);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
}

bool save(const QString& path, const QByteArray& text, QString* error = nullptr, bool allowInPlace = false)
{
    SafeFileWriter writer;
    const bool ok = writer.open(path, allowInPlace) && writer.write(text) && writer.commit();
    if (error)
        *error = writer.errorString();
    return ok;
}

} // namespace

TEST(SafeFileWriter, FullDiskKeepsTheOldFileAndGivesTheSystemsReason)
{
    SmallTmpfs disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QByteArray old(28, 'o');
    // Under and over the size a buffered writer keeps until its final flush.
    for (const int size : {12000, 200000}) {
        SCOPED_TRACE(size);
        const QString path = disk.filePath("user.config");
        writeBytes(path, old);
        ASSERT_TRUE(disk.fillLeaving(8192));
        QString error;
        EXPECT_FALSE(save(path, QByteArray(size, 'n'), &error));
        EXPECT_EQ(error, QStringLiteral("No space left on device"));
        EXPECT_EQ(fileContent(path), old);
        disk.releaseFiller();
        EXPECT_EQ(filesIn(disk.path()), QStringList{"user.config"}); // no temporary left behind
        // With room again the same save succeeds.
        EXPECT_TRUE(save(path, QByteArray(size, 'n')));
        EXPECT_EQ(fileContent(path).size(), size);
    }
}

TEST(SafeFileWriter, KeepsPermissionsAndWritesThroughSymbolicLinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("script.sh");
    writeBytes(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0750), 0);
    const QString link = dir.filePath("link.sh");
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_TRUE(save(link, "new"));
    EXPECT_EQ(fileContent(path), "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST(SafeFileWriter, FollowsAChainOfLinksToTheRealFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkdir(dir.filePath("real")));
    const QString real = dir.filePath("real/notes.txt");
    writeBytes(real, "old");
    // An absolute link to a relative one in another folder, to the file.
    const QString middle = dir.filePath("real/middle");
    ASSERT_EQ(::symlink("notes.txt", QFile::encodeName(middle).constData()), 0);
    const QString first = dir.filePath("first");
    ASSERT_TRUE(QFile::link(middle, first));

    ASSERT_TRUE(save(first, "new"));
    EXPECT_EQ(fileContent(real), "new");
    for (const QString& link : {first, middle})
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
    EXPECT_EQ(filesIn(dir.filePath("real")), (QStringList{"middle", "notes.txt"}));

    // A loop of links is refused, and nothing is made.
    const QString a = dir.filePath("loop-a");
    const QString b = dir.filePath("loop-b");
    ASSERT_TRUE(QFile::link(b, a));
    ASSERT_TRUE(QFile::link(a, b));
    QString error;
    EXPECT_FALSE(save(a, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(a).isSymLink());
}

TEST(SafeFileWriter, HardLinkedFileIsWrittenInPlaceWhenAllowed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    const QString other = dir.filePath("b.txt");
    writeLinked(path, other, "old text");

    QString error;
    ASSERT_TRUE(save(path, "new", &error, true)) << error.toStdString();
    EXPECT_EQ(fileContent(path), "new");
    EXPECT_EQ(fileContent(other), "new") << "every name sees the new text";
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"a.txt", "b.txt"}));

    // Without leave to write in place the file is replaced: the other name keeps its bytes.
    ASSERT_TRUE(save(path, "newer"));
    EXPECT_EQ(fileContent(path), "newer");
    EXPECT_EQ(fileContent(other), "new");
}

TEST(SafeFileWriter, UnwritableFolderNeedsInPlaceConsentAndThenKeepsOldBytesOnFailure)
{
    SmallTmpfs disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString folder = disk.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/notes.txt";
    const QByteArray old = QByteArray(5000, 'o') + "end";
    writeBytes(path, old);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    NoPermissionOverride asUser;

    QString error;
    // Without consent the writer refuses rather than writing straight into the file.
    EXPECT_FALSE(save(path, "short", &error));
    EXPECT_EQ(error, QStringLiteral("Permission denied"));
    EXPECT_EQ(fileContent(path), old);

    // In place, a write that runs out of room puts every old byte back.
    ASSERT_TRUE(disk.fillLeaving(0));
    EXPECT_FALSE(save(path, QByteArray(64 * 1024, 'n'), &error, true));
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    EXPECT_EQ(fileContent(path), old);
    disk.releaseFiller();

    // And with room it replaces the content, shorter or longer.
    for (const QByteArray& text : {QByteArray("short"), QByteArray(20000, 'l')}) {
        EXPECT_TRUE(save(path, text, &error, true)) << error.toStdString();
        EXPECT_EQ(fileContent(path), text);
    }
    EXPECT_EQ(filesIn(folder), QStringList{"notes.txt"});
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST(SafeFileWriter, CancelAndRefusalsLeaveTheTargetAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    writeBytes(path, "old");
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.write("new text"));
        writer.cancel();
        EXPECT_FALSE(writer.commit());
    }
    {
        SafeFileWriter writer; // dropped without commit
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.write("new text"));
    }
    EXPECT_EQ(fileContent(path), "old");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"a.txt"});

    QString error;
    EXPECT_FALSE(save(dir.path(), "x", &error)); // a folder
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(save(QString(), "x", &error));
    EXPECT_FALSE(save(dir.filePath("missing/a.txt"), "x", &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
}

TEST(SafeFileWriter, PrivateFilesAreOwnerOnlyBeforeTheirFirstByte)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath("known_hosts");
    writeBytes(shared, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0644), 0);
    const QString fresh = dir.filePath("user.sessions");
    const mode_t oldMask = ::umask(0);
    for (const QString& path : {shared, fresh}) {
        SCOPED_TRACE(path.toStdString());
        SafeFileWriter writer;
        ASSERT_TRUE(writer.openPrivate(path));
        // The temporary file that will receive the secret is already closed to others.
        const QStringList pending = QDir(dir.path()).entryList({".*.velmsave.*"}, QDir::Hidden | QDir::Files);
        ASSERT_EQ(pending.size(), 1);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(pending.first())).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        ASSERT_TRUE(writer.write("secret") && writer.commit());
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(fileContent(path), "secret");
    }
    ::umask(oldMask);
}

// A gate asked before the file changes: a refusal leaves the file and its folder as they were;
// a yes is followed by the news of the change, by which time the file holds the new text. Both
// by the usual rename and in place (a hard-linked file).
TEST(SafeFileWriter, CommitGateDecidesBeforeTheFileChangesAndHearsOfTheChange)
{
    struct Gate final : CommitGate
    {
        bool allow = false;
        QString path;
        int asked = 0;
        QList<bool> changes;
        QByteArray contentAtChange;
        bool mayChange() override
        {
            ++asked;
            return allow;
        }
        void changed(bool replaced) override
        {
            changes.append(replaced);
            contentAtChange = fileContent(path);
        }
    };
    for (const bool inPlace : {false, true}) {
        for (const bool allow : {false, true}) {
            SCOPED_TRACE(std::string(inPlace ? "in place" : "by rename") + (allow ? ", allowed" : ", refused"));
            QTemporaryDir dir;
            const QString path = dir.filePath("a.txt");
            writeBytes(path, "old text");
            QStringList names{"a.txt"};
            if (inPlace) {
                const QString other = dir.filePath("b.txt");
                ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
                names.append("b.txt");
            }
            Gate gate;
            gate.allow = allow;
            gate.path = path;
            SafeFileWriter writer;
            ASSERT_TRUE(writer.open(path, inPlace));
            ASSERT_EQ(writer.inPlace(), inPlace);
            ASSERT_TRUE(writer.write("new text, longer"));
            EXPECT_EQ(writer.commit(&gate), allow);
            EXPECT_EQ(gate.asked, 1);
            if (allow) {
                EXPECT_EQ(gate.changes, QList<bool>{true});
                EXPECT_EQ(gate.contentAtChange, "new text, longer");
                EXPECT_EQ(fileContent(path), "new text, longer");
            } else {
                EXPECT_TRUE(gate.changes.isEmpty());
                EXPECT_EQ(writer.errorString(), QStringLiteral("Operation canceled"));
                EXPECT_EQ(fileContent(path), "old text");
            }
            EXPECT_EQ(filesIn(dir.path()), names);
        }
    }
}

namespace {

// Whether another open of path could take its lock now: false while some writer holds it.
bool unlocked(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

QStringList temporariesIn(const QString& folder, const QString& prefix)
{
    return filesIn(folder).filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
}

} // namespace

// A write killed half-way leaves its temporary beside the file; the next write of that file
// removes it. A temporary some running writer holds (another copy of the program, here a real
// process holding the lock, and a second writer of this one) stays, and so does everything that
// only looks alike: another file's temporary, a longer name, a link.
TEST(SafeFileWriter, LeftoverTemporariesGoWithTheNextWriteButOnesInUseStay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    writeBytes(path, "old");
    const QString leftover = dir.filePath(".a.txt.velmsave.Ab12Cd");
    writeBytes(leftover, "half of a killed save");
    const QString held = dir.filePath(".a.txt.velmsave.Zz99Yy");
    writeBytes(held, "another copy is writing this");
    const QStringList alike = {".b.txt.velmsave.Ab12Cd", ".a.txt.velmsave.Ab12Cd7", ".a.txt.velmsaveXAb12Cd"};
    for (const QString& name : alike)
        writeBytes(dir.filePath(name), "not ours");
    ASSERT_EQ(::symlink(QFile::encodeName(path).constData(),
                        QFile::encodeName(dir.filePath(".a.txt.velmsave.Lnk123")).constData()),
              0);

    // One process that holds the lock (the shell's descriptor, locked by flock(1), goes on to
    // sleep), so that killing it leaves nothing behind.
    QProcess holder;
    holder.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 9<\"$1\" && flock 9 && exec sleep 300"),
                                        QStringLiteral("sh"), held});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !unlocked(held); }, 10000)) << "the holder never took its lock";

    // A second writer of the same file keeps its temporary locked while it writes.
    SafeFileWriter running;
    ASSERT_TRUE(running.open(path));
    ASSERT_TRUE(running.write("the running write"));
    QStringList before = temporariesIn(dir.path(), ".a.txt.velmsave.");
    before.removeAll(".a.txt.velmsave.Ab12Cd");
    before.removeAll(".a.txt.velmsave.Zz99Yy");
    before.removeAll(".a.txt.velmsave.Ab12Cd7");
    before.removeAll(".a.txt.velmsave.Lnk123");
    ASSERT_EQ(before.size(), 1) << before.join(' ').toStdString();
    EXPECT_FALSE(unlocked(dir.filePath(before.first())));

    ASSERT_TRUE(save(path, "new"));
    EXPECT_EQ(fileContent(path), "new");
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(fileContent(held), "another copy is writing this");
    for (const QString& name : alike)
        EXPECT_EQ(fileContent(dir.filePath(name)), "not ours") << name.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(".a.txt.velmsave.Lnk123")).isSymLink());

    // The other writer's temporary was left alone: its commit still works.
    ASSERT_TRUE(running.commit()) << running.errorString().toStdString();
    EXPECT_EQ(fileContent(path), "the running write");

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    // Once nobody holds it, the next write takes that one away too.
    ASSERT_TRUE(save(path, "newest"));
    EXPECT_FALSE(QFileInfo::exists(held));
    EXPECT_EQ(temporariesIn(dir.path(), ".a.txt.velmsave."),
              QStringList({".a.txt.velmsave.Ab12Cd7", ".a.txt.velmsave.Lnk123"}));
}

// A file with other names that cannot be written in place (here: the temporary folder, where its
// old bytes would wait, does not exist) is left alone when its names must be kept, and replaced
// under the one name only when the caller allows it.
TEST(SafeFileWriter, LinkedFileThatCannotBeWrittenInPlaceIsRefusedOrReplacedAsAsked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    const QString other = dir.filePath("b.txt");
    writeLinked(path, other, "old text");
    EXPECT_EQ(SafeFileWriter::otherNames(path), 1);
    EXPECT_EQ(SafeFileWriter::otherNames(dir.filePath("missing")), 0);
    EXPECT_TRUE(SafeFileWriter::canWriteInPlace(path));

    TemporaryFolderOverride missing(dir.filePath("no such folder"));
    EXPECT_FALSE(SafeFileWriter::canWriteInPlace(path));
    SafeFileWriter keeping;
    EXPECT_FALSE(keeping.open(path, true, SafeFileWriter::KeepLinks));
    EXPECT_TRUE(keeping.errorString().contains("other names")) << keeping.errorString().toStdString();
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"a.txt", "b.txt"}));

    SafeFileWriter replacing;
    const bool replaced = replacing.open(path, true, SafeFileWriter::MayReplaceLinked) && replacing.write("new")
        && replacing.commit();
    ASSERT_TRUE(replaced) << replacing.errorString().toStdString();
    EXPECT_EQ(fileContent(path), "new");
    EXPECT_EQ(fileContent(other), "old text");
}
