#pragma once
// Encoding names, byte-order marks, the binary-content test and codec detection, shared by file
// reading, find in files, the editor views and the terminal. Every function is reentrant and may
// run on any thread; the cached codecs and lists are made once under thread-safe statics.

#include "document/ByteOrderMark.h"
#include "document/EncodingNames.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextCodec;
struct CallbackEncoding;

QTextCodec* utf8Codec();
QTextCodec* utf16BECodec();
QTextCodec* utf16LECodec();
QTextCodec* utf32BECodec();
QTextCodec* utf32LECodec();

// The length of codec's byte-order mark when bytes start with it, else 0.
int bomLength(const QByteArray& bytes, QTextCodec* codec);

// True for content that is not text: every byte is a control byte (fewer than ten of them NUL
// to SO..US style, or at least half of a very short sample), or there are ten such bytes. Text
// that starts with a UTF-16 or UTF-32 byte-order mark is never binary, and neither is 7-bit text
// in an escape-based encoding (ISO-2022-JP, -KR, -CN), whose escape, shift-out and shift-in
// bytes are part of its characters.
bool isBinaryData(const char* data, int length);

// How many bytes of the sample are whole well-formed UTF-8 characters when the sample is such
// text, a last character cut by the sample's end allowed when `cut`; -1 when it is not.
int utf8SampleLength(const QByteArray& sample, bool cut);

// The codec of a byte sample (at least one byte), never null. Well-formed UTF-8 holding a
// character beyond 7 bits is UTF-8 (a last character cut by the sample's end allowed). Pure
// 7-bit text gives the fallback when one is given; a name the detector reports that Qt does not
// know, or no name at all, gives the fallback or else the locale codec, and clears decided when
// given.
QTextCodec* detectCodec(const QByteArray& sample, QTextCodec* fallback = nullptr, bool* decided = nullptr);

// The byte length of a code unit: 2 for UTF-16, 4 for UTF-32, 1 for every other codec.
int unicodeUnitSize(QTextCodec* codec);

// The codec of a name, never null. "ASCII" and "SYSTEM" (any case) name the system's codec
// (platform/SystemCodec.h); names the charset detector uses for codecs Qt knows by another name
// ("UHC", "ISO-8859-11") give those codecs; an unknown name gives the locale codec.
QTextCodec* resolveCodecName(const QByteArray& name);

// The codec of a Windows code-page number (936 is GB18030, 1200/1201 UTF-16LE/BE, 12000
// UTF-32LE), or fallback when the number is not listed or Qt has no such codec.
QTextCodec* codecForCodePage(int codePage, QTextCodec* fallback);

// The pattern engine's encoding for a codec name or any of its aliases, or null when the
// document cannot hold that codec's bytes as they are.
const CallbackEncoding* onigEncodingFor(const char* codecName);

// True when a document holds text of this codec converted to UTF-8 (UTF-16, UTF-32 and every
// codec the pattern engine has no encoding for); false for a null codec.
bool needsUtf8Conversion(QTextCodec* codec);
