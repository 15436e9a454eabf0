/*
 * Walks pattern text character by character through the encoding's callbacks, to fold it or count
 * it, reading a zero-padded copy but stopping at the original length.
 */
#include "regex/PatternText.h"

#include "regex/CallbackEncoding.h"

std::string foldPatternText(const CallbackEncoding& encoding, uint32_t caseFoldFlag,
                            const std::string& text)
{
    // Padding: the encoding's functions may look a byte or two past a truncated character.
    std::string padded = text;
    padded.append(8, '\0');
    const auto* p = reinterpret_cast<const OnigUChar*>(padded.data());
    const auto* end = p + text.size();
    std::string folded;
    while (p < end) {
        OnigUChar buffer[ONIGENC_MBC_CASE_FOLD_MAXLEN];
        // Only this call moves p, so the loop relies on it advancing each time.
        const int length = encoding.mbc_case_fold(caseFoldFlag, &p, end, buffer);
        folded.append(reinterpret_cast<const char*>(buffer), size_t(length > 0 ? length : 0));
    }
    return folded;
}

int patternCharacterCount(const CallbackEncoding& encoding, const std::string& text)
{
    std::string padded = text;
    padded.append(8, '\0');
    const auto* p = reinterpret_cast<const OnigUChar*>(padded.data());
    int count = 0;
    size_t i = 0;
    while (i < text.size()) {
        const int n = encoding.mbc_enc_len(p + i);
        // A length below 1 still steps one byte, so the loop ends. Four bytes with lengths 3 and 3
        // move i to 3, then 6, giving 2.
        i += size_t(n < 1 ? 1 : n);
        ++count;
    }
    return count;
}
