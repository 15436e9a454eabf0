// Find and replace in files over real trees on disk: which files the where text reaches, the
// result lines each file gives, the order of the output, replacing on disk, and ending a run.
#include "Iconv.h"
#include "editkit/DirScaner.h"
#include "editkit/FileGrep.h"
#include "editkit/GrepPool.h"
#include "editkit/ScanText.h"
#include "editkit/SearchPane.h"
#include "support/AddressSanitizer.h"
#include "support/FileConditions.h"
#include "support/WaitUntil.h"
#include "platform/CpuAffinity.h"

#include <QDir>
#include <QDirIterator>
#include <functional>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray F0("\x1b\x08" "0");

struct RunRequest
{
    RunRequest(QString find, QString paths, int command = SearchPane::FindAll)
        : text(std::move(find)), where(std::move(paths)), action(command)
    {
    }
    QString text;
    QString where;
    int action;
    uint32_t options = Grep::CaseSensitive;
    QString replacement;
    int scanners = 2;
    int leading = 0;
    int trailing = 0;
    QSet<QString> openPaths;
};

class FileGrepTest : public ::testing::Test
{
protected:
    QString path(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }

    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }

    // The whole output of a run, header to trailer.
    QByteArray run(const RunRequest& spec, const QString& base = QString())
    {
        Grep request;
        request.text = spec.text;
        request.paths = spec.where;
        request.action = uint8_t(spec.action);
        request.options = spec.options;
        request.replacement = spec.replacement;
        request.baseFolder = base.isNull() ? dir.path() : base;
        request.state = Grep::InFiles;
        auto* grep = new FileGrep(request, spec.openPaths, nullptr, spec.scanners);
        grep->setContextLines(spec.leading, spec.trailing);
        QByteArray output;
        bool ended = false;
        QObject::connect(grep, &FileGrep::found, [&output](const QByteArray& chunk) { output += chunk; });
        QObject::connect(grep, &QObject::destroyed, [&ended] { ended = true; });
        grep->start();
        EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 30000));
        return output;
    }

    // The output between the header and the trailer.
    static QByteArray body(const QByteArray& output)
    {
        const int start = output.indexOf('\n') + 1;
        const int end = output.lastIndexOf("[Elapsed: ");
        return output.mid(start, end - start);
    }

    // The file lines of an output, relative to the test folder, in order.
    QStringList files(const QByteArray& output) const
    {
        QStringList names;
        for (const QByteArray& line : body(output).split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            if (!text.isEmpty() && !line.startsWith("  ") && !line.startsWith('['))
                names.append(QDir(dir.path()).relativeFilePath(text));
        }
        return names;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(FileGrepTest, WhereTextChoosesRootsAndFilters)
{
    for (const char* name : {"SRC/a.h", "SRC/a.cpp", "SRC/build/b.h", "SRC/sub/c.h", "SRC/sub/BUILD/d.h", "lib/e.h", "app/f.h"})
        write(QString::fromLatin1(name), "needle\n");
    const QString src = path(QStringLiteral("SRC"));
    struct Case
    {
        QString where;
        QString base;
        QStringList expected;
    } cases[] = {
        {src + "; *.h; -build/", {}, {"SRC/a.h", "SRC/sub/c.h"}},
        {src + " ; -*.CPP", {}, {"SRC/a.h", "SRC/build/b.h", "SRC/sub/c.h", "SRC/sub/BUILD/d.h"}},
        // Only a trailing '/' marks a folder: with a backslash the part excludes no folder.
        {src + ";-build\\", {}, {"SRC/a.cpp", "SRC/a.h", "SRC/build/b.h", "SRC/sub/c.h", "SRC/sub/BUILD/d.h"}},
        {"../lib", path("app"), {"lib/e.h"}},
        {".", path("app"), {"app/f.h"}},
        {src + "/sub;" + src + "/sub/c.h", {}, {"SRC/sub/c.h", "SRC/sub/BUILD/d.h", "SRC/sub/c.h"}},
        {"", {}, {}},
        {"nowhere;*.h", {}, {}},
    };
    for (const Case& c : cases) {
        const QByteArray output = run({"needle", c.where}, c.base);
        EXPECT_EQ(files(output), c.expected) << c.where.toStdString();
        EXPECT_TRUE(output.startsWith("[Find " + F0 + "needle" + F0 + " in \"" + c.where.toUtf8() + "\"]\n"));
        EXPECT_TRUE(output.endsWith("ms]"));
    }
}

TEST_F(FileGrepTest, WhereTextReadsALeadingTildeAsTheHomeFolder)
{
    // The home folder is a folder of the test's own, so the parts below resolve the same anywhere.
    const QString home = path(QStringLiteral("home"));
    struct HomeFolder
    {
        explicit HomeFolder(const QString& folder) { qputenv("HOME", folder.toLocal8Bit()); }
        ~HomeFolder() { qputenv("HOME", old); }
        const QByteArray old = qgetenv("HOME");
    } homeFolder(home);
    for (const char* name : {"home/src/a.h", "home/src/a.cpp", "home/src/build/b.h", "home/src/sub/c.h", "home/lib/d.h",
                             "home/~user/e.h"})
        write(QString::fromLatin1(name), "needle\n");
    struct Case
    {
        QString where;
        QString base;
        QStringList roots; // relative to the home folder; "/" marks a folder
        QStringList accepted; // files (relative to the home folder) that the filters let through
        QStringList rejected;
    } cases[] = {
        {"~", {}, {"/"}, {"src/a.cpp"}, {}},
        {"~/", {}, {"/"}, {}, {}},
        {"~/src", {}, {"src/"}, {}, {}},
        {"~\\src\\a.h", {}, {"src/a.h"}, {}, {}},
        // Not expanded: another user's home is not looked up, and a "~" further in is a name.
        {"~user", home, {}, {"~user"}, {"src/a.h"}},
        {"src/~", home, {}, {"x/src/~"}, {"src/a.h"}},
        // Relative parts resolve against the base folder, not the home folder.
        {"../lib", home + "/src", {"lib/"}, {}, {}},
        {"./src", home, {"src/"}, {}, {}},
        {"~/src; *.h; -build/", {}, {"src/"}, {"src/sub/c.h"}, {"src/a.cpp", "src/build/"}},
        {"~/missing; *.h", {}, {}, {"src/a.h"}, {"src/a.cpp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where.toStdString());
        const DirScaner scaner(c.where, c.base.isEmpty() ? dir.path() : c.base);
        QStringList roots;
        for (const DirScaner::Root& root : scaner.roots()) {
            const QString relative = QDir(home).relativeFilePath(root.path);
            roots.append(relative == QLatin1String(".") ? QStringLiteral("/") : relative + (root.isFile ? "" : "/"));
        }
        EXPECT_EQ(roots, c.roots);
        for (const QString& name : c.accepted)
            EXPECT_TRUE(scaner.accepts(home + '/' + name, name.endsWith('/'))) << name.toStdString();
        for (const QString& name : c.rejected)
            EXPECT_FALSE(scaner.accepts(home + '/' + name, name.endsWith('/'))) << name.toStdString();
    }
    // The README's example, as typed, over the tree.
    EXPECT_EQ(files(run({"needle", "~/src; *.h; -build/"})), QStringList({"home/src/a.h", "home/src/sub/c.h"}));
}

TEST_F(FileGrepTest, DotFilesAndLinkedFilesAreSearchedAndLinkLoopsAreNotEntered)
{
    write("tree/.hidden/x.txt", "needle\n");
    write("tree/a.txt", "needle\n");
    write("outside.txt", "needle\n");
    ASSERT_EQ(::symlink("..", path("tree/loop").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink(path("outside.txt").toLocal8Bit().constData(), path("tree/linked.txt").toLocal8Bit().constData()), 0);
    const QByteArray output = run({"needle", path("tree")});
    EXPECT_EQ(files(output), QStringList({"tree/a.txt", "tree/linked.txt", "tree/.hidden/x.txt"}));
}

TEST_F(FileGrepTest, ResultLinesShowMatchesContextAndGaps)
{
    auto numbered = [](int count, QMap<int, QByteArray> special) {
        QByteArray text;
        for (int line = 1; line <= count; ++line)
            text += special.value(line, "line " + QByteArray::number(line)) + "\n";
        return text;
    };
    const QByteArray hit = F0 + "hit" + F0;
    struct Case
    {
        const char* name;
        QByteArray content;
        QString text;
        uint32_t options;
        int context;
        QByteArray expected;
    } cases[] = {
        {"no context", numbered(10, {{3, "a hit"}, {4, "hit b"}, {9, "c hit"}}), "hit", Grep::CaseSensitive, 0,
         "  3: a " + hit + "\n  4: " + hit + " b\n  .\r\n  9: c " + hit + "\n"},
        {"one line of context", numbered(40, {{10, "hit"}, {30, "hit"}}), "hit", Grep::CaseSensitive, 1,
         "  9. line 9\n  10: " + hit + "\n  11. line 11\n  ..\r\n  29. line 29\n  30: " + hit + "\n  31. line 31\n"},
        {"two on one line", numbered(2, {{2, "hit and hit"}}), "hit", Grep::CaseSensitive, 0,
         "  2: " + hit + " and " + hit + "\n"},
        {"over two lines", numbered(7, {{5, "end five"}, {6, "six start"}}), "five\\nsix", Grep::Regex | Grep::CaseSensitive, 0,
         "  5: end " + F0 + "five" + F0 + "\n  6: " + F0 + "six" + F0 + " start\n"},
        {"last line without break", "one\r\ntwo hit", "hit", Grep::CaseSensitive, 1, "  1. one\r\n  2: two " + hit + "\r\n"},
        {"CR line ends", "a\rb\rhit\rc", "HIT", 0, 0, "  3: " + hit + "\r"},
        {"empty regex matches end", "ab\n", "x*", Grep::Regex, 0,
         "  1: " + F0 + F0 + "a" + F0 + F0 + "b" + F0 + F0 + "\n"},
    };
    for (const Case& c : cases) {
        write("out.txt", c.content);
        RunRequest request{c.text, path("out.txt")};
        request.options = c.options;
        request.leading = request.trailing = c.context;
        const QByteArray output = run(request);
        EXPECT_EQ(body(output), path("out.txt").toUtf8() + "\r\n" + c.expected) << c.name;
    }
}

TEST_F(FileGrepTest, WideAndLegacyEncodedFilesGiveUtf8Results)
{
    const QByteArray text = QByteArray("first\nsecond gr\xc3\xbc\xc3\x9f hit\n");
    write("le.txt", QByteArray("\xff\xfe", 2) + convertWithIconv("UTF-16LE", text));
    write("be.txt", QByteArray("\xfe\xff", 2) + convertWithIconv("UTF-16BE", text));
    const QByteArray sjis = convertWithIconv("SHIFT_JIS", QByteArray("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e hit \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\n").repeated(40));
    ASSERT_FALSE(sjis.isEmpty());
    write("sjis.txt", sjis);
    static const char binary[] = "hit\0\0\0\0\0\0\0\0\0\0\0\0\1\2\3\4\5\6\7";
    write("binary.bin", QByteArray(binary, sizeof binary - 1).repeated(10));
    write("empty.txt", "");
    const QByteArray output = run({"hit", dir.path()});
    EXPECT_EQ(files(output), QStringList({"be.txt", "le.txt", "sjis.txt"}));
    const QByteArray wide = "  2: second gr\xc3\xbc\xc3\x9f " + F0 + "hit" + F0 + "\n";
    EXPECT_TRUE(body(output).contains(path("be.txt").toUtf8() + "\r\n" + wide));
    EXPECT_TRUE(body(output).contains(path("le.txt").toUtf8() + "\r\n" + wide));
    EXPECT_TRUE(body(output).contains("  40: \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e " + F0 + "hit" + F0 + " \xe3\x83\x86"));

    // The non-ASCII find text is found in each encoding.
    EXPECT_EQ(files(run({QString::fromUtf8("gr\xc3\xbc\xc3\x9f"), dir.path()})), QStringList({"be.txt", "le.txt"}));
}

TEST_F(FileGrepTest, PreviewShowsReplacementBesideMatch)
{
    write("p.txt", "abc\n");
    RunRequest request{"b", path("p.txt"), SearchPane::PreviewAll};
    request.replacement = "X";
    const QByteArray output = run(request);
    EXPECT_TRUE(output.startsWith("[Preview of replace \x1b\x08" "1b\x1b\x08" "1 with \x1b\x08" "2X\x1b\x08" "2 in \""));
    EXPECT_EQ(body(output), path("p.txt").toUtf8() + "\r\n  1: a\x1b\x08" "1b\x1b\x08" "1\x1b\x08" "2X\x1b\x08" "2c\n");
    EXPECT_EQ(fileContent(path("p.txt")), "abc\n");
}

TEST_F(FileGrepTest, BigFirstFileInPiecesStaysAheadOfLaterFiles)
{
    // About 2.5 MB of result lines from the first file: it is handed over in several pieces
    // while three more scanners finish the small files behind it.
    QByteArray big;
    for (int line = 0; line < 40000; ++line)
        big += "hit " + QByteArray(50, char('a' + line % 26)) + "\n";
    write("a/big.txt", big);
    for (const char* name : {"b/1.txt", "b/2.txt", "b/3.txt", "c/4.txt"})
        write(QString::fromLatin1(name), "one hit\n");
    RunRequest request{"hit", dir.path()};
    request.scanners = 4;
    const QByteArray output = run(request);
    EXPECT_EQ(files(output), QStringList({"a/big.txt", "b/1.txt", "b/2.txt", "b/3.txt", "c/4.txt"}));
    const QList<QByteArray> lines = body(output).split('\n');
    ASSERT_GT(lines.size(), 40001);
    for (int line = 1; line <= 40000; ++line)
        ASSERT_TRUE(lines[line].startsWith("  " + QByteArray::number(line) + ": ")) << line;
}

TEST_F(FileGrepTest, ReplaceAllKeepsMarkModeAndEveryOtherByte)
{
    static const char before[] = "\xef\xbb\xbfold one\r\nkeep\rold\n\0tail old";
    static const char after[] = "\xef\xbb\xbfnewer one\r\nkeep\rnewer\n\0tail newer";
    const QByteArray utf8(before, sizeof(before) - 1);
    write("u8.txt", utf8);
    ASSERT_EQ(::chmod(path("u8.txt").toLocal8Bit().constData(), 0640), 0);
    write("u16.txt", QByteArray("\xff\xfe", 2) + convertWithIconv("UTF-16LE", "x old y\nold\n"));
    write("none.txt", "nothing here\n");
    RunRequest request{"old", dir.path(), SearchPane::ReplaceAll};
    request.replacement = "newer";
    const QByteArray output = run(request);
    EXPECT_EQ(files(output), QStringList({"u16.txt", "u8.txt"}));
    EXPECT_FALSE(output.contains("Not replaced"));
    EXPECT_EQ(fileContent(path("u8.txt")), QByteArray(after, sizeof(after) - 1));
    EXPECT_EQ(fileContent(path("u16.txt")), QByteArray("\xff\xfe", 2) + convertWithIconv("UTF-16LE", "x newer y\nnewer\n"));
    EXPECT_EQ(fileContent(path("none.txt")), "nothing here\n");
    struct stat info;
    ASSERT_EQ(::stat(path("u8.txt").toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(FileGrepTest, FailedReplacementLeavesTheFileAndSaysSo)
{
    SmallTmpfs tmpfs(512 * 1024);
    if (!tmpfs.isMounted())
        GTEST_SKIP() << "no right to mount a tmpfs";
    const QByteArray original = QByteArray("x old\n").repeated(20000); // 120 kB
    {
        QFile out(tmpfs.filePath("f.txt"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(original);
    }
    ASSERT_TRUE(tmpfs.fillLeaving(16 * 1024));
    RunRequest request{"old", tmpfs.path(), SearchPane::ReplaceAll};
    request.replacement = "longer replacement";
    const QByteArray output = run(request);
    EXPECT_EQ(fileContent(tmpfs.filePath("f.txt")), original);
    EXPECT_TRUE(body(output).contains(tmpfs.filePath("f.txt").toUtf8() + "\r\n  [Not replaced: No space left on device]\r\n"))
        << body(output).toStdString();
    EXPECT_EQ(filesIn(tmpfs.path()).filter(QStringLiteral("f.txt")).size(), 1);
}

// Many files to replace at once: far more than wait to be put in place at a time, so some are
// put in place by the workers themselves and the rest by the committers, in any order. Each
// file changes once and wholly, the results list the files in the walk's order with their own
// counts, the trailer counts them all, and no temporary file is left.
TEST_F(FileGrepTest, ReplaceAllOverManyFilesListsEachInOrderWithItsCount)
{
    constexpr int Files = 300;
    QStringList expected;
    for (int i = 0; i < Files; ++i) {
        const QString name = QStringLiteral("t/d%1/f%2.txt").arg(i % 7).arg(i, 3, 10, QLatin1Char('0'));
        write(name, QByteArray("keep old\n").repeated(1 + i % 4) + "end\n");
        expected.append(name);
    }
    expected.sort();
    RunRequest request{"old", path("t"), SearchPane::ReplaceAll};
    request.replacement = "renewed";
    request.scanners = 2;
    const QByteArray output = run(request);
    EXPECT_EQ(files(output), expected);
    EXPECT_TRUE(output.contains("[300 files changed] [Elapsed: ")) << output.right(100).toStdString();
    EXPECT_FALSE(output.contains("Not replaced"));
    for (const QString& name : expected) {
        const int i = name.mid(name.lastIndexOf('f') + 1, 3).toInt();
        const int matches = 1 + i % 4;
        EXPECT_EQ(fileContent(path(name)), QByteArray("keep renewed\n").repeated(matches) + "end\n") << name.toStdString();
        const QByteArray listed = path(name).toUtf8() + "\r\n  [" + QByteArray::number(matches) + " replaced]\r\n";
        EXPECT_TRUE(body(output).contains(listed)) << name.toStdString();
    }
    QDirIterator it(path("t"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int onDisk = 0;
    while (it.hasNext()) {
        it.next();
        ++onDisk;
    }
    EXPECT_EQ(onDisk, Files);
}

// The replaced text reaches a file through its path as text. A name that is no text in the
// system's encoding would come back from text as another name: such a file is left as it is and
// not listed, and no file of a look-alike name appears beside it.
TEST_F(FileGrepTest, ReplaceAllLeavesAFileWhoseNameIsNoText)
{
    write("good.txt", "an old word\n");
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray badName("bad\xff.txt");
    const QByteArray text("an old word\n");
    {
        const int fd = ::open((folder + '/' + badName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
        ::close(fd);
    }
    ASSERT_NE(QFile::encodeName(QFile::decodeName(badName)), badName) << "the name survives this locale";
    RunRequest request{"old", dir.path(), SearchPane::ReplaceAll};
    request.replacement = "new";
    const QByteArray output = run(request);
    EXPECT_EQ(files(output), QStringList({"good.txt"})) << body(output).toStdString();
    EXPECT_EQ(fileContent(path("good.txt")), "an new word\n");
    QByteArray kept(64, '\0');
    const int fd = ::open((folder + '/' + badName).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    kept.resize(int(::read(fd, kept.data(), size_t(kept.size()))));
    ::close(fd);
    EXPECT_EQ(kept, text);
    QList<QByteArray> names;
    DIR* listing = ::opendir(folder.constData());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, QList<QByteArray>({badName, QByteArray("good.txt")}));
    // The temporary folder's removal goes by text names too.
    ::unlink((folder + '/' + badName).constData());
}

TEST_F(FileGrepTest, TruncatedFileReadsShortInsteadOfFaulting)
{
    write("big.bin", QByteArray(9 << 20, 'a'));
    ScanText text;
    ASSERT_TRUE(text.openFile(QFile::encodeName(path("big.bin")).constData()));
    ASSERT_EQ(text.Length(), 9 << 20);
    // Another program cuts the file while it is searched.
    ASSERT_TRUE(QFile::resize(path("big.bin"), 1 << 20));
    EXPECT_EQ(text.CharAt(5 << 20), 0);
    EXPECT_TRUE(text.readFailed());
}

TEST_F(FileGrepTest, StoppingWhileAScannerWaitsForTheGuiEndsAtOnce)
{
    write("open.txt", "needle\n");
    Grep request;
    request.text = QStringLiteral("needle");
    request.paths = path("open.txt");
    request.action = SearchPane::FindAll;
    auto* grep = new FileGrep(request, {QDir::cleanPath(path("open.txt"))}, nullptr, 1);
    bool asked = false;
    grep->setDocumentHandlers([&asked](const QString&) { asked = true; return SnapshotRef(); }, nullptr);
    QByteArray output;
    bool ended = false;
    QObject::connect(grep, &FileGrep::found, [&output](const QByteArray& chunk) { output += chunk; });
    QObject::connect(grep, &QObject::destroyed, [&ended] { ended = true; });
    grep->start();
    // The GUI thread does not answer while the test holds it.
    ASSERT_TRUE(waitUntil([grep] { return grep->isWaitingForGui(); }));
    grep->stop();
    ASSERT_TRUE(grep->wait(10000));
    ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 10000));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(output.contains("[User Canceled] [Elapsed: "));
    EXPECT_FALSE(body(output).contains("open.txt"));
}

// Stopping a replace all part-way: every file is either wholly replaced or exactly as it was,
// and the trailer counts the files changed, the results list each of them, and it says the run
// was stopped. With more than one worker, the stop also finds writes at every stage.
TEST_F(FileGrepTest, StoppedReplaceAllLeavesEveryFileWholeAndCountsTheChangedOnes)
{
    constexpr int Files = 600;
    const QByteArray original = QByteArray("keep old text, old\n").repeated(40);
    QByteArray replaced = original;
    replaced.replace("old", "renewed");
    for (int i = 0; i < Files; ++i)
        write(QStringLiteral("tree/d%1/f%2.txt").arg(i % 12).arg(i), original);
    // Every file below a folder, hidden ones (a writer's leftovers) included.
    auto treeFiles = [](const QString& root) {
        QStringList found;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    };

    struct Stop
    {
        int percent;
        int scanners;
    };
    // One worker at the later marks: the run is still far from its end when the count gets there.
    for (const Stop stop : {Stop{10, 2}, Stop{50, 1}, Stop{90, 1}}) {
        const int percent = stop.percent;
        SCOPED_TRACE(percent);
        QTemporaryDir copy;
        ASSERT_TRUE(copy.isValid());
        for (const QString& file : treeFiles(path("tree"))) {
            const QString target = copy.path() + QLatin1Char('/') + QDir(path("tree")).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(file, target));
        }
        Grep request;
        request.text = QStringLiteral("old");
        request.replacement = QStringLiteral("renewed");
        request.paths = copy.path();
        request.baseFolder = copy.path();
        request.action = SearchPane::ReplaceAll;
        request.options = Grep::CaseSensitive;
        request.state = Grep::InFiles;
        auto* grep = new FileGrep(request, {}, nullptr, stop.scanners);
        QByteArray output;
        bool ended = false;
        QObject::connect(grep, &FileGrep::found, [&output](const QByteArray& chunk) { output += chunk; });
        QObject::connect(grep, &QObject::destroyed, [&ended] { ended = true; });
        grep->start();
        // Every file is synced to disk, slowly on a loaded machine: a minute for the mark. No
        // events are handled meanwhile, so the run cannot delete itself under the look.
        ASSERT_TRUE(waitUntil([&] { return grep->filesChanged() >= Files * percent / 100 || grep->isFinished(); },
                              std::chrono::seconds(60)));
        grep->stop();
        ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 30000));

        int changed = 0;
        const QStringList after = treeFiles(copy.path());
        EXPECT_EQ(after.size(), Files);
        for (const QString& file : after) {
            const QByteArray bytes = fileContent(file);
            EXPECT_TRUE(bytes == original || bytes == replaced) << file.toStdString();
            changed += bytes == replaced;
        }
        EXPECT_GE(changed, Files * percent / 100);
        EXPECT_LT(changed, Files) << "the run was not stopped";
        EXPECT_TRUE(output.contains("[" + QByteArray::number(changed) + " files changed] [User Canceled] [Elapsed: "))
            << output.right(200).toStdString();
        EXPECT_EQ(body(output).count("  [80 replaced]"), changed);
    }
}

// Folders are kept open while their files are searched, a few at a time: more folders than
// that are all searched, in order, and no descriptor outlives the run.
TEST_F(FileGrepTest, ManyFoldersAreSearchedAndLeaveNoDescriptorOpen)
{
    const auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };
    QStringList expected;
    for (int folder = 0; folder < 150; ++folder) {
        const QString name = QStringLiteral("t/d%1/").arg(folder, 3, 10, QLatin1Char('0'));
        write(name + QStringLiteral("a.txt"), "a needle\n");
        write(name + QStringLiteral("b.txt"), "nothing\n");
        write(name + QStringLiteral("sub/c.txt"), "needle again\n");
        expected << name + QStringLiteral("a.txt") << name + QStringLiteral("sub/c.txt");
    }
    const int before = openDescriptors();
    for (const int scanners : {1, 4}) {
        RunRequest request("needle", path("t"));
        request.scanners = scanners;
        EXPECT_EQ(files(run(request)), expected) << scanners << " scanners";
        EXPECT_EQ(openDescriptors(), before) << scanners << " scanners";
    }
}

TEST_F(FileGrepTest, MatchingFilesAndLinesEqualGrep)
{
    const QString grepProgram = QStandardPaths::findExecutable(QStringLiteral("grep"));
    if (grepProgram.isEmpty())
        GTEST_SKIP() << "no grep";
    QRandomGenerator random(57);
    const char* words[] = {"alpha", "beta", "gamma", "delta", "needle", "haystack", "Needle", "x", "needles"};
    for (int file = 0; file < 300; ++file) {
        QByteArray content;
        const int lines = int(random.bounded(200));
        for (int line = 0; line < lines; ++line) {
            const int count = int(random.bounded(8));
            for (int w = 0; w < count; ++w)
                content += QByteArray(words[random.bounded(int(std::size(words)))]) + ' ';
            content += random.bounded(5) == 0 ? "\r\n" : "\n";
        }
        const QString folder = QStringLiteral("t/d%1/e%2/").arg(file % 7).arg(file % 3);
        write(folder + QStringLiteral("f%1.txt").arg(file), content);
    }
    write("t/.dot/hidden.txt", "a needle\n");
    write("t/empty.txt", "");

    const QByteArray output = run({"needle", path("t")});
    QStringList ours;
    QString file;
    for (const QByteArray& line : body(output).split('\n')) {
        if (line.isEmpty())
            continue;
        if (!line.startsWith("  ")) {
            file = QString::fromUtf8(line).trimmed();
            continue;
        }
        if (line.startsWith("  .") && !line.contains(':'))
            continue;
        const int colon = line.indexOf(':');
        ours.append(file + QLatin1Char(':') + QString::fromUtf8(line.mid(2, colon - 2)));
    }
    QProcess grep;
    grep.start(grepProgram, {QStringLiteral("-rnIF"), QStringLiteral("needle"), path("t")});
    ASSERT_TRUE(grep.waitForFinished(30000));
    QStringList theirs;
    for (const QByteArray& line : grep.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        const int first = line.indexOf(':');
        const int second = line.indexOf(':', first + 1);
        theirs.append(QString::fromUtf8(line.left(second)));
    }
    ours.sort();
    theirs.sort();
    EXPECT_GT(theirs.size(), 100);
    EXPECT_EQ(ours, theirs);
}

namespace {

// A tree of source-like files whose lines hold the words the patterns below look for, near
// misses of them, and the characters that fold to several letters or to k and s.
void writeVariedTree(const std::function<void(const QString&, const QByteArray&)>& write)
{
    QRandomGenerator random(79);
    const char* words[] = {"TASK_SUSPEND", "THREAD_SUSPEND_X", "task_suspend", "_SUSPEND", "Task_Suspend",
                           "\xC5\xBFuspend_\xC5\xBF", "TASK_\xC5\xBFUSPEND", "color_value", "colour_value",
                           "colr_value", "alpha_gamma7", "beta_gamma", "gamma_gamma", "needle", "needles",
                           "xneedle", "Needle", "NEEDLE", "neneedlene", "prefixneedle", "word_one",
                           "word_ones", "\xEF\xAC\x81nal_offset", "final_offset", "FINAL_OFFSET", "x", "=", "{",
                           "return_value;", "\t", "caf\xC3\xA9_bar_baz", "CAF\xC3\x89_BAR_BAZ", "K_kelvin",
                           "\xE2\x84\xAA_KELVIN"};
    for (int file = 0; file < 120; ++file) {
        QByteArray content;
        const int lines = int(random.bounded(60));
        for (int line = 0; line < lines; ++line) {
            const int count = int(random.bounded(7));
            for (int w = 0; w < count; ++w)
                content += QByteArray(words[random.bounded(int(std::size(words)))]) + (random.bounded(3) ? " " : "");
            content += random.bounded(4) == 0 ? "\r\n" : "\n";
        }
        if (random.bounded(3) == 0)
            content += words[random.bounded(int(std::size(words)))]; // a last line without a line end
        write(QStringLiteral("tree/d%1/f%2.txt").arg(file % 5).arg(file), content);
    }
}

} // namespace

// Looking for the literal a pattern requires first, and trying the pattern only on the lines
// around it, must give the text the plain search gives: the same pattern in a group with an
// alternative that never matches has no required literal and takes the plain search.
TEST_F(FileGrepTest, RequiredLiteralPrefilterGivesThePlainSearchsText)
{
    writeVariedTree([this](const QString& relative, const QByteArray& bytes) { write(relative, bytes); });
    struct Case
    {
        const char* pattern;
        uint32_t options;
    };
    const uint32_t regex = Grep::Regex | Grep::CaseSensitive;
    const Case cases[] = {
        {"[A-Z]+_SUSPEND", regex | Grep::WholeWord},
        {"[A-Z]+_SUSPEND", Grep::Regex | Grep::WholeWord}, // ignoring case: the long s too
        {"[a-z]+_suspend", Grep::Regex},
        {"colou?r_value", regex},
        {"(?:alpha|beta)_gamma\\d*", regex},
        {"\\bneedle\\b", regex},
        {"\\Bneedle", regex},
        {"(?<=x)needle", regex},
        {"(?<!pre)(?<!x)needle(?=s|\\s)", regex},
        {"needle$", regex},
        {"^needle", regex},
        {"(ne)edle\\1", regex},
        {"ne+dle", Grep::Regex},
        {"final_offset", Grep::Regex},
        {"final_offset", Grep::WholeWord},
        {"caf\xC3\xA9_bar_baz", Grep::Regex},
        {"k_kelvin", Grep::Regex},
        {"word_one", Grep::WholeWord | Grep::CaseSensitive},
        {"needle\\s+needle", regex},
        {"needle[^a-z]*x", regex},
        {"(?m:needle.x)", regex},
        {"x\\Kneedle", regex},
        {"^[ \\t]*return_value;$", regex},
    };
    for (const Case& c : cases) {
        RunRequest filtered(QString::fromUtf8(c.pattern), path("tree"));
        filtered.options = c.options;
        filtered.scanners = 3;
        filtered.leading = 1;
        RunRequest plain = filtered;
        // The plain whole-word texts are words, the same in regular-expression syntax.
        plain.text = QStringLiteral("(?:") + filtered.text + QStringLiteral("|(?!))");
        plain.options |= Grep::Regex;
        const QByteArray expected = body(run(plain));
        EXPECT_EQ(body(run(filtered)), expected) << c.pattern;
        EXPECT_TRUE(expected.contains(F0)) << c.pattern << " finds nothing to compare";
    }
}

// The workers follow the CPUs the process may use, not the machine's: under a one-CPU mask a
// run has one worker, and that worker walks and searches the whole tree.
TEST_F(FileGrepTest, WorkerCountFollowsTheAffinityMask)
{
    write("t/a.txt", "needle\n");
    write("t/b/c.txt", "needle\n");
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(saved), &saved), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(CpuAffinity::usableCpuCount(), 1);
    Grep request;
    request.text = QStringLiteral("needle");
    request.paths = path("t");
    request.action = SearchPane::FindAll;
    auto* grep = new FileGrep(request, {});
    const int workers = grep->scannerCount();
    delete grep;
    ASSERT_EQ(::sched_setaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(workers, 1);
    EXPECT_EQ(CpuAffinity::usableCpuCount(), CPU_COUNT(&saved));

    RunRequest single("needle", path("t"));
    single.scanners = 1;
    EXPECT_EQ(files(run(single)), QStringList({"t/a.txt", "t/b/c.txt"}));
}

namespace {

// The result lines of one file as the scanner writes them: every line holding `needle`
// (ignoring case or not) with its matches marked, the context lines around it, and a gap line
// where lines are left out. Lines end at LF, CR and CR LF.
QByteArray expectedLines(const QByteArray& content, const QByteArray& needle, bool ignoreCase, int leading = 0,
                         int trailing = 0)
{
    std::vector<std::pair<int, int>> lines; // [start, end) with the line break
    for (int start = 0; start < content.size();) {
        int end = start;
        while (end < content.size() && content[end] != '\n' && content[end] != '\r')
            ++end;
        if (end < content.size())
            end += content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n' ? 2 : 1;
        lines.emplace_back(start, end);
        start = end;
    }
    const QByteArray text = ignoreCase ? content.toLower() : content;
    const QByteArray find = ignoreCase ? needle.toLower() : needle;
    std::vector<QByteArray> marked(lines.size());
    std::vector<bool> printed(lines.size(), false);
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto [start, end] = lines[i];
        const QByteArray line = QByteArray::fromRawData(text.constData() + start, end - start);
        int at = 0;
        for (int hit = line.indexOf(find); hit >= 0; hit = line.indexOf(find, at)) {
            marked[i] += content.mid(start + at, hit - at) + F0 + content.mid(start + hit, find.size()) + F0;
            at = hit + find.size();
        }
        if (at == 0)
            continue;
        marked[i] += content.mid(start + at, end - start - at);
        for (int j = std::max(0, int(i) - leading); j <= std::min(int(lines.size()) - 1, int(i) + trailing); ++j)
            printed[size_t(j)] = true;
    }
    QByteArray out;
    int last = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!printed[i])
            continue;
        if (last >= 0 && int(i) > last + 1)
            out += "  " + QByteArray(QByteArray::number(int(i) - 1).size(), '.') + "\r\n";
        const bool match = !marked[i].isEmpty();
        out += "  " + QByteArray::number(int(i) + 1) + (match ? ": " : ". ")
            + (match ? marked[i] : content.mid(lines[i].first, lines[i].second - lines[i].first));
        if (!out.endsWith('\n') && !out.endsWith('\r'))
            out += "\r\n";
        last = int(i);
    }
    return out;
}

} // namespace

// Files larger than the scanners' read buffer are read in windows: matches and lines that
// straddle a window's edge (the first read's end included), a line longer than two windows and
// a CR LF pair cut by an edge come out whole and counted right, by the literal, the case-folded
// and the pattern searches alike, with and without context lines.
TEST_F(FileGrepTest, LargeFilesGiveMatchesAndLinesAcrossReadWindows)
{
    constexpr int Kib = 1024;
    QByteArray content;
    const auto fill = [&content](int upTo) {
        while (content.size() + 40 < upTo)
            content += "a line of filler text with no match\n";
    };
    // A match over each edge: the last bytes of the match's line before the edge, the rest after.
    for (const int edge : {256 * Kib, 1024 * Kib, 1024 * Kib + 256 * Kib, 1536 * Kib, 2304 * Kib}) {
        fill(edge - 200);
        content += QByteArray(edge - 3 - content.size(), 'y') + "needle tail NEEDLE\n";
    }
    // Lines ended by CR LF and by CR alone, a pair cut by a window's edge among them.
    fill(2560 * Kib - 400);
    for (int i = 0; i < 30; ++i)
        content += i % 3 ? "cr lf line\r\n" : "cr line\r";
    content += QByteArray(2560 * Kib - 1 - content.size(), 'w') + "\r\nneedle after the cut pair\r\n";
    fill(2600 * Kib);
    content += "needle " + QByteArray(700 * Kib, 'z') + " Needle needle\n";
    fill(3400 * Kib);
    content += "last needle";
    write("big/b.txt", content);

    const QByteArray path = this->path("big/b.txt").toUtf8() + "\r\n";
    RunRequest literal("needle", this->path("big"));
    EXPECT_EQ(body(run(literal)), path + expectedLines(content, "needle", false));
    RunRequest folded("NEEDLE", this->path("big"));
    folded.options = 0;
    EXPECT_EQ(body(run(folded)), path + expectedLines(content, "needle", true));
    // A pattern whose required literal is looked for first.
    RunRequest pattern("ne+dle", this->path("big"));
    pattern.options = Grep::Regex | Grep::CaseSensitive;
    EXPECT_EQ(body(run(pattern)), path + expectedLines(content, "needle", false));
    // Context lines before and after each match: the lines counted on the way are remembered.
    RunRequest context("needle", this->path("big"));
    context.leading = 2;
    context.trailing = 1;
    EXPECT_EQ(body(run(context)), path + expectedLines(content, "needle", false, 2, 1));
}

namespace {

int64_t residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

// Runs borrow the pool's threads, and a run gives back what the allocator holds free at its end:
// forty runs in one process leave the resident memory flat, where short-lived threads each left
// an allocator arena behind (tens of MiB over forty runs). The arenas of the pool's threads
// settle during the first runs (a few MiB), so flatness is measured from the tenth run on,
// and the whole growth against a bound far below what one arena per run gave.
TEST_F(FileGrepTest, RepeatedRunsKeepResidentMemoryFlat)
{
    // The address sanitizer's allocator holds freed memory in quarantine: resident memory then
    // says nothing about the program's own.
    if (builtWithAddressSanitizer)
        GTEST_SKIP() << "measures the C library's allocator, not the sanitizer's";
    const QByteArray lines = QByteArray("some text of a line without the word and more text after it\n").repeated(19)
        + "a line with a needle in it\n";
    for (int file = 0; file < 400; ++file)
        write(QStringLiteral("t/d%1/f%2.txt").arg(file % 20).arg(file), lines.repeated(1 + file % 30));
    RunRequest spec("needle", path("t"));
    spec.scanners = 8;
    // Every run alike: the same output read the same way.
    int64_t first = 0;
    int64_t settled = 0;
    int threads = 0;
    for (int i = 1; i <= 40; ++i) {
        ASSERT_EQ(files(run(spec)).size(), 400);
        if (i == 1) {
            first = residentBytes();
            threads = GrepPool::instance().threadCount();
        }
        if (i == 10)
            settled = residentBytes();
    }
    const int64_t last = residentBytes();
    ASSERT_GT(first, 0);
    EXPECT_EQ(GrepPool::instance().threadCount(), threads);
    EXPECT_LE(last, settled + settled / 10) << "tenth run " << settled << " bytes, last " << last;
    EXPECT_LE(last - first, int64_t(16) << 20) << "first " << first << " bytes, last " << last;
}
