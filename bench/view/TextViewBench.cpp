// The text widget: creating one with every "text.*" option set in the configuration (goal at
// most 5 ms), beside the bare editor widget it wraps; and saveAs of a 100 MB document (goal at
// least 200 MB/s), beside writing the same bytes through QSaveFile directly.
#include "../editor/BenchApplication.h"
#include "services/CGlobalConfig.h"
#include "document/Document.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "view/TextView.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// Comes to 104,857,600 bytes, which fits the int used for QByteArray sizes and is a whole number
// of 100-byte lines.
constexpr int64_t ViewDocumentBytes = 100 * 1024 * 1024;

const char* const EveryOption = R"({
    "text.alternatingLineColors" : true, "text.alternatingHexColumnColors" : true,
    "text.caretBlink" : false, "text.caretPeriod" : 400, "text.caretShape" : 1, "text.caretWidth" : 2,
    "text.columnMarkerColumns" : [80, 120], "text.columnMarkerStyle" : 1, "text.columnMarkerVisible" : true,
    "text.eol" : 2, "text.eolVisible" : true, "text.hexBase" : 16, "text.hexColumns" : 32,
    "text.hexDivisionColumns" : 8, "text.hexGroupChars" : 2, "text.highlightCaretLine" : true,
    "text.indentGuideStyle" : 1, "text.indentGuideVisible" : true, "text.indentSize" : 2,
    "text.lineSpaceFactor" : 0.2,
    "text.margins" : [ { "name" : "number", "type" : 2, "width" : 40 }, { "name" : "fold", "type" : 1, "width" : 16 } ],
    "text.hiddenMargins" : ["fold"], "text.multipleCaretEnabled" : true, "text.tabSize" : 8,
    "text.useTabPosition" : 2, "text.useTabStop" : true, "text.virtualSpaceEnabled" : true,
    "text.whiteSpaceVisibility" : 1, "text.wrapEnabled" : true, "text.wrapColumn" : 100, "text.wrapMode" : 1,
    "text.wrapSymbolVisible" : true, "text.zoomFactor" : 1
})";

// A configuration in a temporary application folder holding every option; kept for the process.
void ensureConfiguration()
{
    // The static is built on the first call only, so later callers share one configuration. It has
    // to stay alive because QTemporaryDir deletes its folder when destroyed.
    static std::unique_ptr<QTemporaryDir> folder = [] {
        ensureApplication();
        auto dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(dir->filePath(QStringLiteral("Global")));
        QFile file(dir->filePath(QStringLiteral("Global/velm.config")));
        if (file.open(QIODevice::WriteOnly))
            file.write(EveryOption);
        // Closing flushes QFile's buffer, so the text has left the process before the
        // configuration instance is created below.
        file.close();
        CGlobalConfig::setApplicationFolder(dir->path());
        CGlobalConfig::createInstance();
        return dir;
    }();
}

void BM_TextViewWithEveryOption(benchmark::State& state)
{
    ensureConfiguration();
    for (auto _ : state) {
        auto view = std::make_unique<TextView>();
        benchmark::DoNotOptimize(view.get());
        // Destruction is kept out of the measured time, so only construction counts against the
        // goal.
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextViewWithEveryOption)->Unit(benchmark::kMillisecond);

void BM_BareEditorWidget(benchmark::State& state)
{
    // Creates the application object that a widget needs, and puts the bare editor under the same
    // configuration as the full view, so the two times compare.
    ensureConfiguration();
    for (auto _ : state) {
        auto editor = std::make_unique<EngineEditBase>();
        benchmark::DoNotOptimize(editor.get());
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareEditorWidget)->Unit(benchmark::kMillisecond);

// Lines of 99 characters and a line feed.
QByteArray hundredMegabytes()
{
    QByteArray text(int(ViewDocumentBytes), 'x');
    // The first line feed lands at offset 99 and the last at 104,857,599, the final byte, giving
    // 1,048,576 complete lines.
    for (int end = 99; end < text.size(); end += 100)
        text[end] = '\n';
    return text;
}

void BM_SaveAs100MB(benchmark::State& state)
{
    ensureConfiguration();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.txt"));
    TextView view;
    view.setReadOnlyMode(false);
    {
        // The block releases the source array before the timed loop, so the saves don't run with
        // this extra 100 MB still held.
        const QByteArray text = hundredMegabytes();
        Document* document = view.editor()->engine()->document();
        // Turned off before the insertion so that filling the document isn't collected as an undo
        // step.
        document->SetCollectingUndo(false);
        document->InsertText(0, text.constData(), text.size());
    }
    // The insertion's own result isn't looked at, so the length stands in for it. An error set
    // before the loop makes the loop run no iterations.
    if (view.length() != ViewDocumentBytes)
        state.SkipWithError("the document was not filled");
    for (auto _ : state) {
        const QString written = view.saveAs(path);
        if (written != path)
            state.SkipWithError("the save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * view.length());
    QFile::remove(path);
}
// Real time is used because waiting for the disk costs no CPU time and would otherwise be left out
// of the bytes per second.
BENCHMARK(BM_SaveAs100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QSaveFile100MB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("written.txt"));
    const QByteArray text = hundredMegabytes();
    for (auto _ : state) {
        // A new object per iteration, since QSaveFile writes to a temporary file and commit() ends
        // its use by renaming that over the target. The checks run in order: open, full count
        // written, commit.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            state.SkipWithError("the write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    QFile::remove(path);
}
BENCHMARK(BM_QSaveFile100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
