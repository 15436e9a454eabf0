/*
 * Encodes UTF-16 text as UTF-32 without a byte order mark, in the byte order the given codec uses.
 * Text may come in pieces: a high surrogate ending one call is kept for the next.
 */
#include "document/Utf32Encoder.h"

#include "regex/CodecText.h"

#include <QTextCodec>

std::unique_ptr<Utf32Encoder> Utf32Encoder::forCodec(QTextCodec* codec)
{
    if (!codec || !isUtf32Codec(codec))
        return nullptr;
    // Plain "UTF-32" picks its order itself: ask it which one by a character of the first plane,
    // which its encoder writes correctly.
    std::unique_ptr<QTextEncoder> probe(codec->makeEncoder(QTextCodec::IgnoreHeader));
    const QByteArray a = probe->fromUnicode(QStringLiteral("a"));
    // With no header, "a" takes four bytes: 00 00 00 61 is big-endian, 61 00 00 00 little-endian.
    return std::unique_ptr<Utf32Encoder>(new Utf32Encoder(a.size() == 4 && a.at(3) == 'a'));
}

void Utf32Encoder::append(QByteArray& out, char32_t codePoint) const
{
    char bytes[4];
    for (int i = 0; i < 4; ++i) {
        const int shift = m_bigEndian ? 24 - 8 * i : 8 * i;
        bytes[i] = char((codePoint >> shift) & 0xFF);
    }
    out.append(bytes, 4);
}

QByteArray Utf32Encoder::fromUnicode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 4 + 4);
    for (const QChar unit : text) {
        const char16_t u = unit.unicode();
        if (m_pendingHigh) {
            if (QChar::isLowSurrogate(u)) {
                append(out, QChar::surrogateToUcs4(m_pendingHigh, u));
                m_pendingHigh = 0;
                continue;
            }
            // The waiting high surrogate has no partner, so it is dropped and the failure noted;
            // the current unit is then handled below on its own.
            m_failed = true;
            m_pendingHigh = 0;
        }
        if (QChar::isHighSurrogate(u))
            m_pendingHigh = u;
        else if (QChar::isLowSurrogate(u))
            m_failed = true;
        else
            append(out, u);
    }
    return out;
}
