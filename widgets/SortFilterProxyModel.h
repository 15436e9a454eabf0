#pragma once
#include "widgets/ItemRoles.h"

#include <QSortFilterProxyModel>
#include <QString>
#include <memory>
#include <vector>

class FuzzyMatcher;
class ListModel;
class ListModelData;

// Accepts a text that contains the pattern's characters in order, ignoring case.
struct SubsequenceFilter
{
    QString pattern; // lower-cased
    int32_t length = 0;

    void setText(const QString& text);
    bool matches(const QString& candidate) const;
};

// Hides the rows whose text does not contain the filter text as a subsequence (keeping the
// ancestors of matching rows), and on request moves the rows that score best against the
// filter text to the top of a list while the others keep their source order.
//
// Recursive filtering is on for every source but a flat ListModel, which has no descendants.
// The fuzzy order is a real sort of the proxy, so mapFromSource, selections and persistent
// indexes follow the rows as they are shown.
class SortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SortFilterProxyModel(QObject* parent = nullptr);
    ~SortFilterProxyModel() override;

    // Drops the fuzzy order and filters by text (lower-cased for the filter, as typed for the
    // scorer).
    void setFilterString(const QString& text);
    // Scores every top-level row's title into ScoreRole, then shows the `limit` best rows
    // first by descending score and the rest in filtered source order.
    void fuzzySort(int limit);
    // Depth-first walk under parent: the first row scoring strictly above best becomes
    // bestIndex. Returns the number of rows directly under parent.
    int findBestMatch(const QModelIndex& parent, double& best, QModelIndex& bestIndex);

    // A source index whose direct children are always accepted.
    void setRoot(const QModelIndex& sourceIndex) { m_root = sourceIndex; }
    QModelIndex root() const { return m_root; }
    FuzzyMatcher& matcher() { return *m_matcher; }
    // The matcher, for an item delegate to highlight with the pattern compiled here.
    const std::shared_ptr<FuzzyMatcher>& sharedMatcher() const { return m_matcher; }
    bool hasFuzzyOrder() const { return !m_rank.empty(); }

    void setSourceModel(QAbstractItemModel* model) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private slots:
    void resetInternalData();

private:
    bool rowTextMatches(int sourceRow, const QModelIndex& sourceParent) const;
    void dropFuzzyOrder();
    // The source's row store when the source is a ListModel, read directly on the paths that
    // visit every row; null otherwise.
    ListModelData* listRows() const;

    ListModel* m_listSource = nullptr; // compared with sourceModel(), never used once replaced
    QPersistentModelIndex m_root;
    // Rank of each top-level source row in the fuzzy order (its place among the best rows),
    // or INT32_MAX for rows that keep their source order; empty when no fuzzy order is set.
    std::vector<int32_t> m_rank;
    SubsequenceFilter m_filter;
    std::shared_ptr<FuzzyMatcher> m_matcher;
};
