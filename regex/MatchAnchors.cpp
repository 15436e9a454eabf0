/*
 * Decides whether a position is a line, buffer or word boundary by decoding the characters on
 * either side of it. The line anchors rest on newlineAt, which treats CR LF as one terminator when
 * crlf is set; the word tests rest on isWord. Callers pass s at a character head and prev as the
 * head before it, and the text edges are settled before prev is read.
 */
#include "regex/MatchAnchors.h"

#include "regex/MatchSubject.h"
#include "regex/UnicodeScript.h"

namespace {

constexpr OnigCodePoint LineFeed = 0x0A;
constexpr OnigCodePoint CarriageReturn = 0x0D;

} // namespace

// In "a\r\nb" with crlf, position 1 is a terminator and position 2 is one only when checkPrevious
// is false. endLine asks with true, so `$` stops before the CR; beginLine asks with false, because
// a line does begin after the LF.
bool AnchorContext::newlineAt(int64_t p, bool checkPrevious) const
{
    // The negative case covers the -1 that previousHead gives at the start of the text.
    if (p >= end || p < 0)
        return false;
    if (!crlf)
        return enc->is_mbc_newline_cb(subject, p, end) != 0;
    const int length = lengthAt(p);
    const OnigCodePoint code = codeAt(p);
    if (code == LineFeed && p + length <= end) {
        if (checkPrevious && p > 0 && codeAt(previousHead(p)) == CarriageReturn)
            return false;
        return true;
    }
    if (code == CarriageReturn && p + length < end) {
        const int64_t next = p + length;
        if (next + lengthAt(next) <= end && codeAt(next) == LineFeed)
            return true;
    }
    // What is left, such as a CR without an LF after it, is up to the encoding.
    return enc->is_mbc_newline_cb(subject, p, end) != 0;
}

bool AnchorContext::beginLine(int64_t s, int64_t prev) const
{
    if (s == 0)
        return (options & RegexOption::NotBeginOfLine) == 0;
    // Between the CR and the LF of a pair no line begins.
    if (crlf && s < end && codeAt(prev) == CarriageReturn && codeAt(s) == LineFeed
        && s + lengthAt(s) <= end)
        return false;
    // The terminator must end at s: the character at prev ends there.
    return newlineAt(prev, false);
}

bool AnchorContext::endLine(int64_t s) const
{
    if (s == end)
        return (options & RegexOption::NotEndOfLine) == 0;
    return newlineAt(s, true);
}

// For "ab\r\n" with crlf this holds at 2 and 4 but not at 3, since newlineAt rejects an LF that
// follows a CR.
bool AnchorContext::semiEndBuf(int64_t s) const
{
    if (s == end)
        return (options & RegexOption::NotEndOfLine) == 0;
    if (!newlineAt(s, true))
        return false;
    const int64_t next = s + lengthAt(s);
    if (next == end)
        return true;
    return crlf && codeAt(s) == CarriageReturn && next < end && codeAt(next) == LineFeed
        && next + lengthAt(next) == end;
}

int64_t AnchorContext::semiEnd() const
{
    // Keeps end - 1 from becoming a negative position.
    if (end <= 0)
        return end;
    // Found by stepping back from end: "ab\n\n" gives 3, as only the last terminator counts, and
    // "ab\r\n" with crlf gives 2. A last character that is cut off by end is no terminator, so end
    // is returned.
    const int64_t last = enc->left_adjust_char_head_cb(subject, 0, end - 1);
    if (last + lengthAt(last) != end || !enc->is_mbc_newline_cb(subject, last, end))
        return end;
    if (crlf && last > 0 && codeAt(last) == LineFeed) {
        const int64_t before = previousHead(last);
        if (codeAt(before) == CarriageReturn)
            return before;
    }
    return last;
}

namespace {

// Letters, digits and the underscore: the word characters below 0x80 in every encoding.
bool isAsciiWord(OnigCodePoint code)
{
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')
        || code == '_';
}

} // namespace

bool AnchorContext::isWord(OnigCodePoint code, bool asciiOnly) const
{
    if (code < 0x80)
        return isAsciiWord(code);
    // From 0x80 on, an ASCII-only test has no word characters, so the encoding is not asked.
    if (asciiOnly)
        return false;
    return enc->library->is_code_ctype(code, ONIGENC_CTYPE_WORD) != 0;
}

bool AnchorContext::wordAt(int64_t p, bool asciiOnly) const
{
    // In the encodings whose characters may be one byte long, a head byte below 0x80 is that
    // character: no decoding needed.
    if (enc->min_enc_len == 1) {
        const uint8_t lead = subject->readByte(p, subject->userData);
        if (lead < 0x80)
            return isAsciiWord(lead);
    }
    return isWord(codeAt(p), asciiOnly);
}

// At either edge the missing neighbour counts as a non-word character, so empty text has no
// boundary. In "ab cd" position 2 is one, because 'b' and the space differ, while position 1 is
// not.
bool AnchorContext::wordBound(int64_t s, int64_t prev, bool asciiOnly) const
{
    if (s == 0)
        return s < end && wordAt(s, asciiOnly);
    if (s >= end)
        return wordAt(prev, asciiOnly);
    return wordAt(s, asciiOnly) != wordAt(prev, asciiOnly);
}

// False as soon as one side is not a word character, so whole-word edges also exist between two
// spaces.
bool AnchorContext::oneWord(int64_t prev, int64_t s) const
{
    const OnigCodePoint before = codeAt(prev);
    const OnigCodePoint after = codeAt(s);
    if (!isWord(before, false) || !isWord(after, false))
        return false;
    // Skips the script comparison for low codes: 'a' and '7' belong together whatever their
    // scripts.
    if (before <= 0xFF && after <= 0xFF)
        return true;
    return onigenc_unicode_script_of(before) == onigenc_unicode_script_of(after);
}

bool AnchorContext::wholeWordBegin(int64_t s, int64_t prev) const
{
    // Tested before s == 0, so in empty text no whole word begins.
    if (s >= end)
        return false;
    if (s == 0)
        return true;
    return !oneWord(prev, s);
}

bool AnchorContext::wholeWordEnd(int64_t s, int64_t prev) const
{
    if (s == 0)
        return false;
    if (s >= end)
        return true;
    return !oneWord(prev, s);
}
