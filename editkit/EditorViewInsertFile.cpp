// Inserting another file into an editor view's document, converted to the document's encoding.

#include "editkit/EditorView.h"
#include "platform/FileKind.h"
#include "editkit/Encodings.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProgressDialog>
#include <QTextCodec>

#include <climits>
#include <memory>

namespace {

constexpr qint64 InsertChunkBytes = 4 * 1024 * 1024;

// Turns the file's bytes into the document's: one stateful decoder and encoder for the whole
// file, so a character cut by a chunk end arrives whole with the next chunk.
class ChunkConverter
{
public:
    ChunkConverter(QTextCodec* source, QTextCodec* target)
    {
        // Two codec objects may stand for one encoding (the locale's and UTF-8's).
        if (source->mibEnum() == target->mibEnum())
            return;
        m_decoder.reset(source->makeDecoder());
        m_encoder.reset(target->makeEncoder(QTextCodec::IgnoreHeader));
    }

    QByteArray convert(const QByteArray& bytes)
    {
        return m_decoder ? m_encoder->fromUnicode(m_decoder->toUnicode(bytes)) : bytes;
    }

private:
    std::unique_ptr<QTextDecoder> m_decoder;
    std::unique_ptr<QTextEncoder> m_encoder;
};

} // namespace

qlonglong EditorView::insertFile(const QString& url, qlonglong position)
{
    const qlonglong start = qBound<qlonglong>(0, position == -1 ? caretPosition() : position, length());
    // A named pipe or device is refused before it is opened: opening or reading it could hold
    // the window for ever.
    if (const QString reason = notAFileReason(fileKindOf(url)); !reason.isEmpty()) {
        showErrorMessage(QStringLiteral("FileErrorMessage"), tr("Open file failed!"),
                         QStringLiteral("%1\n%2").arg(url, reason), 0);
        return -1;
    }
    QFile file(url);
    if (!file.open(QIODevice::ReadOnly)) {
        showErrorMessage(QStringLiteral("FileErrorMessage"), tr("Open file failed!"),
                         QStringLiteral("%1\n%2").arg(url, file.errorString()), 0);
        return -1;
    }
    const qint64 size = file.size();
    // Shown by this loop only, once a second chunk is needed.
    QPointer<QProgressDialog> progress = new QProgressDialog(
        QStringLiteral("%1: %2").arg(QStringLiteral("Inserting file"), url), QStringLiteral("Cancel"), 0,
        int(qMin<qint64>(size, INT_MAX)), this);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(INT_MAX);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->hide();
    // The progress range is an int: large files count in units that fit.
    const int shift = size > INT_MAX ? 10 : 0;
    if (shift)
        progress->setMaximum(int(size >> shift));

    QTextCodec* target = (viewConfig()->flags & EditorViewConfig::ConvertToUtf8) || !fileCodec() ? utf8Codec()
                                                                                                  : fileCodec();
    std::unique_ptr<ChunkConverter> converter;
    qlonglong at = start;
    qint64 done = 0;
    bool failed = false;
    // Events run between chunks: a script or timer may close the view meanwhile.
    const QPointer<EditorView> alive(this);
    beginUndoAction(QByteArray());
    while (size > 0) {
        const QByteArray chunk = file.read(InsertChunkBytes);
        if (chunk.isEmpty()) {
            failed = file.error() != QFileDevice::NoError;
            break;
        }
        if (!converter)
            converter = std::make_unique<ChunkConverter>(detectCodec(chunk), target);
        const QByteArray bytes = converter->convert(chunk);
        const qlonglong before = length();
        insertData(at, bytes);
        at += length() - before;
        done += chunk.size();

        // A shown modal progress dialog runs the event loop in setValue too.
        progress->setValue(int(done >> shift));
        if (alive && progress && progress->isHidden() && done < size)
            progress->show();
        if (alive)
            QCoreApplication::processEvents();
        // The view's engine ended the open undo step when it went; nothing here is valid now.
        if (!alive)
            return -1;
        if (!progress || progress->wasCanceled() || done >= size)
            break;
    }
    endUndoAction();
    delete progress;
    if (failed) {
        showErrorMessage(QStringLiteral("FileErrorMessage"), tr("Open file failed!"),
                         QStringLiteral("%1\n%2").arg(url, file.errorString()), 0);
        return -1;
    }
    return at - start;
}
