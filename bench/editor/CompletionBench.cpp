// The completion popup with 50,000 entries: showing the list, and filtering it again for each
// typed character (the producer's fuzzy filter plus showing the smaller list). The peer, in the
// same binary: a plain list view over a string model given the same rows and the same filter by
// prefix and sized by its first row, the least any list of these entries costs. Times are for six
// keystrokes.
//
// Snippets: expanding a 20-field template at 1,000 carets, undone outside the timing. The peer:
// replacing the same carets by the already expanded text in one step.
#include "BenchApplication.h"
#include "document/CompletionList.h"
#include "document/Document.h"
#include "editor/CompletionListRef.h"
#include "editor/EngineMessages.h"
#include "regex/FuzzyMatcher.h"
#include "support/HeadlessEngine.h"

#include <QListView>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Entries = 50000;
const char* const Keystrokes[] = {"c", "co", "com", "comp", "compu", "comput"};

const std::vector<QString>& entryTexts()
{
    static const std::vector<QString> texts = [] {
        static const char* const stems[] = {"compute", "complete", "count", "convert", "create", "cursor", "column"};
        std::vector<QString> all;
        all.reserve(Entries);
        for (int i = 0; i < Entries; ++i)
            all.push_back(QString("%1%2Value%3").arg(stems[i % 7]).arg(i % 97).arg(i));
        return all;
    }();
    return texts;
}

// The producer's work for one keystroke: every entry that fuzzily matches the prefix.
CompletionListRef filteredList(const std::string& prefix, int64_t position)
{
    FuzzyMatcher matcher(prefix, FuzzyMatcher::Completion);
    auto list = std::make_shared<CompletionList>();
    list->position = position;
    list->prefix = QByteArray::fromStdString(prefix);
    list->prefixLength = int32_t(prefix.size());
    for (const QString& text : entryTexts()) {
        const int value = prefix.empty() ? 1 : matcher.matchText(text);
        if (value >= 2 || prefix.empty())
            list->items.emplace_back(text, QByteArray(), 0, 1, uint32_t(value));
    }
    return list;
}

std::unique_ptr<HeadlessEngine> completionEngine()
{
    ensureApplication();
    auto engine = std::make_unique<HeadlessEngine>();
    engine->document()->InsertString(0, "x = c");
    engine->SetEmptySelection(SelectionPosition(5));
    return engine;
}

void BM_ShowCompletionList50000(benchmark::State& state)
{
    auto engine = completionEngine();
    for (auto _ : state) {
        state.PauseTiming();
        CompletionListRef list = filteredList("", 5);
        state.ResumeTiming();
        engine->send(Message::showCompletionList, QVariant::fromValue(list));
        benchmark::DoNotOptimize(engine->send(Message::completionIndex));
    }
    state.counters["rows"] = Entries;
}

void BM_FilterCompletionListPerKeystroke(benchmark::State& state)
{
    auto engine = completionEngine();
    size_t shownRows = 0;
    for (auto _ : state) {
        for (const char* prefix : Keystrokes) {
            CompletionListRef list = filteredList(prefix, 5);
            shownRows = list->items.size();
            engine->send(Message::showCompletionList, QVariant::fromValue(list));
        }
    }
    state.counters["keystrokes"] = std::size(Keystrokes);
    state.counters["lastRows"] = double(shownRows);
}

// The peer: a plain list view shown with the same rows, filtered by prefix.
void BM_PlainListViewPerKeystroke(benchmark::State& state)
{
    ensureApplication();
    QListView view;
    QStringListModel model;
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.show();
    for (auto _ : state) {
        for (const char* prefix : Keystrokes) {
            const QString typed = QString::fromLatin1(prefix);
            QStringList rows;
            for (const QString& text : entryTexts()) {
                if (text.startsWith(typed, Qt::CaseInsensitive))
                    rows.push_back(text);
            }
            model.setStringList(rows);
            view.setCurrentIndex(model.index(0));
            benchmark::DoNotOptimize(view.sizeHintForRow(0));
        }
    }
    state.counters["keystrokes"] = std::size(Keystrokes);
}

constexpr int Carets = 1000;

QByteArray twentyFields()
{
    QByteArray text;
    for (int i = 1; i <= 20; ++i)
        text += QByteArray("${") + QByteArray::number(i) + ":field" + QByteArray::number(i) + "} ";
    return text;
}

std::unique_ptr<HeadlessEngine> caretsEngine()
{
    ensureApplication();
    auto engine = std::make_unique<HeadlessEngine>();
    std::string text;
    for (int i = 0; i < Carets; ++i)
        text += "line of text\n";
    engine->document()->InsertString(0, text);
    engine->document()->DeleteUndoHistory();
    return engine;
}

void caretPerLine(HeadlessEngine& engine)
{
    Selection& selection = engine.selection();
    selection.SetSelection(SelectionRange(int64_t(12)));
    for (int64_t i = 1; i < Carets; ++i)
        selection.AddSelection(SelectionRange(i * 13 + 12));
}

void BM_ExpandSnippetAt1000Carets(benchmark::State& state)
{
    auto engine = caretsEngine();
    const QByteArray snippet = twentyFields();
    for (auto _ : state) {
        state.PauseTiming();
        caretPerLine(*engine);
        state.ResumeTiming();
        engine->send(Message::expandSnippet, snippet);
        state.PauseTiming();
        engine->send(Message::cancelSnippet);
        engine->Undo(1);
        state.ResumeTiming();
    }
    state.counters["carets"] = Carets;
}

// The peer: the expanded text written at the same carets in one step, without fields.
void BM_ReplaceAt1000CaretsWithExpandedText(benchmark::State& state)
{
    auto engine = caretsEngine();
    QByteArray expanded;
    for (int i = 1; i <= 20; ++i)
        expanded += "field" + QByteArray::number(i) + " ";
    for (auto _ : state) {
        state.PauseTiming();
        caretPerLine(*engine);
        state.ResumeTiming();
        engine->ReplaceSelection(expanded.constData(), expanded.size(), false);
        state.PauseTiming();
        engine->Undo(1);
        state.ResumeTiming();
    }
    state.counters["carets"] = Carets;
}

} // namespace

BENCHMARK(BM_ShowCompletionList50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterCompletionListPerKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListViewPerKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandSnippetAt1000Carets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAt1000CaretsWithExpandedText)->Unit(benchmark::kMillisecond);
