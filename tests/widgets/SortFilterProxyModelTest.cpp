// The filter proxy: subsequence filtering of lists and trees, and the fuzzy order with
// mappings, selections and persistent indexes that agree with what is shown.
#include "ItemModels.h"
#include "regex/FuzzyMatcher.h"
#include "support/QtPrinters.h"
#include "widgets/SortFilterProxyModel.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <gtest/gtest.h>

TEST(SubsequenceFilter, MatchesCharactersInOrderIgnoringCase)
{
    // The pattern's characters must appear in the same order but need not be adjacent: "cpy" skips
    // the o in "Copy", while "yc" fails because no c follows the y. Each character uses up one of
    // the candidate's, so "aa" needs two of them. The é row shows that case is ignored beyond
    // ASCII.
    struct Case
    {
        const char* pattern;
        const char* candidate;
        bool matches;
    } cases[] = {
        {"cpy", "Copy", true},
        {"cpy", "Editor: Copy Line", true},
        {"cpy", "Paste", false},
        {"yc", "Copy", false},
        {"CPY", "copy", true},
        {"Cpy", "COPY", true},
        {"copyx", "copy", false}, // longer than the candidate
        {"", "anything", true},
        {"", "", true},
        {"é", "CAFÉ", true},
        {"aa", "a", false},
        {"aa", "aba", true},
    };
    for (const Case& c : cases) {
        SubsequenceFilter filter;
        // The literals are read as UTF-8 because the é takes two bytes, which would otherwise
        // become two characters.
        filter.setText(QString::fromUtf8(c.pattern));
        EXPECT_EQ(filter.matches(QString::fromUtf8(c.candidate)), c.matches) << c.pattern << " / " << c.candidate;
    }
}

TEST(SortFilterProxyModel, HidesRowsWithoutTheTypedCharacters)
{
    // The source is declared before the proxy, so it is destroyed after it and the proxy never
    // outlives its model.
    std::unique_ptr<ListModel> source(listModelWithTitles({"Copy", "Paste", "Editor: Copy Line", "Cut"}));
    SortFilterProxyModel proxy;
    proxy.setSourceModel(source.get());
    proxy.setFilterString(QStringLiteral("CPY"));
    // "Paste" has no c, and "Cut" has neither p nor y, so two of the four rows remain, in source
    // order.
    ASSERT_EQ(proxy.rowCount(), 2);
    EXPECT_EQ(titleAt(&proxy, 0), QStringLiteral("Copy"));
    EXPECT_EQ(titleAt(&proxy, 1), QStringLiteral("Editor: Copy Line"));
    // An empty pattern matches every row, which brings the hidden ones back.
    proxy.setFilterString(QString());
    EXPECT_EQ(proxy.rowCount(), 4);
}

namespace {

// root
//   Alpha
//     Beta
//       needle
//     Gamma
//   Delta
TreeModel* sampleTree()
{
    // The caller owns the returned model; the tests put it in a unique_ptr.
    auto* model = new TreeModel;
    auto* alpha = new TreeModelItem(QStringLiteral("Alpha"));
    auto* beta = new TreeModelItem(QStringLiteral("Beta"));
    beta->appendChild(new TreeModelItem(QStringLiteral("needle")));
    alpha->appendChild(beta);
    alpha->appendChild(new TreeModelItem(QStringLiteral("Gamma")));
    model->rootItem()->appendChild(alpha);
    model->rootItem()->appendChild(new TreeModelItem(QStringLiteral("Delta")));
    return model;
}

} // namespace

TEST(SortFilterProxyModel, KeepsTheAncestorsOfMatchingRowsAndTheChildrenOfTheRoot)
{
    std::unique_ptr<TreeModel> source(sampleTree());
    SortFilterProxyModel proxy;
    proxy.setSourceModel(source.get());
    // Only "needle" holds n, d and l in that order. Alpha and Beta stay because they lead to it,
    // while Gamma and Delta, which have no match below them, go.
    proxy.setFilterString(QStringLiteral("ndl"));
    ASSERT_EQ(proxy.rowCount(), 1);
    const QModelIndex alpha = proxy.index(0, 0);
    EXPECT_EQ(alpha.data().toString(), QStringLiteral("Alpha"));
    ASSERT_EQ(proxy.rowCount(alpha), 1);
    const QModelIndex beta = proxy.index(0, 0, alpha);
    EXPECT_EQ(beta.data().toString(), QStringLiteral("Beta"));
    EXPECT_EQ(titleAt(&proxy, 0, beta), QStringLiteral("needle"));

    // Direct children of the root index stay whatever the pattern.
    proxy.setRoot(source->index(0, 0));
    // No title contains a z, so whatever still shows is there because of the root alone.
    proxy.setFilterString(QStringLiteral("zzz"));
    ASSERT_EQ(proxy.rowCount(), 1);
    // The two rows are Beta and Gamma, the direct children of Alpha.
    EXPECT_EQ(proxy.rowCount(proxy.index(0, 0)), 2);

    // Every column of a tree is its one column.
    proxy.setRoot(QModelIndex());
    // In Qt's filter models, -1 as the key column means that all columns are searched.
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterString(QStringLiteral("dlt"));
    // Resetting the root takes away the protection of Alpha's children. No row in that branch
    // contains d, l and t in order, so the whole branch disappears and Delta is left.
    ASSERT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(titleAt(&proxy, 0), QStringLiteral("Delta"));
}

namespace {

// Titles whose scores against the pattern differ, mixed with ones that do not match.
QStringList mixedTitles()
{
    return {"Save All",        "Split View",       "Set Syntax",      "Show Side Bar",  "Select All",
            "Sort Lines",      "Swap Case",        "Search Files",    "Stop",           "Save",
            "Paste",           "Settings: Scheme", "Save As",         "Show Symbols",   "Spell Check",
            "Strip Spaces",    "Save Session",     "Start Recording", "Split Vertical", "Scroll Lock"};
}

} // namespace

// Holds a flat list of twenty titles behind the proxy. Each test sets a pattern first and then
// calls fuzzySort, whose argument limits how many rows are put in score order at the top.
class FuzzyOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source.reset(listModelWithTitles(mixedTitles()));
        proxy.setSourceModel(source.get());
        // With dynamic sorting on, Qt's proxy may react to changed source data by sorting again.
        // Ordering writes scores into the source, so it is turned off to leave fuzzySort in charge
        // of the order.
        proxy.setDynamicSortFilter(false);
    }

    // Reads the scores through the proxy, so they come in shown order rather than source order.
    std::vector<double> shownScores()
    {
        std::vector<double> scores;
        for (int r = 0; r < proxy.rowCount(); ++r)
            scores.push_back(proxy.index(r, 0).data(ScoreRole).toDouble());
        return scores;
    }

    // Declared before the proxy so that it is destroyed after it.
    std::unique_ptr<ListModel> source;
    SortFilterProxyModel proxy;
};

TEST_F(FuzzyOrder, TheBestRowsComeFirstAndTheRestKeepSourceOrder)
{
    proxy.setFilterString(QStringLiteral("s"));
    const int n = proxy.rowCount();
    // Every title contains an s, so the pattern hides nothing and the test sees the effect of
    // ordering alone.
    ASSERT_EQ(n, 20);
    proxy.fuzzySort(9);

    // The scores the proxy wrote into the source are the matcher's own.
    FuzzyMatcher matcher(std::string("s"), FuzzyMatcher::Lists);
    std::vector<double> expected;
    for (int r = 0; r < source->rowCount(); ++r) {
        const double score = matcher.score(titleAt(source.get(), r));
        EXPECT_EQ(source->index(r, 0).data(ScoreRole).toDouble(), score);
        expected.push_back(score);
    }
    // Sorting through reverse iterators leaves the vector in descending order.
    std::sort(expected.rbegin(), expected.rend());

    const std::vector<double> shown = shownScores();
    // Scores are compared rather than titles, because rows with equal scores could trade places
    // without being wrong.
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(shown[r], expected[r]) << r;
    // Rows 9..19 are the others, in source order.
    int previous = -1;
    // Source rows that strictly rise prove both that the rest kept its order and that no row is
    // repeated there.
    for (int r = 9; r < n; ++r) {
        const int sourceRow = proxy.mapToSource(proxy.index(r, 0)).row();
        EXPECT_GT(sourceRow, previous);
        previous = sourceRow;
    }
}

TEST_F(FuzzyOrder, FewerRowsThanTheLimitAreAllOrderedByScore)
{
    // Six titles contain s followed by v, such as "Save" and "Split View". That is more than one,
    // so there is an order to check, and fewer than the limit of nine.
    proxy.setFilterString(QStringLiteral("sv"));
    ASSERT_GT(proxy.rowCount(), 1);
    ASSERT_LT(proxy.rowCount(), 9);
    proxy.fuzzySort(9);
    const std::vector<double> shown = shownScores();
    // Read backwards, the scores must ascend, which means that they descend from the first row to
    // the last.
    EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend()));
    // The last row has the lowest score, so this shows that every row scored above zero.
    EXPECT_GT(shown.back(), 0.0);
}

TEST_F(FuzzyOrder, MappingsSelectionsAndPersistentIndexesAgreeWithTheShownOrder)
{
    proxy.setFilterString(QStringLiteral("sa"));
    // Each persistent index is stored with its title before ordering, so that afterwards it can be
    // checked to follow its row instead of its old position.
    std::vector<std::pair<QPersistentModelIndex, QString>> held;
    for (int r = 0; r < proxy.rowCount(); ++r)
        held.emplace_back(proxy.index(r, 0), titleAt(&proxy, r));
    QItemSelectionModel selection(&proxy);
    selection.setCurrentIndex(proxy.index(0, 0), QItemSelectionModel::ClearAndSelect);
    const QString selectedTitle = selection.currentIndex().data().toString();

    proxy.fuzzySort(3);
    ASSERT_TRUE(proxy.hasFuzzyOrder());
    // A later source row wins and moves above rows that come before it in the source.
    ASSERT_GT(proxy.mapToSource(proxy.index(0, 0)).row(), 0);
    // Each shown row is mapped to the source and back. Both directions must use the fuzzy order,
    // or the row would show one title and map to another.
    for (int r = 0; r < proxy.rowCount(); ++r) {
        const QModelIndex shown = proxy.index(r, 0);
        const QModelIndex sourceIndex = proxy.mapToSource(shown);
        EXPECT_EQ(sourceIndex.data().toString(), shown.data().toString());
        EXPECT_EQ(proxy.mapFromSource(sourceIndex), shown) << r;
    }
    // A row picked through the source shows that row's data.
    const QModelIndex save = proxy.mapFromSource(source->index(9, 0));
    // Row 9 of mixedTitles() is "Save", and it contains "sa", so it is visible under this pattern.
    EXPECT_EQ(save.data().toString(), QStringLiteral("Save"));
    int moved = 0;
    for (size_t before = 0; before < held.size(); ++before) {
        EXPECT_EQ(held[before].first.data().toString(), held[before].second);
        // The comparison adds 1 for each index whose row number changed.
        moved += held[before].first.row() != static_cast<int>(before);
    }
    // Without at least one moved row, the checks on the persistent indexes would pass even if
    // nothing had been ordered.
    EXPECT_GT(moved, 0);
    // The selection has to follow its row as well, so the title is compared and not the row
    // number.
    EXPECT_EQ(selection.currentIndex().data().toString(), selectedTitle);
    EXPECT_TRUE(selection.isSelected(selection.currentIndex()));
}

TEST_F(FuzzyOrder, ANewFilterOrASourceResetDropsTheOrder)
{
    // True when source rows strictly rise from top to bottom, which is the order the proxy shows
    // without fuzzySort.
    auto plainOrder = [&] {
        for (int r = 1; r < proxy.rowCount(); ++r)
            if (proxy.mapToSource(proxy.index(r, 0)).row() <= proxy.mapToSource(proxy.index(r - 1, 0)).row())
                return false;
        return true;
    };
    proxy.setFilterString(QStringLiteral("s"));
    proxy.fuzzySort(9);
    // Confirms that ordering did move rows; otherwise the checks below would hold without anything
    // being dropped.
    ASSERT_FALSE(plainOrder());
    // Setting the same pattern again also drops the order, so callers must run fuzzySort after
    // each call to setFilterString.
    proxy.setFilterString(QStringLiteral("s"));
    EXPECT_TRUE(plainOrder());

    proxy.fuzzySort(9);
    // The same titles are loaded again and the pattern "s" stays in force, so all 20 rows still
    // match and only the order is lost.
    source->setRows(rowsWithTitles(mixedTitles()));
    EXPECT_FALSE(proxy.hasFuzzyOrder());
    EXPECT_EQ(proxy.rowCount(), 20);
    EXPECT_TRUE(plainOrder());
}

TEST(SortFilterProxyModel, FindBestMatchWalksTheTreeAndSkipsRowsThatScoreNothing)
{
    std::unique_ptr<TreeModel> source(sampleTree());
    SortFilterProxyModel proxy;
    proxy.setSourceModel(source.get());

    proxy.setFilterString(QStringLiteral("needle"));
    // The caller provides the score to beat and the index to fill, and findBestMatch updates both
    // through references. They have to be set back before another search, as is done further down.
    double best = 0.0;
    QModelIndex bestIndex;
    // Three rows are visible, namely Alpha, Beta and needle, yet the call returns 1 and picks the
    // row two levels down.
    EXPECT_EQ(proxy.findBestMatch(QModelIndex(), best, bestIndex), 1);
    EXPECT_EQ(bestIndex.data().toString(), QStringLiteral("needle"));
    EXPECT_GT(best, 0.0);

    // Every visible row scores 0.0 when the root's children stay shown without matching.
    proxy.setRoot(source->index(0, 0));
    proxy.setFilterString(QStringLiteral("zzz"));
    best = 0.0;
    bestIndex = QModelIndex();
    proxy.findBestMatch(QModelIndex(), best, bestIndex);
    // A score of 0.0 does not beat the starting score, so the index stays invalid and a caller
    // must test it before use.
    EXPECT_FALSE(bestIndex.isValid());
}
