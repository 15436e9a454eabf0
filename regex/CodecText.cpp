#include "regex/CodecText.h"

#include "regex/CallbackEncoding.h"

#include <QTextCodec>
#include <QTextEncoder>

namespace {

// IANA MIB numbers of the Unicode codecs.
constexpr int MibUtf16BE = 1013;
constexpr int MibUtf16LE = 1014;
constexpr int MibUtf16 = 1015;
constexpr int MibUtf32 = 1017;
constexpr int MibUtf32BE = 1018;
constexpr int MibUtf32LE = 1019;
constexpr int MibUtf8 = 106;

} // namespace

QByteArray encodeWithoutBom(QTextCodec* codec, const QString& text)
{
    if (codec == nullptr)
        return QByteArray();
    QTextEncoder encoder(codec, QTextCodec::IgnoreHeader);
    return encoder.fromUnicode(text);
}

bool isUtf16Codec(const QTextCodec* codec)
{
    if (codec == nullptr)
        return false;
    const int mib = codec->mibEnum();
    return mib == MibUtf16 || mib == MibUtf16BE || mib == MibUtf16LE;
}

bool isUtf32Codec(const QTextCodec* codec)
{
    if (codec == nullptr)
        return false;
    const int mib = codec->mibEnum();
    return mib == MibUtf32 || mib == MibUtf32BE || mib == MibUtf32LE;
}

int32_t codecAlignMask(const QTextCodec* codec)
{
    if (isUtf16Codec(codec))
        return 1;
    if (isUtf32Codec(codec))
        return 3;
    return 0;
}

bool isSingleByteCodec(QTextCodec* codec)
{
    if (codec == nullptr || codec->mibEnum() == MibUtf8 || isUtf16Codec(codec)
        || isUtf32Codec(codec))
        return false;
    // Every byte value twice in a row: a multi-byte codec joins a lead byte with the byte
    // after it (the East Asian codecs accept a doubled lead as a pair), a single-byte codec
    // gives one character per byte, undefined bytes included.
    QByteArray bytes;
    bytes.reserve(512);
    for (int value = 0; value < 256; ++value) {
        bytes.append(char(value));
        bytes.append(char(value));
    }
    QTextDecoder decoder(codec, QTextCodec::IgnoreHeader);
    return decoder.toUnicode(bytes).size() == 512;
}

const CallbackEncoding* callbackEncodingNamedLike(const QTextCodec* codec)
{
    if (codec == nullptr)
        return nullptr;
    const QByteArray name = codec->name();
    if (const CallbackEncoding* encoding =
            callbackEncodingByName(std::string_view(name.constData(), size_t(name.size()))))
        return encoding;
    for (const QByteArray& alias : codec->aliases()) {
        if (const CallbackEncoding* encoding =
                callbackEncodingByName(std::string_view(alias.constData(), size_t(alias.size()))))
            return encoding;
    }
    return nullptr;
}

const CallbackEncoding* callbackEncodingForCodec(QTextCodec* codec)
{
    if (const CallbackEncoding* named = callbackEncodingNamedLike(codec))
        return named;
    if (isSingleByteCodec(codec))
        return &CallbackEncodingASCII;
    return &CallbackEncodingUTF8;
}
