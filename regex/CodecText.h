#pragma once
// What the search patterns need to know about a text codec: its bytes for a text without a
// byte-order mark, the alignment of its code units, and the callback encoding that reads its
// bytes.

#include <QByteArray>
#include <QString>

class QTextCodec;
struct CallbackEncoding;

// The text in the codec's bytes, without a byte-order mark (the UTF-16 and UTF-32 codecs
// without an explicit byte order would otherwise write one).
QByteArray encodeWithoutBom(QTextCodec* codec, const QString& text);

// True for the UTF-16 and UTF-32 codecs (either byte order or none).
bool isUtf16Codec(const QTextCodec* codec);
bool isUtf32Codec(const QTextCodec* codec);

// Mask of the low position bits that must be 0 where a character can start: 1 for UTF-16,
// 3 for UTF-32, 0 for every other codec.
int32_t codecAlignMask(const QTextCodec* codec);

// True when the codec maps every byte to one character on its own (no byte joins another),
// as the code pages and KOI8 variants do.
bool isSingleByteCodec(QTextCodec* codec);

// The callback encoding whose name equals, ignoring case, the codec's name or one of its
// aliases; null when there is none.
const CallbackEncoding* callbackEncodingNamedLike(const QTextCodec* codec);

// The encoding a search compiles its pattern with for text in this codec: the one named like
// the codec; for any other single-byte codec the byte-transparent US-ASCII record (one byte
// is one character, only ASCII letters fold); UTF-8 for the rest. Searching a single-byte
// file as UTF-8 would let '.' swallow several bytes, and replacing would then corrupt text.
const CallbackEncoding* callbackEncodingForCodec(QTextCodec* codec);
