// The address bar over a folder of 100,000 entries: every keystroke lists the typed folder
// (cached per folder) and ranks every entry that can still match (goal: under 50 ms per
// keystroke). The keystrokes type a name on and then start it again. The peer reads the same
// folder with QDir and keeps the names containing the typed text, unranked.
// Showing a 20-level path as crumbs (goal: under 5 ms) is measured against a row of 20 tool
// buttons sized by their own size hints.
#include "support/BenchApplication.h"
#include "regex/FuzzyMatcher.h"
#include "widgets/AddressBar.h"
#include "widgets/AddressCompletion.h"
#include "widgets/BreadEdit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kEntryCount = 100000;
const char* const kTyped[] = {"f", "fi", "fil", "file", "file4", "file42"};

// The folder of 100,000 empty files, made once per run.
const QString& bigFolder()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        for (int i = 0; i < kEntryCount; ++i) {
            const QByteArray name = QFile::encodeName(dir.filePath(QStringLiteral("file%1.txt").arg(i)));
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        return dir.path() + QLatin1Char('/');
    }();
    return path;
}

void BM_AddressCompletionKeystroke(benchmark::State& state)
{
    ensureBenchApplication();
    const QString folder = bigFolder();
    AddressBar bar;
    size_t next = 0;
    int rows = 0;
    for (auto _ : state) {
        const QString typed = folder + QLatin1String(kTyped[next++ % std::size(kTyped)]);
        bar.edit()->setText(typed);
        FuzzyMatcher matcher(typed.toStdString(), FuzzyMatcher::Lists);
        std::unique_ptr<AddressListModel> model(bar.collectCompletions(matcher));
        rows = model->rowCount();
        benchmark::DoNotOptimize(model->index(0, 0).data(PathRole));
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_AddressCompletionKeystroke)->Unit(benchmark::kMillisecond);

void BM_QDirContainsKeystroke(benchmark::State& state)
{
    ensureBenchApplication();
    const QString folder = bigFolder();
    size_t next = 0;
    int rows = 0;
    for (auto _ : state) {
        const QString typed = QLatin1String(kTyped[next++ % std::size(kTyped)]);
        QStringList kept;
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted)) {
            if (name.contains(typed, Qt::CaseInsensitive))
                kept.append(folder + name);
        }
        rows = kept.size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_QDirContainsKeystroke)->Unit(benchmark::kMillisecond);

QString deepPath(int round)
{
    QString path;
    for (int level = 0; level < 20; ++level)
        path += QStringLiteral("/folder%1level%2").arg(round % 7).arg(level);
    return path + QStringLiteral("/file.txt");
}

void BM_CrumbSetPath20Levels(benchmark::State& state)
{
    ensureBenchApplication();
    AddressBar bar;
    bar.resize(900, 30);
    bar.show();
    const QRegularExpression separator(QStringLiteral("/+"));
    int round = 0;
    for (auto _ : state) {
        bar.edit()->setPath(deepPath(round++), separator);
        bar.edit()->relayout();
        benchmark::DoNotOptimize(bar.edit()->hiddenCount());
    }
    state.counters["crumbs"] = bar.edit()->buttons().size();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_CrumbSetPath20Levels)->Unit(benchmark::kMillisecond);

void BM_ToolButtonRow20Levels(benchmark::State& state)
{
    ensureBenchApplication();
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    row.resize(900, 30);
    row.show();
    int round = 0;
    for (auto _ : state) {
        qDeleteAll(row.findChildren<QToolButton*>());
        for (const QString& part : deepPath(round++).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            auto* button = new QToolButton(&row);
            button->setText(part);
            button->adjustSize();
            layout->addWidget(button);
        }
        layout->activate();
    }
}
BENCHMARK(BM_ToolButtonRow20Levels)->Unit(benchmark::kMillisecond);

} // namespace
