#pragma once

#include <QByteArray>
#include <QIcon>
#include <QMetaType>
#include <QString>
#include <QTextCodec>
#include <QThread>

#include "platform/ReadOnlyFile.h"

#include <condition_variable>
#include <mutex>

class CEditorConfig;
class ConversionLoss;
class QThreadPool;
namespace Lang {
class Language;
}

// Reads one file for an editor view: on the first chunk it decides whether the file is
// binary, its codec and byte-order mark, whether the document must hold it converted to UTF-8,
// its scheme, line ends and indentation; then it hands the text over in chunks (1 MiB, then
// 4 MiB), each with its line-break index, and reports progress for files above 20 MiB. Files at
// or above the huge-file threshold that need no conversion are "virtual": the document keeps
// them in the large-file store, which reads the file itself, so their later chunks carry only
// their length.
//
// The reader never calls the document; it emits signals, and writes only into room its receiver
// handed it. It runs on its own thread, or run() is called directly on the GUI thread. Chunks
// are read with pread into memory (never mapped), so a file truncated by another program ends
// the read with `error` instead of a bus error, and every failure after the first chunk is
// reported the same way: a read never ends early without `error`.
//
// Past the first chunk, text that needs no conversion is read and scanned for line starts on a
// pool of the reader's own, a window of chunks ahead of the one it emits next; the chunks are
// emitted in file order, each as soon as it and those before it are read, so the receiver
// appends one while the pool reads on. (Not the document's pool: every edit of the document
// clears that pool's queue and waits for it.) For an in-memory load whose rest is at least
// RoomBytes the reader asks its receiver (roomWanted) for room after the document's text and
// reads the rest straight into it, the chunks' bytes pointing there: the buffer takes them where
// they lie, without a copy or a regrowth.
class FileReader : public QThread
{
    Q_OBJECT
public:
    // Option bits.
    enum : int { DetectEol = 1, DetectIndentation = 2, DetectScheme = 4 };

    static constexpr qint64 FirstChunk = 1048576;
    static constexpr qint64 Chunk = 4194304;
    static constexpr qint64 ProgressFloor = 20971520; // progress above, and the least threshold
    // Past this the in-memory buffer cannot take converted text.
    static constexpr qint64 MaxConvertedBytes = 0x7fffffff - 0x100000;
    // The least rest of a file (past the first chunk) read into room the receiver provides.
    static constexpr qint64 RoomBytes = 8388608;

    // Reads "text.detectIndentation" and "editor.hugeFileThreshold" from the global
    // configuration and, for scheme detection, takes the editor kit's catalogue (so construct
    // it on the GUI thread).
    FileReader(const QString& path, QTextCodec* codec, bool binary, int options, QObject* parent = nullptr);
    ~FileReader() override;

    // The huge-file threshold in bytes for the option's value in MiB: at least 20 MiB.
    static qint64 hugeFileThreshold(qint64 optionMiB);
    qint64 hugeFileThreshold() const { return m_threshold; }
    int options() const { return m_options; }
    // The catalogue scheme detection reads instead of the editor kit's (one made by a test).
    void setCatalogue(const CEditorConfig* catalogue) { m_catalogue = catalogue; }

    void run() override;

    // The answer to roomWanted, from any thread: room for the bytes asked for right after the
    // document's text, or null to receive the chunks in arrays of their own.
    void provideRoom(char* room);

signals:
    void error(const QString& errorString);
    // The file as opened, before anything of it is read: which file it is, its size and time.
    void fileStamped(const ReadOnlyFile::Stamp& stamp);
    void fileCodecDetected(QTextCodec* fileCodec, bool convertToUtf8, bool hasBom);
    void fileEolDetected(int eol);
    // Right after fileEolDetected, when the first chunk holds more than one kind of line end.
    void fileEolMixed();
    void fileIndentDetected(int tabSize, int indentSize, int useTabPosition);
    void fileInfoDetected(bool isBinaryFile, bool isVirtualFile, const QString& filePath, const QIcon& fileIcon);
    void fileSchemeDetected(Lang::Language* fileScheme);
    void mapped(qlonglong filePosition, char firstChar, char lastChar, const QByteArray& bytes, const QByteArray& lines);
    void progressed(qlonglong offset, qlonglong total);
    // Something the user should know about how the file was read: its encoding was a guess
    // (lossOffset -1), or the text does not hold some of its bytes as they are, the first at
    // lossOffset, so a save over the file would change them. Emitted at most once for each.
    void readWarning(const QString& text, qlonglong lossOffset);
    // Asks for room for the rest of the file (bytes long, from the end of the first chunk); the
    // reader waits for provideRoom. Emitted only while something is connected to it.
    void roomWanted(qlonglong bytes);

private:
    // Reads the chunks from position on for text held as it is in the file.
    void readRest(const ReadOnlyFile& file, qint64 position, qint64 size, bool huge, bool binary);
    char* askForRoom(qint64 bytes);
    void reportLoss(const ConversionLoss& loss, QTextCodec* codec, bool& reported);
    void reportProgress(qint64 position, qint64 size);

    bool m_binary;
    int m_options;
    QTextCodec* m_codec;
    QString m_path;
    qint64 m_threshold;
    const CEditorConfig* m_catalogue = nullptr;
    double m_progressStep = 0;
    double m_progressMark = 0;
    std::mutex m_roomMutex;
    std::condition_variable m_roomGiven;
    bool m_roomAnswered = false;
    char* m_room = nullptr;
};

Q_DECLARE_METATYPE(QTextCodec*)
Q_DECLARE_METATYPE(ReadOnlyFile::Stamp)
Q_DECLARE_OPAQUE_POINTER(Lang::Language*)
Q_DECLARE_METATYPE(Lang::Language*)
