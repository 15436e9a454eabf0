#pragma once
// Watches a file being read through a codec into text for the first byte the text would not
// write back: an invalid sequence the codec replaced, a unit out of range, a lone surrogate
// (which the document's UTF-8 cannot hold), or bytes left over at the end (an odd length in
// UTF-16). The read goes on; the caller only learns where the first loss is, so a save over the
// file can ask first.

#include <QByteArray>
#include <QString>

#include <memory>

class QTextCodec;
class QTextEncoder;

class ConversionLoss
{
public:
    // base: the file offset of the first byte handed to check (the length of a byte-order mark).
    ConversionLoss(QTextCodec* codec, qint64 base);
    ~ConversionLoss();
    ConversionLoss(const ConversionLoss&) = delete;
    ConversionLoss& operator=(const ConversionLoss&) = delete;

    // The next bytes of the file and the text the reader decoded from them (which may end
    // before the bytes do, when a character continues in the next chunk).
    void check(const char* bytes, int length, const QString& text);
    // The file ended: bytes still waiting for the rest of a character are lost.
    void finish();

    // The file offset of the first lost byte, or -1.
    qint64 firstLoss() const { return m_firstLoss; }

private:
    void lostAt(qint64 offset);
    // The file offset of text[index], for text that starts at offset start.
    qint64 offsetOf(const QString& text, int index, qint64 start) const;

    QTextCodec* m_codec;
    std::unique_ptr<QTextEncoder> m_encoder;
    // UTF-16 writes every decoded unit back as it was: only counting is needed.
    bool m_unitsKept;
    qint64 m_matched; // file offset up to which the text writes back the same bytes
    QByteArray m_pending; // bytes after m_matched not yet written back by the text
    qint64 m_firstLoss = -1;
    qint64 m_trailingHigh = -1; // the offset of a high surrogate that ended the last text
};
