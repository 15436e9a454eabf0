#include "regex/FuzzyMatcher.h"

#include <QString>
#include <gtest/gtest.h>
#include <random>

namespace {

QString randomText(std::mt19937& random, const QString& alphabet, int minLength, int maxLength)
{
    QString text;
    const int length = minLength + int(random() % uint32_t(maxLength - minLength + 1));
    for (int i = 0; i < length; ++i)
        text += alphabet[int(random() % uint32_t(alphabet.size()))];
    return text;
}

// Matches candidate both ways and expects the same value, placement, whole-match flag and
// score. The sharing matcher may have matched other candidates before.
void expectSameAsFullMatch(FuzzyMatcher& sharing, const QString& candidate, int shared)
{
    const QString pattern = sharing.patternText();
    const int mode = sharing.mode();
    FuzzyMatcher full(pattern.toStdString(), mode);
    const std::string where = "mode " + std::to_string(mode) + ", pattern " + pattern.toStdString()
                              + ", candidate " + candidate.toStdString() + ", shared " + std::to_string(shared);
    const int value = full.matchText(candidate);
    ASSERT_EQ(sharing.matchTextSharing(candidate, shared), value) << where;
    ASSERT_EQ(sharing.wholeMatch(), full.wholeMatch()) << where;
    if (value > 0 && !full.wholeMatch()) { // a whole match leaves the placement unset
        ASSERT_EQ(sharing.positions(), full.positions()) << where;
    }
    ASSERT_EQ(sharing.scoreSharing(candidate, shared), full.score(candidate)) << where;
}

void expectSameAsFullMatch(const QString& pattern, const QString& candidate, int shared, int mode)
{
    FuzzyMatcher sharing(pattern.toStdString(), mode);
    expectSameAsFullMatch(sharing, candidate, shared);
}

TEST(FuzzyMatcherSharing, TypedFolderAgainstItsEntriesMatchesLikeTheFullPath)
{
    std::mt19937 random(9071);
    const QString folderAlphabet = QString::fromUtf8("abAB/_-. x\xc3\xa9");
    const QString nameAlphabet = QString::fromUtf8("abAB_-. xy\xc3\xa9\xc3\x89");
    for (int mode : {FuzzyMatcher::Lists, FuzzyMatcher::Palette, FuzzyMatcher::Completion}) {
        for (int round = 0; round < 1000; ++round) {
            const QString folder = QLatin1Char('/') + randomText(random, folderAlphabet, 0, 12) + QLatin1Char('/');
            const QString typed = folder + randomText(random, QStringLiteral("abAB_x. "), 0, 4);
            // One matcher for several entries: the folder's own, and now and then a candidate
            // sharing a shorter or longer part of the pattern, to be pinned or not.
            FuzzyMatcher sharing(typed.toStdString(), mode);
            for (int entries = 0; entries < 6; ++entries) {
                if (random() % 3 == 0) {
                    const int shared = 1 + int(random() % uint32_t(typed.size()));
                    expectSameAsFullMatch(sharing, typed.left(shared) + randomText(random, folderAlphabet, 0, 14), shared);
                } else {
                    expectSameAsFullMatch(sharing, folder + randomText(random, nameAlphabet, 0, 12), folder.size());
                }
            }
            expectSameAsFullMatch(sharing, folder + QStringLiteral("b/a"), folder.size());
        }
    }
}

TEST(FuzzyMatcherSharing, CandidatesOutsideTheSharedFolderMatchInFull)
{
    const struct {
        const char* pattern;
        const char* candidate;
        int shared;
    } cases[] = {
        {"/usr/bi", "/usr/lib/bin", 5},  // the separator occurs again after the prefix
        {"/usr/bi", "/USR/bin", 5},      // the prefix differs in case
        {"/usr/bi", "/var/bin", 5},      // another folder
        {"/usr/bi", "/usr/bin", 0},      // nothing shared
        {"/usr/bi", "/usr/bi", 5},       // the candidate is the pattern
        {"/usr/", "/usr/bin", 5},        // nothing typed after the folder
        {"/Usr/", "/Usr/Bin", 5},
        {"/usr/bi", "/usr/b", 5},        // shorter than the pattern
        {"/usr/bi", "/usr/bin", 9},      // a shared length past the pattern
    };
    for (const auto& c : cases) {
        for (int mode : {FuzzyMatcher::Lists, FuzzyMatcher::Palette})
            expectSameAsFullMatch(QString::fromUtf8(c.pattern), QString::fromUtf8(c.candidate), c.shared, mode);
    }
}

TEST(FuzzyMatcherSharing, CappedSearchesStopAtTheSamePlacement)
{
    // Beyond the step cap the full search settles for the best placement found so far; the
    // sharing search must settle on the same one.
    const QString folder = QStringLiteral("/tmp/ab/");
    for (int count : {32767, 32768, 32769, 40000}) {
        const QString entry = folder + QLatin1Char('a') + QString(count, QLatin1Char('b')) + QLatin1Char('B');
        expectSameAsFullMatch(folder + QStringLiteral("ab"), entry, folder.size(), FuzzyMatcher::Lists);
    }
}

} // namespace
