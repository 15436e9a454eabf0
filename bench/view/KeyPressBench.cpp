// A printable key pressed in the editor widget on a 100 MB document, through the widget's key
// handler into the engine (the widget is not shown: painting is excluded). Every iteration types
// one character and undoes it, so the document stays the same size. The p99 of the key press
// alone is reported in microseconds. The peer, in the same binary: the same character given to
// the engine's typing entry directly, the cost without the widget.
#include "../editor/BenchApplication.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <benchmark/benchmark.h>

#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int64_t DocumentBytes = 100 * 1024 * 1024;

EngineEditBase* sharedEditor()
{
    static EngineEditBase* editor = [] {
        ensureApplication();
        auto* made = new EngineEditBase;
        made->resize(800, 600);
        QByteArray line(99, 'x');
        line += '\n';
        QByteArray text;
        text.reserve(int(DocumentBytes));
        while (text.size() < DocumentBytes)
            text += line;
        Document* document = made->engine()->document();
        document->SetCollectingUndo(false);
        document->InsertText(0, text.constData(), text.size());
        document->SetCollectingUndo(true);
        const int64_t middle = DocumentBytes / 2;
        made->send(Message::selectRange, qlonglong(middle), qlonglong(middle));
        return made;
    }();
    return editor;
}

template <typename Press>
void measure(benchmark::State& state, Press press)
{
    EngineEditBase* editor = sharedEditor();
    std::vector<double> micros;
    micros.reserve(100000);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        press(editor);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        editor->send(Message::undo); // undo
        state.ResumeTiming();
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}

void BM_KeyPressThroughWidget_100MB(benchmark::State& state)
{
    measure(state, [](EngineEditBase* editor) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(editor, &key);
    });
}
BENCHMARK(BM_KeyPressThroughWidget_100MB)->Unit(benchmark::kMicrosecond);

void BM_EngineTypingPeer_100MB(benchmark::State& state)
{
    measure(state, [](EngineEditBase* editor) { editor->engine()->InsertTypedText("a", 1); });
}
BENCHMARK(BM_EngineTypingPeer_100MB)->Unit(benchmark::kMicrosecond);

} // namespace
