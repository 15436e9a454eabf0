#include "regex/PatternSearch.h"

#include "regex/MatchSubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternMatcher.h"
#include "regex/SearchRange.h"

namespace {

// Pattern distances are unsigned 32-bit values compared with 64-bit differences of positions;
// a negative difference counts as larger than any distance, an infinite distance as larger
// than any difference.
bool differenceAbove(int64_t difference, uint32_t distance)
{
    if (distance == PatternInfiniteDistance)
        return false;
    return difference < 0 || uint64_t(difference) > distance;
}

bool differenceBelow(int64_t difference, uint32_t distance)
{
    if (difference < 0)
        return false;
    return distance == PatternInfiniteDistance || uint64_t(difference) < distance;
}

// Whether the program really begins with its .* (after captures and anchors that hold at line
// starts only): only then does an attempt at s cover the later starts of its line. The
// optimisation record also calls a .* after \b or a look-ahead leading, which it is not.
bool beginsWithAnyCharStar(const PatternProgram& program)
{
    const std::vector<uint32_t>& code = program.code;
    size_t pc = 0;
    while (pc < code.size()) {
        switch (PatternOp(code[pc])) {
        case PatternOp::MemoryStart:
        case PatternOp::BeginLine:
        case PatternOp::BeginBuf:
        case PatternOp::BeginPosition:
            pc += size_t(patternInstructionSize(code, pc));
            continue;
        case PatternOp::AnyCharStar:
        case PatternOp::AnyCharDotAllStar:
            return true;
        default:
            return false;
        }
    }
    return false;
}

class Search
{
public:
    Search(const MatchSubject* subject, const PatternProgram* program, int64_t end, int64_t gpos,
           OnigRegion64* region)
        : subject_(subject),
          program_(program),
          end_(end),
          region_(region),
          findLongest_((program->options & RegexOption::FindLongest) != 0),
          findNotEmpty_((program->options & RegexOption::FindNotEmpty) != 0),
          ranges_(subject, *program, end),
          anchor_(program->optimize.anchor),
          arguments_(0, region, gpos),
          leadingWordBound_(!program->code.empty() && PatternOp(program->code[0]) == PatternOp::WordBound)
    {
        arguments_.limitBy(*subject);
    }

    int64_t run(int64_t start, int64_t range);

    void dropLeadingAnyCharStar()
    {
        anchor_ &= ~(PatternAnchor::AnyCharStar | PatternAnchor::AnyCharStarDotAll);
    }

private:
    enum class Attempt { NoMatch, Match, Error };

    Attempt attempt(int64_t s, int64_t prev)
    {
        const int64_t r = match_at_cb(subject_, program_, end_, s, prev, arguments_);
        if (r >= 0)
            return findLongest_ ? Attempt::NoMatch : Attempt::Match;
        if (r == ONIG_MISMATCH)
            return Attempt::NoMatch;
        error_ = r;
        return Attempt::Error;
    }

    int64_t mismatch()
    {
        if (findLongest_ && arguments_.bestLength >= 0)
            return arguments_.bestStart;
        return fail(ONIG_MISMATCH);
    }

    int64_t fail(int64_t code)
    {
        // Refused empty matches may have left groups in the region.
        if (findNotEmpty_ && region_)
            onig_region64_clear(region_);
        return code;
    }

    bool narrowByAnchors(int64_t& start, int64_t& range) const;
    int64_t forward(int64_t start, int64_t range);
    int64_t backward(int64_t start, int64_t range);

    const MatchSubject* subject_;
    const PatternProgram* program_;
    int64_t end_;
    OnigRegion64* region_;
    bool findLongest_;
    bool findNotEmpty_;
    SearchRange ranges_;
    uint32_t anchor_; // the optimisation record's anchors, without a .* that does not lead
    MatchArguments arguments_;
    // The program begins with \b: a start where it fails needs no attempt.
    bool leadingWordBound_;
    int64_t error_ = 0;

    bool worthAttempt(int64_t s, int64_t prev) const
    {
        return !leadingWordBound_ || ranges_.anchors().wordBound(s, prev, false);
    }
};

#define VELM_TRY_AT(s_, prev_)                                                                     \
    do {                                                                                           \
        const Attempt attempted_ = attempt((s_), (prev_));                                         \
        if (attempted_ == Attempt::Match)                                                          \
            return (s_);                                                                           \
        if (attempted_ == Attempt::Error)                                                          \
            return fail(error_);                                                                   \
    } while (0)

// The anchors of the pattern narrow the starts worth trying; false when none is left.
bool Search::narrowByAnchors(int64_t& start, int64_t& range) const
{
    const uint32_t anchor = anchor_;
    const PatternOptimizeInfo& opt = program_->optimize;
    const int64_t end = end_;
    // A match starts at \G only; a leading .* that crosses lines finds from start whatever a
    // later start would find. Both try start alone.
    auto startOnly = [&] {
        const int64_t gpos = arguments_.gpos;
        if (range > start) {
            if ((anchor & PatternAnchor::BeginPosition) != 0 && gpos > start) {
                if (gpos < range)
                    range = gpos + 1;
            } else {
                range = start + 1;
            }
        } else {
            range = start;
        }
        return true;
    };
    if ((anchor & PatternAnchor::BeginPosition) != 0)
        return startOnly();
    if ((anchor & PatternAnchor::BeginBuf) != 0) {
        if (range > start) {
            if (start != 0)
                return false;
            range = 1;
        } else {
            if (range > 0)
                return false;
            start = 0;
            range = 0;
        }
        return true;
    }
    if ((anchor & (PatternAnchor::EndBuf | PatternAnchor::SemiEndBuf)) == 0) {
        // Backwards the .* at start says nothing about the matches that begin before it.
        if ((anchor & PatternAnchor::AnyCharStarDotAll) != 0 && range > start)
            return startOnly();
        return true;
    }
    const int64_t maxSemiEnd = end;
    int64_t minSemiEnd = end;
    if ((anchor & PatternAnchor::EndBuf) == 0) {
        minSemiEnd = ranges_.anchors().semiEnd();
        // From a start inside the final terminator the narrowing below does not apply.
        if (minSemiEnd != end && !(minSemiEnd > 0 && start <= minSemiEnd))
            return true;
    }
    if (differenceBelow(maxSemiEnd, opt.anchorDistanceMin))
        return false;
    if (range > start) {
        if (differenceAbove(minSemiEnd - start, opt.anchorDistanceMax)) {
            start = minSemiEnd - int64_t(opt.anchorDistanceMax);
            if (start < end)
                start = ranges_.rightAdjust(0, start);
        }
        if (differenceBelow(maxSemiEnd - (range - 1), opt.anchorDistanceMin))
            range = maxSemiEnd - int64_t(opt.anchorDistanceMin) + 1;
        // start == range is left to the backward search: one attempt, an empty match at end.
        return start <= range;
    }
    if (differenceAbove(minSemiEnd - range, opt.anchorDistanceMax))
        range = minSemiEnd - int64_t(opt.anchorDistanceMax);
    if (differenceBelow(maxSemiEnd - start, opt.anchorDistanceMin))
        start = ranges_.leftAdjust(0, maxSemiEnd - int64_t(opt.anchorDistanceMin));
    return range <= start;
}

int64_t Search::run(int64_t start, int64_t range)
{
    if (end_ == 0) {
        // An empty subject: one attempt at 0 for a pattern that can match nothing.
        if (program_->optimize.thresholdLength != 0)
            return ONIG_MISMATCH;
        VELM_TRY_AT(0, -1);
        return mismatch();
    }
    if (!narrowByAnchors(start, range))
        return ONIG_MISMATCH;
    return range > start ? forward(start, range) : backward(start, range);
}

int64_t Search::forward(int64_t start, int64_t range)
{
    const PatternOptimizeInfo& opt = program_->optimize;
    int64_t s = start;
    int64_t prev = ranges_.previousHead(0, s);
    if (opt.kind != PatternOptimize::None) {
        if (end_ - start < int64_t(opt.thresholdLength))
            return mismatch();
        int64_t searchRange = range;
        if (opt.distanceMax != 0) {
            if (ranges_.distanceMaxInfinite())
                searchRange = end_;
            else if ((searchRange += ranges_.distanceMax()) > end_)
                searchRange = end_;
        }
        int64_t low = 0;
        int64_t high = 0;
        if (!ranges_.distanceMaxInfinite()) {
            do {
                int64_t lowPrev = -1;
                if (!ranges_.forward(s, searchRange, low, high, &lowPrev))
                    return mismatch();
                if (s < low) {
                    s = low;
                    prev = lowPrev;
                }
                // Starts past range belong to the next search, not to this one.
                if (high > range)
                    high = range;
                while (s <= high) {
                    if (worthAttempt(s, prev))
                        VELM_TRY_AT(s, prev);
                    prev = s;
                    s += ranges_.length(s);
                }
            } while (s < range);
            return mismatch();
        }
        if (!ranges_.forward(s, searchRange, low, high, nullptr))
            return mismatch();
        const uint32_t anchor = anchor_;
        if ((anchor & PatternAnchor::AnyCharStar) != 0) {
            // A leading .* tried at s covers every later start of the same line.
            do {
                if ((anchor & PatternAnchor::BeginPosition) == 0)
                    arguments_.gpos = s;
                VELM_TRY_AT(s, prev);
                prev = s;
                s += ranges_.length(s);
                if ((anchor & PatternAnchor::LookBehind) == 0) {
                    while (s < range && !ranges_.anchors().newlineAt(prev, false)) {
                        prev = s;
                        s += ranges_.length(s);
                    }
                }
            } while (s < range);
            return mismatch();
        }
    }
    do {
        if (worthAttempt(s, prev))
            VELM_TRY_AT(s, prev);
        prev = s;
        s += ranges_.length(s);
    } while (s < range);
    if (s == range) // an empty match at the end of the range, as /$/ finds
        VELM_TRY_AT(s, prev);
    return mismatch();
}

int64_t Search::backward(int64_t start, int64_t range)
{
    const PatternOptimizeInfo& opt = program_->optimize;
    int64_t s = start;
    if (opt.kind != PatternOptimize::None) {
        const int64_t adjustedRange = range < end_ ? ranges_.leftAdjust(0, range) : end_;
        int64_t low = 0;
        int64_t high = 0;
        if (!ranges_.distanceMaxInfinite() && end_ - range >= int64_t(opt.thresholdLength)) {
            do {
                int64_t searchStart = s + ranges_.distanceMax();
                if (searchStart > end_)
                    searchStart = end_;
                const int found = ranges_.backward(searchStart, range, adjustedRange, low, high);
                if (found < 0)
                    return fail(found);
                if (found == 0)
                    return mismatch();
                if (s > high)
                    s = high;
                // Starts below range belong to another search.
                if (low < range)
                    low = range;
                while (s >= low) {
                    const int64_t prev = ranges_.previousHead(0, s);
                    VELM_TRY_AT(s, prev);
                    s = prev;
                }
            } while (s >= range);
            return mismatch();
        }
        if (end_ - range < int64_t(opt.thresholdLength))
            return mismatch();
        int64_t searchStart = s;
        if (opt.distanceMax != 0) {
            if (ranges_.distanceMaxInfinite()) {
                searchStart = end_;
            } else {
                searchStart += ranges_.distanceMax();
                searchStart = searchStart > end_ ? end_ : ranges_.leftAdjust(start, searchStart);
            }
        }
        const int found = ranges_.backward(searchStart, range, adjustedRange, low, high);
        if (found < 0)
            return fail(found);
        if (found == 0)
            return mismatch();
    }
    do {
        const int64_t prev = ranges_.previousHead(0, s);
        VELM_TRY_AT(s, prev);
        s = prev;
    } while (s >= range);
    return mismatch();
}

#undef VELM_TRY_AT

} // namespace

int64_t onig_search_cb(const MatchSubject* subject, const PatternProgram* reg, int64_t end, int64_t gpos,
                       int64_t start, int64_t range, OnigRegion64* region)
{
    if (region) {
        const int r = onig_region64_resize(region, reg->groupCount + 1);
        if (r != 0)
            return r;
        onig_region64_clear(region);
    }
    if (start > end || start < 0)
        return ONIG_MISMATCH;
    // No start lies outside the subject.
    if (range > end)
        range = end;
    else if (range < 0)
        range = 0;
    Search search(subject, reg, end, gpos, region);
    if ((reg->optimize.anchor & (PatternAnchor::AnyCharStar | PatternAnchor::AnyCharStarDotAll)) != 0
        && !beginsWithAnyCharStar(*reg))
        search.dropLeadingAnyCharStar();
    return search.run(start, range);
}

int64_t onigSearch(MatchSubject& subject, const OnigRegexHandle& handle, int64_t end, int64_t start,
                   int64_t range, OnigRegion64* region)
{
    if (!handle)
        return ONIG_MISMATCH;
    return onig_search_cb(&subject, handle.get(), end, start, start, range, region);
}
