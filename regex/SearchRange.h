#pragma once
// The candidate finder of the search: from a program's optimisation record (exact string,
// skip tables, first-byte map, distances, line sub-anchors) it proposes the windows of start
// positions where a match is possible, forwards or backwards, reading the subject through its
// callback. Pattern distances are 32-bit with PatternInfiniteDistance for "unbounded"; they are
// widened to 64 bits before they meet positions.

#include "regex/MatchAnchors.h"
#include "regex/PatternProgram.h"

#include <cstdint>

struct MatchSubject;

class SearchRange
{
public:
    SearchRange(const MatchSubject* subject, const PatternProgram& program, int64_t end);

    const AnchorContext& anchors() const { return anchors_; }

    int64_t distanceMin() const { return int64_t(opt_.distanceMin); }
    int64_t distanceMax() const { return int64_t(opt_.distanceMax); }
    bool distanceMaxInfinite() const { return opt_.distanceMax == PatternInfiniteDistance; }

    // Character stepping over the subject.
    int length(int64_t p) const;
    int64_t previousHead(int64_t start, int64_t p) const; // -1 when p <= start
    int64_t leftAdjust(int64_t start, int64_t p) const;
    int64_t rightAdjust(int64_t start, int64_t p) const;

    // Candidates from s below range: true with the window [low, high] of starts (low and its
    // previous head only when the maximum distance is bounded).
    bool forward(int64_t s, int64_t range, int64_t& low, int64_t& high, int64_t* lowPrevious) const;
    // Candidates from s down to range: 1 with the window [low, high] (when the maximum distance is
    // bounded), 0 for none, or ONIGERR_MEMORY when the backward skip table cannot be built.
    int backward(int64_t s, int64_t range, int64_t adjustedRange, int64_t& low, int64_t& high) const;

private:
    uint8_t byte(int64_t p) const;
    bool exactAt(int64_t p) const;
    bool foldedExactAt(int64_t p) const;
    bool lineAnchorsHold(int64_t p) const;

    int64_t exactForward(int64_t text, int64_t textRange) const;
    int64_t skipForward(int64_t text, int64_t textRange) const;
    int64_t skipForwardNotReversible(int64_t text, int64_t textRange) const;
    int64_t foldedForward(int64_t text, int64_t textRange) const;
    int64_t mapForward(int64_t text, int64_t textRange) const;

    int64_t exactBackward(int64_t text, int64_t adjustText, int64_t textStart) const;
    int64_t skipBackward(const int* table, int64_t text, int64_t adjustText, int64_t textStart) const;
    int64_t foldedBackward(int64_t text, int64_t adjustText, int64_t textStart) const;
    int64_t mapBackward(int64_t text, int64_t adjustText, int64_t textStart) const;

    const MatchSubject* subject_;
    const PatternProgram& program_;
    const PatternOptimizeInfo& opt_;
    const CallbackEncoding* enc_;
    int64_t end_;
    AnchorContext anchors_;
    const uint8_t* exact_;
    int64_t exactLength_;
    bool singleByte_;
    bool asciiCompatible_;
    bool utf8Fold_; // ASCII bytes fold by the ASCII table (the Unicode ASCII-compatible encoding)
};
