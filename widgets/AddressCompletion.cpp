/*
 * Lists folders, scores their entries against a fuzzy pattern and orders the matches into
 * completion rows. folderEntries() returns cached listings that share their data; scoreListing()
 * relies on that sharing to recognise a listing it has seen and to try only the earlier matches.
 * Matches pass through CompletionScorer::score() and keep() and pile up until takeRows() ranks
 * them, appends them to the rows and empties the pile. The matcher is held by reference and must
 * outlive the scorer.
 */
#include "widgets/AddressCompletion.h"

#include "regex/FuzzyMatcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace {

struct KindInfo {
    const char* label;
    double weight;
};

// Kinds 5 and 6 share label and weight with 2 and 3, but lie above the file-system range, so
// score() does not add their file name. The labels are only marked for translation here;
// takeRows() translates them. An unknown kind has no label and a neutral weight.
KindInfo kindInfo(int kind)
{
    switch (kind) {
    case 0: return {QT_TRANSLATE_NOOP("AddressBar", "Disk"), 1.0};
    case 1: return {QT_TRANSLATE_NOOP("AddressBar", "Current Dir"), 1.3};
    case 2: return {QT_TRANSLATE_NOOP("AddressBar", "Opened"), 1.5};
    case 3: return {QT_TRANSLATE_NOOP("AddressBar", "Recent"), 1.3};
    case 4: return {QT_TRANSLATE_NOOP("AddressBar", "History"), 1.1};
    case 5: return {QT_TRANSLATE_NOOP("AddressBar", "Opened"), 1.5};
    case 6: return {QT_TRANSLATE_NOOP("AddressBar", "Recent"), 1.3};
    default: return {nullptr, 1.0};
    }
}

struct CachedListing {
    QDateTime modified;
    QStringList entries;
};

const int kBest = 9;
const int kMaxRows = 9999;

// Rows show locations trimmed; nearly all come without spaces around them.
const QString& trimInPlace(QString& text)
{
    // at() reads without detaching the text from the listing it shares its characters with.
    if (!text.isEmpty() && (text.at(0).isSpace() || text.at(text.size() - 1).isSpace()))
        text = text.trimmed();
    return text;
}

// Paths ordered as their case-folded forms are. Folding works character by character, so a
// path folds as its folder part and its name do, and the folder, shared by most paths, is
// folded once.
class FoldedPaths
{
public:
    // A key is only meaningful to the FoldedPaths that made it, since folder indexes that object's
    // tables.
    struct Key {
        int32_t folder; // index into m_folded
        QString name;   // folded
        int32_t index;  // the caller's
    };

    Key key(const QString& path, int32_t index)
    {
        // "/usr/lib/a" splits into "/usr/lib/" and "a". Without a separator the split is 0: the
        // folder is empty and the whole path is the name.
        const int split = path.lastIndexOf(QDir::separator()) + 1;
        const QStringView folder = QStringView(path).left(split);
        // Consecutive paths often lie in the same folder; comparing with the last one spares them
        // the hash lookup.
        if (m_last < 0 || m_raw[size_t(m_last)] != folder) {
            const auto known = m_ids.constFind(folder);
            if (known != m_ids.constEnd()) {
                m_last = *known;
            } else {
                m_last = int32_t(m_raw.size());
                m_raw.push_back(folder.toString());
                m_folded.push_back(m_raw.back().toCaseFolded());
                // The view reads the stored copy, whose characters stay put.
                m_ids.insert(QStringView(m_raw.back()), m_last);
            }
        }
        return {m_last, path.mid(split).toCaseFolded(), index};
    }

    bool less(const Key& a, const Key& b) const
    {
        // With the same folder only the names can differ. Different indexes may still fold to the
        // same text, as "/A/" and "/a/" do, which the joined comparison covers.
        if (a.folder == b.folder)
            return a.name < b.name;
        return joinedLess(m_folded[size_t(a.folder)], a.name, m_folded[size_t(b.folder)], b.name);
    }

private:
    // Whether a1 + a2 sorts before b1 + b2, unit by unit, without joining them.
    static bool joinedLess(const QString& a1, const QString& a2, const QString& b1, const QString& b2)
    {
        // Comparing folders alone would not give path order, as one can be the start of another:
        // "/a/" + "z" against "/a/b/" + "c" is decided at the fourth character, where "b" sorts
        // before "z".
        const int a = a1.size() + a2.size();
        const int b = b1.size() + b2.size();
        for (int i = 0; i < std::min(a, b); ++i) {
            const QChar x = i < a1.size() ? a1.at(i) : a2.at(i - a1.size());
            const QChar y = i < b1.size() ? b1.at(i) : b2.at(i - b1.size());
            if (x != y)
                return x < y;
        }
        return a < b;
    }

    std::vector<QString> m_raw;
    std::vector<QString> m_folded;
    QHash<QStringView, int32_t> m_ids;
    int32_t m_last = -1;
};

} // namespace

// The pattern "/usr/lo" gives a shared length of 5, one without a separator gives 0. It is
// computed once, so the matcher's pattern must not change while the scorer is in use.
CompletionScorer::CompletionScorer(FuzzyMatcher& matcher)
    : m_matcher(matcher)
    , m_shared(matcher.patternText().lastIndexOf(QDir::separator()) + 1)
{
}

double CompletionScorer::score(const QString& location, int kind)
{
    double score = m_shared > 0 ? m_matcher.scoreSharing(location, m_shared) : m_matcher.score(location);
    if (score <= 0)
        return 0;
    // Asked before the file name is scored with the same matcher, so that the answer concerns the
    // whole location.
    const bool exact = m_matcher.wholeMatch();
    const bool fileSystem = (kind & 0xff) <= 3;
    if (fileSystem) {
        const int last = location.lastIndexOf(QDir::separator());
        // A name shorter than the pattern cannot match it.
        if (last >= 0 && location.size() - last - 1 >= m_matcher.patternText().size())
            score += m_matcher.score(location.mid(last + 1));
    }
    // An exact match replaces the kind's weight rather than multiplying it. A current folder entry
    // scoring 2 as a path and 3 as a name gets (2 + 3) * 1.3 = 6.5, or 50 when exact.
    return score * (exact ? 10.0 : kindInfo(kind).weight);
}

void CompletionScorer::keep(double score, const QString& location, int kind)
{
    if (score > 0)
        m_kept.push_back({score, location, kind});
}

void CompletionScorer::takeRows(ListModelData& rows)
{
    const size_t n = m_kept.size();
    // The best by score, ties in the order offered: a stable sort, done on the part kept only.
    struct Ranked {
        double score;
        int32_t index;
    };
    std::vector<Ranked> ranked(n);
    for (size_t i = 0; i < n; ++i)
        ranked[i] = {m_kept[i].score, int32_t(i)};
    const auto better = [](const Ranked& a, const Ranked& b) {
        // The index breaks ties, so no two elements are equal and the unstable algorithms below
        // still give a fixed order: scores 5, 7, 5 come out as indexes 1, 0, 2.
        return a.score > b.score || (a.score == b.score && a.index < b.index);
    };
    const size_t kept = std::min<size_t>(n, kMaxRows);
    // Moves the best 9999 to the front without sorting the remainder. Of 12000 candidates 2001 are
    // dropped, 9 stay in score order and 9990 go into path order.
    if (kept < n)
        std::nth_element(ranked.begin(), ranked.begin() + kept, ranked.end(), better);
    ranked.resize(kept);
    std::sort(ranked.begin(), ranked.end(), better);

    const size_t best = std::min<size_t>(kept, kBest);
    FoldedPaths folded;
    std::vector<FoldedPaths::Key> rest;
    rest.reserve(kept - best);
    for (size_t i = best; i < kept; ++i) {
        QString& location = m_kept[size_t(ranked[i].index)].location;
        // Trimmed before the key is made, because leading spaces would otherwise decide the path
        // order.
        trimInPlace(location);
        rest.push_back(folded.key(location, ranked[i].index));
    }
    std::sort(rest.begin(), rest.end(), [&](const FoldedPaths::Key& a, const FoldedPaths::Key& b) { return folded.less(a, b); });

    QString labels[8];
    auto append = [&](int32_t index) {
        Candidate& candidate = m_kept[size_t(index)];
        const KindInfo info = kindInfo(candidate.kind);
        ListModelRow& row = rows.append();
        // Only kinds 0 to 6 have a label, so this test also keeps other kinds from indexing
        // labels. Each label is translated once, at its first row.
        if (info.label) {
            QString& label = labels[candidate.kind];
            if (label.isEmpty())
                label = QCoreApplication::translate("AddressBar", info.label);
            row[CategoryRole] = label;
        }
        row[ScoreRole] = candidate.score;
        row[PathRole] = trimInPlace(candidate.location);
        row[KindRole] = candidate.kind;
    };
    rows.rows.reserve(rows.rows.size() + kept);
    for (size_t i = 0; i < best; ++i)
        append(ranked[i].index);
    for (const FoldedPaths::Key& entry : rest)
        append(entry.index);
    // Cleared last, since append() reads the candidates through their indexes.
    m_kept.clear();
}

void scoreListing(CompletionScorer& scorer, FuzzyMatcher& matcher, const QStringList& listing, int kind,
                  ListingMatches& memo, const std::function<bool(const QString&)>& skip)
{
    // Narrowing needs the same mode, the very same shared listing and a pattern that extends the
    // last: "do" to "doc" qualifies, "doc" to "do" scans everything again. The memo holds its
    // listing, so that data cannot be freed and its address reused by another.
    const bool narrow = memo.mode == matcher.mode() && memo.listing.isSharedWith(listing)
                        && matcher.patternText().startsWith(memo.pattern);
    std::vector<int32_t> candidates;
    if (narrow)
        candidates.swap(memo.matched);
    memo.listing = listing;
    memo.pattern = matcher.patternText();
    memo.mode = matcher.mode();
    memo.matched.clear();
    auto offer = [&](int32_t i) {
        const QString& entry = listing.at(i);
        // Scoring comes before skip(), which is thus asked about matching entries only.
        const double score = scorer.score(entry, kind);
        if (score <= 0)
            return;
        // Entries skipped now still match, and may be offered for a longer pattern.
        memo.matched.push_back(i);
        if (!skip(entry))
            scorer.keep(score, entry, kind);
    };
    if (narrow) {
        for (const int32_t i : candidates)
            offer(i);
    } else {
        for (int32_t i = 0; i < listing.size(); ++i)
            offer(i);
    }
}

QStringList folderEntries(const QString& folder)
{
    // One cache serves all callers and has no lock, so calls must stay on one thread. Its key is
    // the absolute path, so both spellings of the separator find the same listing.
    static QHash<QString, CachedListing> cache;
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable())
        return QStringList();
    const QDateTime modified = info.lastModified();
    auto it = cache.find(info.absoluteFilePath());
    // A hit hands out the cached list itself, sharing its data, which the isSharedWith() tests
    // depend on. An invalid modification time never counts as a hit.
    if (it != cache.end() && it->modified == modified && modified.isValid())
        return it->entries;
    QStringList entries;
    QDirIterator iterator(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (iterator.hasNext())
        entries.append(QDir::toNativeSeparators(iterator.next()));
    // Folders that change while they are listed are read again next time.
    if (QFileInfo(folder).lastModified() == modified)
        cache.insert(info.absoluteFilePath(), {modified, entries});
    return entries;
}
