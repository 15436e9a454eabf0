/*
 * Opens a main window, focuses a widget in it and checks that key bindings can run. Activation and
 * focus arrive through events, so one polling helper waits for both. The window comes first, since
 * the other functions work on it or its widgets.
 */
#include "KeyBenchWindow.h"

#include "support/BenchApplication.h"
#include "app/SuperApplication.h"
#include "services/CGlobalConfig.h"
#include "services/SuperAction.h"
#include "services/SuperKeymap.h"
#include "kit/MainWindow.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdlib>

namespace {

// The condition is tested before the clock, so one that already holds returns true without serving
// events.
template <class Condition>
bool processEventsUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

MainWindow* openKeyBenchWindow()
{
    ensureBenchApplication();
    SuperApplication* app = SuperApplication::instance();
    if (!app)
        return nullptr;
    // The order of the program's start: configuration first, then the first window.
    if (!CGlobalConfig::instance())
        CGlobalConfig::createInstance();
    MainWindow* made = app->openWindow();
    if (!made)
        return nullptr;
    made->resize(900, 700);
    made->activateWindow();
    processEventsUntil([made] { return made->isActiveWindow(); });
    // Qt moves a filter that is installed again instead of adding it twice, so a second window
    // does not filter events twice.
    app->installEventFilter(app);
    return made;
}

bool focusForKeys(QWidget* widget)
{
    if (!widget)
        return false;
    widget->activateWindow();
    widget->setFocus();
    return processEventsUntil([widget] { return widget->hasFocus(); });
}

QString keymapProblem(MainWindow* window)
{
    if (!window || !window->keymap())
        return QStringLiteral("no main window");
    if (window->keymap()->bindings(SuperKeymap::KeymapLayer).isEmpty())
        return QStringLiteral("no shipped keymap beside the benchmark (") + CGlobalConfig::globalPath(QStringLiteral("velm.keymaps")) + QStringLiteral(")");
    if (!window->actions() || !window->actions()->engine())
        return QStringLiteral("the window has no script engine: it was never announced to the application");
    return QString();
}

void closeAtExit(MainWindow* window)
{
    // Constructed before the exit handler is registered, so it is destroyed after that handler
    // runs. It turns null if the window is deleted earlier, and deleting null does nothing.
    static QPointer<MainWindow> closing;
    if (closing || !window)
        return;
    closing = window;
    std::atexit([] { delete closing.data(); });
}
