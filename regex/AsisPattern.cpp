/*
 * Prepares a search text for byte-wise kernels: each needle byte spread over a 16-byte vector, and
 * a shift table indexed by byte value. A case-sensitive pattern uses its bytes as given; otherwise
 * buildFolded() encodes both case forms of each character and accepts them only if they line up
 * byte for byte. A pattern it turns down has no folded vectors and keeps every shift at n + 1.
 */
#include "regex/AsisPattern.h"

#include "regex/CodecText.h"

#include <QTextCodec>

#include <cstdlib>
#include <cstring>
#include <new>

void AsisPattern::AlignedFree::operator()(uint8_t* block) const noexcept
{
    std::free(block);
}

AsisPatternHandle AsisPattern::create(QTextCodec* codec, const QByteArray& bytes,
                                      bool caseSensitive)
{
    return std::make_shared<const AsisPattern>(codec, bytes, caseSensitive);
}

AsisPattern::VectorBlock AsisPattern::splat(const QByteArray& bytes, int count)
{
    // At least one block, so that an empty needle still has a valid pointer.
    const size_t size = size_t(count > 0 ? count : 1) * 16;
    // aligned_alloc wants a size that is a multiple of the alignment, which whole 16-byte blocks
    // give.
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(16, size));
    if (block == nullptr)
        throw std::bad_alloc();
    std::memset(block, 0, size);
    for (int j = 0; j < count; ++j)
        std::memset(block + 16 * j, uint8_t(bytes[j]), 16);
    return VectorBlock(block);
}

AsisPattern::AsisPattern(QTextCodec* codec, const QByteArray& bytes, bool caseSensitive)
    : caseSensitiveFlag(caseSensitive), text(bytes), n(int32_t(bytes.size()))
{
    for (int32_t& entry : shift)
        entry = n + 1;
    maskLow = codecAlignMask(codec);
    maskHigh = 0;
    if (caseSensitive) {
        exact = splat(text, n);
        // Ascending order lets the last index of a repeated byte win: for "abca" the shifts are a
        // 1, b 3 and c 2.
        for (int j = 0; j < n; ++j)
            shift[uint8_t(text[j])] = n - j;
        return;
    }
    buildFolded(codec);
}

void AsisPattern::buildFolded(QTextCodec* codec)
{
    // Holds for each early return below; only a needle that passes all the checks sets it back.
    usableFlag = false;
    if (codec == nullptr)
        return;
    const QString decoded = codec->toUnicode(text);
    QByteArray lowerBytes;
    QByteArray upperBytes;
    for (int i = 0; i < decoded.size();) {
        const int width =
            decoded[i].isHighSurrogate() && i + 1 < decoded.size() && decoded[i + 1].isLowSurrogate()
            ? 2
            : 1;
        const QString character = decoded.mid(i, width);
        i += width;
        // A case form the codec cannot write never occurs in its text: the character itself
        // stands in for it.
        const QString lowerForm = character.toLower();
        const QString upperForm = character.toUpper();
        const QByteArray own = encodeWithoutBom(codec, character);
        const QByteArray lowerEncoded =
            codec->canEncode(lowerForm) ? encodeWithoutBom(codec, lowerForm) : own;
        const QByteArray upperEncoded =
            codec->canEncode(upperForm) ? encodeWithoutBom(codec, upperForm) : own;
        if (lowerEncoded.size() != upperEncoded.size())
            return;
        // The two forms may differ in one byte per character at most. In UTF-8, a and A do; U+00FF
        // (C3 BF) and its capital U+0178 (C5 B8) differ in two, so such a pattern is refused.
        int differing = 0;
        for (int b = 0; b < lowerEncoded.size(); ++b)
            differing += lowerEncoded[b] != upperEncoded[b];
        if (differing > 1)
            return;
        lowerBytes += lowerEncoded;
        upperBytes += upperEncoded;
    }
    // The kernels compare n bytes: variants of another length cannot be compared in place.
    if (lowerBytes.size() != n)
        return;
    usableFlag = true;
    lower = splat(lowerBytes, n);
    upper = splat(upperBytes, n);
    lowerText = lowerBytes;
    upperText = upperBytes;
    for (int j = 0; j < n; ++j) {
        shift[uint8_t(lowerBytes[j])] = n - j;
        shift[uint8_t(upperBytes[j])] = n - j;
    }
}
