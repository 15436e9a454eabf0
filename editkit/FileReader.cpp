#include "editkit/FileReader.h"

#include "services/CGlobalConfig.h"
#include "services/Orsk.h"
#include "document/LineBreakScanner.h"
#include "document/LinePartition.h"
#include "editkit/ConversionLoss.h"
#include "editkit/Encodings.h"
#include "editkit/SchemeDetection.h"
#include "editkit/TextFormatDetection.h"
#include "platform/ReadOnlyFile.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QTextCodec>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The content of a huge file's later chunks is never read (the large-file store reads the file
// itself); they all point into this block, which stays untouched and costs no memory.
const char unreadChunk[FileReader::Chunk] = {};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// One chunk of text held as it is in the file, read on a pool thread.
struct ReadChunk
{
    ReadChunk(qint64 position, qint64 length) : position(position), length(length) {}
    qint64 position;
    qint64 length;
    qint64 got = 0; // bytes read, -1 after a read error
    int errorCode = 0;
    char first = 0;
    char last = 0;
    QByteArray bytes;
    QByteArray lines;
};

// Reads the chunk piece by piece, scanning each piece for line starts while it is still in the
// cache: into room when given, into an array of its own otherwise, and for the large-file store
// (which reads the file itself) into a small buffer whose bytes are dropped.
void readChunk(const ReadOnlyFile& file, ReadChunk& chunk, bool huge, bool binary, char* room)
{
    // The chunk's lines also come sampled as a sparse line index keeps them, so that appending
    // the chunk to a large document costs its receiver a few hundred blocks, not every line.
    LineStartsInPieces starts(0, true, LinePartition::BlockSize);
    char* destination = room;
    std::unique_ptr<char[]> piece;
    if (huge) {
        piece.reset(new char[size_t(LineStartsInPieces::PieceBytes)]);
        chunk.bytes = QByteArray::fromRawData(unreadChunk, int(chunk.length));
    } else if (room) {
        chunk.bytes = QByteArray::fromRawData(room, int(chunk.length));
    } else {
        chunk.bytes.resize(int(chunk.length));
        destination = chunk.bytes.data();
    }
    qint64 done = 0;
    while (done < chunk.length) {
        char* to = huge ? piece.get() : destination + done;
        const qint64 got = file.readAt(chunk.position + done, to, std::min<qint64>(LineStartsInPieces::PieceBytes, chunk.length - done));
        if (got < 0) {
            chunk.errorCode = errno;
            chunk.got = -1;
            return;
        }
        if (got == 0)
            break;
        // The large-file store keeps a chunk's last byte in memory, binary content too.
        if (done == 0)
            chunk.first = to[0];
        chunk.last = to[got - 1];
        if (!binary)
            starts.Add(to, got);
        done += got;
    }
    chunk.got = done;
    if (!binary && done == chunk.length)
        chunk.lines = starts.Finish();
}

} // namespace

FileReader::FileReader(const QString& path, QTextCodec* codec, bool binary, int options, QObject* parent)
    : QThread(parent), m_binary(binary), m_options(options), m_codec(codec), m_path(path),
      m_threshold(hugeFileThreshold(0))
{
    qRegisterMetaType<QTextCodec*>("QTextCodec*");
    qRegisterMetaType<Lang::Language*>("Lang::Language*");
    qRegisterMetaType<ReadOnlyFile::Stamp>("ReadOnlyFile::Stamp");
    if (const CGlobalConfig* config = CGlobalConfig::instance()) {
        if (!config->option("text.detectIndentation", true).toBool())
            m_options &= ~DetectIndentation;
        m_threshold = hugeFileThreshold(config->option("editor.hugeFileThreshold", 0).toLongLong());
    }
    if (m_options & DetectScheme)
        m_catalogue = schemeCatalogue();
}

FileReader::~FileReader()
{
    // The wait has an end: the file is opened without waiting (a named pipe or device is
    // refused, see ReadOnlyFile::open), regular files are read in bounded steps, and the wait for
    // room gives up on interruption.
    if (isRunning()) {
        requestInterruption();
        m_roomGiven.notify_all();
        wait();
    }
}

qint64 FileReader::hugeFileThreshold(qint64 optionMiB)
{
    const qint64 most = std::numeric_limits<qint64>::max() / FirstChunk;
    if (optionMiB > most)
        return std::numeric_limits<qint64>::max();
    return std::max(optionMiB * FirstChunk, ProgressFloor);
}

void FileReader::run()
{
    ReadOnlyFile file;
    if (!file.open(m_path)) {
        emit error(file.errorString());
        return;
    }
    const ReadOnlyFile::Stamp stamp = file.stamp();
    const qint64 size = stamp.size;
    if (size < 0) {
        emit error(systemError(errno));
        return;
    }
    emit fileStamped(stamp);
    const bool overThreshold = size >= m_threshold;
    // The icon is left to the receiver, which looks it up on the GUI thread.
    const QIcon fileIcon;

    if (size == 0) {
        QTextCodec* codec = m_codec ? m_codec : utf8Codec();
        const bool convert = needsUtf8Conversion(codec);
        emit fileInfoDetected(m_binary, overThreshold, m_path, fileIcon);
        emit fileCodecDetected(codec, convert, convert && !bomForCodec(codec->name()).isEmpty());
        if (m_options & DetectScheme)
            emit fileSchemeDetected(languageForFileName(QFileInfo(m_path).fileName(), m_catalogue));
        return;
    }

    m_progressStep = std::max(0.01, 41943040.0 / double(size));
    m_progressMark = m_progressStep;

    QTextCodec* codec = nullptr;
    bool isBinaryFile = false;
    bool convert = false;
    bool huge = false;
    bool decoderUsed = false;
    std::unique_ptr<QTextDecoder> decoder;
    std::unique_ptr<QTextEncoder> encoder;
    std::unique_ptr<ConversionLoss> loss;
    bool lossReported = false;
    LineBreakScanner indexer(true);
    QByteArray scratch; // converted chunks' bytes as read
    qint64 convertedBytes = 0;

    // The first chunk, which detection reads whole, and every chunk of a converted text.
    qint64 position = 0;
    while (!isInterruptionRequested() && position < size) {
        const qint64 length = std::min(position == 0 ? FirstChunk : Chunk, size - position);
        const bool first = position == 0;
        QByteArray bytes;
        if (first)
            bytes.resize(int(length));
        else
            scratch.resize(int(length));
        char* destination = first ? bytes.data() : scratch.data();
        const qint64 got = file.readAt(position, destination, length);
        if (got < 0) {
            emit error(tr("Cannot read %1 at offset %2: %3").arg(m_path).arg(position).arg(systemError(errno)));
            return;
        }
        if (got < length) {
            emit error(tr("%1 became shorter while it was loading: the bytes from offset %2 are missing.")
                           .arg(m_path)
                           .arg(position + got));
            return;
        }

        if (first) {
            QTextCodec* latin1 = QTextCodec::codecForName("ISO-8859-1");
            Lang::Language* language = nullptr;
            int markLength = 0;
            if (m_binary) {
                isBinaryFile = true;
                QTextCodec* detected = detectCodec(bytes, latin1);
                codec = needsUtf8Conversion(detected) ? latin1 : detected;
            } else {
                // A codec given by the caller reads the file as text in it: UTF-16, UTF-32 and
                // the compressing encodings are full of bytes that look binary on their own.
                isBinaryFile = !m_codec && isBinaryData(bytes.constData(), bytes.size());
                if (isBinaryFile) {
                    codec = latin1;
                } else {
                    QTextCodec* named = nullptr;
                    if (m_options & DetectScheme)
                        language = detectLanguage(bytes, QFileInfo(m_path), &named, m_catalogue);
                    bool decided = true;
                    codec = detectCodec(bytes, named, &decided);
                    // A file whose length is no whole number of UTF-16 or UTF-32 units is not
                    // such text, whatever its first bytes look like.
                    const int unit = unicodeUnitSize(codec);
                    if (unit > 1 && (size - bomLength(bytes, codec)) % unit != 0) {
                        codec = detectCodec(bytes.mid(bomLength(bytes, codec)), named, &decided);
                        if (unicodeUnitSize(codec) > 1)
                            codec = latin1;
                    }
                    if (!decided && !m_codec)
                        emit readWarning(tr("The encoding of %1 could not be determined; it was read as %2.")
                                             .arg(m_path, QString::fromLatin1(codec->name())),
                                         -1);
                    // Only the mark of the codec the text is read in is taken off (and written
                    // back on save); a chosen codec reads another codec's mark as text, so an
                    // unchanged save gives the file's own bytes.
                    if (m_codec)
                        codec = m_codec;
                    markLength = bomLength(bytes, codec);
                    if (markLength > 0)
                        bytes.remove(0, markLength);
                }
            }
            if (m_codec)
                codec = m_codec;
            convert = needsUtf8Conversion(codec);
            // Converted text cannot be read back from the file by position.
            huge = overThreshold && !convert;
            if (convert) {
                decoder.reset(codec->makeDecoder(QTextCodec::IgnoreHeader));
                encoder.reset(utf8Codec()->makeEncoder(QTextCodec::IgnoreHeader));
                loss = std::make_unique<ConversionLoss>(codec, markLength);
            }
            emit fileInfoDetected(isBinaryFile, huge, m_path, fileIcon);
            emit fileCodecDetected(codec, convert, markLength > 0);
            if (m_options & DetectScheme)
                emit fileSchemeDetected(language);
        }

        if (convert) {
            const char* read = first ? bytes.constData() : scratch.constData();
            const int readLength = first ? bytes.size() : scratch.size();
            // The UTF-8 encoder is stateful: a high surrogate that ends one chunk waits for the
            // low one that starts the next, so a pair split by a chunk edge arrives whole.
            QString text;
            if (codec == utf16LECodec() && readLength % 2 == 0 && !decoderUsed
                && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
                text = QString::fromRawData(reinterpret_cast<const QChar*>(read), readLength / 2);
            } else {
                decoderUsed = true;
                text = decoder->toUnicode(read, readLength);
            }
            QByteArray utf8 = encoder->fromUnicode(text);
            loss->check(read, readLength, text);
            if (position + length >= size)
                loss->finish();
            reportLoss(*loss, codec, lossReported);
            text.clear();
            bytes = std::move(utf8);
            convertedBytes += bytes.size();
            if (convertedBytes > MaxConvertedBytes) {
                emit error(tr("%1 is too large to load in its encoding %2: its text exceeds 2 GiB.")
                               .arg(m_path, QString::fromLatin1(codec->name())));
                return;
            }
        }

        char firstChar = 0;
        char lastChar = 0;
        QByteArray lines;
        if (!isBinaryFile && !bytes.isEmpty()) {
            firstChar = bytes.front();
            lastChar = bytes.back();
            lines = indexer.Scan(0, bytes.constData(), bytes.size());
        }

        if (first) {
            if (m_options & DetectEol) {
                bool mixed = false;
                emit fileEolDetected(isBinaryFile ? int(Orsk::NATIVE) : detectEol(bytes, &mixed));
                if (mixed)
                    emit fileEolMixed();
            }
            int tabSize = 0;
            int indentSize = 0;
            int useTabPosition = 0;
            if ((m_options & DetectIndentation) && !isBinaryFile
                && detectIndentation(bytes, lines, tabSize, indentSize, useTabPosition))
                emit fileIndentDetected(tabSize, indentSize, useTabPosition);
        }

        emit mapped(position, firstChar, lastChar, bytes, lines);
        position += length;
        reportProgress(position, size);
        if (!convert) {
            readRest(file, position, size, huge, isBinaryFile);
            return;
        }
    }
}

void FileReader::reportLoss(const ConversionLoss& loss, QTextCodec* codec, bool& reported)
{
    if (reported || loss.firstLoss() < 0)
        return;
    reported = true;
    emit readWarning(tr("Some bytes of %1 cannot be read as %2, the first at offset %3: saving the text over the "
                        "file would change them.")
                         .arg(m_path, QString::fromLatin1(codec->name()))
                         .arg(loss.firstLoss()),
                     loss.firstLoss());
}

void FileReader::reportProgress(qint64 position, qint64 size)
{
    if (size > ProgressFloor && (position >= double(size) * m_progressMark || position == size)) {
        emit progressed(position, size);
        m_progressMark += m_progressStep;
    }
}

void FileReader::provideRoom(char* room)
{
    {
        std::lock_guard<std::mutex> lock(m_roomMutex);
        m_room = room;
        m_roomAnswered = true;
    }
    m_roomGiven.notify_all();
}

char* FileReader::askForRoom(qint64 bytes)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&FileReader::roomWanted)))
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_roomMutex);
        m_roomAnswered = false;
        m_room = nullptr;
    }
    emit roomWanted(bytes);
    std::unique_lock<std::mutex> lock(m_roomMutex);
    // The receiver answers from its event loop; a reader stopped meanwhile gives up.
    while (!m_roomAnswered && !isInterruptionRequested())
        m_roomGiven.wait_for(lock, std::chrono::milliseconds(10));
    return m_roomAnswered ? m_room : nullptr;
}

void FileReader::readRest(const ReadOnlyFile& file, qint64 position, qint64 size, bool huge, bool binary)
{
    if (isInterruptionRequested() || position >= size)
        return;
    char* room = !huge && size - position >= RoomBytes ? askForRoom(size - position) : nullptr;
    if (isInterruptionRequested())
        return;
    // The chunks are read and scanned on a pool, a window of them ahead of the next one this
    // thread emits: they reach the receiver in file order, each as soon as it and those before it
    // are ready, while the pool reads on. One processor stays free for the receiver.
    const qint64 count = (size - position + Chunk - 1) / Chunk;
    std::vector<ReadChunk> chunks;
    chunks.reserve(size_t(count));
    for (qint64 at = position; at < size; at += Chunk)
        chunks.emplace_back(at, std::min(Chunk, size - at));
    std::vector<uint8_t> done(size_t(count), 0);
    std::mutex mutex;
    std::condition_variable ready;
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    const auto start = [&](qint64 k) {
        pool.start([&, k] {
            ReadChunk& chunk = chunks[size_t(k)];
            readChunk(file, chunk, huge, binary, room ? room + (chunk.position - position) : nullptr);
            {
                std::lock_guard<std::mutex> lock(mutex);
                done[size_t(k)] = 1;
            }
            ready.notify_all();
        });
    };
    const qint64 window = std::min(count, 2 * qint64(pool.maxThreadCount()));
    for (qint64 k = 0; k < window; ++k)
        start(k);
    qint64 k = 0;
    for (qint64 next = window; k < count; ++k) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return done[size_t(k)] != 0; });
        }
        ReadChunk& chunk = chunks[size_t(k)];
        if (chunk.got < 0) {
            emit error(tr("Cannot read %1 at offset %2: %3").arg(m_path).arg(chunk.position).arg(systemError(chunk.errorCode)));
            break;
        }
        if (chunk.got < chunk.length) {
            emit error(tr("%1 became shorter while it was loading: the bytes from offset %2 are missing.")
                           .arg(m_path)
                           .arg(chunk.position + chunk.got));
            break;
        }
        // The large-file store attaches the path, not this descriptor: both must name one file.
        if (huge && !file.isSameFileAs(m_path)) {
            emit error(tr("%1 was replaced by another file while it was loading.").arg(m_path));
            break;
        }
        emit mapped(chunk.position, chunk.first, chunk.last, chunk.bytes, chunk.lines);
        chunk.bytes = QByteArray();
        chunk.lines = QByteArray();
        reportProgress(chunk.position + chunk.length, size);
        if (isInterruptionRequested())
            break;
        if (next < count)
            start(next++);
    }
    // The chunks still being read write into the room and read this file.
    pool.waitForDone();
    if (huge && k == count && !file.isSameFileAs(m_path))
        emit error(tr("%1 was replaced by another file while it was loading.").arg(m_path));
}
