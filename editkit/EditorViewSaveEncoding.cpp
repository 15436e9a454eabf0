// Saving a file in another encoding: the document's text is written through the chosen codec
// and read back in it, so the view shows what the file now holds.
#include "editkit/EditorView.h"

#include "document/ByteOrderMark.h"
#include "document/EncodingNames.h"
#include "editkit/Encodings.h"
#include "editkit/FileWatcher.h"
#include "platform/SafeFileWriter.h"

#include <QTextCodec>

namespace {

// The codec named by an entry of the encoding list; null for a name Qt has no codec for.
QTextCodec* codecForChoice(const QString& name)
{
    const QByteArray latin = name.trimmed().toLatin1();
    if (latin.compare("System", Qt::CaseInsensitive) == 0)
        return resolveCodecName(latin);
    return QTextCodec::codecForName(latin) ? resolveCodecName(latin) : nullptr;
}

} // namespace

QString EditorView::saveWithEncoding(const QString& encoding)
{
    const QString errorId = QStringLiteral("FileErrorMessage");
    const QString title = tr("Save file failed!");
    QTextCodec* codec = codecForChoice(encoding);
    QString error;
    if (url().isEmpty())
        error = tr("Only a file on disk can be saved in another encoding; save it first.");
    else if (!isLoaded() || viewConfig()->partialText)
        error = tr("The file is not read whole; reload it before saving it in another encoding.");
    else if (isBinary() || isHugeFile())
        error = tr("A file shown as bytes or kept on disk keeps its encoding.");
    else if (!codec)
        error = tr("Unknown encoding: %1").arg(encoding);
    if (!error.isEmpty()) {
        showErrorMessage(errorId, title, QStringLiteral("%1\n%2").arg(url(), error), 0);
        return QString();
    }

    const QString text = subString(0, length());
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QByteArray bytes = codec->fromUnicode(text.constData(), text.size(), &state);
    if (state.invalidChars > 0) {
        // Nothing is written: the characters would be lost in the file.
        showErrorMessage(errorId, title,
                         QStringLiteral("%1\n%2").arg(url(), tr("Some characters cannot be written in %1.")
                                                                  .arg(codecDisplayName(QString::fromLatin1(codec->name())))),
                         0);
        return QString();
    }
    // UTF-16 and UTF-32 files carry their mark, so that they read back as they were written;
    // a UTF-8 file only when it had one.
    const QByteArray mark = bomForCodec(codec->name());
    const bool utf8 = codec->mibEnum() == 106;
    if (!mark.isEmpty() && (!utf8 || hasBom()))
        bytes.prepend(mark);

    if (!mayReplaceOnDisk(url()))
        return QString();
    bool replaceLinked = false;
    if (!mayBreakLinks(url(), false, replaceLinked))
        return QString();
    // The view's own write is no change on disk to report.
    FileWatcher::instance()->removePath(url());
    SafeFileWriter file;
    const bool written = file.open(url(), true, replaceLinked ? SafeFileWriter::MayReplaceLinked : SafeFileWriter::KeepLinks)
        && file.write(bytes) && file.commit();
    if (!written)
        error = file.errorString();
    else
        viewConfig()->diskStamp = ReadOnlyFile::stampOf(url());
    FileWatcher::instance()->addPath(url());
    if (!written) {
        showErrorMessage(errorId, title, QStringLiteral("%1\n%2").arg(url(), error), 0);
        return QString();
    }
    closeMessageBar(errorId);
    setSavePoint();
    setSavePoint();
    // Read afresh: the document may now be held in another form (converted or as the file's
    // bytes), which an undo step across the change could not restore.
    reload(QString::fromLatin1(codec->name()), false);
    return url();
}
