// Loads through the real file reader whose chunks are read on a pool (into room after an
// in-memory document's text when the file is large): the document ends with the file's text and
// the line index a plain scan gives, whichever path the chunks took, CR LF pairs split by chunk
// edges staying one line end.
#include "Mebibyte.h"
#include "DocumentFeed.h"
#include "EditorViewFixture.h"
#include "EncodingFixtures.h"
#include "LineStartsOf.h"
#include "support/VariedLines.h"

#include "document/LinePartition.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// The file offsets where the reader's chunks start: after the first 1 MiB, then every 4 MiB.
std::vector<qint64> chunkEdges(qint64 fileSize)
{
    std::vector<qint64> edges;
    for (qint64 edge = FileReader::FirstChunk; edge < fileSize; edge += FileReader::Chunk)
        edges.push_back(edge);
    return edges;
}

// Lines of mixed ends; at the text offsets in edges alternately a CR LF pair split by the edge and
// a lone CR ending the chunk before it.
QByteArray linesSplitAt(qint64 size, const std::vector<qint64>& edges, char tag = 'a')
{
    QByteArray text;
    text.reserve(int(size + 80));
    for (int i = 0; text.size() < size; ++i)
        text += QByteArray::number(i) + ' ' + tag + " some words to give the line a length"
            + (i % 5 == 0 ? "\r\n" : i % 7 == 0 ? "\r" : "\n");
    text.resize(int(size));
    for (size_t k = 0; k < edges.size(); ++k) {
        text[int(edges[k] - 1)] = '\r';
        text[int(edges[k])] = k % 2 == 0 ? '\n' : 'x';
    }
    return text;
}

// Reads path into feed's document: on this thread, or on the reader's own thread with the
// document filled from this thread's event loop (as the editor does).
void load(DocumentFeed& feed, const QString& path, bool threaded)
{
    FileReader reader(path, nullptr, false, FileReader::DetectEol);
    if (!threaded) {
        feed.attach(reader);
        reader.run();
        feed.finish();
        return;
    }
    feed.attach(reader, Qt::QueuedConnection);
    QEventLoop loop;
    QObject::connect(&reader, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    reader.start();
    loop.exec();
    ASSERT_TRUE(reader.wait(10000));
    QCoreApplication::processEvents();
}

// Every line start of the document against a plain scan of text.
void expectLineIndex(Document& document, const QByteArray& text, const char* what)
{
    const std::vector<int64_t> starts = lineStartsOf(text);
    ASSERT_EQ(document.Lines(), int64_t(starts.size())) << what;
    int64_t wrong = 0;
    for (size_t line = 0; line < starts.size(); ++line) {
        if (document.LineStart(int64_t(line)) != starts[line] && wrong++ == 0)
            ADD_FAILURE() << what << ": line " << line << " starts at " << document.LineStart(int64_t(line))
                          << ", not " << starts[line];
    }
    EXPECT_EQ(wrong, 0) << what;
}

} // namespace

TEST(ReaderPoolLoad, EveryPathGivesTheFileTextAndItsLineIndex)
{
    QTemporaryDir dir;
    const struct
    {
        const char* what;
        qint64 size;
        bool threaded;
        bool huge;
    } cases[] = {
        {"in memory, chunks of their own", 7 * MiB + 3, false, false},
        {"in memory, read into room", 14 * MiB + 5, false, false},
        {"in memory, read into room on the reader thread", 14 * MiB + 5, true, false},
        {"large-file store", 22 * MiB + 7, false, true},
        {"large-file store on the reader thread", 22 * MiB + 7, true, true},
    };
    for (const auto& c : cases) {
        const QByteArray text = linesSplitAt(c.size, chunkEdges(c.size));
        const QString path = dir.filePath("text.txt");
        writeFile(path, text);
        DocumentFeed feed;
        load(feed, path, c.threaded);
        EXPECT_TRUE(feed.error.isEmpty()) << c.what << ": " << feed.error.toStdString();
        EXPECT_EQ(feed.misplacedChunks, 0) << c.what;
        EXPECT_EQ(feed.document->IsHugeMode(), c.huge) << c.what;
        ASSERT_EQ(feed.document->Length(), text.size()) << c.what;
        EXPECT_TRUE(QByteArray::fromStdString(feed.document->GetTextRange(0, -1)) == text) << c.what;
        expectLineIndex(*feed.document, text, c.what);
        // The room is closed: the document takes edits again.
        EXPECT_FALSE(feed.document->IsReadOnly()) << c.what;
        EXPECT_TRUE(feed.document->InsertText(feed.document->Length(), "end", 3)) << c.what;
    }

    // A converted file's chunks are scanned after conversion; a CR LF pair the file's chunk
    // edges split stays one line end there too.
    const qint64 wideSize = 6 * MiB + 1;
    std::vector<qint64> wideEdges;
    for (const qint64 edge : chunkEdges(2 + 2 * wideSize))
        wideEdges.push_back((edge - 2) / 2); // after the two-byte mark, two bytes a character
    const QByteArray text = linesSplitAt(wideSize, wideEdges);
    const QString path = dir.filePath("wide.txt");
    writeFile(path, QByteArray("\xFF\xFE", 2) + iconvFromUtf8("UTF-16LE", text));
    DocumentFeed feed;
    load(feed, path, true);
    EXPECT_TRUE(feed.error.isEmpty()) << feed.error.toStdString();
    EXPECT_TRUE(feed.hasBom);
    EXPECT_TRUE(QByteArray::fromStdString(feed.document->GetTextRange(0, -1)) == text);
    expectLineIndex(*feed.document, text, "UTF-16LE");

    // Binary content read into room: its bytes as they are, no line index of its own.
    QByteArray binary(int(10 * MiB + 9), 'b');
    for (int i = 0; i < binary.size(); i += 7)
        binary[i] = char(i % 3 == 0 ? 0 : '\n');
    writeFile(path, binary);
    DocumentFeed binaryFeed;
    load(binaryFeed, path, true);
    EXPECT_TRUE(binaryFeed.error.isEmpty());
    EXPECT_EQ(binaryFeed.misplacedChunks, 0);
    EXPECT_TRUE(QByteArray::fromStdString(binaryFeed.document->GetTextRange(0, -1)) == binary);
}

// Files of many short varied lines, enough that the document's line index turns sparse early
// and takes the reader's later chunks as samples of blocks: the index equals a sequential scan
// of the file in memory and in the large-file store, with CR LF pairs and lone CRs on the chunk
// edges, a line longer than a chunk and no final line end; an empty file has one empty line.
TEST(ReaderPoolLoad, ManyVariedLinesIndexLikeASequentialScan)
{
    QTemporaryDir dir;
    const struct
    {
        const char* what;
        qint64 size;
        bool huge;
    } cases[] = {
        {"in memory", 15 * MiB + 3, false},
        {"large-file store", 23 * MiB + 5, true},
        {"empty", 0, false},
    };
    for (const auto& c : cases) {
        std::string lines = VariedLines::text(c.size, 21, VariedLines::Mixed, 12);
        if (c.size > 0)
            lines.replace(lines.size() / 2, size_t(6 * MiB), size_t(6 * MiB), 'z');
        QByteArray text = QByteArray::fromStdString(lines);
        for (size_t k = 0; k < chunkEdges(c.size).size(); ++k) {
            const int edge = int(chunkEdges(c.size)[k]);
            if (text[edge] == 'z')
                continue;
            text[edge - 1] = '\r';
            text[edge] = k % 2 == 0 ? '\n' : 'x';
        }
        if (c.size > 0)
            text[text.size() - 1] = 'e';
        const QString path = dir.filePath("varied.txt");
        writeFile(path, text);
        DocumentFeed feed;
        load(feed, path, true);
        EXPECT_TRUE(feed.error.isEmpty()) << c.what << ": " << feed.error.toStdString();
        EXPECT_EQ(feed.document->IsHugeMode(), c.huge) << c.what;
        ASSERT_EQ(feed.document->Length(), text.size()) << c.what;
        EXPECT_EQ(feed.document->buffer->LineIndex().IsSparse(), c.size > 0) << c.what;
        expectLineIndex(*feed.document, text, c.what);
    }
}

TEST(ReaderPoolLoad, FileShrinkingWhileReadIntoRoomKeepsWhatWasReadAndEndsWithAnError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shrinks.txt");
    const QByteArray text = linesSplitAt(14 * MiB, chunkEdges(14 * MiB));
    writeFile(path, text);
    FileReader reader(path, nullptr, false, 0);
    // Connected first: another program truncates the file once the first chunk is out.
    QObject::connect(&reader, &FileReader::mapped, [&path](qlonglong position) {
        if (position == 0)
            QFile::resize(path, 2 * MiB);
    });
    bool roomAsked = false;
    QObject::connect(&reader, &FileReader::roomWanted, [&roomAsked] { roomAsked = true; });
    DocumentFeed feed;
    feed.attach(reader);
    reader.run();
    feed.finish();
    EXPECT_TRUE(roomAsked);
    EXPECT_TRUE(feed.error.contains(QStringLiteral("2097152"))) << feed.error.toStdString();
    EXPECT_EQ(feed.misplacedChunks, 0);
    // Only the first chunk arrived; the rest of the room stays unused.
    EXPECT_TRUE(QByteArray::fromStdString(feed.document->GetTextRange(0, -1)) == text.left(int(MiB)));
    expectLineIndex(*feed.document, text.left(int(MiB)), "shrunk");
    EXPECT_FALSE(feed.document->IsReadOnly());
}

namespace {

class ReaderPoolViewTest : public EditorViewFixture
{
};

} // namespace

// The editor view reads a large in-memory file into room: while it loads the document refuses
// edits, afterwards it takes them; a reload after a change on disk goes the same way inside one
// undo step.
TEST_F(ReaderPoolViewTest, LargeInMemoryFileLoadsReloadsAndUndoes)
{
    const QString path = file("room.txt");
    const QByteArray first = linesSplitAt(12 * MiB + 1, chunkEdges(12 * MiB + 1), 'a');
    EditorView* view = openNew(path, first);
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->isHugeFile());
    EXPECT_TRUE(text(view) == first);
    expectLineIndex(*view->documentPointer(), first, "loaded");
    EXPECT_FALSE(view->isReadOnly());
    EXPECT_FALSE(view->isModified());

    // Rewritten in place by another program: reloaded as one undo step.
    const QByteArray second = linesSplitAt(13 * MiB + 3, chunkEdges(13 * MiB + 3), 'b');
    writeFile(path, second);
    ASSERT_TRUE(waitFor([view] { return view->length() == 13 * MiB + 3; }, 15000));
    EXPECT_TRUE(text(view) == second);
    expectLineIndex(*view->documentPointer(), second, "reloaded");
    EXPECT_FALSE(view->isReadOnly());
    view->undo();
    EXPECT_TRUE(text(view) == first);
    expectLineIndex(*view->documentPointer(), first, "undone");
}

// A load replaced by another while its reader waits for room or reads into it: the second file's
// text only, and a document that takes edits.
TEST_F(ReaderPoolViewTest, LoadReplacedWhileReadingIntoRoom)
{
    const QString big = file("big.txt");
    const QString small = file("small.txt");
    writeFile(big, linesSplitAt(12 * MiB, chunkEdges(12 * MiB)));
    writeFile(small, "small\r\nfile\n");
    auto* view = dynamic_cast<EditorView*>(kit->openUrl(big, nullptr, true, QStringLiteral("Last")));
    ASSERT_NE(view, nullptr);
    for (int spins = 0; spins < 3; ++spins) {
        view->load(big);
        for (int i = 0; i < spins; ++i)
            QCoreApplication::processEvents();
        view->load(small);
        ASSERT_TRUE(waitFor([view] { return view->isLoaded(); }));
        QTest::qWait(20);
        EXPECT_EQ(text(view), "small\r\nfile\n") << spins;
        EXPECT_EQ(view->lineCount(), 3) << spins;
        EXPECT_FALSE(view->isReadOnly()) << spins;
    }
}
