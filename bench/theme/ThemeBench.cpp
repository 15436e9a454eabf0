// GUI themes: the first paint of a toolbar whose 40 icons come from a freshly loaded theme
// (sheet parsed, every icon rendered), and switching the theme of two open main windows.
#include "services/CGlobalConfig.h"
#include "theme/GuiTheme.h"
#include "app/SuperApplication.h"
#include "theme/ThemeIcons.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QToolBar>

#include <benchmark/benchmark.h>

namespace {

const char* const kIcons[] = {
    "newFile", "open", "save", "saveAll", "undo", "redo", "cut", "copy", "paste", "find",
    "replace", "newWindow", "closeWindow", "exit", "fullScreen", "close", "checked", "dropDown",
    "arrowLeft", "arrowRight", "addTab", "listTab", "config", "property", "goto", "reload",
    "stopLoading", "gotoEditor", "gotoTerminal", "gotoFiler", "navigateBackward",
    "navigateForward", "search", "searchRegex", "searchCase", "searchWord", "searchWrap",
    "searchSelection", "snippet", "label"};
static_assert(std::size(kIcons) == 40);

// The program's application object over a temporary application folder holding the shipped
// built-in files; null when another benchmark of this binary made a plain application first.
SuperApplication* application()
{
    static int argc = 1;
    static char name[] = "velm_app_bench";
    static char* argv[] = {name, nullptr};
    static QTemporaryDir* folder = nullptr;
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* app = new SuperApplication(argc, argv);
        app->setQuitOnLastWindowClosed(false);
        folder = new QTemporaryDir;
        const QString shipped = sourceTreePath(QStringLiteral("resources/Global"));
        QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = folder->filePath(QStringLiteral("Global/") + QDir(shipped).relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
        }
        CGlobalConfig::setApplicationFolder(folder->path());
        CGlobalConfig::createInstance();
    }
    return SuperApplication::instance();
}

const QString kLight = QStringLiteral("Default");
const QString kDark = QStringLiteral("Dark");

void BM_ToolbarFirstPaintWith40ThemedIcons(benchmark::State& state)
{
    if (!application()) {
        state.SkipWithError("needs the program's application object: run with --benchmark_filter=Theme");
        return;
    }
    bool dark = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Loading a theme empties the icon and drawing caches: every icon starts cold.
        dark = !dark;
        loadTheme(dark ? kDark : kLight);
        state.ResumeTiming();

        QToolBar toolbar;
        const int side = int(dpiScaled(16));
        toolbar.setIconSize(QSize(side, side));
        for (const char* icon : kIcons)
            toolbar.addAction(iconByName(QStringLiteral("velm::") + QLatin1String(icon)), QLatin1String(icon));
        toolbar.adjustSize();
        benchmark::DoNotOptimize(toolbar.grab());
    }
}
BENCHMARK(BM_ToolbarFirstPaintWith40ThemedIcons)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_ThemeSwitchWithTwoMainWindows(benchmark::State& state)
{
    SuperApplication* app = application();
    if (!app) {
        state.SkipWithError("needs the program's application object: run with --benchmark_filter=Theme");
        return;
    }
    app->setTheme(kLight);
    MainWindow* first = app->openWindow();
    MainWindow* second = app->openWindow();
    QCoreApplication::processEvents();
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        app->setTheme(dark ? kDark : kLight);
        // The new style sheet takes effect when the windows are polished and repainted.
        first->repaint();
        second->repaint();
        QCoreApplication::processEvents();
    }
    first->close();
    second->close();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ThemeSwitchWithTwoMainWindows)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace
