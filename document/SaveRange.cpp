#include "document/SaveRange.h"

#include "document/ByteOrderMark.h"
#include "document/CSuperBufferBase.h"
#include "document/Utf32Encoder.h"
#include "platform/SafeFileWriter.h"

#include <QCoreApplication>
#include <QTextCodec>
#include <QTextDecoder>
#include <QTextEncoder>
#include <algorithm>
#include <memory>

namespace {

constexpr int64_t SaveChunk = 1024000;

QString damagedText()
{
    return QCoreApplication::translate("saveRange",
                                       "The text could not be read back from its file, which was changed or "
                                       "became unreadable; it was not saved.");
}

} // namespace

QString saveRange(const QString& path, CSuperBufferBase& buffer, int64_t start, int64_t end, bool writeBom,
                  QTextCodec* targetCodec, QTextCodec* documentCodec, bool mayReplaceLinked)
{
    start = std::clamp<int64_t>(start, 0, buffer.Length());
    end = std::clamp<int64_t>(end, start, buffer.Length());
    if (buffer.IsDamaged())
        return damagedText();

    const bool convert = targetCodec && documentCodec && targetCodec != documentCodec
        && targetCodec->name() != documentCodec->name();
    const bool bomWritten = writeBom && targetCodec && !bomForCodec(targetCodec->name()).isEmpty();
    const bool verbatim = start == 0 && end == buffer.Length() && !convert && !bomWritten;
    // Writing in place over the file the text is still read from is safe only for the whole text
    // as it is: the new bytes are complete aside before the first old one changes, and the store
    // then reads every byte at its own position of the rewritten file. Anything else would leave
    // the store reading bytes that are no longer there.
    const bool ownFile = buffer.ReadsFrom(path);
    SafeFileWriter file;
    if (!file.open(path, !ownFile || verbatim,
                   mayReplaceLinked ? SafeFileWriter::MayReplaceLinked : SafeFileWriter::KeepLinks)) {
        if (ownFile)
            return QCoreApplication::translate("saveRange", "Cannot save %1: %2. Writing it in place is not "
                                                            "possible while its text is read from it.")
                .arg(path, file.errorString());
        return file.errorString();
    }

    std::unique_ptr<QTextDecoder> decoder;
    std::unique_ptr<QTextEncoder> encoder;
    std::unique_ptr<Utf32Encoder> utf32;
    if (convert) {
        decoder.reset(documentCodec->makeDecoder(QTextCodec::IgnoreHeader));
        utf32 = Utf32Encoder::forCodec(targetCodec);
        if (!utf32)
            encoder.reset(targetCodec->makeEncoder(QTextCodec::IgnoreHeader));
    }
    auto fail = [&](const QString& error) {
        file.cancel();
        return error;
    };
    auto lossy = [&](QTextCodec* codec, bool encoding) {
        const QString name = QString::fromLatin1(codec->name());
        return fail(encoding ? QCoreApplication::translate("saveRange",
                                                           "The text holds characters that %1 cannot represent; "
                                                           "it was not saved.")
                                   .arg(name)
                             : QCoreApplication::translate("saveRange",
                                                           "The text holds bytes that are not valid %1; it was "
                                                           "not saved in another encoding.")
                                   .arg(name));
    };

    bool ok = true;
    if (writeBom && targetCodec) {
        const QByteArray bom = bomForCodec(targetCodec->name());
        if (!bom.isEmpty())
            ok = file.write(bom);
    }
    QByteArray chunk(int(std::min(SaveChunk, std::max<int64_t>(end - start, 1))), Qt::Uninitialized);
    for (int64_t pos = start; ok && pos < end;) {
        const int64_t n = buffer.GetRange(chunk.data(), pos, std::min<int64_t>(SaveChunk, end - pos));
        if (n <= 0 || buffer.IsDamaged())
            return fail(damagedText());
        if (convert) {
            const QString text = decoder->toUnicode(chunk.constData(), int(n));
            if (decoder->hasFailure())
                return lossy(documentCodec, false);
            const QByteArray out = utf32 ? utf32->fromUnicode(text) : encoder->fromUnicode(text);
            if (utf32 ? utf32->hasFailure() : encoder->hasFailure())
                return lossy(targetCodec, true);
            ok = file.write(out);
        } else {
            ok = file.write(chunk.constData(), n);
        }
        pos += n;
    }
    if (ok && convert && decoder->needsMoreData())
        return lossy(documentCodec, false);
    if (ok && utf32 && utf32->waitsForPair())
        return lossy(targetCodec, true);
    // The text read from a large-file store may have been found changed at its last read.
    if (ok && buffer.IsDamaged())
        return fail(damagedText());
    if (!ok)
        return fail(file.errorString());
    if (!file.commit())
        return file.errorString();
    if (ownFile && file.inPlace()) {
        // The file the store reads from now holds the text byte for byte: it reads from there at
        // once, whatever name it knows the file by and whether a save point follows.
        buffer.NoteSaved(buffer.FileName(), true);
        buffer.RebaseOnFile();
        return QString();
    }
    buffer.NoteSaved(path, verbatim);
    return QString();
}
