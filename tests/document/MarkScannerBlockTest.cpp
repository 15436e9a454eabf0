// The mark scanners as the editor sets them (Document::SetScannerPattern): a pattern with a PCRE2
// form is searched block by block and marks exactly what the callback search marks, in the
// in-memory buffer and in the large-file store read from a file, while edits cut into the
// running scans.
#include "MarkScannerTesting.h"

#include "document/CSuperBufferBase.h"
#include "document/LineBreakScanner.h"
#include "regex/BlockRegexSearch.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <random>

using namespace MarkScanTesting;

namespace {

// Words each pattern of the table matches whole (the look-behind's match is the last letter).
const char* const Samples[] = {"wombat", "thing", "KeyEvent", "\"s\\\"tr\"", "ab"};

struct Text {
    std::string bytes;
    int64_t firstSample = 0; // where the stretches of lone samples begin, with a "wombat"
};

// Random words, then for every sample a stretch where it stands alone once per scan chunk,
// starting 1 to 3 bytes before the chunk that follows its predecessor ends: the matches run
// over the end of the window the block search hands PCRE2.
Text makeText()
{
    const char* const words[] = {"wombat", "thing", "KeyEvent", "\"s\\\"tr\"", "ab", "abbb", "Event",
                                 "sing\n", "x", " ", "\n", "wombats", "\"open", "Xing"};
    std::mt19937 random(19);
    Text text;
    for (int i = 0; i < 4000; ++i)
        text.bytes += words[random() % (sizeof words / sizeof *words)];
    text.bytes += "\n";
    text.firstSample = int64_t(text.bytes.size());
    for (const char* sample : Samples) {
        for (const int before : {1, 2, 3, 1, 2, 3}) {
            text.bytes += sample;
            text.bytes += std::string(size_t(MarkScanner::ChunkSize - before), ' ');
        }
    }
    return text;
}

// The text in the large-file store, appended from its file chunk by chunk as the file reader
// does: the store keeps file pieces, which it hands out in windows.
std::shared_ptr<Document> largeFileDocument(const QTemporaryDir& folder, const std::string& text)
{
    const QString path = folder.filePath("text.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text.data(), qint64(text.size())) == qint64(text.size()));
    file.close();
    auto document = encodedDocument("", &CallbackEncodingASCII);
    document->SetHugeMode(true);
    document->SetFileName(path);
    constexpr int64_t ChunkBytes = 100000;
    for (int64_t at = 0; at < int64_t(text.size()); at += ChunkBytes) {
        const int64_t length = std::min<int64_t>(ChunkBytes, int64_t(text.size()) - at);
        const char* bytes = text.data() + at;
        PreScannedChunk chunk;
        chunk.fileOffset = at;
        chunk.firstByte = bytes[0];
        chunk.lastByte = bytes[length - 1];
        chunk.lineStarts = LineBreakScanner(true).Scan(0, bytes, length);
        document->buffer->SetPreScannedChunk(chunk);
        EXPECT_TRUE(document->InsertText(document->Length(), bytes, length));
        document->buffer->ClearPreScannedChunk();
    }
    return document;
}

} // namespace

TEST(MarkScannerBlocks, DocumentPatternsMarkLikeTheCallbackSearchInBothStores)
{
    struct Case {
        const char* name;
        std::function<OnigRegexHandle(Document&, const Text&)> pattern;
        int32_t contextLines;
        bool searchesBlocks;
    };
    const auto regex = [](const char* pattern) {
        return [pattern](Document&, const Text&) { return compile(pattern, &CallbackEncodingASCII); };
    };
    const Case cases[] = {
        {"caret word, whole words", [](Document& document, const Text& text) {
             return document.CompileRangeAsPattern(text.firstSample, text.firstSample + 6);
         }, 0, true},
        {"find with groups", regex("(\\w+)(ing)\\b"), -1, true},
        {"capitalised event", regex("[A-Z][a-z]+Event"), -1, true},
        {"quoted string", regex("\"(?:[^\"\\\\\\n]|\\\\.)*\""), -1, true},
        {"look-behind", regex("(?<=a)b+"), -1, true},
        {"no PCRE2 form (a call)", regex("(?<p>ab)\\g<p>|thing"), -1, false},
    };
    const Text text = makeText();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const bool largeFile : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (largeFile ? ", large-file store" : ", in-memory buffer"));
            auto document = largeFile ? largeFileDocument(folder, text.bytes) : encodedDocument(text.bytes, &CallbackEncodingASCII);
            ASSERT_EQ(document->IsHugeMode(), largeFile);
            const OnigRegexHandle pattern = c.pattern(*document, text);
            ASSERT_TRUE(pattern);
            const int64_t visible = document->Length() / 2;

            // Scanner 2 as the editor sets it; scanner 1 the callback search beside it.
            MarkScanner& byBlocks = *document->scanners[2];
            MarkScanner& byCallback = *document->scanners[1];
            document->SetScannerPattern(2, pattern, c.contextLines, visible, visible + 2000);
            byCallback.AddPattern(pattern, c.contextLines);
            byCallback.SetPriorityRange(visible, visible + 2000);
            document->StartTask(*document->scanTasks[1]);
            EXPECT_FALSE(byCallback.SearchesBlocks());

            // Edits while the scans run, and after they finished.
            std::mt19937 random(7);
            for (int edit = 0; edit < 4; ++edit) {
                if (edit == 2)
                    document->pool->waitForDone();
                const int64_t at = int64_t(random() % uint64_t(document->Length()));
                const std::string inserted = std::string(Samples[random() % 5]) + (random() % 2 ? " " : "");
                ASSERT_TRUE(document->ReplaceRange(at, int64_t(inserted.size()), inserted.data(), int64_t(random() % 4)));
            }
            document->pool->waitForDone();
            ASSERT_EQ(byBlocks.Progress(), document->Length());
            ASSERT_EQ(byCallback.Progress(), document->Length());
            EXPECT_EQ(byBlocks.SearchesBlocks(), c.searchesBlocks);
            const std::vector<Span> marked = matchesOf(*document, byBlocks);
            EXPECT_GT(marked.size(), 15u);
            EXPECT_EQ(marked, matchesOf(*document, byCallback));
            EXPECT_EQ(marked, freshMatches(documentText(*document), {pattern}, c.contextLines, &CallbackEncodingASCII));
        }
    }
}

// Going back to a word hands out its block search again instead of compiling its PCRE2 form
// anew; a program without that form gets none, and a null program none either.
TEST(MarkScannerBlocks, BlockSearchesAreReusedForInterchangeablePrograms)
{
    auto document = encodedDocument("alpha beta", &CallbackEncodingASCII);
    MarkScanner& scanner = *document->scanners[0];
    const auto alpha = scanner.BlockSearchFor(document->CompileRangeAsPattern(0, 5));
    ASSERT_TRUE(alpha);
    EXPECT_TRUE(alpha->hasPcre2());
    const auto beta = scanner.BlockSearchFor(document->CompileRangeAsPattern(6, 10));
    ASSERT_TRUE(beta);
    EXPECT_NE(beta, alpha);
    EXPECT_EQ(scanner.BlockSearchFor(document->CompileRangeAsPattern(0, 5)), alpha) << "an equal program compiled anew";

    // Options are part of the program: the same text compiled as a regular expression differs.
    EXPECT_NE(scanner.BlockSearchFor(compile("alpha", &CallbackEncodingASCII)), alpha);

    EXPECT_EQ(scanner.BlockSearchFor(compile("(?<p>a)\\g<p>", &CallbackEncodingASCII)), nullptr);
    EXPECT_EQ(scanner.BlockSearchFor(nullptr), nullptr);

    // Only a few are kept.
    for (int i = 0; i < 12; ++i)
        scanner.BlockSearchFor(compile("word" + std::to_string(i), &CallbackEncodingASCII));
    EXPECT_NE(scanner.BlockSearchFor(document->CompileRangeAsPattern(0, 5)), alpha);
}

// A short text is scanned by the callback search: compiling the PCRE2 form would cost more than
// the scan. Once an edit leaves enough text to scan, the scan makes the block search.
TEST(MarkScannerBlocks, BlockSearchIsMadeOnceTheScanIsLongEnough)
{
    const std::string line = "alpha beta gamma alphabet\n";
    auto document = encodedDocument(line, &CallbackEncodingASCII);
    MarkScanner& scanner = *document->scanners[2];
    const OnigRegexHandle pattern = document->CompileRangeAsPattern(0, 5);
    document->SetScannerPattern(2, pattern, 0, 0, 100);
    document->pool->waitForDone();
    EXPECT_EQ(scanner.MatchStatistics(-1, -1).second, 1);
    EXPECT_FALSE(scanner.SearchesBlocks());

    std::string more;
    while (int64_t(more.size()) < MarkScanner::BlockSearchWorth)
        more += line;
    ASSERT_TRUE(document->InsertString(document->Length(), more));
    document->pool->waitForDone();
    EXPECT_TRUE(scanner.SearchesBlocks());
    EXPECT_EQ(scanner.MatchStatistics(-1, -1).second, int64_t(document->Length() / int64_t(line.size())));
}
