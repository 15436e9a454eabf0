#pragma once
// Line and word rules shared by the matcher and the search: where a line terminator begins,
// the line and buffer anchors, and the word tests. Positions are those of the subject; `prev` is
// the head of the character before s (-1 at 0). Everything reads through the subject callback
// and the encoding's twins and stays before `end`.

#include "regex/CallbackEncoding.h"
#include "regex/RegexSyntax.h"

#include <cstdint>

struct MatchSubject;

struct AnchorContext {
    const MatchSubject* subject;
    const CallbackEncoding* enc;
    int64_t end;
    bool crlf;             // a CR LF pair is one line terminator
    RegexOptions options;  // search-time options: NotBeginOfLine, NotEndOfLine

    OnigCodePoint codeAt(int64_t p) const { return enc->mbc_to_code_cb(subject, p, end); }
    int lengthAt(int64_t p) const { return enc->mbc_enc_len_cb(subject, p); }
    int64_t previousHead(int64_t p) const
    {
        return p > 0 ? enc->left_adjust_char_head_cb(subject, 0, p - 1) : -1;
    }

    // A line terminator begins at p. With crlf: an LF preceded by CR is not one when
    // checkPrevious is set (the pair ends at its CR); a CR followed by LF is one in every
    // encoding.
    bool newlineAt(int64_t p, bool checkPrevious) const;

    bool beginLine(int64_t s, int64_t prev) const;
    bool endLine(int64_t s) const;
    bool semiEndBuf(int64_t s) const;
    // Where \Z-anchored matches end at the latest before a final terminator: the start of a
    // single final line terminator (of a final CR LF pair with crlf), else end.
    int64_t semiEnd() const;

    bool wordBound(int64_t s, int64_t prev, bool asciiOnly) const;
    // The whole-word option: word characters of one script (or both at most 0xFF) are one word.
    bool wholeWordBegin(int64_t s, int64_t prev) const;
    bool wholeWordEnd(int64_t s, int64_t prev) const;

private:
    bool isWord(OnigCodePoint code, bool asciiOnly) const;
    bool wordAt(int64_t p, bool asciiOnly) const; // the character at p is a word character
    bool oneWord(int64_t prev, int64_t s) const;
};
