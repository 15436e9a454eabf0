#include "regex/BoundedCharLength.h"

#include "regex/CallbackEncoding.h"

#include <algorithm>
#include <iterator>

int boundedCharLength(const CallbackEncoding& encoding, const char* bytes, int64_t available, bool moreMayFollow)
{
    if (available <= 0 || encoding.isSingleByte())
        return 1;
    // 0x80 continues a character in every multibyte encoding: a UTF-8 continuation byte, a
    // trail byte of the East Asian ones.
    OnigUChar padded[8];
    std::fill(std::begin(padded), std::end(padded), OnigUChar(moreMayFollow ? 0x80 : 0));
    for (int64_t i = 0; i < int64_t(sizeof padded) && i < available; ++i)
        padded[i] = OnigUChar(bytes[i]);
    const int length = encoding.mbc_enc_len(padded);
    return int(std::clamp<int64_t>(length, 1, available));
}
