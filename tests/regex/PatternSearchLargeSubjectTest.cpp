// Matches and searches in a subject larger than 4 GiB whose bytes are computed from their
// position (no file, no memory): positions, distances and groups across the 4 GiB mark.

#include "PatternMatchSupport.h"

#include "regex/MatchSubject.h"
#include "regex/PatternMatcher.h"
#include "regex/PatternSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Drives the matcher and the search over a 5 GiB subject that exists only as a function from
// position to byte, so positions above 32 bits are tested without the storage. Each test builds
// its own LargeSubject, whose callback supplies every byte and notes the lowest position asked
// for. Searches start close to the mark to keep the number of callback calls small, except where
// the test shows that the end anchor itself removes the distant starts.
constexpr int64_t Mark = int64_t(1) << 32;
constexpr int64_t SubjectEnd = Mark + (int64_t(1) << 30);

// Lower-case filler with a line end every 64 bytes; around the 4 GiB mark:
//   Mark-4: "\n", Mark-3: "XYZ", Mark: "XYZ", Mark+3: "NEEDLE"; and "TAIL" at the very end.
class LargeSubject : public MatchSubject
{
public:
    LargeSubject()
    {
        // The callback is a static function, so it reaches the object through userData. That holds
        // this object's own address, which must stay valid while the subject is in use.
        readByte = &LargeSubject::read;
        userData = this;
    }

    int64_t lowestRead = INT64_MAX;

private:
    static uint8_t read(int64_t position, void* userData)
    {
        auto* self = static_cast<LargeSubject*>(userData);
        self->lowestRead = std::min(self->lowestRead, position);
        // Thirteen bytes for the thirteen positions from Mark-4 up to, not including, Mark+9:
        // index 4 is the X at Mark and index 7 the N at Mark+3.
        static const char marked[] = "\nXYZXYZNEEDLE";
        if (position >= Mark - 4 && position < Mark + 9)
            return uint8_t(marked[position - (Mark - 4)]);
        if (position >= SubjectEnd - 4 && position < SubjectEnd)
            return uint8_t("TAIL"[position - (SubjectEnd - 4)]);
        // Must come after the two marked ranges: Mark-1 and SubjectEnd-1 both leave 63 modulo 64,
        // so testing this first would replace a Z and the final L with line ends.
        if (position % 64 == 63)
            return '\n';
        return uint8_t('a' + position % 26);
    }
};

using Group = std::pair<int64_t, int64_t>;

TEST(PatternSearchLargeSubject, ForwardSearchReportsPositionsBeyondFourGiB)
{
    LargeSubject subject;
    ScopedRegion region;
    OnigRegexHandle needle = compilePattern("NEEDLE", 0);
    EXPECT_EQ(onigSearch(subject, needle, SubjectEnd, Mark - 100000, SubjectEnd, &region), Mark + 3);
    EXPECT_EQ(region.group(0), Group(Mark + 3, Mark + 9));
    OnigRegexHandle spaced = compilePattern("[XYZ].{2}(N)EEDLE", RegexOption::CaptureGroup);
    EXPECT_EQ(onigSearch(subject, spaced, SubjectEnd, Mark - 1000, SubjectEnd, &region), Mark);
    EXPECT_EQ(region.group(1), Group(Mark + 3, Mark + 4));
}

TEST(PatternSearchLargeSubject, BackReferenceAndLookBehindAcrossTheMark)
{
    LargeSubject subject;
    ScopedRegion region;
    OnigRegexHandle backReference = compilePattern("(X[A-Z]Z)\\1NEEDLE", RegexOption::CaptureGroup);
    EXPECT_EQ(onigSearch(subject, backReference, SubjectEnd, Mark - 1000, SubjectEnd, &region), Mark - 3);
    EXPECT_EQ(region.group(0), Group(Mark - 3, Mark + 9));
    EXPECT_EQ(region.group(1), Group(Mark - 3, Mark));
    // The XYZ at Mark-3 follows a line end and fails. Only the one at Mark qualifies, and its
    // look-behind has to read back below the mark.
    OnigRegexHandle lookBehind = compilePattern("(?<=XYZ)XYZ", 0);
    EXPECT_EQ(onigSearch(subject, lookBehind, SubjectEnd, Mark - 1000, SubjectEnd, nullptr), Mark);
    OnigRegexHandle lineStart = compilePattern("^XYZ", 0);
    EXPECT_EQ(onigSearch(subject, lineStart, SubjectEnd, Mark - 1000, SubjectEnd, nullptr), Mark - 3);
    OnigRegexHandle lookAhead = compilePattern("XYZ(?=XYZ)", 0);
    // A match returns its length, not a position: 3, since the look-ahead consumes nothing. At
    // Mark the next bytes are NEEDLE, hence -1.
    EXPECT_EQ(onig_match_cb(&subject, lookAhead.get(), SubjectEnd, Mark - 3, Mark - 3, &region, 0), 3);
    EXPECT_EQ(onig_match_cb(&subject, lookAhead.get(), SubjectEnd, Mark, Mark, &region, 0), -1);
}

TEST(PatternSearchLargeSubject, BackwardSearchAcrossTheMark)
{
    LargeSubject subject;
    ScopedRegion region;
    OnigRegexHandle exact = compilePattern("XYZ", 0);
    EXPECT_EQ(onigSearch(subject, exact, SubjectEnd, Mark + 100000, Mark - 100000, &region), Mark);
    // Starting at Mark-1 rules out the later XYZ, so the one ending exactly at Mark is found.
    EXPECT_EQ(onigSearch(subject, exact, SubjectEnd, Mark - 1, Mark - 100000, &region), Mark - 3);
    OnigRegexHandle map = compilePattern("[N-Z]{2}", 0);
    // Mark+3 fails because the E after N is outside the class, so the greatest start is the Z at
    // Mark+2, followed by N.
    EXPECT_EQ(onigSearch(subject, map, SubjectEnd, Mark + 100, Mark - 100, &region), Mark + 2);
    EXPECT_EQ(region.group(0), Group(Mark + 2, Mark + 4));
}

TEST(PatternSearchLargeSubject, EndAnchorsNarrowTheStartsIn64Bits)
{
    LargeSubject subject;
    ScopedRegion region;
    OnigRegexHandle tail = compilePattern("[A-Z]AIL\\z", 0);
    EXPECT_EQ(onigSearch(subject, tail, SubjectEnd, 0, SubjectEnd, &region), SubjectEnd - 4);
    // The search may start at 0, yet reads nothing below the last eight bytes: the starts were
    // narrowed from the end, not scanned through 5 GiB.
    EXPECT_GE(subject.lowestRead, SubjectEnd - 8);
    subject.lowestRead = INT64_MAX;
    OnigRegexHandle dollar = compilePattern("L$", 0);
    EXPECT_EQ(onigSearch(subject, dollar, SubjectEnd, SubjectEnd, Mark, &region), SubjectEnd - 1);
    EXPECT_EQ(onig_match_cb(&subject, dollar.get(), SubjectEnd, SubjectEnd - 1, SubjectEnd - 1, &region, 0), 1);
    EXPECT_EQ(region.group(0), Group(SubjectEnd - 1, SubjectEnd));
}

} // namespace
