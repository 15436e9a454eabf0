/*
 * Writes files of known content, reads them through FileReader into a document on the test's own
 * thread, and compares the result with independent references: a plain scan for the line starts
 * and iconv for the encodings. The first test covers text and line index both in memory and in the
 * large-file store, the second the way back to disk. DocumentFeed carries the document together
 * with the mark and codec that saving needs.
 */
#include "Mebibyte.h"
#include "DocumentFeed.h"
#include "EncodingFixtures.h"
#include "LineStartsOf.h"
#include "ReaderTesting.h"

#include "document/Snapshot.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Lines of mixed ends, with a CR LF pair split by the 1 MiB chunk edge.
QByteArray mixedLines(qint64 size)
{
    QByteArray text;
    text.reserve(int(size + 64));
    for (int i = 0; text.size() < size; ++i)
        text += "line " + QByteArray::number(i) + " of a text long enough to keep the line count modest"
            + (i % 5 == 0 ? "\r\n" : i % 7 == 0 ? "\r" : "\n");
    text.resize(int(size));
    // Writes at offset MiB, so size must be larger than that.
    text[int(MiB - 1)] = '\r';
    text[int(MiB)] = '\n';
    return text;
}

// An ASSERT here leaves only this helper; the calling test goes on.
void expectSameText(Document& document, const QByteArray& text)
{
    ASSERT_EQ(document.Length(), text.size());
    const std::vector<int64_t> starts = lineStartsOf(text);
    ASSERT_EQ(document.Lines(), int64_t(starts.size()));
    for (size_t line = 0; line < starts.size(); line += 997)
        EXPECT_EQ(document.LineStart(int64_t(line)), starts[line]) << line;
    // Steps of 997 usually miss the last line, so it is checked separately.
    EXPECT_EQ(document.LineStart(int64_t(starts.size() - 1)), starts.back());
    // The middle ranges straddle the chunk edges at 1 and 5 MiB. In a text of 5 MiB + 11 bytes the
    // third would end at 5 MiB + 37, so the bounds check skips it.
    for (const qint64 at : {qint64(0), MiB - 8, 5 * MiB - 3, qint64(text.size()) - 40}) {
        if (at >= 0 && at + 40 <= text.size()) {
            EXPECT_EQ(QByteArray::fromStdString(document.GetTextRange(at, at + 40)), text.mid(int(at), 40)) << at;
        }
    }
}

// Writes bytes to path and reads the file into feed's document on this thread.
void loadWritten(DocumentFeed& feed, const QString& path, const QByteArray& bytes)
{
    writeFile(path, bytes);
    FileReader reader(path, nullptr, false, FileReader::DetectEol);
    // Attached before run, which reads the file to its end before returning; a later receiver
    // would miss the chunks.
    feed.attach(reader);
    reader.run();
}

} // namespace

TEST(ReaderDocumentContract, ChunksBuildTheDocumentAndItsLineIndex)
{
    QTemporaryDir dir;
    const struct
    {
        const char* what;
        qint64 size;
        bool isVirtual;
    } cases[] = {
        {"in memory", 5 * MiB + 11, false},
        {"large-file store", 20 * MiB + 5, true},
    };
    for (const auto& c : cases) {
        const QByteArray text = mixedLines(c.size);
        DocumentFeed feed;
        loadWritten(feed, dir.filePath("text.txt"), text);
        EXPECT_TRUE(feed.error.isEmpty()) << c.what;
        EXPECT_EQ(feed.isVirtual, c.isVirtual) << c.what;
        EXPECT_EQ(feed.document->IsHugeMode(), c.isVirtual) << c.what;
        expectSameText(*feed.document, text);
        // Other threads read the loaded text through snapshots.
        const std::unique_ptr<Snapshot> snapshot = feed.document->TakeSnapshot();
        ASSERT_TRUE(snapshot) << c.what;
        EXPECT_EQ(snapshot->Length(), text.size());
        // RangePointer gives no length, so the 8 bytes are stated. They lie on both sides of the
        // first chunk edge.
        EXPECT_EQ(QByteArray(snapshot->RangePointer(MiB - 4, MiB + 4), 8), text.mid(int(MiB - 4), 8)) << c.what;
    }
}

TEST(ReaderDocumentContract, ConvertedTextSavesBackToTheSameBytes)
{
    QTemporaryDir dir;
    const QByteArray text = japaneseSample().repeated(200);
    const struct
    {
        const char* iconvName;
        QByteArray mark;
        bool astral; // with a character beyond the first plane
    } cases[] = {
        {"UTF-16LE", QByteArray("\xFF\xFE", 2), true},
        {"UTF-16BE", QByteArray("\xFE\xFF", 2), true},
        {"UTF-32BE", QByteArray("\0\0\xFE\xFF", 4), false},
        {"SHIFT_JIS", QByteArray(), false},
    };
    for (const auto& c : cases) {
        const QByteArray utf8 = c.astral ? text + "\xF0\x9F\x98\x80 end\n" : text;
        const QByteArray original = c.mark + iconvFromUtf8(c.iconvName, utf8);
        DocumentFeed feed;
        loadWritten(feed, dir.filePath("in.txt"), original);
        ASSERT_TRUE(feed.error.isEmpty()) << c.iconvName;
        // Only the files with a mark become UTF-8 in the document; the SHIFT_JIS text is expected
        // to keep its file bytes.
        const bool converted = !c.mark.isEmpty();
        EXPECT_EQ(QByteArray::fromStdString(feed.document->GetTextRange(0, -1)),
                  converted ? utf8 : iconvFromUtf8(c.iconvName, utf8))
            << c.iconvName;
        const QString saved = dir.filePath("out.txt");
        // The mark and codec found while loading are handed back for saving. An empty string means
        // success.
        EXPECT_EQ(feed.document->SaveToFile(saved, feed.hasBom, feed.codec, 0, feed.document->Length()), QString())
            << c.iconvName;
        const QByteArray back = readAll(saved);
        // Needed beside the byte comparison: a saved file with extra bytes at its end would still
        // match over the whole original.
        EXPECT_EQ(back.size(), original.size()) << c.iconvName;
        int differs = 0;
        while (differs < std::min(back.size(), original.size()) && back[differs] == original[differs])
            ++differs;
        EXPECT_EQ(differs, original.size()) << c.iconvName << " differs from byte " << differs;
    }
}
