// Filtering a list through the fuzzy filter proxy per keystroke (2,000 actions; 50,000
// completion words) and sizing an HTML list of 50,000 rows. Peers: Qt's own proxy filtering
// by a fixed string over the same rows, and a plain list view sized by Qt's delegate.
#include "widgets/HtmlList.h"
#include "widgets/ListModel.h"
#include "widgets/SortFilterProxyModel.h"

#include <QApplication>
#include <QListView>
#include <QSortFilterProxyModel>
#include <benchmark/benchmark.h>

namespace {

void ensureApplication()
{
    // QApplication keeps references to argc and argv, so these must live as long as it does, hence
    // static.
    static int argc = 1;
    static char name[] = "velm_widgets_bench";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance())
        return;
    // A platform chosen in the environment wins; otherwise no display is needed. This must come
    // before the QApplication is constructed, because that is when the platform plugin is loaded.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

// Both tables hold ten entries, which the "% 10" indexing below relies on.
const char* const verbs[] = {"Copy", "Paste", "Select", "Toggle", "Show", "Close", "Open", "Go To", "Find", "Replace"};
const char* const nouns[] = {"Line", "Word", "Selection", "Bookmark", "Panel", "File", "Tab", "Symbol", "Block", "Case"};

// "Editor: Copy Line 17" ... the command palette's kind of titles.
QStringList actionTitles(int n)
{
    QStringList titles;
    // The verb changes with each row and the noun every ten rows: row 17 takes verb 7 and noun 1,
    // giving "Editor: Go To Word 17". The pairs repeat after 100 rows, and the number keeps the
    // titles distinct.
    for (int i = 0; i < n; ++i)
        titles << QStringLiteral("Editor: %1 %2 %3").arg(QLatin1String(verbs[i % 10]), QLatin1String(nouns[(i / 10) % 10])).arg(i);
    return titles;
}

// Identifiers as a document's words give them: camel case and underscores.
QStringList completionWords(int n)
{
    QStringList words;
    // Row 10 gives "copyWord_79190": verb 0, noun 10 / 7 = 1, and 10 * 7919. As 7919 shares no
    // factor with 100000, the suffixes don't repeat within 100,000 rows, and they arrive out of
    // order. The product stays within int up to row 271,181.
    for (int i = 0; i < n; ++i)
        words << QStringLiteral("%1%2_%3").arg(QString::fromLatin1(verbs[i % 10]).toLower(), QLatin1String(nouns[(i / 7) % 10])).arg(i * 7919 % 100000);
    return words;
}

// The caller owns the returned model; both filter loops put it in a unique_ptr declared before the
// proxy, so the proxy is destroyed first.
ListModel* modelOf(const QStringList& titles)
{
    auto* rows = new ListModelData;
    rows->rows.reserve(titles.size());
    for (const QString& title : titles)
        rows->append({{TitleRole, title}});
    auto* model = new ListModel;
    model->setRows(rows);
    return model;
}

// What the user types, one keystroke per iteration.
const QStringList keystrokes = {"c", "co", "cop", "copl", "s", "se", "sel", "t", "tg", "tgb"};

void fuzzyFilter(benchmark::State& state, const QStringList& titles)
{
    ensureApplication();
    std::unique_ptr<ListModel> model(modelOf(titles));
    SortFilterProxyModel proxy;
    proxy.setDynamicSortFilter(false);
    proxy.setSourceModel(model.get());
    int k = 0;
    int64_t shown = 0;
    for (auto _ : state) {
        // Each iteration sets the next string, ranks, then counts the rows. After "tgb" the cycle
        // starts again at "c", so the filter widens as well as narrows.
        proxy.setFilterString(keystrokes[k++ % keystrokes.size()]);
        proxy.fuzzySort(9);
        shown += proxy.rowCount();
    }
    // kAvgIterations divides the sum by the iteration count, so the counter is the mean number of
    // rows per keystroke and compares between runs of different lengths.
    state.counters["rowsShown"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kAvgIterations);
}

void qtFixedStringFilter(benchmark::State& state, const QStringList& titles)
{
    ensureApplication();
    std::unique_ptr<ListModel> model(modelOf(titles));
    QSortFilterProxyModel proxy;
    proxy.setDynamicSortFilter(false);
    // The keystrokes are lower case while the titles are capitalised, so "cop" finds "Copy" only
    // when case is ignored.
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(model.get());
    int k = 0;
    int64_t shown = 0;
    for (auto _ : state) {
        proxy.setFilterFixedString(keystrokes[k++ % keystrokes.size()]);
        shown += proxy.rowCount();
    }
    state.counters["rowsShown"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kAvgIterations);
}

void BM_FuzzyFilter_2000Actions(benchmark::State& state)
{
    fuzzyFilter(state, actionTitles(2000));
}
BENCHMARK(BM_FuzzyFilter_2000Actions)->Unit(benchmark::kMillisecond);

void BM_QtFixedStringFilter_2000Actions(benchmark::State& state)
{
    qtFixedStringFilter(state, actionTitles(2000));
}
BENCHMARK(BM_QtFixedStringFilter_2000Actions)->Unit(benchmark::kMillisecond);

void BM_FuzzyFilter_50000Completions(benchmark::State& state)
{
    fuzzyFilter(state, completionWords(50000));
}
BENCHMARK(BM_FuzzyFilter_50000Completions)->Unit(benchmark::kMillisecond);

void BM_QtFixedStringFilter_50000Completions(benchmark::State& state)
{
    qtFixedStringFilter(state, completionWords(50000));
}
BENCHMARK(BM_QtFixedStringFilter_50000Completions)->Unit(benchmark::kMillisecond);

class WordRows : public HtmlListModel
{
public:
    explicit WordRows(QStringList words)
        : m_words(std::move(words))
    {
    }
    // Zero under a valid parent keeps the list flat: rows have no children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_words.size(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The role is tested first, so the word is looked up for display only. Other roles, such
        // as font or icon, get an invalid variant, which leaves Qt's delegate at its defaults.
        return role == Qt::DisplayRole ? QVariant(m_words.at(index.row())) : QVariant();
    }
    QString itemText(const QModelIndex& index) const override { return m_words.at(index.row()); }
    QString itemDetail(const QModelIndex& index) const override
    {
        // Rows 0, 3, 6 and so on carry a detail, so the list mixes rows with and without one.
        return index.row() % 3 == 0 ? QStringLiteral("function") : QString();
    }

private:
    QStringList m_words;
};

void BM_HtmlListSizeHint_50000Rows(benchmark::State& state)
{
    ensureApplication();
    WordRows rows(completionWords(50000));
    HtmlList list;
    list.setModel(&rows);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.sizeHint());
}
BENCHMARK(BM_HtmlListSizeHint_50000Rows)->Unit(benchmark::kMillisecond);

// Qt's own list measures every row through its default delegate.
void BM_QtListViewSizeHintForColumn_50000Rows(benchmark::State& state)
{
    ensureApplication();
    // The same words as the HTML list gets, built before the timed loop.
    WordRows rows(completionWords(50000));
    struct Measured : QListView
    {
        using QListView::sizeHintForColumn;
    } list;
    list.setModel(&rows);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.sizeHintForColumn(0));
}
BENCHMARK(BM_QtListViewSizeHintForColumn_50000Rows)->Unit(benchmark::kMillisecond);

} // namespace
