// Characters of a document: their lengths, moves over them, their code points and classes, and
// decoding in the document's codec.

#include "document/Document.h"

#include "document/CSuperBufferBase.h"
#include "document/DocumentCharset.h"

#include <QChar>

#include <algorithm>

int64_t Document::LineEndPosition(int64_t position) const
{
    return LineEnd(LineFromPosition(position));
}

bool Document::IsLineEndPosition(int64_t position) const
{
    return position == LineEndPosition(position);
}

// Outside the text the answer is 1, so that a loop stepping by it always advances.
int64_t Document::LenChar(int64_t position, bool crlfAsOne) const
{
    const int64_t length = Length();
    if (position < 0 || position >= length)
        return 1;
    // A truncated character at the end of the text reaches no further than the text.
    int64_t bytes = std::min<int64_t>(charset->EncodingCharLength(position), length - position);
    // Marks join the character before them one at a time, but not across a line end, where a mark
    // counts as a character of its own. In UTF-8, "e" followed by U+0301 grows from 1 byte to 3.
    while (position + bytes < length && !charset->LineEndBefore(position + bytes)) {
        const int mark = charset->MarkLengthAt(position + bytes);
        if (mark == 0)
            break;
        bytes = std::min<int64_t>(bytes + mark, length - position);
    }
    // CR LF: two bytes, or two whole units of UTF-16 or UTF-32.
    const int unit = charset->encoding->min_enc_len;
    // Only a character of exactly one unit can be the CR of a pair. The pair measures 2 bytes in
    // UTF-8, 4 in UTF-16 and 8 in UTF-32.
    if (bytes == unit && crlfAsOne
        && (unit == 1 ? CharAt(position) == '\r' && CharAt(position + 1) == '\n' : buffer->CrLfAt(position)))
        return 2 * bytes;
    return bytes;
}

int64_t Document::MovePositionOutsideChar(int64_t position, int dir, bool checkLineEnd) const
{
    return charset->MovePositionOutsideChar(position, dir, checkLineEnd);
}

int64_t Document::MoveByCharacters(int64_t position, int64_t count) const
{
    return charset->MoveByCharacters(position, count);
}

// Both ends move inwards to character edges first, so a character cut by either end is not
// counted. In "a", CR, LF, "b" the range 0 to 4 holds 3 characters; the range 0 to 2 ends inside
// the pair, shrinks to 0 to 1 and holds 1. A reversed range gives 0.
int64_t Document::CountCharacters(int64_t start, int64_t end) const
{
    int64_t position = MovePositionOutsideChar(start, 1, true);
    const int64_t last = MovePositionOutsideChar(end, -1, true);
    int64_t count = 0;
    while (position < last) {
        position += LenChar(position, true);
        ++count;
    }
    return count;
}

// Returns the number of bytes removed, or 0 when nothing was. Forwards, a character goes together
// with its marks, and CR LF goes as one.
int64_t Document::DeleteCharacter(int64_t position, bool forwards)
{
    const int64_t length = Length();
    position = std::clamp<int64_t>(position, 0, length);
    int64_t start = position;
    int64_t end = position;
    if (forwards) {
        end = MoveByCharacters(position, 1);
    } else {
        if (position == 0)
            return 0;
        // One code point goes: a base character keeps its marks when only a mark is deleted.
        start = charset->IsSingleByte()
            ? position - 1
            : charset->encoding->left_adjust_char_head_cb(&charset->subject, 0, position - 1);
        // Stepping back onto the LF of a pair takes the CR too, so no lone CR is left behind. In
        // UTF-8, deleting back from 3 in "a", CR, LF first finds start 2, then 1, and removes two
        // bytes.
        const int unit = charset->encoding->min_enc_len;
        if (unit == 1 ? start > 0 && CharAt(start) == '\n' && CharAt(start - 1) == '\r'
                      : start >= unit && buffer->CrLfAt(start - unit))
            start -= unit;
        start = std::clamp<int64_t>(start, 0, length);
    }
    // At the text's end a forward deletion finds end equal to start and stops here.
    if (end <= start || !DeleteChars(start, end - start))
        return 0;
    return end - start;
}

// Gives only the first code point: marks after the base are ignored, and CR LF answers as CR. That
// is why cutting a long run of marks at 64 bytes does no harm. 0xFFFF means that nothing was
// decoded.
uint32_t Document::CharacterAt(int64_t position) const
{
    const int64_t length = LenChar(position, true);
    char bytes[64];
    const int64_t copied = GetCharRange(bytes, position, std::min<int64_t>(length, sizeof bytes));
    const QString text = charset->ToUnicode(bytes, copied);
    if (text.isEmpty())
        return 0xFFFF;
    // Code points above U+FFFF arrive as two UTF-16 units: D83D and DE00 join into U+1F600.
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// The position must be the first byte of a character, since no head is searched for here, unlike
// in IsLatin1At.
int Document::ScriptAt(int64_t position) const
{
    return QChar::script(charset->CodePointAt(position));
}

// The Latin-1 range of Unicode, whatever the document's encoding.
bool Document::IsLatin1At(int64_t position) const
{
    return charset->CodePointAt(charset->CharHead(position, false)) < 256;
}

// These three accept a position inside a multi-byte character, because the code point containing
// it is tested.
bool Document::IsSpaceAt(int64_t position) const { return charset->IsCtypeAt(position, ONIGENC_CTYPE_SPACE); }
bool Document::IsBlankAt(int64_t position) const { return charset->IsCtypeAt(position, ONIGENC_CTYPE_BLANK); }
bool Document::IsWordCharAt(int64_t position) const { return charset->IsCtypeAt(position, ONIGENC_CTYPE_WORD); }

// The order of the tests decides for codes of several types: an underscore is both word character
// and punctuation, and comes out as a word character.
int Document::CharacterClassAt(int64_t position) const
{
    const uint32_t code = charset->ContainingCodePoint(position);
    if (!charset->IsCodeCtype(code, ONIGENC_CTYPE_SPACE)) {
        if (charset->IsCodeCtype(code, ONIGENC_CTYPE_WORD))
            return ONIGENC_CTYPE_WORD;
        if (charset->IsCodeCtype(code, ONIGENC_CTYPE_PUNCT))
            return ONIGENC_CTYPE_PUNCT;
        if (charset->IsCodeCtype(code, ONIGENC_CTYPE_CNTRL))
            return ONIGENC_CTYPE_CNTRL;
        return ONIGENC_CTYPE_PRINT;
    }
    const char head = CharAt(charset->CharHead(position, false));
    return head == '\r' || head == '\n' ? ONIGENC_CTYPE_NEWLINE : ONIGENC_CTYPE_SPACE;
}

QString Document::DecodeToQString(const QByteArray& bytes) const
{
    return charset->ToUnicode(bytes.constData(), bytes.size());
}

QString Document::DecodeBytes(const char* bytes, int64_t length) const
{
    // A single ASCII byte skips the codec: 0x41 gives "A".
    if (length == 1 && uint8_t(bytes[0]) < 0x80)
        return QString(QChar(ushort(uint8_t(bytes[0]))));
    return charset->ToUnicode(bytes, length);
}

QByteArray Document::TextToUtf8(const QByteArray& bytes) const
{
    // UTF-8 text is returned undecoded, so even malformed sequences keep their bytes.
    if (charset->encoding == &CallbackEncodingUTF8)
        return bytes;
    return charset->ToUnicode(bytes.constData(), bytes.size()).toUtf8();
}
