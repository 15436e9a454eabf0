#pragma once
// The character set of a document's text: the callback encoding that measures characters,
// finds their heads, decodes code points and answers character types; the QTextCodec of the
// same name for decoding and case changes; and the codec's combining-mark table, through which
// a base character and the marks that follow it count as one character.
//
// Threads: the GUI thread changes the encoding. Every other member is read-only: the mark
// scanners call the moves from the document's pool while the GUI thread keeps the text
// unchanged. The byte reader keeps no state, so concurrent readers never disturb each other.

#include "regex/MatchSubject.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class Document;
class QTextCodec;
struct CombiningMarkTable;

class DocumentCharset
{
public:
    explicit DocumentCharset(Document& document);
    ~DocumentCharset();
    DocumentCharset(const DocumentCharset&) = delete;
    DocumentCharset& operator=(const DocumentCharset&) = delete;

    // Installs the encoding, the codec of the same name and that codec's mark table. False when
    // the encoding is null or already installed.
    bool SetEncoding(const CallbackEncoding* newEncoding);

    // Longest character of the encoding in bytes; 1 for the single-byte encodings.
    int MaxCharLength() const { return encoding->max_enc_len; }
    // Shortest character in bytes: 2 or 4 in UTF-16 and UTF-32, 1 otherwise.
    int MinCharLength() const { return encoding->min_enc_len; }
    bool IsSingleByte() const { return encoding->isSingleByte(); }
    // Byte length of the character whose first byte is at pos, by the encoding alone.
    int EncodingCharLength(int64_t pos) const;
    // Head of the character that contains pos; with toNext, the next head when pos is inside.
    int64_t CharHead(int64_t pos, bool toNext) const;

    // Length of the combining mark starting at pos; 0 when none starts there.
    int MarkLengthAt(int64_t pos) const;
    // A line end (CR or LF, a whole unit in UTF-16 and UTF-32) ends right before pos. Nothing
    // combines with a line break, so a mark there starts a character of its own, as one at the
    // text's start does.
    bool LineEndBefore(int64_t pos) const;
    // Length of the character at the start of bytes with the marks after it that fit in limit.
    int64_t CharLengthInBuffer(const char* bytes, int64_t limit) const;

    // Moves pos to a character edge: forwards (dir > 0) or backwards, off combining marks and,
    // with checkLineEnd, off the middle of a CR LF pair. The result lies in 0..length.
    // A step by characters always moves inside the text: marks at a line's start stay there,
    // so stepping back over one never joins it to the line end before it.
    int64_t MovePositionOutsideChar(int64_t pos, int dir, bool checkLineEnd) const;
    // n characters forwards (n > 0) or backwards (n < 0), CR LF and marked characters as one.
    int64_t MoveByCharacters(int64_t pos, int64_t n) const;

    // Code point of the character at pos (0 when nothing decodes).
    uint32_t CodePointAt(int64_t pos) const;
    // The character containing pos has the character type (0 newline, 2 blank, 3 control,
    // 4 digit, 6 lower, 8 punctuation, 9 space, 10 upper, 12 word).
    bool IsCtypeAt(int64_t pos, int type) const;
    // Code point of the character containing pos, read up to the text's end.
    uint32_t ContainingCodePoint(int64_t pos) const;
    bool IsCodeCtype(uint32_t code, int type) const;

    // Decoded with the codec; never carries a partial character into another call and keeps a
    // leading U+FEFF as a character.
    QString ToUnicode(const char* bytes, int64_t length) const;
    QByteArray FromUnicode(const QString& text) const;
    // Mode 0 lower case, 1 upper case, 2 title case, 3 swap case. Unchanged text comes back as
    // the same bytes.
    QByteArray ChangeCase(const QByteArray& bytes, int mode) const;
    // One code point by the simple case mappings of a mode.
    static uint32_t ChangeCaseOf(uint32_t code, int mode);

    // ---- Members, in order ----
    const CombiningMarkTable* marks = nullptr; // shared, never freed by a document; null: none
    MatchSubject subject; // reads the document's bytes (Document::CharAt) for the encoding
    Document* document;
    const CallbackEncoding* encoding = nullptr;
    QTextCodec* codec = nullptr;

private:
    int64_t Length() const;
    uint8_t ByteAt(int64_t pos) const { return subject.byteAt(pos); }
    int64_t PreviousHead(int64_t pos) const;
    int64_t SkipMarks(int64_t pos, int dir) const;
};

// The combining-mark table of a codec, built once per process and cached; null when the codec
// encodes no combining mark. Thread-safe.
const CombiningMarkTable* combiningMarkTable(QTextCodec* codec);
// Length of the mark whose encoded bytes are bytes[0..length), 0 when they are not one.
int combiningMarkLength(const CombiningMarkTable* table, const uint8_t* bytes, int length);
