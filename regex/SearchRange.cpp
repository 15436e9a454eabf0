/*
 * Finds places where a match could start by looking for what the program's optimizer data says a
 * match must contain: an exact string, a case-folded string, or a byte from a map. forward and
 * backward pick the search routine by kind, check the line anchors around the hit, and turn its
 * position into a low and high bound for the match start using the minimum and maximum distance.
 * The routines read the subject through its readByte callback and step by whole characters where
 * the encoding requires it. Positions are byte offsets, and -1 stands for no position.
 */
#include "regex/SearchRange.h"

#include "regex/BackwardSkipTable.h"
#include "regex/CallbackEncoding.h"
#include "regex/MatchSubject.h"

#include <cstring>

namespace {

// Below this many bytes to search backwards, the exact comparison is cheaper than building
// the backward skip table.
constexpr int64_t BackwardSkipThreshold = 100;

} // namespace

// exact_ points into the program's own string, so the program must outlive this object and keep
// that string unchanged. The three flags at the end select shortcuts that avoid encoding
// callbacks.
SearchRange::SearchRange(const MatchSubject* subject, const PatternProgram& program, int64_t end)
    : subject_(subject),
      program_(program),
      opt_(program.optimize),
      enc_(program.encoding),
      end_(end),
      anchors_{subject, program.encoding, end, (program.options & RegexOption::NewlineCrLf) != 0, 0},
      exact_(reinterpret_cast<const uint8_t*>(program.optimize.exact.data())),
      exactLength_(int64_t(program.optimize.exact.size())),
      singleByte_(program.encoding->max_enc_len == 1),
      asciiCompatible_(program.encoding->min_enc_len == 1),
      utf8Fold_(program.encoding->isUnicode() && program.encoding->min_enc_len == 1)
{
}

uint8_t SearchRange::byte(int64_t p) const
{
    return subject_->readByte(p, subject_->userData);
}

// p must be the head of a character: in some multi-byte encodings a trail byte is also below 0x80
// and would pass for a character of its own.
int SearchRange::length(int64_t p) const
{
    if (singleByte_)
        return 1;
    if (asciiCompatible_ && byte(p) < 0x80)
        return 1;
    return enc_->mbc_enc_len_cb(subject_, p);
}

// Steps to p - 1, which may lie inside a character, and then back to its head. Loops that walk
// backwards rely on the -1 given at start to end.
int64_t SearchRange::previousHead(int64_t start, int64_t p) const
{
    if (p <= start)
        return -1;
    return singleByte_ ? p - 1 : enc_->left_adjust_char_head_cb(subject_, start, p - 1);
}

int64_t SearchRange::leftAdjust(int64_t start, int64_t p) const
{
    return singleByte_ ? p : enc_->left_adjust_char_head_cb(subject_, start, p);
}

// Gives p itself when it is a head, otherwise the head of the next character: with a character on
// bytes 4 to 6, position 5 becomes 7.
int64_t SearchRange::rightAdjust(int64_t start, int64_t p) const
{
    const int64_t head = leftAdjust(start, p);
    return head < p ? head + length(head) : head;
}

bool SearchRange::exactAt(int64_t p) const
{
    if (exactLength_ > end_ - p)
        return false;
    for (int64_t i = 0; i < exactLength_; ++i)
        if (byte(p + i) != exact_[i])
            return false;
    return true;
}

// Folds the text one character at a time and compares the result with exact_, which must already
// be folded. matched counts folded bytes and p counts text bytes, so the two may advance by
// different amounts.
bool SearchRange::foldedExactAt(int64_t p) const
{
    int64_t matched = 0;
    while (matched < exactLength_) {
        if (p >= end_)
            return false;
        const uint8_t lead = byte(p);
        if (utf8Fold_ && lead < 0x80) {
            if ((lead >= 'A' && lead <= 'Z' ? lead + 32 : lead) != exact_[matched])
                return false;
            ++matched;
            ++p;
            continue;
        }
        OnigUChar folded[ONIGENC_MBC_CASE_FOLD_MAXLEN];
        const int n = enc_->mbc_case_fold_cb(subject_, program_.caseFoldFlag, &p, end_, folded);
        // The check of n against what is left of exact_ must come before memcmp, which would
        // otherwise read past the end of the string.
        if (p > end_ || n < 0 || n > exactLength_ - matched
            || std::memcmp(folded, exact_ + matched, size_t(n)) != 0)
            return false;
        matched += n;
    }
    return true;
}

// The line sub-anchors of the exact string found at p: it begins a line, and a line ends right
// after it.
bool SearchRange::lineAnchorsHold(int64_t p) const
{
    // Position 0 always begins a line, and has no character before it to examine.
    if ((opt_.subAnchor & PatternAnchor::BeginLine) != 0 && p != 0
        && !anchors_.beginLine(p, previousHead(0, p)))
        return false;
    // Skipped for a map, where a hit is a single character and exactLength_ does not tell where it
    // ends.
    if ((opt_.subAnchor & PatternAnchor::EndLine) != 0 && opt_.kind != PatternOptimize::Map
        && !anchors_.endLine(p + exactLength_))
        return false;
    return true;
}

int64_t SearchRange::exactForward(int64_t text, int64_t textRange) const
{
    // The last start that leaves room for the whole string: with end_ 10 and length 3, stop is 8
    // and the last window covers bytes 7 to 9.
    int64_t stop = end_ - (exactLength_ - 1);
    if (stop > textRange)
        stop = textRange;
    const bool fixed = enc_->min_enc_len == enc_->max_enc_len;
    const uint8_t first = exact_[0];
    for (int64_t s = text; s < stop;) {
        const uint8_t lead = byte(s);
        if (lead == first) {
            int64_t i = 1;
            while (i < exactLength_ && byte(s + i) == exact_[i])
                ++i;
            if (i == exactLength_)
                return s;
        }
        // Moves by whole characters, so a trail byte that equals the first byte of the string is
        // never taken for a start.
        if (fixed)
            s += enc_->max_enc_len;
        else
            s += (asciiCompatible_ && lead < 0x80) ? 1 : enc_->mbc_enc_len_cb(subject_, s);
    }
    return -1;
}

// Sunday's quick search: compare the window from its last byte back; on a mismatch move by the
// table entry of the byte right after the window.
int64_t SearchRange::skipForward(int64_t text, int64_t textRange) const
{
    const int64_t last = exactLength_ - 1;
    // Bounds the window's last byte, not its first, which is why last is added to textRange.
    int64_t stop = textRange + last;
    if (stop > end_)
        stop = end_;
    const uint8_t* skip = opt_.skip;
    const int* intSkip = opt_.intSkip.empty() ? nullptr : opt_.intSkip.data();
    const SubjectReadByte read = subject_->readByte;
    void* const userData = subject_->userData;
    const uint8_t tail = exact_[last];
    int64_t s = text + last; // the window's last byte
    while (s < stop) {
        if (read(s, userData) == tail) {
            int64_t p = s - 1;
            int64_t t = last - 1;
            while (t >= 0 && read(p, userData) == exact_[t]) {
                --p;
                --t;
            }
            if (t < 0)
                return p + 1;
        }
        // Checked before the read below, so the byte after the window is fetched only while
        // another window can still follow.
        if (s + 1 >= stop)
            break;
        const uint8_t after = read(s + 1, userData);
        // The int table takes over when it is filled; it can hold distances above 255. An entry
        // must be at least 1, or the loop would stand still.
        s += intSkip ? intSkip[after] : skip[after];
    }
    return -1;
}

// The same search for strings that could also turn up inside a character: s is the window's first
// byte here and stays on character heads.
int64_t SearchRange::skipForwardNotReversible(int64_t text, int64_t textRange) const
{
    const int64_t last = exactLength_ - 1;
    int64_t stop = textRange;
    if (stop + last > end_)
        stop = end_ - last;
    const int* intSkip = opt_.intSkip.empty() ? nullptr : opt_.intSkip.data();
    int64_t s = text;
    while (s < stop) {
        int64_t p = s + last;
        int64_t t = last;
        while (byte(p) == exact_[t]) {
            if (t == 0)
                return s;
            --p;
            --t;
        }
        // With s + 1 below stop, s + last + 1 is below end_, so the next read stays inside the
        // text.
        if (s + 1 >= stop)
            break;
        const uint8_t after = byte(s + last + 1);
        const int64_t skip = intSkip ? intSkip[after] : opt_.skip[after];
        // Whole characters only: the string may not begin inside one.
        const int64_t from = s;
        // Steps over characters until at least skip bytes are behind: with a skip of 3 and
        // two-byte characters, s moves by 4. The position passed over lies inside a character and
        // could not be a start.
        do {
            s += length(s);
        } while (s - from < skip && s < stop);
    }
    return -1;
}

int64_t SearchRange::foldedForward(int64_t text, int64_t textRange) const
{
    // A folded string may be longer than the text it matches (dotted capital I), so every
    // start before the end is a candidate.
    const int64_t stop = textRange < end_ ? textRange : end_;
    const uint8_t first = exact_[0];
    for (int64_t s = text; s < stop;) {
        const uint8_t lead = byte(s);
        if (utf8Fold_ && lead < 0x80) {
            // An ASCII byte folds to itself or its lower-case letter: most starts end here.
            if ((lead >= 'A' && lead <= 'Z' ? lead + 32 : lead) == first && foldedExactAt(s))
                return s;
            ++s;
            continue;
        }
        if (foldedExactAt(s))
            return s;
        s += (asciiCompatible_ && lead < 0x80) ? 1 : enc_->mbc_enc_len_cb(subject_, s);
    }
    return -1;
}

// Tests the lead byte of each character only. textRange is not cut to end_ here, so the caller
// must keep it within the text.
int64_t SearchRange::mapForward(int64_t text, int64_t textRange) const
{
    const uint8_t* map = opt_.map;
    const SubjectReadByte read = subject_->readByte;
    void* const userData = subject_->userData;
    if (singleByte_) {
        for (int64_t s = text; s < textRange; ++s)
            if (map[read(s, userData)])
                return s;
        return -1;
    }
    for (int64_t s = text; s < textRange;) {
        const uint8_t lead = read(s, userData);
        if (map[lead])
            return s;
        s += (asciiCompatible_ && lead < 0x80) ? 1 : enc_->mbc_enc_len_cb(subject_, s);
    }
    return -1;
}

// Looks for the first hit from s on and reports the match starts it allows. range limits where the
// hit may begin, not where the match does. With an unlimited maximum distance, low and lowPrevious
// are left untouched and only high is set.
bool SearchRange::forward(int64_t s, int64_t range, int64_t& low, int64_t& high, int64_t* lowPrevious) const
{
    const int64_t dmin = distanceMin();
    int64_t p = s;
    int64_t pprev = -1;
    // At least dmin bytes come before the hit, so the search begins that much later, walking by
    // characters to land on a head.
    if (dmin > 0) {
        if (singleByte_) {
            p += dmin;
        } else {
            const int64_t q = p + dmin;
            if (q >= end_)
                return false;
            while (p < q)
                p += length(p);
        }
    }
    for (;;) {
        switch (opt_.kind) {
        case PatternOptimize::Exact:
            p = exactForward(p, range);
            break;
        case PatternOptimize::ExactSkip:
            p = skipForward(p, range);
            break;
        case PatternOptimize::ExactSkipNotReversible:
            p = skipForwardNotReversible(p, range);
            break;
        case PatternOptimize::ExactIgnoreCase:
        case PatternOptimize::ExactIgnoreCaseSkip:
        case PatternOptimize::ExactIgnoreCaseSkipNotReversible:
            p = foldedForward(p, range);
            break;
        case PatternOptimize::Map:
            p = mapForward(p, range);
            break;
        case PatternOptimize::None:
            return false;
        }
        if (p < 0 || p >= range)
            return false;
        // Too early for a match that starts at s or later, or the line anchors fail: next one.
        if (p - dmin < s || !lineAnchorsHold(p)) {
            // A rejected hit is still a known character head, so it is kept as a nearer starting
            // point for finding the head before low.
            pprev = p;
            p += length(p);
            continue;
        }
        break;
    }
    if (!distanceMaxInfinite()) {
        const int64_t dmax = distanceMax();
        // With no distance at all the hit opens the match, so low is the hit itself.
        if (dmax == 0) {
            low = p;
            if (lowPrevious)
                *lowPrevious = previousHead(p > s ? s : (pprev >= 0 ? pprev : 0), p);
        } else {
            // With distances 2 to 5 and a hit at 20, low is 15 and high is 18. low may come out
            // before s.
            low = p - dmax;
            if (low > s) {
                // low can fall inside a character. If one covers bytes 14 to 16, low 15 moves up
                // to 17 and lowPrevious becomes 14; starting at 14 would exceed the maximum
                // distance.
                const int64_t head = leftAdjust(s, low);
                if (head < low) {
                    if (lowPrevious)
                        *lowPrevious = head;
                    low = head + length(head);
                } else if (lowPrevious) {
                    *lowPrevious = previousHead(pprev >= 0 ? pprev : s, low);
                }
            } else if (lowPrevious) {
                *lowPrevious = previousHead(pprev >= 0 ? pprev : 0, low);
            }
        }
    }
    high = p - dmin;
    return true;
}

// Tries starts downwards from textStart, or from the last head with room for the string. text is
// the lowest start allowed, while adjustText is the head that character steps are measured from.
// The -1 of previousHead ends the loop.
int64_t SearchRange::exactBackward(int64_t text, int64_t adjustText, int64_t textStart) const
{
    int64_t s = end_ - exactLength_;
    if (s > textStart)
        s = textStart;
    else
        s = leftAdjust(adjustText, s);
    while (s >= text) {
        if (exactAt(s))
            return s;
        s = previousHead(adjustText, s);
    }
    return -1;
}

int64_t SearchRange::skipBackward(const int* table, int64_t text, int64_t adjustText, int64_t textStart) const
{
    int64_t s = end_ - exactLength_;
    if (textStart < s)
        s = textStart;
    else
        s = leftAdjust(adjustText, s);
    while (s >= text) {
        if (exactAt(s))
            return s;
        // The byte at the window's start decides how far to move left. Stopping below text comes
        // before the adjustment, which is then only asked about positions still in range.
        s -= table[byte(s)];
        if (s < text)
            break;
        s = leftAdjust(adjustText, s);
    }
    return -1;
}

int64_t SearchRange::foldedBackward(int64_t text, int64_t adjustText, int64_t textStart) const
{
    // As forwards, a folded string may be longer than the text it matches.
    int64_t s = textStart < end_ ? textStart : leftAdjust(adjustText, end_ - 1);
    while (s >= text) {
        if (foldedExactAt(s))
            return s;
        s = previousHead(adjustText, s);
    }
    return -1;
}

int64_t SearchRange::mapBackward(int64_t text, int64_t adjustText, int64_t textStart) const
{
    // No character begins at end.
    int64_t s = textStart < end_ ? textStart : leftAdjust(adjustText, end_ - 1);
    while (s >= text) {
        if (opt_.map[byte(s)])
            return s;
        s = previousHead(adjustText, s);
    }
    return -1;
}

// Returns 1 for a hit, 0 for none and ONIGERR_MEMORY when there is no skip table. s is the highest
// position where the hit may begin. low and high are set only when the maximum distance is
// limited.
int SearchRange::backward(int64_t s, int64_t range, int64_t adjustedRange, int64_t& low, int64_t& high) const
{
    // A match may start no lower than range, and the hit lies at least the minimum distance after
    // that.
    const int64_t text = range + distanceMin();
    int64_t p = s;
    for (;;) {
        switch (opt_.kind) {
        case PatternOptimize::Exact:
            p = exactBackward(text, adjustedRange, p);
            break;
        case PatternOptimize::ExactIgnoreCase:
        case PatternOptimize::ExactIgnoreCaseSkip:
        case PatternOptimize::ExactIgnoreCaseSkipNotReversible:
            p = foldedBackward(text, adjustedRange, p);
            break;
        case PatternOptimize::ExactSkip:
        case PatternOptimize::ExactSkipNotReversible:
            // A short span is compared directly unless the table already exists: with s 150 and
            // text 100 the span is 50, below the threshold. Once present, the table is used for
            // spans of any length.
            if (!program_.backwardSkip.load(std::memory_order_acquire) && s - text < BackwardSkipThreshold) {
                p = exactBackward(text, adjustedRange, p);
            } else {
                const int* table = backwardSkipTable(program_);
                if (!table)
                    return ONIGERR_MEMORY;
                p = skipBackward(table, text, adjustedRange, p);
            }
            break;
        case PatternOptimize::Map:
            p = mapBackward(text, adjustedRange, p);
            break;
        case PatternOptimize::None:
            return 0;
        }
        if (p < 0)
            return 0;
        if (!lineAnchorsHold(p)) {
            // Resumes one character to the left; searching from p again would return the same hit.
            p = previousHead(adjustedRange, p);
            if (p < 0)
                return 0;
            continue;
        }
        break;
    }
    if (!distanceMaxInfinite()) {
        low = p - distanceMax();
        // high is moved up to a character head, whereas low is left as computed and may lie inside
        // a character or below range.
        high = rightAdjust(adjustedRange, p - distanceMin());
    }
    return 1;
}
