#pragma once
// A document in the large-file store, read from a file on disk chunk by chunk as the file reader
// hands it over, so that the store's pieces end inside words and characters; then a few edits
// put memory pieces between file pieces. Searches over it meet block edges everywhere.

#include "document/CSuperBufferBase.h"
#include "document/Document.h"
#include "document/LineBreakScanner.h"
#include "regex/RegexLibrary.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

// The head of the character holding p in UTF-8 text.
inline int64_t headOf(const std::string& text, int64_t p)
{
    while (p > 0 && p < int64_t(text.size()) && (uint8_t(text[size_t(p)]) & 0xC0) == 0x80)
        --p;
    return p;
}

// `text` written to path and read in chunks of smallest to smallest * 12 bytes; `text` follows
// the edits made after.
inline std::shared_ptr<Document> largeFileDocument(const QString& path, std::string& text, int64_t smallest,
                                                   std::mt19937& random)
{
    initializeRegexLibrary();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
    file.close();
    auto document = std::make_shared<Document>();
    document->SetHugeMode(true);
    document->SetFileName(path);
    LineBreakScanner scanner(true);
    for (int64_t offset = 0; offset < int64_t(text.size());) {
        const int64_t length = std::min<int64_t>(int64_t(text.size()) - offset, smallest + int64_t(random() % uint64_t(smallest * 11)));
        const char* bytes = text.data() + offset;
        PreScannedChunk chunk;
        chunk.fileOffset = offset;
        chunk.firstByte = bytes[0];
        chunk.lastByte = bytes[length - 1];
        chunk.lineStarts = scanner.Scan(0, bytes, length);
        document->buffer->SetPreScannedChunk(chunk);
        EXPECT_TRUE(document->InsertText(offset, bytes, length));
        document->buffer->ClearPreScannedChunk();
        offset += length;
    }
    for (const char* inserted : {"needle", "KeyEvent going", "Grüße"}) {
        const int64_t at = headOf(text, int64_t(random() % text.size()));
        EXPECT_TRUE(document->InsertString(at, inserted));
        text.insert(size_t(at), inserted);
    }
    EXPECT_EQ(document->GetTextRange(0, document->Length()), text);
    return document;
}
