// An editing key (Down, Ctrl+Right, Backspace) on a 100 MB document, the whole way a person's
// key goes: the application's filter, the kit window, the shipped keymap, the action's script
// and the engine, repaint excluded. Beside it, the same command sent straight to the engine.
// Down once more until the screen has caught up: the caret repainted and the status bar's
// "Ln, Col" showing the new line, beside the engine's own move in the same run.
#include "KeyBenchWindow.h"
#include "Percentiles.h"
#include "support/BenchApplication.h"
#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "editor/EngineMessages.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "kit/MainWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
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

// The loaded window whose keys reach the keymap, or a skipped benchmark saying why not.
bool keysReachTheKeymap(benchmark::State& state, const EditingWindow& w)
{
    if (!w.view || !w.view->isLoaded()) {
        state.SkipWithError("the document did not load");
        return false;
    }
    const QString problem = keymapProblem(w.window);
    if (!problem.isEmpty()) {
        state.SkipWithError(problem.toUtf8().constData());
        return false;
    }
    return true;
}

// The key press as the window receives it from the platform.
void BM_EditingKeyThroughKeymapAndScript(benchmark::State& state)
{
    const EditingWindow w = editingWindow();
    if (!keysReachTheKeymap(state, w))
        return;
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

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

QLabel* caretStatusLabel(MainWindow* window)
{
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Ln ")))
            return label;
    return nullptr;
}

// Down through the keymap until the text area has painted and the status bar shows the line.
void BM_CaretDownToRepaintedCaretAndStatus(benchmark::State& state)
{
    const EditingWindow w = editingWindow();
    if (!keysReachTheKeymap(state, w))
        return;
    QLabel* status = caretStatusLabel(w.window);
    if (!status) {
        state.SkipWithError("the window has no caret status");
        return;
    }
    QWidget* target = w.view->editor();
    PaintCounter painted(w.view->editor()->viewport());
    std::vector<double> micros;
    bool caughtUp = true;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        const int paintsBefore = painted.paints;
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::sendEvent(target, &press);
        const QString expected =
            QStringLiteral("Ln %1, Col %2").arg(w.view->caretLine() + 1).arg(w.view->caretColumn() + 1);
        const auto deadline = start + std::chrono::seconds(5);
        while ((painted.paints == paintsBefore || status->text() != expected)
               && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents();
        caughtUp = caughtUp && status->text() == expected;
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (!caughtUp)
        state.SkipWithError("the screen did not follow the caret");
    reportPercentiles(state, micros);
}
BENCHMARK(BM_CaretDownToRepaintedCaretAndStatus)->Unit(benchmark::kMicrosecond);

// The peer: the engine's own move one line down, without the widget, the keymap or the screen.
void BM_EngineCaretDown(benchmark::State& state)
{
    const EditingWindow w = editingWindow();
    if (!w.view || !w.view->isLoaded()) {
        state.SkipWithError("the document did not load");
        return;
    }
    EngineQt* engine = w.view->editor()->engine();
    const int line = engine->UnitCodeForName("line");
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        engine->KeyCommand(int(Message::moveTo), line, 1);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_EngineCaretDown)->Unit(benchmark::kMicrosecond);

} // namespace
