#include "widgets/SortFilterProxyModel.h"

#include "regex/FuzzyMatcher.h"
#include "widgets/ListModel.h"
#include "base/TreeModel.h"

#include <algorithm>
#include <climits>
#include <numeric>

void SubsequenceFilter::setText(const QString& text)
{
    pattern = text.toLower();
    length = pattern.size();
}

bool SubsequenceFilter::matches(const QString& candidate) const
{
    if (length == 0)
        return true;
    const int32_t size = candidate.size();
    if (size < length)
        return false;
    const QChar* text = candidate.constData();
    const QChar* wanted = pattern.constData();
    // Case folding one character at a time; ASCII, which most titles are, without a table
    // lookup.
    auto lower = [](QChar ch) -> ushort {
        const ushort u = ch.unicode();
        if (u < 128)
            return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
        return ch.toLower().unicode();
    };
    int32_t p = 0;
    for (int32_t i = 0; i < length; ++i) {
        const ushort c = wanted[i].unicode();
        while (p < size && lower(text[p]) != c)
            ++p;
        if (p == size)
            return false;
        ++p;
    }
    return true;
}

SortFilterProxyModel::SortFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_matcher(std::make_shared<FuzzyMatcher>(FuzzyMatcher::Lists))
{
    setRecursiveFilteringEnabled(true);
    // Qt invokes resetInternalData by name at the end of every reset of this proxy.
}

SortFilterProxyModel::~SortFilterProxyModel() = default;

void SortFilterProxyModel::setSourceModel(QAbstractItemModel* model)
{
    m_listSource = qobject_cast<ListModel*>(model);
    // A flat list has no descendants to accept a row for it; looking for them costs an index
    // and a row count per rejected row.
    setRecursiveFilteringEnabled(!m_listSource);
    QSortFilterProxyModel::setSourceModel(model);
}

ListModelData* SortFilterProxyModel::listRows() const
{
    if (!m_listSource || sourceModel() != m_listSource)
        return nullptr;
    return const_cast<ListModelData*>(m_listSource->rows());
}

void SortFilterProxyModel::resetInternalData()
{
    QSortFilterProxyModel::resetInternalData();
    // A sort column left set meanwhile only ever sorts by source row once the ranks are gone.
    m_rank.clear();
    m_root = QPersistentModelIndex();
}

void SortFilterProxyModel::dropFuzzyOrder()
{
    m_rank.clear();
    if (sortColumn() >= 0)
        sort(-1);
}

void SortFilterProxyModel::setFilterString(const QString& text)
{
    dropFuzzyOrder();
    m_filter.setText(text);
    m_matcher->setPattern(text.toStdString());
    invalidate();
}

bool SortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_root.isValid() && m_root == sourceParent)
        return true;
    if (m_filter.length == 0)
        return true;
    return rowTextMatches(sourceRow, sourceParent);
}

bool SortFilterProxyModel::rowTextMatches(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return false;
    const int column = filterKeyColumn();
    const int role = filterRole();
    if (column == -1) {
        const int columns = qobject_cast<const TreeModel*>(source) ? 1 : source->columnCount(sourceParent);
        for (int c = 0; c < columns; ++c)
            if (m_filter.matches(source->index(sourceRow, c, sourceParent).data(role).toString()))
                return true;
        return false;
    }
    // A list's rows are read straight from its store (an icon name is not the text the
    // model shows, so that role goes through the model).
    if (const ListModelData* rows = listRows(); rows && column == 0 && role != IconRole && !sourceParent.isValid()) {
        if (sourceRow < 0 || sourceRow >= rows->size())
            return true;
        const ListModelRow& row = *rows->rows[sourceRow];
        const auto it = row.find(role);
        return m_filter.matches(it == row.end() ? QString() : it->second.toString());
    }
    const QModelIndex index = source->index(sourceRow, column, sourceParent);
    if (!index.isValid())
        return true;
    return m_filter.matches(index.data(role).toString());
}

bool SortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const int32_t l = left.row();
    const int32_t r = right.row();
    if (!m_rank.empty() && !left.parent().isValid()) {
        const int32_t rankLeft = static_cast<size_t>(l) < m_rank.size() ? m_rank[l] : INT32_MAX;
        const int32_t rankRight = static_cast<size_t>(r) < m_rank.size() ? m_rank[r] : INT32_MAX;
        if (rankLeft != rankRight)
            return rankLeft < rankRight;
    }
    return l < r;
}

void SortFilterProxyModel::fuzzySort(int limit)
{
    QAbstractItemModel* source = sourceModel();
    m_rank.clear();
    if (!source)
        return;
    const int n = rowCount();
    struct Scored
    {
        double score;
        int32_t sourceRow;
    };
    std::vector<Scored> scored;
    scored.reserve(n);
    ListModelData* rows = listRows();
    for (int i = 0; i < n; ++i) {
        const QModelIndex sourceIndex = mapToSource(index(i, 0));
        const int sourceRow = sourceIndex.row();
        double score;
        if (rows && sourceRow < rows->size()) {
            ListModelRow& row = *rows->rows[sourceRow];
            const auto title = row.find(TitleRole);
            score = m_matcher->score(title == row.end() ? QString() : title->second.toString());
            row[ScoreRole] = score; // what ListModel::setData does, without the lookups
        } else {
            score = m_matcher->score(sourceIndex.data(TitleRole).toString());
            source->setData(sourceIndex, score, ScoreRole);
        }
        scored.push_back({score, sourceRow});
    }
    const int k = std::max(0, std::min(n, limit));
    // Ties go to the earlier source row, so equal scores keep a stable, repeatable order.
    std::partial_sort(scored.begin(), scored.begin() + k, scored.end(), [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score > b.score : a.sourceRow < b.sourceRow;
    });
    m_rank.assign(static_cast<size_t>(source->rowCount()), INT32_MAX);
    for (int i = 0; i < k; ++i)
        if (static_cast<size_t>(scored[i].sourceRow) < m_rank.size())
            m_rank[scored[i].sourceRow] = i;
    // With dynamic sorting on, sorting the same column again would be a no-op.
    if (dynamicSortFilter() && sortColumn() == 0)
        sort(-1);
    sort(0, Qt::AscendingOrder);
}

int SortFilterProxyModel::findBestMatch(const QModelIndex& parent, double& best, QModelIndex& bestIndex)
{
    const int n = rowCount(parent);
    for (int i = 0; i < n; ++i) {
        const QModelIndex idx = index(i, 0, parent);
        const double score = m_matcher->score(idx.data(TitleRole).toString());
        if (score > best) {
            best = score;
            bestIndex = idx;
        }
        if (hasChildren(idx))
            findBestMatch(idx, best, bestIndex);
    }
    return n;
}
