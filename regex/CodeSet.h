/*
 * Holds the range list behind add, intersect, invert and contains, whose results depend on its
 * order.
 */
#pragma once
// A set of code points kept as sorted, disjoint, non-adjacent closed ranges.

#include <cstdint>
#include <vector>

using CodePoint = uint32_t;

// Lies beyond Unicode because codes in the East Asian encodings are joined bytes, up to four of
// them.
constexpr CodePoint LastCodePoint = 0xFFFFFFFFu;

struct CodeRange {
    CodePoint from;
    CodePoint to; // inclusive
    bool operator==(const CodeRange& other) const { return from == other.from && to == other.to; }
};

class CodeSet {
public:
    // Does nothing when from is above to.
    void add(CodePoint from, CodePoint to);
    void add(CodePoint code) { add(code, code); }
    void addSet(const CodeSet& other);
    void intersect(const CodeSet& other);
    // Complement within [0, LastCodePoint].
    void invert();
    bool contains(CodePoint code) const;
    bool empty() const { return ranges_.empty(); }
    void clear() { ranges_.clear(); }
    const std::vector<CodeRange>& ranges() const { return ranges_; }
    bool operator==(const CodeSet& other) const { return ranges_ == other.ranges_; }

private:
    // Changed only through the methods above, since the binary searches need the order kept.
    std::vector<CodeRange> ranges_;
};
