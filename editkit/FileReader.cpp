#include "editkit/FileReader.h"

#include "app/CGlobalConfig.h"
#include "app/Orsk.h"
#include "document/LineBreakScanner.h"
#include "editkit/Encodings.h"
#include "editkit/SchemeDetection.h"
#include "editkit/TextFormatDetection.h"
#include "platform/ReadOnlyFile.h"

#include <QFileInfo>
#include <QTextCodec>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The content of a huge file's later chunks is never read (the large-file store reads the file
// itself); they all point into this block, which stays untouched and costs no memory.
const char unreadChunk[FileReader::Chunk] = {};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

FileReader::FileReader(const QString& path, QTextCodec* codec, bool binary, int options, QObject* parent)
    : QThread(parent), m_binary(binary), m_options(options), m_codec(codec), m_path(path),
      m_threshold(hugeFileThreshold(0))
{
    qRegisterMetaType<QTextCodec*>("QTextCodec*");
    qRegisterMetaType<Lang::Language*>("Lang::Language*");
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
    if (isRunning()) {
        requestInterruption();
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
    const qint64 size = file.size();
    if (size < 0) {
        emit error(systemError(errno));
        return;
    }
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

    const double step = std::max(0.01, 41943040.0 / double(size));
    double progressMark = step;

    QTextCodec* codec = nullptr;
    bool isBinaryFile = false;
    bool convert = false;
    bool huge = false;
    bool decoderUsed = false;
    std::unique_ptr<QTextDecoder> decoder;
    std::unique_ptr<QTextEncoder> encoder;
    LineBreakScanner indexer(true);
    QByteArray scratch; // chunks whose read bytes are not passed on as they are
    qint64 convertedBytes = 0;

    qint64 position = 0;
    while (!isInterruptionRequested() && position < size) {
        const qint64 length = std::min(position == 0 ? FirstChunk : Chunk, size - position);
        const bool passedAsRead = position == 0 || (!convert && !huge);
        QByteArray bytes;
        if (passedAsRead)
            bytes.resize(int(length));
        else
            scratch.resize(int(length));
        char* destination = passedAsRead ? bytes.data() : scratch.data();

        // The large-file store attaches the path, not this descriptor: both must name one file.
        if (huge && !file.isSameFileAs(m_path)) {
            emit error(tr("%1 was replaced by another file while it was loading.").arg(m_path));
            return;
        }
        // Past the first chunk (which detection reads whole) text taken as it is read is scanned
        // for line starts piece by piece, each piece while it is still in the cache.
        const bool scanWhileReading = position > 0 && !convert && !isBinaryFile;
        LineStartsInPieces readLines(0, true);
        const qint64 got = scanWhileReading ? readLines.AddRead(file, position, destination, length)
                                            : file.readAt(position, destination, length);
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

        if (position == 0) {
            QTextCodec* latin1 = QTextCodec::codecForName("ISO-8859-1");
            Lang::Language* language = nullptr;
            int markLength = 0;
            if (m_binary) {
                isBinaryFile = true;
                QTextCodec* detected = detectCodec(bytes, latin1);
                codec = needsUtf8Conversion(detected) ? latin1 : detected;
            } else {
                isBinaryFile = isBinaryData(bytes.constData(), bytes.size());
                if (isBinaryFile) {
                    codec = latin1;
                } else {
                    QTextCodec* named = nullptr;
                    if (m_options & DetectScheme)
                        language = detectLanguage(bytes, QFileInfo(m_path), &named, m_catalogue);
                    codec = detectCodec(bytes, named);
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
            }
            emit fileInfoDetected(isBinaryFile, huge, m_path, fileIcon);
            emit fileCodecDetected(codec, convert, markLength > 0);
            if (m_options & DetectScheme)
                emit fileSchemeDetected(language);
        }

        const char* read = passedAsRead ? bytes.constData() : scratch.constData();
        const int readLength = passedAsRead ? bytes.size() : scratch.size();
        if (convert) {
            // The UTF-8 encoder is stateful: a high surrogate that ends one chunk waits for the
            // low one that starts the next, so a pair split by a chunk edge arrives whole.
            if (codec == utf16LECodec() && readLength % 2 == 0 && !decoderUsed
                && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
                bytes = encoder->fromUnicode(reinterpret_cast<const QChar*>(read), readLength / 2);
            } else {
                decoderUsed = true;
                bytes = encoder->fromUnicode(decoder->toUnicode(read, readLength));
            }
            convertedBytes += bytes.size();
            if (convertedBytes > MaxConvertedBytes) {
                emit error(tr("%1 is too large to load in its encoding %2: its text exceeds 2 GiB.")
                               .arg(m_path, QString::fromLatin1(codec->name())));
                return;
            }
        }

        const char* text = passedAsRead || convert ? bytes.constData() : scratch.constData();
        const int textLength = passedAsRead || convert ? bytes.size() : scratch.size();
        char firstChar = 0;
        char lastChar = 0;
        QByteArray lines;
        if (!isBinaryFile && textLength > 0) {
            firstChar = text[0];
            lastChar = text[textLength - 1];
            lines = scanWhileReading ? readLines.Finish() : indexer.Scan(0, text, textLength);
        }

        if (position == 0) {
            if (m_options & DetectEol)
                emit fileEolDetected(isBinaryFile ? int(Orsk::NATIVE)
                                                  : detectEol(QByteArray::fromRawData(text, textLength)));
            int tabSize = 0;
            int indentSize = 0;
            int useTabPosition = 0;
            if ((m_options & DetectIndentation) && !isBinaryFile
                && detectIndentation(QByteArray::fromRawData(text, textLength), lines, tabSize, indentSize,
                                     useTabPosition))
                emit fileIndentDetected(tabSize, indentSize, useTabPosition);
        }

        if (huge && !passedAsRead)
            bytes = QByteArray::fromRawData(unreadChunk, int(length));
        emit mapped(position, firstChar, lastChar, bytes, lines);
        position += length;

        if (size > ProgressFloor && (position >= double(size) * progressMark || position == size)) {
            emit progressed(position, size);
            progressMark += step;
        }
    }
    if (huge && !isInterruptionRequested() && !file.isSameFileAs(m_path))
        emit error(tr("%1 was replaced by another file while it was loading.").arg(m_path));
}
