// A chunk's line starts sampled the way a sparse line index keeps them: the payload still reads
// as the plain stream, and a load appended from samples indexes every line as a sequential scan
// of the text does, in both stores.
#include "BufferTesting.h"
#include "support/VariedLines.h"

#include "document/CSuperBuffer32.h"
#include "document/LineStartSample.h"
#include "document/ZstdStream.h"

#include <QTemporaryDir>

#include <random>

namespace {

QByteArray decompressed(const QByteArray& payload)
{
    ZstdStream zstd(ZstdStream::Decompress);
    QByteArray stream = zstd.decompress(payload);
    EXPECT_TRUE(zstd.isFrameComplete());
    return stream;
}

QByteArray scanned(const std::string& text, int64_t blockBytes)
{
    LineStartsInPieces starts(0, true, blockBytes);
    starts.Add(text.data(), int64_t(text.size()));
    return starts.Finish();
}

} // namespace

TEST(LineStartSample, PayloadReadsAsThePlainStreamAndKeepsBlocksOfTheIndex)
{
    // Runs of equal lines among varied ones: the sample steps over runs without visiting lines.
    std::string text = VariedLines::text(int64_t(3) << 20, 4, VariedLines::Mixed);
    text.insert(text.size() / 2, std::string(200000, '\n'));
    for (int i = 0; i < 3000; ++i)
        text.insert(text.size() / 3, "same length\n");
    const QByteArray plain = scanned(text, 0);
    const QByteArray payload = scanned(text, LinePartition::BlockSize);
    EXPECT_EQ(decompressed(payload), decompressed(plain));

    LineStartSample sample;
    EXPECT_FALSE(LineStartSample::readFrom(plain, sample));
    ASSERT_TRUE(LineStartSample::readFrom(payload, sample));
    const std::vector<int64_t> starts = modelLineStarts(text);
    ASSERT_EQ(sample.lines, int64_t(starts.size()) - 1);
    ASSERT_GT(sample.start.size(), size_t(LineStartSample::KeptFirst));
    // The first lines one by one, then each a block past the last kept one, and no line skipped
    // that the rule keeps.
    for (size_t k = 0; k < sample.start.size(); ++k) {
        ASSERT_EQ(sample.start[k], starts[size_t(sample.lineOf[k]) + 1]) << k;
        if (k < size_t(LineStartSample::KeptFirst)) {
            ASSERT_EQ(sample.lineOf[k], int64_t(k));
        } else {
            ASSERT_GE(sample.start[k], sample.start[k - 1] + LinePartition::BlockSize) << k;
            ASSERT_LT(starts[size_t(sample.lineOf[k])], sample.start[k - 1] + LinePartition::BlockSize) << k;
        }
    }

    // A payload cut short or with a damaged sample is refused: the stream is read instead.
    EXPECT_FALSE(LineStartSample::readFrom(payload.left(payload.size() - 1), sample));
    EXPECT_FALSE(LineStartSample::readFrom(payload + 'x', sample));
    EXPECT_FALSE(LineStartSample::readFrom(QByteArray(), sample));
}

// Random chunks of short varied lines (enough for a sparse index) with mixed line ends, CR LF
// pairs and lone CRs on chunk edges, a line longer than several chunks and no final line end,
// appended with sampled line starts: every line start, end and line of a position equal the
// sequential scan's, in memory and in the large-file store.
TEST(LineStartSample, SampledLoadIndexesLikeASequentialScan)
{
    std::mt19937 rng(11);
    std::string text = VariedLines::text(int64_t(11) << 20, 9, VariedLines::Mixed, 12);
    text.insert(text.size() / 2, std::string(size_t(3) << 20, 'y'));
    text += "no end";
    std::vector<int64_t> edges{0};
    while (edges.back() < int64_t(text.size()))
        edges.push_back(std::min<int64_t>(int64_t(text.size()), edges.back() + 200000 + int64_t(rng() % 600000)));
    for (size_t k = 1; k + 1 < edges.size(); ++k) {
        const size_t edge = size_t(edges[k]);
        if (k % 3 == 0) {
            text[edge - 1] = '\r';
            text[edge] = '\n';
        } else if (k % 3 == 1) {
            text[edge - 1] = '\r';
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
    file.close();

    for (const bool large : {false, true}) {
        TestHost host;
        std::unique_ptr<CSuperBufferBase> buffer;
        if (large) {
            auto store = std::make_unique<CSuperBuffer64>(&host);
            store->SetFile(path);
            buffer = std::move(store);
        } else {
            buffer = std::make_unique<CSuperBuffer32>(&host);
        }
        for (size_t k = 0; k + 1 < edges.size(); ++k)
            appendPreScanned(*buffer, text.data() + edges[k], edges[k + 1] - edges[k], edges[k], true);
        EXPECT_TRUE(buffer->LineIndex().IsSparse());
        EXPECT_EQ(host.perLine.Lines(), buffer->Lines());
        expectLinesMatch(*buffer, text, 97);
        EXPECT_EQ(textOf(*buffer).toStdString(), text);
    }
}
