/*
 * Checks the fuzzy matcher's values, placements, ranking scores and highlighted HTML, first
 * against sums worked out by hand, then against a slow model. In the model, modelValue settles the
 * empty, short and equal-length cases, modelBest tries the in-order placements, and
 * modelPlacementScore adds up one of them from the kinds modelKind gives. The byte-wise match()
 * and the UTF-16 matchText() have to agree. A matcher keeps the positions and whole-match flag of
 * its latest match, so they are read right after the call. Random texts come from fixed seeds, so
 * a failure repeats.
 */
#include "regex/FuzzyMatcher.h"

#include <QColor>
#include <gtest/gtest.h>
#include <random>

namespace {

struct ValueCase {
    int mode;
    const char* pattern;
    const char* candidate;
    int value;
};

TEST(FuzzyMatcherValues, KnownCandidatesGetTheirValues)
{
    // Placement sums list the characters' bonuses first, then the run bonus and the exact-case
    // bit. For "fb" in "foo_bar" in Lists, f at the start gives 2, b after punctuation 3, and two
    // word starts in a row 2 more. In "foobar" the b is a plain letter and breaks the run, which
    // leaves 2 + 1.
    const ValueCase cases[] = {
        // Equal length: 4 per character, +1 per identical character, run bonus growing by R.
        {FuzzyMatcher::Lists, "abc", "ABC", 4 * 3 + 2 + 4 + 6},
        {FuzzyMatcher::Lists, "abc", "abc", 4 * 3 + 3 + 2 + 4 + 6},
        {FuzzyMatcher::Palette, "abc", "ABC", 4 * 3 + 1 + 2 + 3},
        {FuzzyMatcher::Lists, "abc", "acb", 0},
        // A word start after punctuation outscores a plain letter.
        {FuzzyMatcher::Lists, "fb", "foo_bar", 2 + 3 + 2},
        {FuzzyMatcher::Lists, "fb", "foobar", 2 + 1},
        {FuzzyMatcher::Palette, "fb", "foo_bar", 4 + 3 + 1},
        // A camel-case hump, and the exact-case bit when the pattern has the upper case.
        {FuzzyMatcher::Lists, "fb", "fooBar", 2 + 3 + 2},
        {FuzzyMatcher::Lists, "fB", "fooBar", 2 + 3 + 2 + 1},
        // Completion: a first character inside a word needs the second right after it.
        {FuzzyMatcher::Completion, "ab", "xab", 1 + 1 + 2},
        {FuzzyMatcher::Completion, "ab", "xaxb", 0},
        {FuzzyMatcher::Completion, "ab", "xa_ab", 3 + 1 + 2},
        // The only word-start "a" has no "b" after it: the pattern is not in order there.
        {FuzzyMatcher::Completion, "ab", "xaxbAx", 0},
        // No match: too short, or a character missing in order.
        {FuzzyMatcher::Lists, "abc", "ab", 0},
        {FuzzyMatcher::Lists, "abc", "axcxb", 0},
        {FuzzyMatcher::Lists, "abc", "", 0},
        // An empty pattern matches everything.
        {FuzzyMatcher::Lists, "", "anything", 100},
        {FuzzyMatcher::Completion, "", "", 100},
        // A non-ASCII pattern never matches a 7-bit candidate; a UTF-8 candidate is converted.
        {FuzzyMatcher::Lists, "\xc3\xa9", "cafe", 0},
        {FuzzyMatcher::Lists, "\xc3\xa9", "caf\xc3\xa9", 1},
        {FuzzyMatcher::Lists, "\xc3\x89t", "\xc3\xa9t\xc3\xa9", 2 + 1 + 2},
        {FuzzyMatcher::Lists, "cf", "caf\xc3\xa9", 2 + 1},
    };
    for (const ValueCase& c : cases) {
        FuzzyMatcher matcher(c.pattern, c.mode);
        EXPECT_EQ(matcher.match(c.candidate), c.value)
            << "mode " << c.mode << ", pattern " << c.pattern << ", candidate " << c.candidate;
        // The same matcher answers again through the UTF-16 path, so the value must not depend on
        // what the first call left behind.
        EXPECT_EQ(matcher.matchText(QString::fromUtf8(c.candidate)), c.value)
            << "mode " << c.mode << ", pattern " << c.pattern << ", candidate " << c.candidate;
    }
}

TEST(FuzzyMatcherValues, WholeMatchOnlyForEmptyPatternOrEqualCandidate)
{
    FuzzyMatcher matcher("abc", FuzzyMatcher::Lists);
    matcher.match("ABC");
    EXPECT_TRUE(matcher.wholeMatch());
    matcher.match("abcd");
    EXPECT_FALSE(matcher.wholeMatch());
    // The flag belongs to the last match: the same candidate that was no whole match for "abc"
    // becomes one under an empty pattern.
    matcher.setPattern("");
    matcher.match("abcd");
    EXPECT_TRUE(matcher.wholeMatch());
}

TEST(FuzzyMatcherValues, ChangingModeAndPatternRescores)
{
    // Built from a mode alone, the matcher has an empty pattern, hence 100 for any candidate until
    // setPattern.
    FuzzyMatcher matcher(FuzzyMatcher::Lists);
    EXPECT_EQ(matcher.match("x"), 100);
    matcher.setPattern("fb");
    EXPECT_EQ(matcher.match("foo_bar"), 7);
    matcher.setMode(FuzzyMatcher::Palette);
    // The new mode applies from the next match without setting the pattern again: 4 + 3 + 1 in
    // Palette against 2 + 3 + 2 in Lists.
    EXPECT_EQ(matcher.match("foo_bar"), 8);
    matcher.setMode(FuzzyMatcher::Completion);
    EXPECT_EQ(matcher.match("xfb"), 4);
    EXPECT_EQ(matcher.match("xfxb"), 0);
}

// The best placement is the last one the search tries: the single "B" hump after a long row of
// plain "b"s. The search settles for what it found after 32,769 placements.
TEST(FuzzyMatcherSearch, StopsAfterTheStepCapWithTheBestFoundSoFar)
{
    FuzzyMatcher matcher("ab", FuzzyMatcher::Lists);
    // The "b" has 32,768 plain places and the hump, so the hump at index 32769 is placement
    // 32,769, the last one within the cap.
    const std::string withinCap = "a" + std::string(32768, 'b') + "B";
    EXPECT_EQ(matcher.match(withinCap), 2 + 3 + 2);
    EXPECT_EQ(matcher.positions(), (std::vector<int32_t>{0, 32769}));

    // One more plain "b" makes the hump placement 32,770, which is not reached. The best found by
    // then is the "b" right after the "a", worth 2 + 1 + 2.
    const std::string beyondCap = "a" + std::string(32769, 'b') + "B";
    EXPECT_EQ(matcher.match(beyondCap), 2 + 1 + 2);
    EXPECT_EQ(matcher.positions(), (std::vector<int32_t>{0, 1}));

    // Far more placements than the cap: still a match, found quickly.
    FuzzyMatcher repeated("aaaaaaaa", FuzzyMatcher::Palette);
    EXPECT_GT(repeated.matchText(QString(400, QLatin1Char('a'))), 0);
}

// Independent model: every in-order placement, scored straight from Qt's character properties.
int modelKind(const QString& s, int i)
{
    // Has to come first, because the checks below look at the character before i.
    if (i == 0 || s[i - 1].isSpace())
        return 5;
    if (s[i - 1].isPunct())
        return 4;
    // Only the first capital of a row is a hump: in "xAB" the A has kind 3 and the B kind 1.
    if (s[i].isUpper() && !s[i - 1].isUpper())
        return 3;
    // The kinds index the bonus table in modelPlacementScore. Doubled there, a plain letter stays
    // at 2 or 3, while humps and word starts reach 6 or more, which is what its limit of 4
    // separates.
    return 1;
}

bool sameIgnoringCase(QChar a, QChar b)
{
    return a.toLower() == b.toLower();
}

// Expects one index per pattern character, in rising order. For "fB" in "fooBar" at 0 and 3 in
// Lists, f has code 10 and adds 2; B has code 7 and adds 3, a run bonus of 2 and the exact-case 1,
// which makes 8.
int modelPlacementScore(const QString& pattern, const QString& candidate, const std::vector<int>& at, int mode)
{
    const int run = mode == FuzzyMatcher::Palette ? 1 : 2;
    const int bonus[6] = {1, 1, run, 3, 3, mode == FuzzyMatcher::Palette ? 4 : 2};
    int value = 0;
    int runLength = 0;
    int previousCode = 0;
    for (size_t j = 0; j < at.size(); ++j) {
        const QChar c = candidate[at[j]];
        const int code = 2 * modelKind(candidate, at[j]) + (c.isUpper() && c == pattern[int(j)] ? 1 : 0);
        // A run goes on between neighbours, and also between two word starts or humps however far
        // apart they are. previousCode begins at 0, so the first character never continues one.
        const bool inRun = (previousCode >= 4 && code >= 4) || (j > 0 && at[j] == at[j - 1] + 1);
        // The bonus grows with each further character, 2, 4, 6 in Lists and 1, 2, 3 in Palette,
        // and a break sets it back to 0.
        runLength = j > 0 && inRun ? runLength + run : 0;
        value += bonus[code / 2] + runLength + (code & 1);
        previousCode = code;
    }
    return value;
}

// Extends at, the indices chosen so far, by each possible place of the next pattern character and
// takes it back afterwards, so the caller's vector comes back unchanged. It starts from an empty
// vector. The work grows with the number of placements, so it suits short texts only.
int modelBest(const QString& pattern, const QString& candidate, int mode, std::vector<int>& at)
{
    const int j = int(at.size());
    if (j == pattern.size())
        return modelPlacementScore(pattern, candidate, at, mode);
    // Stays 0 when the pattern cannot be placed; a real placement scores at least 1 per character,
    // so the two cannot be confused.
    int best = 0;
    for (int i = j == 0 ? 0 : at.back() + 1; i < candidate.size(); ++i) {
        if (!sameIgnoringCase(candidate[i], pattern[j]))
            continue;
        // Applies to the first character of patterns longer than one. For "ab" in "xaxb", the a is
        // a plain letter followed by x, so it is skipped and the value is 0.
        if (j == 0 && mode == FuzzyMatcher::Completion && pattern.size() > 1 && modelKind(candidate, i) == 1
            && !(i + 1 < candidate.size() && sameIgnoringCase(candidate[i + 1], pattern[1])))
            continue;
        at.push_back(i);
        best = std::max(best, modelBest(pattern, candidate, mode, at));
        at.pop_back();
    }
    return best;
}

int modelValue(const QString& pattern, const QString& candidate, int mode)
{
    const int n = pattern.size();
    const int a = candidate.size();
    // Comes before the length checks, since an empty candidate has equal length and would get 4 *
    // 0 = 0 instead of 100.
    if (n == 0)
        return 100;
    if (a < n)
        return 0;
    // Equal length leaves a single placement, and it has its own formula without kinds or the
    // Completion rule. "abc" against "ABC" in Lists gives 12 + 2 + 4 + 6 = 24, with no point for
    // identical characters.
    if (a == n) {
        int value = 4 * n;
        for (int i = 0; i < n; ++i) {
            if (!sameIgnoringCase(candidate[i], pattern[i]))
                return 0;
            value += (candidate[i] == pattern[i] ? 1 : 0) + (mode == FuzzyMatcher::Palette ? 1 : 2) * (i + 1);
        }
        return value;
    }
    std::vector<int> at;
    return modelBest(pattern, candidate, mode, at);
}

// Lengths run from 0 to maxLength inclusive, so empty texts occur as well.
QString randomText(std::mt19937& random, const QString& alphabet, int maxLength)
{
    QString text;
    const int length = int(random() % uint32_t(maxLength + 1));
    for (int i = 0; i < length; ++i)
        text += alphabet[int(random() % uint32_t(alphabet.size()))];
    return text;
}

TEST(FuzzyMatcherSearch, FindsTheBestInOrderPlacementOfRandomCandidates)
{
    std::mt19937 random(20240611);
    const QString alphabet = QString::fromUtf8("aAbBcx_ .\xc3\xa9\xc3\x89");
    for (int mode : {0, 1, 2}) {
        for (int round = 0; round < 3000; ++round) {
            const QString pattern = randomText(random, QStringLiteral("abAB_c"), 4);
            const QString candidate = randomText(random, alphabet, 12);
            FuzzyMatcher matcher(pattern.toStdString(), mode);
            const int value = matcher.matchText(candidate);
            ASSERT_EQ(value, modelValue(pattern, candidate, mode))
                << "mode " << mode << ", pattern " << pattern.toStdString() << ", candidate "
                << candidate.toStdString();
            // A whole match leaves the positions unset, and a value of 0 has no placement to
            // check.
            if (value > 0 && !matcher.wholeMatch()) {
                std::vector<int> at(matcher.positions().begin(), matcher.positions().end());
                // The placement's score is compared and not its indices, because several
                // placements can share the best value.
                ASSERT_EQ(modelPlacementScore(pattern, candidate, at, mode), value)
                    << "mode " << mode << ", pattern " << pattern.toStdString() << ", candidate "
                    << candidate.toStdString();
            }
        }
    }
}

TEST(FuzzyMatcherSearch, ByteWiseAndUtf16PathsAgree)
{
    std::mt19937 random(7);
    for (int mode : {0, 1, 2}) {
        for (int round = 0; round < 2000; ++round) {
            // Both alphabets are 7-bit, so a byte offset equals a UTF-16 offset and the positions
            // can be compared directly.
            const std::string pattern = randomText(random, QStringLiteral("abAB_-"), 4).toStdString();
            const std::string candidate = randomText(random, QStringLiteral("aAbBx_- $.\t"), 14).toStdString();
            FuzzyMatcher bytes(pattern, mode);
            FuzzyMatcher units(pattern, mode);
            ASSERT_EQ(bytes.match(candidate), units.matchText(QString::fromStdString(candidate)))
                << "mode " << mode << ", pattern " << pattern << ", candidate " << candidate;
            ASSERT_EQ(bytes.positions(), units.positions());
            ASSERT_EQ(bytes.wholeMatch(), units.wholeMatch());
        }
    }
}

TEST(FuzzyMatcherScore, FewerWordsAndHumpsRankFirstAmongEqualValues)
{
    FuzzyMatcher matcher("fo", FuzzyMatcher::Palette);
    // The value is 4 + 1 + 1 = 6. The divisor adds up the kinds of all candidate characters as
    // modelKind numbers them: 5 for the first, 1 for each plain letter, 3 for a hump, 4 after
    // punctuation, 5 after a space. Longer or more broken-up candidates thus get a smaller
    // fraction.
    EXPECT_DOUBLE_EQ(matcher.score(QStringLiteral("foo")), 6 + 1.0 / (5 + 1 + 1));
    EXPECT_DOUBLE_EQ(matcher.score(QStringLiteral("foo Bar")), 6 + 1.0 / (5 + 1 + 1 + 1 + 5 + 1 + 1));
    EXPECT_DOUBLE_EQ(matcher.score(QStringLiteral("fooBar_x")), 6 + 1.0 / (5 + 1 + 1 + 3 + 1 + 1 + 1 + 4));
    EXPECT_GT(matcher.score(QStringLiteral("foo")), matcher.score(QStringLiteral("fooBar_x")));
    EXPECT_EQ(matcher.score(QStringLiteral("bar")), 0.0);
}

TEST(FuzzyMatcherScore, EmptyPatternRanksEmptyCandidateFirstAndStaysFinite)
{
    FuzzyMatcher matcher(FuzzyMatcher::Palette);
    // The divisor has to be at least 1 here, as an empty candidate has no kinds to add up and
    // would otherwise divide by zero.
    EXPECT_DOUBLE_EQ(matcher.score(QString()), 101.0);
    EXPECT_DOUBLE_EQ(matcher.score(QStringLiteral("a")), 100.2);
}

struct HighlightCase {
    const char* pattern;
    const char* candidate;
    QColor foreground;
    QColor background;
    const char* html;
};

TEST(FuzzyMatcherHighlight, BoldsMatchedRunsAndEscapesTheRest)
{
    const QColor none;
    // One valid colour is enough for a span, and the missing one is written as transparent; with
    // neither there is just the bold tag. Colours have alpha first, so 0x80 leads in #80112233.
    // Neighbouring matches share one tag, and an empty pattern marks nothing although it matches.
    const HighlightCase cases[] = {
        {"abc", "ABC", none, none, "<b>ABC</b>"},
        {"abc", "ABC", QColor(255, 0, 0), QColor(0, 0, 255),
         "<span style=\"color: #ffff0000; background-color: #ff0000ff\"><b>ABC</b></span>"},
        {"fb", "foo_bar", none, QColor(0x11, 0x22, 0x33, 0x80),
         "<span style=\"color: transparent; background-color: #80112233\"><b>f</b></span>oo_"
         "<span style=\"color: transparent; background-color: #80112233\"><b>b</b></span>ar"},
        {"fob", "foo_bar", none, none, "<b>fo</b>o_<b>b</b>ar"},
        {"ab", "<a&b>", none, none, "&lt;<b>a</b>&amp;<b>b</b>&gt;"},
        {"ab", "a\x01" "b\x02", none, none, "<b>a</b>\x01<b>b</b>\x02"},
        {"zz", "<x>", none, none, "&lt;x&gt;"},
        {"", "<x>", QColor(255, 0, 0), none, "&lt;x&gt;"},
    };
    for (const HighlightCase& c : cases) {
        FuzzyMatcher matcher(c.pattern, FuzzyMatcher::Lists);
        EXPECT_EQ(matcher.highlight(QString::fromUtf8(c.candidate), c.foreground, c.background).toStdString(),
                  c.html)
            << "pattern " << c.pattern << ", candidate " << c.candidate;
    }
}

} // namespace

// Long candidates are scored on their leading part: a match there scores as on the part alone,
// a match only further on scores its earliest placement, and no match stays no match.
TEST(FuzzyMatcherSearch, LongCandidatesAreScoredOnABoundedPrefix)
{
    // About a million characters, far too many for modelBest, so the test scores just the
    // placement the matcher reports.
    const QString filler(1 << 20, QLatin1Char('x'));
    const QString head = QStringLiteral("some_Big_Candidate ");
    const QString longPattern = QString(2000, QLatin1Char('a')) + QStringLiteral("bc");
    struct Case {
        const char* name;
        QString pattern;
        QString candidate;
        int mode;
    };
    const Case cases[] = {
        {"in the prefix", "sbc", head + filler, FuzzyMatcher::Lists},
        {"only at the end", "abc", filler + QStringLiteral(" a_b_c"), FuzzyMatcher::Lists},
        {"only at the end, palette", "abc", filler + QStringLiteral(" abc"), FuzzyMatcher::Palette},
        {"long pattern, long candidate", longPattern, filler + longPattern, FuzzyMatcher::Lists},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FuzzyMatcher matcher(c.pattern.toStdString(), c.mode);
        const int value = matcher.matchText(c.candidate);
        ASSERT_GT(value, 0);
        const std::vector<int> at(matcher.positions().begin(), matcher.positions().end());
        EXPECT_EQ(modelPlacementScore(c.pattern, c.candidate, at, c.mode), value);
        // Positions have to be offsets in the whole candidate, also when the match lies far beyond
        // the leading part.
        for (size_t j = 0; j < at.size(); ++j)
            EXPECT_EQ(c.candidate.at(at[j]).toLower(), c.pattern.at(int(j)).toLower());
        // The byte-wise path agrees.
        FuzzyMatcher bytes(c.pattern.toStdString(), c.mode);
        EXPECT_EQ(bytes.match(c.candidate.toStdString()), value);
    }

    // A match within the prefix scores as it does on the prefix alone.
    FuzzyMatcher matcher("sbc", FuzzyMatcher::Lists);
    // The match lies within head, so cutting the filler to 1000 characters must not change the
    // value.
    EXPECT_EQ(matcher.matchText(head + filler), matcher.matchText(head + filler.left(1000)));

    // No match, and completion wants its match within the scored prefix.
    EXPECT_EQ(FuzzyMatcher("abq", FuzzyMatcher::Lists).matchText(filler + QStringLiteral(" a b")), 0);
    // In Lists mode the table's last row finds this pattern after the filler. Completion gives 0
    // here even though the pattern stands whole at a word start.
    EXPECT_EQ(FuzzyMatcher(longPattern.toStdString(), FuzzyMatcher::Completion).matchText(filler + " " + longPattern),
              0);
}
