#pragma once
// UTF-32 output for saving. Qt 5.15's own UTF-32 encoder sizes its output by UTF-16 units and
// never cuts it back, so every character beyond the first plane leaves four bytes of stale memory
// behind it; this one writes exactly four bytes per character.

#include <QByteArray>
#include <QString>

#include <memory>

class QTextCodec;

class Utf32Encoder
{
public:
    // Null when the codec is not a UTF-32 one. The byte order is the one the codec itself writes.
    static std::unique_ptr<Utf32Encoder> forCodec(QTextCodec* codec);

    // A high surrogate at the end of the text waits for the rest of its pair in the next call.
    QByteArray fromUnicode(const QString& text);
    // A surrogate was met without its partner; nothing was written for it.
    bool hasFailure() const { return m_failed; }
    // The text so far ends in half a pair: at the end of the text that is a failure too.
    bool waitsForPair() const { return m_pendingHigh != 0; }

private:
    explicit Utf32Encoder(bool bigEndian) : m_bigEndian(bigEndian) {}
    void append(QByteArray& out, char32_t codePoint) const;

    bool m_bigEndian;
    bool m_failed = false;
    char16_t m_pendingHigh = 0;
};
