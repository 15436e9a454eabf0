#pragma once
// A document of size bytes in the large-file store: the file is written from block repeated, then
// handed to the document chunk by chunk as the file reader does, so that its text stays on disk
// and is read on demand. Null when the file cannot be written.
#include "document/CSuperBufferBase.h"
#include "document/Document.h"
#include "document/LineBreakScanner.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

inline std::shared_ptr<Document> largeFileStoreDocument(int64_t size, const QString& path, const std::string& block)
{
    const int64_t chunk = int64_t(block.size());
    {
        QFile file(path);
        if (chunk == 0 || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return nullptr;
        for (int64_t written = 0; written < size; written += chunk)
            if (file.write(block.data(), std::min(chunk, size - written)) != std::min(chunk, size - written))
                return nullptr;
    }
    auto document = std::make_shared<Document>();
    document->SetHugeMode(true);
    document->buffer->SetFile(path);
    LineBreakScanner scanner(true);
    const QByteArray starts = scanner.Scan(0, block.data(), chunk);
    for (int64_t offset = 0; offset < size; offset += chunk) {
        const int64_t n = std::min(chunk, size - offset);
        PreScannedChunk pre;
        pre.fileOffset = offset;
        pre.firstByte = block[0];
        pre.lastByte = block[size_t(n - 1)];
        pre.lineStarts = n == chunk ? starts : scanner.Scan(0, block.data(), n);
        document->buffer->SetPreScannedChunk(pre);
        document->InsertText(document->Length(), block.data(), n);
        document->buffer->ClearPreScannedChunk();
    }
    document->DeleteUndoHistory();
    return document;
}
