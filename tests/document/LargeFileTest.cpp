#include "BufferTesting.h"

#include "document/ByteOrderMark.h"
#include "document/CSuperBuffer32.h"
#include "document/CSuperBuffer64.h"
#include "platform/ReadOnlyFile.h"
#include "support/FileConditions.h"
#include "document/SaveRange.h"
#include "document/TextArrayData.h"
#include "document/LiteralSearch.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTextCodec>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Writes content to a file in dir and loads it into buffer in chunks; returns the file's path.
QString writeAndLoad(const QTemporaryDir& dir, const char* name, const QByteArray& content, CSuperBuffer64& buffer,
                     int64_t chunk)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    writeFile(path, content);
    loadFileInChunks(buffer, path, chunk);
    return path;
}

QByteArray numberedLines(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "line " + QByteArray::number(i) + (i % 3 ? "\n" : "\r\n");
    return text;
}

// (tag, length) of every run of the piece table.
std::vector<std::pair<int, int64_t>> layout(const CSuperBuffer64& buffer)
{
    const TextArrayData& data = buffer.Data();
    std::vector<std::pair<int, int64_t>> runs;
    for (int64_t r = 0; r < data.Runs(); ++r) {
        const int64_t n = data.RunStart(r + 1) - data.RunStart(r);
        if (n > 0)
            runs.emplace_back(int(TextArrayData::TagOf(data.RunValue(r))), n);
    }
    return runs;
}

constexpr int OnFile = TextArrayData::FilePiece;
constexpr int Small = TextArrayData::SmallPiece;
constexpr int Gap = TextArrayData::GapPiece;

} // namespace

TEST(LargeFileStore, ChunkedLoadMakesAMemoryPieceThenFilePiecesWithTheirLastByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("load.txt");
    const QByteArray content = numberedLines(4000).left(35000);
    writeFile(path, content);
    TestHost host;
    CSuperBuffer64 buffer(&host);
    loadFileInChunks(buffer, path, 10000);
    EXPECT_EQ(textOf(buffer), content);
    expectLinesMatch(buffer, content.toStdString());
    EXPECT_EQ(host.states.Count(), buffer.Lines());
    const int64_t last = 5000;
    const std::vector<std::pair<int, int64_t>> expected = {
        {Gap, 10000}, {OnFile, 9999}, {Small, 1}, {OnFile, 9999}, {Small, 1}, {OnFile, last - 1}, {Small, 1}};
    EXPECT_EQ(layout(buffer), expected);
}

TEST(LargeFileStore, ChunkEdgeBetweenCrAndLfKeepsOnePair)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("crlf.txt");
    QByteArray content(4000, 'a');
    content[1999] = '\r';
    content[2000] = '\n';
    content[2999] = '\r';  // lone CR ending a chunk
    writeFile(path, content);
    CSuperBuffer64 buffer;
    loadFileInChunks(buffer, path, 1000);  // the first pair straddles chunks 2 and 3
    EXPECT_EQ(textOf(buffer), content);
    expectLinesMatch(buffer, content.toStdString());
}

TEST(LargeFileStore, SmallPieceGrowsIntoAGapPieceAndShrinksBack)
{
    CSuperBuffer64 buffer;
    QByteArray typed;
    for (int i = 0; i < 3000; ++i) {
        replaceText(buffer, i, 0, "k");
        if (i == 2046) {
            EXPECT_EQ(layout(buffer), (std::vector<std::pair<int, int64_t>>{{Small, 2047}}));
        }
        if (i == 2047) {
            EXPECT_EQ(layout(buffer), (std::vector<std::pair<int, int64_t>>{{Gap, 2048}}));
        }
    }
    replaceText(buffer, 1000, 3000 - 1024, "");
    EXPECT_EQ(layout(buffer), (std::vector<std::pair<int, int64_t>>{{Gap, 1024}}));
    replaceText(buffer, 0, 1, "");
    EXPECT_EQ(layout(buffer), (std::vector<std::pair<int, int64_t>>{{Small, 1023}}));
    EXPECT_EQ(textOf(buffer), QByteArray(1023, 'k'));
}

TEST(LargeFileStore, DeletionAcrossPiecesFreesInnerPiecesAndMergesNeighbours)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pieces.txt");
    QByteArray content;
    for (int i = 0; i < 4000; ++i)
        content += char('a' + i % 26);
    writeFile(path, content);
    CSuperBuffer64 buffer;
    loadFileInChunks(buffer, path, 1000);
    std::string model = content.toStdString();
    auto edit = [&](int64_t pos, int64_t del, const QByteArray& text) {
        replaceText(buffer, pos, del, text);
        model.replace(size_t(pos), size_t(del), text.toStdString());
        ASSERT_EQ(textOf(buffer).toStdString(), model);
    };
    // Small piece + small piece merge once the file text between them goes.
    edit(1500, 0, "XY");
    edit(1700, 0, "Z");
    edit(1502, 198, "");
    EXPECT_EQ(layout(buffer)[2], std::make_pair(Small, int64_t(3)));
    // Two file pieces contiguous in the file merge again.
    const size_t runs = layout(buffer).size();
    edit(2600, 0, "q");
    EXPECT_EQ(layout(buffer).size(), runs + 2);
    edit(2600, 1, "");
    EXPECT_EQ(layout(buffer).size(), runs);
}

TEST(LargeFileStore, TwoGapPiecesStayApartWhenTheyBecomeNeighbours)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gaps.txt");
    writeFile(path, QByteArray(4000, 'f'));
    CSuperBuffer64 buffer;
    loadFileInChunks(buffer, path, 1000);
    replaceText(buffer, 1500, 0, QByteArray(3000, 'g'));
    replaceText(buffer, 5500, 0, QByteArray(3000, 'h'));
    replaceText(buffer, 4000, 2000, "");
    const std::vector<std::pair<int, int64_t>> expected = {
        {Small, 1000}, {OnFile, 500}, {Gap, 2500}, {Gap, 2500}, {OnFile, 499}, {Small, 1}, {OnFile, 999}, {Small, 1}};
    EXPECT_EQ(layout(buffer), expected);
    const QByteArray text = QByteArray(1500, 'f') + QByteArray(2500, 'g') + QByteArray(2500, 'h') + QByteArray(1500, 'f');
    EXPECT_EQ(textOf(buffer), text);
    EXPECT_EQ(buffer.Lines(), 1);
}

TEST(LargeFileStore, DetachedCopySharesTheFileAndKeepsTheSnapshotText)
{
    QTemporaryDir dir;
    const QByteArray content = numberedLines(2000);
    CSuperBuffer64 buffer;
    writeAndLoad(dir, "snap.txt", content, buffer, 4096);
    std::unique_ptr<Snapshot> snapshot = buffer.TakeSnapshot();
    const std::shared_ptr<File> before = buffer.Data().GetFile();
    replaceText(buffer, 5000, 100, "edit");
    EXPECT_EQ(buffer.Data().GetFile(), before);
    EXPECT_EQ(QByteArray(snapshot->RangePointer(0, content.size()), content.size()), content);
    EXPECT_EQ(snapshot->Length(), content.size());
}

TEST(LargeFileStore, ReadsTheLoadedFileAfterAnotherProgramReplacesIt)
{
    QTemporaryDir dir;
    const QByteArray content = numberedLines(1000);
    CSuperBuffer64 buffer;
    const QString path = writeAndLoad(dir, "replaced.txt", content, buffer, 3000);
    ASSERT_TRUE(QFile::remove(path));
    writeFile(path, QByteArray(content.size(), 'Z'));
    EXPECT_EQ(textOf(buffer), content);
    EXPECT_FALSE(buffer.IsDamaged());
    EXPECT_EQ(buffer.FileName(), path);
}

TEST(LargeFileStore, TruncatedFileIsReportedAndNeverSaved)
{
    QTemporaryDir dir;
    const QByteArray content = numberedLines(20000);
    CSuperBuffer64 buffer;
    const QString path = writeAndLoad(dir, "truncated.txt", content, buffer, 65536);
    ASSERT_FALSE(buffer.IsDamaged());
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 1000), 0);
    const QString target = dir.filePath("copy.txt");
    writeFile(target, "previous");
    (void)textOf(buffer);
    EXPECT_TRUE(buffer.IsDamaged());
    const QString error = saveRange(target, buffer, 0, buffer.Length(), false, nullptr, nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(target), QByteArray("previous"));
}

TEST(LargeFileStore, SaveRebasesFilePiecesOntoTheSavedFile)
{
    QTemporaryDir dir;
    const QByteArray content = numberedLines(5000);
    CSuperBuffer64 buffer;
    const QString path = writeAndLoad(dir, "save.txt", content, buffer, 8192);
    std::string model = content.toStdString();
    replaceText(buffer, 10, 2000, "short");
    model.replace(10, 2000, "short");
    replaceText(buffer, 30000, 0, "inserted\n");
    model.replace(30000, 0, "inserted\n");
    EXPECT_EQ(saveRange(path, buffer, 0, buffer.Length(), false, nullptr, nullptr), QString());
    EXPECT_EQ(readFile(path).toStdString(), model);
    buffer.RebaseOnFile();
    const TextArrayData& data = buffer.Data();
    for (int64_t r = 0; r < data.Runs(); ++r) {
        if (TextArrayData::TagOf(data.RunValue(r)) == TextArrayData::FilePiece && data.RunStart(r + 1) > data.RunStart(r)) {
            EXPECT_EQ(int64_t(data.RunValue(r) >> 16), data.RunStart(r));
        }
    }
    EXPECT_EQ(textOf(buffer).toStdString(), model);
    // The file the pieces were loaded from is gone; the text now comes from the saved one.
    replaceText(buffer, 0, 3, "");
    model.erase(0, 3);
    EXPECT_EQ(textOf(buffer).toStdString(), model);
    expectLinesMatch(buffer, model);
}

// A sparse file past 4 GiB: reads, edits and saves at offsets beyond 32 bits.
TEST(LargeFileStore, SparseFileBeyondFourGigabytesReadsEditsAndSaves)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sparse.bin");
    const int64_t size = (int64_t(4) << 30) + 12345;
    const int64_t marker = (int64_t(4) << 30) + 100;
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ASSERT_EQ(::pwrite(fd, "far\r\naway\n", 10, marker), 10);
        ::close(fd);
    }
    CSuperBuffer64 buffer;
    buffer.SetFile(path);
    // Two chunks, the way the file reader hands a huge file over; the second is all but its
    // content a hole, which the store never reads.
    QByteArray head(65536, '\0');
    appendPreScanned(buffer, head.constData(), head.size(), 0);
    QByteArray tail(200, '\0');
    ASSERT_EQ(ReadOnlyFile(path).readAt(size - 200, tail.data(), 200), 200);
    // The chunk is described by its first and last byte and its line starts, here found by
    // scanning only the part that holds text.
    LineBreakScanner scanner(true);
    PreScannedChunk chunk;
    chunk.fileOffset = head.size();
    chunk.firstByte = 0;
    chunk.lastByte = tail[199];
    chunk.lineStarts = scanner.Scan(0, nullptr, 0);
    QByteArray far(10, '\0');
    ASSERT_EQ(ReadOnlyFile(path).readAt(marker, far.data(), 10), 10);
    chunk.lineStarts = scanner.Scan(marker - head.size(), far.constData(), 10);
    buffer.SetPreScannedChunk(chunk);
    ModificationRecord r;
    r.position = head.size();
    r.inserted = size - head.size();
    r.firstLine = 0;
    r.lastLine = 0;
    buffer.ApplyModification(r);
    buffer.ClearPreScannedChunk();
    ASSERT_EQ(buffer.Length(), size);
    EXPECT_EQ(buffer.Lines(), 3);
    EXPECT_EQ(buffer.LineStart(1), marker + 5);
    EXPECT_EQ(buffer.LineStart(2), marker + 10);
    char got[10];
    ASSERT_EQ(buffer.GetRange(got, marker, 10), 10);
    EXPECT_EQ(QByteArray(got, 10), QByteArray("far\r\naway\n"));
    EXPECT_EQ(buffer.CharAt(marker + 5), 'a');
    replaceText(buffer, marker + 3, 0, "ther");
    EXPECT_THROW(buffer.GetLine(0, false), std::length_error);
    EXPECT_EQ(buffer.GetLine(1, true), QByteArray("away\n"));
    char line0End[7];
    ASSERT_EQ(buffer.GetRange(line0End, buffer.LineEnd(0) - 7, 7), 7);
    EXPECT_EQ(QByteArray(line0End, 7), QByteArray("farther"));
    EXPECT_EQ(buffer.LineFromPosition(marker + 12), 1);
    const QString out = dir.filePath("range.txt");
    EXPECT_EQ(saveRange(out, buffer, marker - 2, marker + 16, false, nullptr, nullptr), QString());
    EXPECT_EQ(readFile(out), QByteArray("\0\0farther\r\naway\n\0\0", 18));
    EXPECT_FALSE(buffer.IsDamaged());
}

TEST(SaveRange, LossyCodecFailsAndLeavesTheTargetUntouched)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("latin1.txt");
    writeFile(target, "old content");
    CSuperBuffer32 buffer;
    replaceText(buffer, 0, 0, QString::fromUtf8("caf\u00e9 \u20ac 5").toUtf8());
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec* latin1 = QTextCodec::codecForName("ISO-8859-1");
    const QString error = saveRange(target, buffer, 0, buffer.Length(), false, latin1, utf8);
    EXPECT_TRUE(error.contains("ISO-8859-1")) << error.toStdString();
    EXPECT_EQ(readFile(target), QByteArray("old content"));
    replaceText(buffer, 5, 4, "");
    EXPECT_EQ(saveRange(target, buffer, 0, buffer.Length(), false, latin1, utf8), QString());
    EXPECT_EQ(readFile(target), QByteArray("caf\xe9 5"));
}

TEST(SaveRange, ConvertsAcrossChunksAndWritesTheByteOrderMark)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("utf16.txt");
    CSuperBuffer32 buffer;
    // Multi-byte characters straddle the 1,024,000-byte chunk edges.
    QByteArray text;
    while (text.size() < 2100000)
        text += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 ";
    replaceText(buffer, 0, 0, text);
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec* utf16 = QTextCodec::codecForName("UTF-16LE");
    EXPECT_EQ(saveRange(target, buffer, 0, buffer.Length(), true, utf16, utf8), QString());
    const QByteArray saved = readFile(target);
    ASSERT_TRUE(saved.startsWith("\xFF\xFE"));
    EXPECT_EQ(utf16->toUnicode(saved.mid(2)), QString::fromUtf8(text));
    EXPECT_EQ(saveRange(target, buffer, 3, 8, false, utf8, utf8), QString());
    EXPECT_EQ(readFile(target), text.mid(3, 5));
    // A range that cuts a character in half cannot be converted without loss.
    EXPECT_FALSE(saveRange(target, buffer, 0, 1, false, utf16, utf8).isEmpty());
}

TEST(SaveRange, ByteOrderMarksByCodecName)
{
    EXPECT_EQ(bomForCodec("utf-8"), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(bomForCodec("UTF-16BE"), QByteArray("\xFE\xFF"));
    EXPECT_EQ(bomForCodec("UTF-16LE"), QByteArray("\xFF\xFE"));
    EXPECT_EQ(bomForCodec("UTF-32BE"), QByteArray("\x00\x00\xFE\xFF", 4));
    EXPECT_EQ(bomForCodec("UTF-32LE"), QByteArray("\xFF\xFE\x00\x00", 4));
    EXPECT_TRUE(bomForCodec("ISO-8859-1").isEmpty());
}

// A hard link is another name of the store's own file. The whole text as it is goes in place, so
// every name holds it, also where the folder takes no new file, and the store then reads the
// rewritten file. Anything else (here a byte-order mark in front) cannot go in place without
// overwriting bytes the store still reads: nothing is written unless the caller lets the name
// get a new file of its own.
TEST(LargeFileStore, SaveThroughAHardLinkOfItsOwnFileWritesEveryNameOrNone)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QByteArray content = numberedLines(3000);
    CSuperBuffer64 buffer;
    const QString path = folder + "/own.txt";
    writeFile(path, content);
    loadFileInChunks(buffer, path, 8192);
    const QString link = folder + "/link.txt";
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    replaceText(buffer, 0, 0, "edited ");
    const QByteArray edited = "edited " + content;

    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    {
        NoPermissionOverride asUser;
        EXPECT_EQ(saveRange(link, buffer, 0, buffer.Length(), false, nullptr, nullptr), QString());
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(readFile(path), edited);
    EXPECT_EQ(readFile(link), edited);
    EXPECT_FALSE(buffer.IsDamaged());
    EXPECT_EQ(textOf(buffer), edited);
    // The pieces now read the rewritten file at their own positions.
    replaceText(buffer, buffer.Length(), 0, "!");
    EXPECT_EQ(textOf(buffer), edited + "!");

    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    EXPECT_FALSE(saveRange(link, buffer, 0, buffer.Length(), true, utf8, utf8).isEmpty());
    EXPECT_EQ(readFile(path), edited);
    EXPECT_EQ(readFile(link), edited);

    EXPECT_EQ(saveRange(link, buffer, 0, buffer.Length(), true, utf8, utf8, true), QString());
    EXPECT_EQ(readFile(link), "\xEF\xBB\xBF" + edited + "!");
    EXPECT_EQ(readFile(path), edited);
    EXPECT_FALSE(buffer.IsDamaged());
    EXPECT_EQ(textOf(buffer), edited + "!");
}

// Another program rewrites the file in place while the store reads from it: the store notices at
// its next read and a save refuses the text instead of writing what the file holds now.
TEST(LargeFileStore, FileRewrittenInPlaceByAnotherProgramIsDamagedAndNeverSaved)
{
    struct Case {
        const char* name;
        const char* script; // run by sh with the file as $1 and its size as $2
    };
    const Case cases[] = {
        {"truncated and extended to its old size", "truncate -s 0 \"$1\" && truncate -s \"$2\" \"$1\""},
        {"same size, other bytes", "printf 'XXXXXXXX' | dd of=\"$1\" bs=1 seek=100 conv=notrunc status=none"},
        {"other bytes, modification time put back",
         "m=$(stat -c %y \"$1\") && printf 'XXXXXXXX' | dd of=\"$1\" bs=1 seek=100 conv=notrunc status=none && "
         "touch -d \"$m\" \"$1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QByteArray content = numberedLines(20000);
        CSuperBuffer64 buffer;
        const QString path = writeAndLoad(dir, "rewritten.txt", content, buffer, 65536);
        ASSERT_FALSE(buffer.IsDamaged());
        // File times tick coarsely: let the rewrite fall in a later tick than the open.
        QThread::msleep(20);
        ASSERT_EQ(QProcess::execute("sh", {"-c", c.script, "sh", path, QString::number(content.size())}), 0);
        ASSERT_EQ(QFileInfo(path).size(), content.size());

        const QString target = dir.filePath("copy.txt");
        writeFile(target, "previous");
        EXPECT_FALSE(saveRange(target, buffer, 0, buffer.Length(), false, nullptr, nullptr).isEmpty());
        EXPECT_TRUE(buffer.IsDamaged());
        EXPECT_EQ(readFile(target), QByteArray("previous"));
    }
}

// The editor renames the store's file and names it anew: the change time the rename moved is no
// rewrite, though the new name holds the very file. Reads far apart (each from the file) keep
// the text intact, the first one judging the moved change time for all that follow.
TEST(LargeFileStore, RenameFollowedByTheStoreIsNoRewrite)
{
    QTemporaryDir dir;
    const QByteArray content = numberedLines(200000);
    ASSERT_GT(content.size(), 4 * TextArrayData::WindowSize);
    CSuperBuffer64 buffer;
    const QString path = writeAndLoad(dir, "named.txt", content, buffer, 65536);
    QThread::msleep(20);
    const QString renamed = dir.filePath("renamed.txt");
    ASSERT_TRUE(QFile::rename(path, renamed));
    buffer.SetFile(renamed);
    EXPECT_EQ(buffer.FileName(), renamed);
    EXPECT_EQ(textOf(buffer), content);
    EXPECT_FALSE(buffer.IsDamaged());

    // A rewrite with the modification time put back is still seen after that.
    QThread::msleep(20);
    const QString script = "m=$(stat -c %y \"$1\") && printf 'XXXXXXXX' | dd of=\"$1\" bs=1 seek=100 conv=notrunc "
                           "status=none && touch -d \"$m\" \"$1\"";
    ASSERT_EQ(QProcess::execute("sh", {"-c", script, "sh", renamed}), 0);
    textOf(buffer);
    EXPECT_TRUE(buffer.IsDamaged());
}

// What moves only the file's change time leaves its bytes intact: the store keeps reading it.
TEST(LargeFileStore, RenameLinkAndModeChangesAreNotRewrites)
{
    QTemporaryDir dir;
    const QByteArray content = numberedLines(20000);
    CSuperBuffer64 buffer;
    const QString path = writeAndLoad(dir, "kept.txt", content, buffer, 65536);
    QThread::msleep(20);
    const QString moved = dir.filePath("moved.txt");
    ASSERT_TRUE(QFile::rename(path, moved));
    ASSERT_EQ(::link(QFile::encodeName(moved).constData(), QFile::encodeName(dir.filePath("other")).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(moved).constData(), 0400), 0);
    EXPECT_EQ(textOf(buffer), content);
    EXPECT_FALSE(buffer.IsDamaged());
}

// Needles planted across the store's read windows, its chunk edges and an edited piece
// are found by the block search where the window kernels and a plain search find them.
TEST(LargeFileStore, BlockSearchFindsNeedlesAcrossWindowsPiecesAndEdits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("search.txt");
    const int64_t window = TextArrayData::WindowSize;
    const int64_t chunk = window * 3 / 8;
    std::string content(size_t(window * 2 + 5000), 'x');
    for (size_t i = 50; i < content.size(); i += 61)
        content[i] = '\n';
    const std::string needle = "needle-in-a-haystack";
    const int64_t planted[] = {window - 7, window * 2 - 1, chunk * 2 - 3, chunk * 4 - 10};
    for (const int64_t at : planted)
        content.replace(size_t(at), needle.size(), needle);
    writeFile(path, QByteArray::fromStdString(content));
    CSuperBuffer64 buffer;
    loadFileInChunks(buffer, path, chunk);
    // An edit splits a file piece: the needle now spans file bytes and an inserted piece.
    const int64_t edit = 1000;
    replaceText(buffer, edit, 0, "need");
    replaceText(buffer, edit + 4, 0, "le-in-a-haystack");
    content.insert(size_t(edit), needle);
    ASSERT_EQ(textOf(buffer).toStdString(), content);
    const AsisPatternHandle pattern = AsisPattern::create(QTextCodec::codecForName("UTF-8"), QByteArray::fromStdString(needle), true);
    std::vector<int64_t> expected;
    for (size_t at = content.find(needle); at != std::string::npos; at = content.find(needle, at + 1))
        expected.push_back(int64_t(at));
    ASSERT_EQ(expected.size(), 5u);
    std::vector<int64_t> found;
    for (int64_t from = 0;;) {
        const int64_t at = LiteralSearch::findLiteralInBlocks(buffer, *pattern, from, buffer.Length());
        ASSERT_EQ(at, LiteralSearch::findLiteral(buffer, *pattern, from, buffer.Length()));
        if (at < 0)
            break;
        found.push_back(at);
        from = at + 1;
    }
    EXPECT_EQ(found, expected);
    std::unique_ptr<Snapshot> snapshot = buffer.TakeSnapshot();
    EXPECT_EQ(LiteralSearch::findLiteralInBlocks(*snapshot, *pattern, expected[1] + 1, buffer.Length()), expected[2]);
}
