// An editing key (Down, Ctrl+Right, Backspace) on a 100 MB document, the whole way a person's
// key goes: the application's filter, the kit window, the shipped keymap, the action's script
// and the engine, repaint excluded. Beside it, the same command sent straight to the engine.
#include "KeyBenchWindow.h"
#include "Percentiles.h"
#include "support/BenchApplication.h"
#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "view/EngineEditBase.h"
#include "kit/MainWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

constexpr qint64 kDocumentBytes = 100LL << 20;

struct EditingWindow
{
    MainWindow* window = nullptr;
    EditorView* view = nullptr;
};

void writeLargeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray block;
    for (int i = 0; block.size() < (1 << 20); ++i)
        block += "    value_" + QByteArray::number(i) + " = compute(value_" + QByteArray::number(i + 1)
                 + ", 42); // the quick brown fox\n";
    for (qint64 written = 0; written < kDocumentBytes; written += block.size())
        file.write(block);
}

// The program's window with a view over a 100 MB file, the caret in its middle and the focus
// on its text.
EditingWindow editingWindow()
{
    static EditingWindow made;
    static QTemporaryDir dir;
    if (made.window)
        return made;
    ensureBenchApplication();
    EditorView::registerViewType();
    made.window = openKeyBenchWindow();
    auto* kit = made.window ? qobject_cast<EditorWindow*>(made.window->kit(QStringLiteral("Editor"))) : nullptr;
    if (!kit)
        return made;
    const QString path = dir.filePath(QStringLiteral("large.c"));
    writeLargeFile(path);
    KitView* opened = kit->openUrl(path, nullptr, true, QStringLiteral("Last"));
    made.view = opened ? dynamic_cast<EditorView*>(opened->viewWidget()) : nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (made.view && !made.view->isLoaded() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (made.view && made.view->isLoaded()) {
        // The caret itself goes to the middle (going to a position only scrolls there).
        const qint64 middle = made.view->length() / 2;
        made.view->setSelection(middle, middle);
        made.view->gotoPosition(middle);
        focusForKeys(made.view->editor());
        closeAtExit(made.window);
    }
    return made;
}

struct EditingKey
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<void(EditorView*)> direct;
};

const EditingKey& editingKey(int index)
{
    static const EditingKey keys[] = {
        {Qt::Key_Down, Qt::NoModifier, [](EditorView* v) { v->moveTo("line", 1); }},
        {Qt::Key_Right, Qt::ControlModifier, [](EditorView* v) { v->moveTo("wordend", 1); }},
        {Qt::Key_Backspace, Qt::NoModifier, [](EditorView* v) { v->deleteBack(); }},
    };
    return keys[index];
}

void setLabel(benchmark::State& state)
{
    static const char* names[] = {"Down", "Ctrl+Right", "Backspace"};
    state.SetLabel(names[state.range(0)]);
}

// The key press as the window receives it from the platform.
void BM_EditingKeyThroughKeymapAndScript(benchmark::State& state)
{
    const EditingWindow w = editingWindow();
    if (!w.view || !w.view->isLoaded()) {
        state.SkipWithError("the document did not load");
        return;
    }
    const QString problem = keymapProblem(w.window);
    if (!problem.isEmpty()) {
        state.SkipWithError(problem.toUtf8().constData());
        return;
    }
    const EditingKey& key = editingKey(int(state.range(0)));
    QWidget* target = w.view->editor();
    const qint64 before = w.view->caretPosition();
    std::vector<double> micros;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers);
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::sendEvent(target, &press);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (w.view->caretPosition() == before)
        state.SkipWithError("the key did not reach the engine");
    reportPercentiles(state, micros);
    setLabel(state);
}
BENCHMARK(BM_EditingKeyThroughKeymapAndScript)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The peer: the command the key's action runs, sent to the view directly.
void BM_EditingCommandStraightToTheEngine(benchmark::State& state)
{
    const EditingWindow w = editingWindow();
    if (!w.view || !w.view->isLoaded()) {
        state.SkipWithError("the document did not load");
        return;
    }
    const EditingKey& key = editingKey(int(state.range(0)));
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        key.direct(w.view);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, micros);
    setLabel(state);
}
BENCHMARK(BM_EditingCommandStraightToTheEngine)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace
