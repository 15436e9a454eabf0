#pragma once
// Building blocks of the encoding records, included only by the encoding sources. Each family
// writes its algorithms once over a byte source and EncodingRecord<Family> instantiates them
// twice: over pattern text in memory (the pointer functions) and over a subject read through
// its callback (the twins). So a twin returns what its pointer function returns for the same
// bytes at the same offsets by construction.
//
// A family provides, for any byte source S (`uint8_t operator()(int64_t position)`):
//   int length(const S&, int64_t p)
//   int newline(const S&, int64_t p, int64_t end)
//   OnigCodePoint code(const S&, int64_t p, int64_t end)
//   int caseFold(const S&, OnigCaseFoldType, int64_t* pp, int64_t end, OnigUChar* to)
//   int64_t leftAdjust(const S&, int64_t start, int64_t p)
// and the memory-only int codeLength(OnigCodePoint), int writeCode(OnigCodePoint, OnigUChar*).

#include "regex/CallbackEncoding.h"
#include "regex/MatchSubject.h"

#include <cstdint>
#include <limits>

namespace EncodingFamily {

// Pattern text: bytes at and after `size` read as 0, so a truncated character at the end of a
// pattern never reads outside it. A negative size means "no known end" (mbc_enc_len).
struct MemoryBytes {
    const OnigUChar* base;
    int64_t size;
    uint8_t operator()(int64_t position) const
    {
        return size < 0 || (position >= 0 && position < size) ? base[position] : 0;
    }
};

struct SubjectBytes {
    const MatchSubject* subject;
    uint8_t operator()(int64_t position) const
    {
        return subject->readByte(position, subject->userData);
    }
};

constexpr OnigUChar asciiLower(unsigned c)
{
    return OnigUChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// Copies the character's bytes unchanged.
template <class S>
int copyBytes(const S& bytes, int64_t p, int length, OnigUChar* to)
{
    for (int i = 0; i < length; ++i)
        to[i] = bytes(p + i);
    return length;
}

template <class Family>
struct EncodingRecord {
    static int mbc_enc_len(const OnigUChar* p) { return Family::length(MemoryBytes{p, -1}, 0); }
    static int mbc_enc_len_cb(const MatchSubject* subject, int64_t p)
    {
        return Family::length(SubjectBytes{subject}, p);
    }

    static int is_mbc_newline(const OnigUChar* p, const OnigUChar* end)
    {
        return Family::newline(MemoryBytes{p, end - p}, 0, end - p);
    }
    static int is_mbc_newline_cb(const MatchSubject* subject, int64_t p, int64_t end)
    {
        return Family::newline(SubjectBytes{subject}, p, end);
    }

    static OnigCodePoint mbc_to_code(const OnigUChar* p, const OnigUChar* end)
    {
        return Family::code(MemoryBytes{p, end - p}, 0, end - p);
    }
    static OnigCodePoint mbc_to_code_cb(const MatchSubject* subject, int64_t p, int64_t end)
    {
        return Family::code(SubjectBytes{subject}, p, end);
    }

    static int code_to_mbclen(OnigCodePoint code) { return Family::codeLength(code); }
    static int code_to_mbc(OnigCodePoint code, OnigUChar* buffer)
    {
        return Family::writeCode(code, buffer);
    }

    static int mbc_case_fold(OnigCaseFoldType flag, const OnigUChar** pp, const OnigUChar* end,
                             OnigUChar* to)
    {
        int64_t position = 0;
        const int written = Family::caseFold(MemoryBytes{*pp, end - *pp}, flag, &position,
                                             end - *pp, to);
        *pp += position;
        return written;
    }
    static int mbc_case_fold_cb(const MatchSubject* subject, OnigCaseFoldType flag, int64_t* pp,
                                int64_t end, OnigUChar* to)
    {
        return Family::caseFold(SubjectBytes{subject}, flag, pp, end, to);
    }

    static OnigUChar* left_adjust_char_head(const OnigUChar* start, const OnigUChar* p)
    {
        const int64_t offset = p - start;
        const int64_t head = Family::leftAdjust(MemoryBytes{start, -1}, 0, offset);
        return const_cast<OnigUChar*>(start + head);
    }
    static int64_t left_adjust_char_head_cb(const MatchSubject* subject, int64_t start, int64_t p)
    {
        return Family::leftAdjust(SubjectBytes{subject}, start, p);
    }

    static constexpr CallbackEncoding make(const char* name, int minLength, int maxLength,
                                           OnigEncoding library, unsigned flags)
    {
        return CallbackEncoding{
            &mbc_enc_len,          &mbc_enc_len_cb,
            name,                  maxLength,
            minLength,             &is_mbc_newline,
            &is_mbc_newline_cb,    &mbc_to_code,
            &mbc_to_code_cb,       &code_to_mbclen,
            &code_to_mbc,          &mbc_case_fold,
            &mbc_case_fold_cb,     &left_adjust_char_head,
            &left_adjust_char_head_cb, library,
            flags,
        };
    }
};

} // namespace EncodingFamily
