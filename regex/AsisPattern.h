#pragma once
// A plain search text encoded for one codec, with the tables the literal byte-search kernels
// (document/LiteralSearch.h) read. Immutable once built and shared by every thread that
// searches text in that codec.

#include <QByteArray>

#include <cstdint>
#include <memory>

class QTextCodec;

class AsisPattern;
using AsisPatternHandle = std::shared_ptr<const AsisPattern>;

class AsisPattern
{
public:
    // bytes: the search text in the codec, without a byte-order mark. Case-insensitive
    // patterns whose case variants the kernels cannot compare byte by byte come out with
    // usable() false; search those with a regular expression instead.
    static AsisPatternHandle create(QTextCodec* codec, const QByteArray& bytes,
                                    bool caseSensitive);

    bool usable() const { return usableFlag; }
    bool caseSensitive() const { return caseSensitiveFlag; }
    const QByteArray& bytes() const { return text; }
    // Needle length n in bytes.
    int32_t length() const { return n; }

    // Quick-search shift for the byte after a failed window: n + 1 for bytes not in the
    // needle, else n - j for the last index j holding the byte (either case variant).
    int32_t shiftFor(uint8_t byte) const { return shift[byte]; }

    // A match may start at p only when
    // (low 32 bits of p & alignMaskLow) | (high 32 bits of p & alignMaskHigh) is 0:
    // (1, 0) for UTF-16, (3, 0) for UTF-32, (0, 0) otherwise.
    int32_t alignMaskLow() const { return maskLow; }
    int32_t alignMaskHigh() const { return maskHigh; }
    bool acceptsPosition(int64_t p) const
    {
        const uint64_t u = uint64_t(p);
        return ((uint32_t(u) & uint32_t(maskLow)) | (uint32_t(u >> 32) & uint32_t(maskHigh)))
            == 0;
    }

    // Vector j (16 bytes, 16-byte aligned) holds needle byte j in every lane. Exact vectors
    // exist for case-sensitive patterns, lower and upper vectors for usable case-insensitive
    // ones; the others are null.
    const uint8_t* exactVector(int j) const { return exact.get() + 16 * j; }
    const uint8_t* lowerVector(int j) const { return lower.get() + 16 * j; }
    const uint8_t* upperVector(int j) const { return upper.get() + 16 * j; }
    bool hasExactVectors() const { return exact != nullptr; }
    bool hasFoldedVectors() const { return lower != nullptr && upper != nullptr; }

    // The needle byte j of the lower-case and upper-case forms (case-insensitive patterns).
    uint8_t lowerByte(int j) const { return lower.get()[16 * j]; }
    uint8_t upperByte(int j) const { return upper.get()[16 * j]; }
    // The same forms as n bytes each (empty without folded vectors).
    const QByteArray& lowerBytes() const { return lowerText; }
    const QByteArray& upperBytes() const { return upperText; }

    struct AlignedFree {
        void operator()(uint8_t* block) const noexcept;
    };
    using VectorBlock = std::unique_ptr<uint8_t[], AlignedFree>;

    AsisPattern(QTextCodec* codec, const QByteArray& bytes, bool caseSensitive);
    AsisPattern(const AsisPattern&) = delete;
    AsisPattern& operator=(const AsisPattern&) = delete;

private:
    void buildFolded(QTextCodec* codec);
    static VectorBlock splat(const QByteArray& bytes, int count);

    bool usableFlag = true;
    bool caseSensitiveFlag = true;
    QByteArray text;
    int32_t n = 0;
    int32_t shift[256];
    int32_t maskLow = 0;
    int32_t maskHigh = 0;
    VectorBlock exact;
    VectorBlock lower;
    VectorBlock upper;
    QByteArray lowerText;
    QByteArray upperText;
};
