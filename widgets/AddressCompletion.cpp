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

} // namespace

void addCompletionRow(ListModelData& rows, FuzzyMatcher& matcher, const QString& location, int kind)
{
    double score = matcher.score(location);
    const bool exact = matcher.wholeMatch();
    if (score <= 0)
        return;
    const bool fileSystem = (kind & 0xff) <= 3;
    const QChar separator = QDir::separator();
    if (fileSystem) {
        const int last = location.lastIndexOf(separator);
        if (last >= 0)
            score += matcher.score(location.mid(last + 1));
    }
    const KindInfo info = kindInfo(kind);
    const double weight = exact ? 10.0 : info.weight;
    ListModelRow& row = rows.append();
    if (info.label)
        row[CategoryRole] = QCoreApplication::translate("AddressBar", info.label);
    row[ScoreRole] = score * weight;
    row[PathRole] = location.trimmed();
    row[KindRole] = kind;
}

QStringList folderEntries(const QString& folder)
{
    static QHash<QString, CachedListing> cache;
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable())
        return QStringList();
    const QDateTime modified = info.lastModified();
    auto it = cache.find(info.absoluteFilePath());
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

void orderCompletionRows(ListModelData& rows)
{
    const int n = rows.size();
    if (n == 0)
        return;
    // Keys are read once: the rows are maps of variants.
    struct Keyed {
        double score;
        QString folded;
        std::unique_ptr<ListModelRow> row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(n);
    for (auto& row : rows.rows) {
        auto it = row->find(ScoreRole);
        keyed.push_back({it == row->end() ? 0.0 : it->second.toDouble(), QString(), std::move(row)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.score > b.score; });
    if (int(keyed.size()) > kMaxRows)
        keyed.resize(kMaxRows);
    const int k = std::min(n, kBest);
    for (auto it = keyed.begin() + k; it != keyed.end(); ++it) {
        auto path = it->row->find(PathRole);
        it->folded = path == it->row->end() ? QString() : path->second.toString().toCaseFolded();
    }
    std::sort(keyed.begin() + k, keyed.end(), [](const Keyed& a, const Keyed& b) { return a.folded < b.folded; });
    rows.rows.clear();
    for (Keyed& entry : keyed)
        rows.rows.push_back(std::move(entry.row));
}
