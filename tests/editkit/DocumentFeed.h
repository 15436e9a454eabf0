#pragma once
// Feeds what a FileReader emits into a real Document the way the editor does: the codec picks
// the document's encoding, a virtual file switches it to the large-file store over the path,
// the rest of a large in-memory file is read into room after the text, and each chunk is
// appended with its pre-scanned line starts (the buffer neither scans it again nor, in the
// large-file store or from the room, copies it). Shared by the tests and the benchmarks.

#include "document/CSuperBufferBase.h"
#include "document/Document.h"
#include "document/LoadRoom.h"
#include "editkit/Encodings.h"
#include "editkit/FileReader.h"
#include "regex/CallbackEncoding.h"

#include <QTextCodec>

#include <functional>
#include <memory>

struct DocumentFeed
{
    std::shared_ptr<Document> document = std::make_shared<Document>();
    QString error;
    LoadRoom room;
    // Chunks that did not land where the room said they would.
    int misplacedChunks = 0;
    bool isVirtual = false;
    QTextCodec* codec = nullptr;
    bool hasBom = false;
    // Called after every appended chunk (benchmarks time the first screen with it).
    std::function<void(qint64 filePosition)> chunkAppended;

    // Receives the signals on the thread that made the feed.
    QObject context;

    // After a read run on this thread (which emits no finished): the document takes edits again.
    void finish() { room.close(*document); }

    // Connects reader's signals to the document: directly when the reader runs on this thread,
    // queued when it runs on its own.
    void attach(FileReader& reader, Qt::ConnectionType type = Qt::DirectConnection)
    {
        document->SetCollectingUndo(false);
        QObject::connect(&reader, &FileReader::error, &context, [this](const QString& e) {
            room.close(*document);
            error = e;
        }, type);
        QObject::connect(&reader, &QThread::finished, &context, [this] { room.close(*document); }, type);
        QObject::connect(&reader, &FileReader::roomWanted, &context, [this, &reader](qlonglong bytes) {
            reader.provideRoom(room.open(*document, bytes));
        }, type);
        QObject::connect(&reader, &FileReader::fileInfoDetected, &context,
                         [this](bool, bool isVirtualFile, const QString& path, const QIcon&) {
                             isVirtual = isVirtualFile;
                             if (isVirtualFile) {
                                 document->SetHugeMode(true);
                                 document->SetFileName(path);
                             }
                         },
                         type);
        QObject::connect(&reader, &FileReader::fileCodecDetected, &context, [this](QTextCodec* c, bool convert, bool bom) {
            codec = c;
            hasBom = bom;
            const CallbackEncoding* held = convert ? &CallbackEncodingUTF8 : onigEncodingFor(c->name().constData());
            document->SetEncoding(held ? held : &CallbackEncodingUTF8);
        }, type);
        QObject::connect(&reader, &FileReader::mapped, &context,
                         [this, &reader](qlonglong position, char first, char last, const QByteArray& bytes,
                                const QByteArray& lines) {
                             PreScannedChunk chunk;
                             chunk.fileOffset = position;
                             chunk.firstByte = first;
                             chunk.lastByte = last;
                             chunk.lineStarts = lines;
                             const auto append = [&] {
                                 document->buffer->SetPreScannedChunk(chunk);
                                 document->InsertText(document->Length(), bytes.constData(), bytes.size());
                                 document->buffer->ClearPreScannedChunk();
                             };
                             if (!room.isOpen())
                                 append();
                             else if (!room.append(*document, bytes.constData(), bytes.size(), append)) {
                                 ++misplacedChunks;
                                 reader.requestInterruption();
                             }
                             if (chunkAppended)
                                 chunkAppended(position);
                         },
                         type);
    }
};
