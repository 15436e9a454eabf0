/*
 * Checks FileReader by writing files with known bytes to a temporary folder, reading them and
 * comparing what the reader signals with what the bytes call for. record() connects the signals to
 * a Recording, which the tests inspect once the read is over. Most reads go through
 * readDirectly(), which calls run() on the test's own thread, so signals arrive synchronously and
 * a chunk callback can change the file between two chunks. Two tests start the reader as a real
 * thread instead and must wait for it before looking at the Recording. Expected positions and
 * losses are byte offsets in the file, not in the converted text.
 */
#include "Mebibyte.h"
#include "EncodingFixtures.h"
#include "ReaderTesting.h"

#include "services/Orsk.h"
#include "document/LineBreakScanner.h"
#include "document/Varint.h"
#include "document/ZstdStream.h"
#include "editkit/Encodings.h"
#include "editkit/FileReader.h"
#include "support/TestProfile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>

namespace {

// The arguments of one mapped signal. For a file read as binary, first and last stay 0 and lines
// stays empty, whatever the bytes are.
struct Chunk
{
    qint64 position;
    char first;
    char last;
    QByteArray bytes;
    // A zstd stream of varint deltas, one for each line start in the chunk; lineCount() unpacks
    // it.
    QByteArray lines;
};

// Everything a reader emitted, in order.
struct Recording
{
    // Signal names in order of arrival, with chunks that follow each other directly noted as a
    // single "mapped".
    QStringList events;
    QString error;
    QTextCodec* codec = nullptr;
    bool convert = false;
    bool hasBom = false;
    bool binary = false;
    bool isVirtual = false;
    QString filePath;
    // No test expects -99, so it shows that the signal never came. A binary read does send the
    // signal, with -1.
    int eol = -99;
    int indent[3] = {0, 0, 0};
    std::vector<Chunk> chunks;
    std::vector<std::pair<qint64, qint64>> progress;
    QStringList warnings;
    // Stays -1 while no warning has named a place in the file.
    qint64 lossOffset = -1;

    // The chunks' bytes joined, for files whose chunks carry their content.
    QByteArray text() const
    {
        QByteArray joined;
        for (const Chunk& c : chunks)
            joined += c.bytes;
        return joined;
    }
};

// Connects every signal of reader to rec; onChunk runs in the emitting thread after each chunk.
void record(FileReader& reader, Recording& rec, Qt::ConnectionType type,
            std::function<void(const Chunk&)> onChunk = {})
{
    // The reader is also the context object, so a queued connection delivers in the thread that
    // owns the reader object, not in the one that runs it. The lambdas hold rec by reference, so
    // rec must outlive the read.
    QObject::connect(&reader, &FileReader::error, &reader, [&rec](const QString& e) {
        rec.events << "error";
        rec.error = e;
    }, type);
    QObject::connect(&reader, &FileReader::fileInfoDetected, &reader,
                     [&rec](bool binary, bool isVirtual, const QString& path, const QIcon&) {
                         rec.events << "info";
                         rec.binary = binary;
                         rec.isVirtual = isVirtual;
                         rec.filePath = path;
                     }, type);
    QObject::connect(&reader, &FileReader::fileCodecDetected, &reader,
                     [&rec](QTextCodec* codec, bool convert, bool hasBom) {
                         rec.events << "codec";
                         rec.codec = codec;
                         rec.convert = convert;
                         rec.hasBom = hasBom;
                     }, type);
    QObject::connect(&reader, &FileReader::fileSchemeDetected, &reader, [&rec](Lang::Language*) { rec.events << "scheme"; },
                     type);
    QObject::connect(&reader, &FileReader::fileEolDetected, &reader, [&rec](int eol) {
        rec.events << "eol";
        rec.eol = eol;
    }, type);
    QObject::connect(&reader, &FileReader::fileIndentDetected, &reader, [&rec](int tab, int indent, int position) {
        rec.events << "indent";
        rec.indent[0] = tab;
        rec.indent[1] = indent;
        rec.indent[2] = position;
    }, type);
    QObject::connect(&reader, &FileReader::mapped, &reader,
                     [&rec, onChunk](qlonglong position, char first, char last, const QByteArray& bytes,
                                     const QByteArray& lines) {
                         // Joining a run of chunks keeps the expected event lists independent of
                         // the file's size. A chunk that came after some other signal would still
                         // add a second "mapped".
                         if (rec.events.isEmpty() || rec.events.last() != "mapped")
                             rec.events << "mapped";
                         // The chunk is stored before onChunk sees it. The reference passed on is
                         // good only during that call, because a later push_back may move the
                         // vector's elements.
                         rec.chunks.push_back({position, first, last, bytes, lines});
                         if (onChunk)
                             onChunk(rec.chunks.back());
                     }, type);
    QObject::connect(&reader, &FileReader::readWarning, &reader, [&rec](const QString& text, qlonglong offset) {
        rec.warnings << text;
        // A warning about no particular place has a negative offset and must not overwrite an
        // offset already recorded.
        if (offset >= 0)
            rec.lossOffset = offset;
    }, type);
    QObject::connect(&reader, &FileReader::progressed, &reader, [&rec](qlonglong offset, qlonglong total) {
        rec.progress.emplace_back(offset, total);
    }, type);
}

// Runs a reader of path directly on this thread.
Recording readDirectly(const QString& path, QTextCodec* codec = nullptr, bool binary = false, int options = 7,
                       std::function<void(const Chunk&)> onChunk = {})
{
    FileReader reader(path, codec, binary, options);
    Recording rec;
    record(reader, rec, Qt::DirectConnection, std::move(onChunk));
    // Calling run() instead of start() keeps the read on this thread. With direct connections the
    // Recording is complete when run() returns, and no event loop is needed.
    reader.run();
    return rec;
}

int64_t lineCount(const QByteArray& compressedStarts)
{
    ZstdStream zstd(ZstdStream::Decompress);
    const QByteArray stream = zstd.decompress(compressedStarts);
    VarintRunReader reader(stream);
    int64_t lines = 0;
    while (!reader.atEnd()) {
        // The value itself is not needed, but the call moves the reader forward; without it the
        // loop would not end.
        reader.nextDelta();
        ++lines;
    }
    return lines;
}

// Gives exactly size bytes of text, so the last line is usually cut short and has no line break.
// The running number makes lines differ, so a chunk from the wrong place does not compare equal.
// The size must fit an int.
QByteArray numberedLines(qint64 size)
{
    QByteArray text;
    // The loop overshoots by less than one line, and a line is well under 100 bytes, so the text
    // is allocated once.
    text.reserve(int(size + 100));
    for (int i = 0; text.size() < size; ++i)
        text += "line " + QByteArray::number(i) + " of a text file that is long enough to matter\n";
    // Cuts the overshoot: a size of 1 leaves just "l".
    text.resize(int(size));
    return text;
}

class FileReaderTest : public ::testing::Test
{
protected:
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeFile(path, bytes);
        return path;
    }
    // The fixture is built anew for each test, so tests share no files, and the folder is deleted
    // with it.
    QTemporaryDir dir;
};

} // namespace

// With these sizes the chunk edges fall at 1, 5 and 9 MiB. A file of 9 MiB + 7 bytes therefore
// arrives as 1, 4, 4 and 0 MiB plus 7 bytes, and a file that ends on an edge gets no empty chunk
// after it.
TEST_F(FileReaderTest, ChunksAreOneMiBThenFourMiB)
{
    const struct
    {
        qint64 size;
        std::vector<qint64> chunks;
    } cases[] = {
        {1, {1}},
        {MiB, {MiB}},
        {MiB + 1, {MiB, 1}},
        {5 * MiB, {MiB, 4 * MiB}},
        {9 * MiB + 7, {MiB, 4 * MiB, 4 * MiB, 7}},
    };
    for (const auto& c : cases) {
        const QByteArray content = numberedLines(c.size);
        const Recording rec = readDirectly(write("chunks.txt", content));
        ASSERT_EQ(rec.chunks.size(), c.chunks.size()) << c.size;
        qint64 position = 0;
        int64_t lines = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            const Chunk& chunk = rec.chunks[i];
            EXPECT_EQ(chunk.position, position) << c.size;
            EXPECT_EQ(chunk.bytes.size(), c.chunks[i]) << c.size;
            EXPECT_EQ(chunk.first, content[int(position)]);
            EXPECT_EQ(chunk.last, content[int(position + c.chunks[i] - 1)]);
            lines += lineCount(chunk.lines);
            position += c.chunks[i];
        }
        EXPECT_EQ(rec.text(), content) << c.size;
        // A line start is counted in the chunk that holds the line break before it. The start of
        // the file is not counted, so the sum equals the number of line breaks, with nothing
        // added.
        EXPECT_EQ(lines, content.count('\n')) << c.size;
        EXPECT_FALSE(rec.isVirtual);
        // Progress is reported only for large files, and the largest one here is 9 MiB + 7 bytes.
        EXPECT_TRUE(rec.progress.empty());
        EXPECT_TRUE(rec.error.isEmpty());
    }
}

// Chunks after the first are scanned piece by piece as they are read: each chunk's line starts
// are still those of its bytes alone, with CR LF pairs and lone CRs on the pieces' and the
// chunks' edges.
TEST_F(FileReaderTest, ChunksReadInPiecesCarryTheLineStartsOfTheirBytes)
{
    QByteArray content = numberedLines(6 * MiB + 5);
    // Every even edge gets a CR LF pair split across it, which must count as one break. Every odd
    // edge gets a lone CR before it and an x after it, which is a break of its own.
    for (qint64 edge = LineStartsInPieces::PieceBytes; edge < content.size(); edge += LineStartsInPieces::PieceBytes) {
        const bool pair = (edge / LineStartsInPieces::PieceBytes) % 2 == 0;
        content[int(edge - 1)] = '\r';
        content[int(edge)] = pair ? '\n' : 'x';
    }
    // A CR as the very last byte has no next byte to tell whether an LF follows, so the scan has
    // to settle it at the end of the input.
    content[int(content.size() - 1)] = '\r';
    const Recording rec = readDirectly(write("pieces.txt", content));
    ASSERT_EQ(rec.chunks.size(), 3u);
    EXPECT_EQ(rec.text(), content);
    LineBreakScanner scanner;
    for (const Chunk& chunk : rec.chunks) {
        // The reference is one scan of the whole chunk from offset 0, without regard to its
        // neighbours. The comparison is made on the unpacked deltas.
        const QByteArray expected = scanner.Scan(0, chunk.bytes.constData(), chunk.bytes.size());
        EXPECT_EQ(ZstdStream(ZstdStream::Decompress).decompress(chunk.lines), expected) << "chunk at " << chunk.position;
    }
}

TEST_F(FileReaderTest, FirstChunkSignalsComeInOrder)
{
    // Lines indented by 4 and 8 spaces give a width of 4, and the CR LF ends give the line end.
    // The text fits one chunk.
    QByteArray code;
    for (int i = 0; i < 20; ++i)
        code += "int f() {\r\n    if (x) {\r\n        y();\r\n    }\r\n}\r\n";
    const QString path = write("order.c", code);
    const Recording all = readDirectly(path);
    EXPECT_EQ(all.events, QStringList({"info", "codec", "scheme", "eol", "indent", "mapped"}));
    EXPECT_EQ(all.eol, Orsk::CRLF);
    EXPECT_EQ(all.indent[0], 4);
    EXPECT_EQ(all.indent[1], 4);
    EXPECT_EQ(all.indent[2], Orsk::Nowhere);
    EXPECT_EQ(all.filePath, path);
    EXPECT_EQ(all.codec, resolveCodecName("ASCII")) << "pure ASCII with no scheme codec";

    // The options are bits: 4 asks for the scheme, 2 for the indentation and 1 for the line ends.
    // So 3 drops only "scheme" and 0 drops all three, while info and codec come regardless.
    EXPECT_EQ(readDirectly(path, nullptr, false, 0).events, QStringList({"info", "codec", "mapped"}));
    EXPECT_EQ(readDirectly(path, nullptr, false, 3).events, QStringList({"info", "codec", "eol", "indent", "mapped"}));
}

TEST_F(FileReaderTest, RunsOnItsOwnThread)
{
    const QByteArray content = numberedLines(2 * MiB);
    FileReader reader(write("thread.txt", content), nullptr, false, 7);
    Recording rec;
    // Queued signals are handled on this thread while the loop below runs, so rec is touched by
    // one thread only.
    record(reader, rec, Qt::QueuedConnection);
    QEventLoop loop;
    QObject::connect(&reader, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // Ends the loop after 10 seconds if the reader never finishes, so that the wait below fails
    // instead of the test hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    reader.start();
    loop.exec();
    ASSERT_TRUE(reader.wait(1000));
    // Delivers whatever was still queued when the loop quit.
    QCoreApplication::processEvents();
    // Indentation detection is on, but no line starts with a blank, so there is no "indent" event.
    EXPECT_EQ(rec.events, QStringList({"info", "codec", "scheme", "eol", "mapped"}));
    EXPECT_EQ(rec.text(), content);
}

TEST_F(FileReaderTest, EmptyUnreadableAndBinaryFiles)
{
    // An empty file has no chunk and no line end to report. It is taken as UTF-8 without a mark.
    const Recording empty = readDirectly(write("empty.txt", QByteArray()));
    EXPECT_EQ(empty.events, QStringList({"info", "codec", "scheme"}));
    EXPECT_EQ(empty.codec, utf8Codec());
    EXPECT_FALSE(empty.convert);
    EXPECT_FALSE(empty.hasBom);

    // With a chosen UTF-16 codec an empty file is reported as having a mark, although it holds no
    // bytes.
    const Recording forced = readDirectly(write("empty16.txt", QByteArray()), utf16LECodec());
    EXPECT_EQ(forced.codec, utf16LECodec());
    EXPECT_TRUE(forced.convert);
    EXPECT_TRUE(forced.hasBom);

    // A file that cannot be opened gives the error alone, not even "info"; a folder behaves the
    // same.
    const Recording missing = readDirectly(dir.filePath("missing.txt"));
    EXPECT_EQ(missing.events, QStringList({"error"}));
    EXPECT_FALSE(missing.error.isEmpty());
    const Recording folder = readDirectly(dir.path());
    EXPECT_EQ(folder.events, QStringList({"error"}));

    // Every tenth byte is zero, 300 of 3000, which is enough to be taken as binary. Byte 2999 is
    // an 'a', so the 0 expected for last below shows that it is not filled in for binary files.
    QByteArray binaryBytes(3000, 'a');
    for (int i = 0; i < 300; ++i)
        binaryBytes[i * 10] = '\0';
    const Recording binary = readDirectly(write("data.bin", binaryBytes));
    EXPECT_TRUE(binary.binary);
    EXPECT_EQ(binary.codec, QTextCodec::codecForName("ISO-8859-1"));
    EXPECT_EQ(binary.eol, -1);
    ASSERT_EQ(binary.chunks.size(), 1u);
    EXPECT_EQ(binary.chunks[0].first, 0);
    EXPECT_EQ(binary.chunks[0].last, 0);
    EXPECT_TRUE(binary.chunks[0].lines.isEmpty());
    EXPECT_EQ(binary.chunks[0].bytes, binaryBytes);

    // Read as binary on request: a UTF-8 text keeps its mark and its bytes.
    const QByteArray marked = "\xEF\xBB\xBFtext\n";
    const Recording hex = readDirectly(write("hex.txt", marked), nullptr, true);
    EXPECT_TRUE(hex.binary);
    EXPECT_FALSE(hex.hasBom);
    EXPECT_FALSE(hex.convert);
    EXPECT_EQ(hex.text(), marked);
}

TEST_F(FileReaderTest, Utf8MarkIsStrippedFromTheFirstChunkOnly)
{
    const QByteArray body = numberedLines(MiB + 100);
    const Recording rec = readDirectly(write("bom.txt", "\xEF\xBB\xBF" + body));
    EXPECT_TRUE(rec.hasBom);
    EXPECT_FALSE(rec.convert);
    EXPECT_EQ(rec.codec, utf8Codec());
    ASSERT_EQ(rec.chunks.size(), 2u);
    // The first chunk still covers 1 MiB of the file, but the three mark bytes are taken off its
    // content. Positions keep counting file bytes, so the second chunk starts at MiB, not at MiB -
    // 3.
    EXPECT_EQ(rec.chunks[0].bytes.size(), MiB - 3);
    EXPECT_EQ(rec.chunks[1].position, MiB);
    EXPECT_EQ(rec.text(), body);

    // A chosen codec replaces the detected one and takes off only a mark of its own: another
    // codec's mark is text in it, so that saving writes the file's bytes back.
    QTextCodec* latin1 = QTextCodec::codecForName("ISO-8859-1");
    const Recording forced = readDirectly(write("bom2.txt", "\xEF\xBB\xBFhello\n"), latin1);
    EXPECT_EQ(forced.codec, latin1);
    EXPECT_FALSE(forced.hasBom);
    // The expected text follows the convert flag. Converted, each of the three mark bytes becomes
    // two bytes of UTF-8, 12 bytes in all; unconverted, the 9 file bytes arrive as they are.
    EXPECT_EQ(forced.text(), forced.convert ? QString::fromLatin1("\xEF\xBB\xBFhello\n").toUtf8()
                                            : QByteArray("\xEF\xBB\xBFhello\n"));
    const Recording own = readDirectly(write("bom3.txt", "\xEF\xBB\xBFhello\n"), utf8Codec());
    EXPECT_TRUE(own.hasBom);
    EXPECT_EQ(own.text(), QByteArray("hello\n"));
    const Recording other = readDirectly(write("bom4.txt", QByteArray("\xFE\xFF", 2)), utf8Codec());
    EXPECT_FALSE(other.hasBom);
    EXPECT_EQ(other.text(), QByteArray("\xFE\xFF", 2));
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    const Recording wide = readDirectly(write("bom5.txt", QByteArray("\xFF\xFEh\0i\0", 6)), QTextCodec::codecForName("UTF-16LE"));
    EXPECT_TRUE(wide.hasBom);
    EXPECT_EQ(wide.text(), QByteArray("hi"));
}

TEST_F(FileReaderTest, EncodedFilesArriveAsUtf8OrAsTheirBytes)
{
    // The UTF-32LE mark begins with the two bytes of the UTF-16LE mark, so that row also shows
    // that the longer mark is recognised. The rows with convert false expect the file's own bytes.
    const struct
    {
        const char* iconvName;
        QByteArray mark;
        QByteArray text;
        bool convert;
    } cases[] = {
        {"UTF-16LE", QByteArray("\xFF\xFE", 2), frenchSample(), true},
        {"UTF-16BE", QByteArray("\xFE\xFF", 2), russianSample(), true},
        {"UTF-32LE", QByteArray("\xFF\xFE\0\0", 4), japaneseSample() + "\xF0\x9F\x98\x80\n", true},
        {"UTF-32BE", QByteArray("\0\0\xFE\xFF", 4), chineseSample(), true},
        {"SHIFT_JIS", QByteArray(), japaneseSample(), false},
        {"KOI8-R", QByteArray(), russianSample(), false},
        {"WINDOWS-1252", QByteArray(), frenchSample() + "\xE2\x82\xAC 5\n", true},
    };
    for (const auto& c : cases) {
        // With the byte order in its name, iconv writes no mark, so the mark is put in front by
        // hand.
        const QByteArray encoded = iconvFromUtf8(c.iconvName, c.text);
        const QString path = write("encoded.txt", c.mark + encoded);
        // windows-1252 is told, not detected: short samples of it are ambiguous.
        QTextCodec* forced = c.mark.isEmpty() && c.convert ? QTextCodec::codecForName(c.iconvName) : nullptr;
        const Recording rec = readDirectly(path, forced);
        EXPECT_EQ(rec.convert, c.convert) << c.iconvName;
        EXPECT_EQ(rec.hasBom, !c.mark.isEmpty()) << c.iconvName;
        EXPECT_EQ(rec.text(), c.convert ? c.text : encoded) << c.iconvName;
        EXPECT_EQ(rec.eol, Orsk::LF) << c.iconvName;
    }
}

// A text that would not write back the bytes it was read from is reported once, with the offset
// of the first byte that would change; the read itself goes on to the end.
TEST_F(FileReaderTest, LossyReadsAreReportedWithTheirFirstOffset)
{
    // U+1F600 is the pair D83D DE00, stored low byte first.
    const QByteArray pair("\x3D\xD8\x00\xDE", 4); // U+1F600 in UTF-16LE
    // An even length, so the 'a' bytes form whole UTF-16 units and the added "z" is left over at
    // offset 3 MiB. That lies beyond the first chunk, which shows that offsets count from the
    // start of the file.
    const QByteArray longText = QByteArray(3 * MiB, 'a');
    const struct
    {
        const char* name;
        const char* codec;
        // In the lone high surrogate row, 'a' and 'b' take bytes 0 to 3, and D83D at offset 4 is
        // followed by 'c' instead of a low surrogate, hence 4. The literal is split there because
        // 'c' would otherwise be read as part of the hex escape.
        QByteArray bytes;
        qint64 lossOffset; // -1: the read is exact
    } cases[] = {
        {"paired surrogates", "UTF-16LE", QByteArray("a\0", 2) + pair, -1},
        {"lone high surrogate", "UTF-16LE", QByteArray("a\0b\0\x3D\xD8" "c\0", 8), 4},
        {"lone low surrogate", "UTF-16BE", QByteArray("\0a\xDE\x00\0b", 6), 2},
        {"odd length", "UTF-16LE", QByteArray("a\0b\0c", 5), 4},
        {"odd length after a long text", "UTF-16LE", longText + "z", 3 * MiB},
        {"unit above U+10FFFF", "UTF-32LE", QByteArray("a\0\0\0\0\0\x11\0b\0\0\0", 12), 4},
        {"byte the codec does not define", "windows-1253", QByteArray("ok \xFF end\n"), 3},
        {"valid legacy text", "windows-1252", QByteArray("caf\xE9 na\xEFve\n"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write("lossy.txt", c.bytes);
        const Recording rec = readDirectly(path, QTextCodec::codecForName(c.codec));
        EXPECT_TRUE(rec.error.isEmpty()) << rec.error.toStdString();
        EXPECT_EQ(rec.lossOffset, c.lossOffset);
        EXPECT_EQ(rec.warnings.size(), c.lossOffset < 0 ? 0 : 1);
        if (c.lossOffset >= 0) {
            // value(0) gives an empty string when no warning came, so the check fails instead of
            // reading past the list.
            EXPECT_TRUE(rec.warnings.value(0).contains(QString::number(c.lossOffset))) << rec.warnings.value(0).toStdString();
        }
    }
}

// Bytes that cannot be UTF-16 or UTF-32 by their length are not read as such, whatever their
// first bytes; a file whose encoding stays a guess says how it was read.
TEST_F(FileReaderTest, DetectionThatCannotHoldTheFileIsNotUsed)
{
    // Five bytes that start like UTF-16LE but cannot be whole units. The first two then count as
    // content and stay in the text.
    const Recording odd = readDirectly(write("ff-fe.txt", QByteArray("\xFF\xFE" "abc")));
    ASSERT_NE(odd.codec, nullptr);
    EXPECT_FALSE(odd.convert) << odd.codec->name().constData();
    EXPECT_EQ(odd.text(), QByteArray("\xFF\xFE" "abc"));
    EXPECT_EQ(odd.lossOffset, -1);

    // With six bytes the same beginning is accepted as a mark and taken off.
    const Recording even = readDirectly(write("ff-fe-even.txt", QByteArray("\xFF\xFE" "a\0b\0", 6)));
    EXPECT_EQ(even.codec, utf16LECodec());
    EXPECT_EQ(even.text(), "ab");
}

TEST_F(FileReaderTest, SurrogatePairsAcrossChunkEdgesArriveWhole)
{
    // U+1F600 is two UTF-16 units; place one pair across the 1 MiB edge and one across the
    // following 4 MiB edge (the file starts with a two-byte mark).
    const QByteArray face = "\xF0\x9F\x98\x80";
    // The mark and 524286 units take 1048574 bytes, so the first pair covers bytes 1048574 to
    // 1048577 and the edge at 1048576 splits it. The second pair starts after 2621438 units, at
    // byte 5242878, two bytes before the edge at 5242880.
    const QByteArray text = QByteArray(524286, 'a') + face + QByteArray(2621438 - 524288, 'b') + face + "tail\n";
    for (const char* order : {"UTF-16LE", "UTF-16BE"}) {
        const bool little = QByteArray(order) == "UTF-16LE";
        const QByteArray mark = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        const QByteArray file = mark + iconvFromUtf8(order, text);
        // Checks the layout first: if the pairs did not lie across the edges, the rest would pass
        // without testing anything.
        ASSERT_EQ(file.mid(1048574, 2), iconvFromUtf8(order, face).left(2)) << order;
        ASSERT_EQ(file.mid(5242878, 2), iconvFromUtf8(order, face).left(2)) << order;
        const Recording rec = readDirectly(write("pairs.txt", file));
        EXPECT_TRUE(rec.convert);
        ASSERT_EQ(rec.chunks.size(), 3u) << order;
        EXPECT_EQ(rec.text(), text) << order;
        EXPECT_FALSE(rec.text().contains('?')) << order;
    }
}

TEST_F(FileReaderTest, LargeFilesAreVirtualUnlessConverted)
{
    // 25 MiB: above the default threshold of 20 MiB.
    const QByteArray text = numberedLines(25 * MiB);
    const Recording plain = readDirectly(write("big.txt", text));
    EXPECT_TRUE(plain.isVirtual);
    // One chunk of 1 MiB and six of 4 MiB make up the 25 MiB.
    ASSERT_EQ(plain.chunks.size(), 7u);
    // Content is compared for the first chunk only. The others are checked by their edge
    // characters, their sizes and their line counts.
    EXPECT_EQ(plain.chunks[0].bytes, text.left(int(MiB)));
    int64_t lines = 0;
    for (const Chunk& chunk : plain.chunks) {
        EXPECT_EQ(chunk.first, text[int(chunk.position)]);
        EXPECT_EQ(chunk.last, text[int(chunk.position + chunk.bytes.size() - 1)]);
        lines += lineCount(chunk.lines);
    }
    EXPECT_EQ(lines, text.count('\n'));
    EXPECT_EQ(plain.chunks.back().position + plain.chunks.back().bytes.size(), text.size());
    // Progress above 20 MiB: increasing, ending at the size.
    ASSERT_FALSE(plain.progress.empty());
    for (size_t i = 1; i < plain.progress.size(); ++i)
        EXPECT_GT(plain.progress[i].first, plain.progress[i - 1].first);
    EXPECT_EQ(plain.progress.back(), std::make_pair(qint64(text.size()), qint64(text.size())));

    // The same text in UTF-16LE (50 MiB on disk) is held converted, so it is not virtual.
    const QByteArray wide = QByteArray("\xFF\xFE", 2) + iconvFromUtf8("UTF-16LE", text.left(int(12 * MiB + 5)));
    const Recording converted = readDirectly(write("big16.txt", wide));
    EXPECT_FALSE(converted.isVirtual);
    EXPECT_TRUE(converted.convert);
    EXPECT_EQ(converted.text(), text.left(int(12 * MiB + 5)));
}

TEST_F(FileReaderTest, ThresholdFromTheOption)
{
    // The option counts MiB and 20 is its floor, so 0, 5 and -7 all give 20 MiB. The largest
    // qint64 would overflow when multiplied by 1 MiB and must stay at the maximum instead.
    const struct
    {
        qint64 option;
        qint64 threshold;
    } cases[] = {{0, 20 * MiB}, {5, 20 * MiB}, {20, 20 * MiB}, {100, 100 * MiB}, {-7, 20 * MiB},
                 {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()}};
    for (const auto& c : cases)
        EXPECT_EQ(FileReader::hugeFileThreshold(c.option), c.threshold) << c.option;

    TestProfile profile;
    profile.writeUser("user.config", R"({ "editor.hugeFileThreshold" : 100, "text.detectIndentation" : false })");
    profile.load();
    FileReader reader(write("x.txt", "x"), nullptr, false, 7);
    EXPECT_EQ(reader.hugeFileThreshold(), 100 * MiB);
    // The reader was given 7, and the setting that turns indentation detection off clears bit 2: 7
    // - 2 = 5.
    EXPECT_EQ(reader.options(), 5);
}

TEST_F(FileReaderTest, FileTruncatedByAnotherProcessEndsWithAnError)
{
    const QString path = write("shrinks.txt", numberedLines(12 * MiB));
    // The callback runs inside the read, so the file has shrunk to 2 MiB before the second chunk,
    // which would cover 1 to 5 MiB, is read. That chunk is not delivered in part, and the error
    // names the new size, 2097152 bytes.
    const Recording rec = readDirectly(path, nullptr, false, 7, [&path](const Chunk& chunk) {
        if (chunk.position == 0) {
            // A failed ASSERT leaves only this lambda; the read goes on and the checks below still
            // run.
            ASSERT_EQ(QProcess::execute(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("2M"), path}), 0);
        }
    });
    ASSERT_EQ(rec.events.last(), QStringLiteral("error"));
    EXPECT_EQ(rec.chunks.size(), 1u);
    EXPECT_TRUE(rec.error.contains(QStringLiteral("2097152"))) << rec.error.toStdString();
}

TEST_F(FileReaderTest, HugeFileReplacedWhileLoadingEndsWithAnError)
{
    const QString path = write("replaced.txt", numberedLines(21 * MiB));
    // Both files have the same size and content, so neither can give the exchange away; the reader
    // has to notice that the path now leads to another file.
    const QString other = write("other.txt", numberedLines(21 * MiB));
    const Recording rec = readDirectly(path, nullptr, false, 7, [&](const Chunk& chunk) {
        if (chunk.position == 0) {
            // A rename within one folder puts the other file at path and leaves the one being read
            // without that name.
            ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {other, path}), 0);
        }
    });
    EXPECT_TRUE(rec.isVirtual);
    ASSERT_EQ(rec.events.last(), QStringLiteral("error"));
    EXPECT_EQ(rec.chunks.size(), 1u);
    EXPECT_TRUE(rec.error.contains(QStringLiteral("replaced"))) << rec.error.toStdString();
}

TEST_F(FileReaderTest, HugeFromExactlyTheThreshold)
{
    // Sparse files: their size is what counts.
    for (const qint64 size : {20 * MiB - 1, 20 * MiB}) {
        const QString path = dir.filePath("sparse.bin");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Growing the file by resize fills it with zeros, which is why it is read as binary.
        ASSERT_TRUE(file.resize(size));
        file.close();
        const Recording rec = readDirectly(path, nullptr, false, 0);
        EXPECT_EQ(rec.isVirtual, size >= 20 * MiB) << size;
        EXPECT_TRUE(rec.binary);
        EXPECT_EQ(rec.chunks.back().position + rec.chunks.back().bytes.size(), size);
        EXPECT_TRUE(rec.error.isEmpty());
    }
}

TEST_F(FileReaderTest, InterruptedReadStopsWithoutError)
{
    FileReader reader(write("long.txt", numberedLines(13 * MiB)), nullptr, false, 0);
    Recording rec;
    // The direct connection runs this in the reader's thread, right after the first chunk.
    // Uninterrupted, 13 MiB would give four chunks.
    record(reader, rec, Qt::DirectConnection, [&reader](const Chunk&) { reader.requestInterruption(); });
    // The thread has to be started for real here, because Qt ignores an interruption request on a
    // thread that is not running.
    reader.start();
    // Waiting for the thread to end also makes it correct to read rec here, since the reader's
    // thread was writing to it.
    ASSERT_TRUE(reader.wait(10000));
    EXPECT_EQ(rec.chunks.size(), 1u);
    EXPECT_TRUE(rec.error.isEmpty());
}
