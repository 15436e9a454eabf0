// Key dispatch through a keymap of 500 bindings: multi-key sequences that leave many
// partial candidates, counted commands, and bindings behind script conditions.
#include "services/JsEngine.h"
#include "services/Orsk.h"
#include "services/SuperAction.h"
#include "services/SuperKeymap.h"

#include <QApplication>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Ctrl = 0x0400;
constexpr int Alt = 0x0800;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "velm_app_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

QVariantMap binding(const QString& normal, const QString& action, const QString& when = QString())
{
    QVariantMap entry{{QStringLiteral("normal"), normal}, {QStringLiteral("action"), action}};
    if (!when.isEmpty())
        entry.insert(QStringLiteral("when"), when);
    return entry;
}

// A window's keymap of 500 bindings, built once.
struct KeymapFixture
{
    KeymapFixture()
    {
        application();
        window = std::make_unique<QObject>();
        engine = new JsEngine(window.get());
        actions = new SuperAction(window.get());
        actions->setEngine(engine);
        keymap = new SuperKeymap(window.get());
        keymap->setActions(actions);
        actions->defineAction("velm::noop", {{QStringLiteral("script"), QStringLiteral("a => 0")}});

        QVariantList entries;
        const QString noop = QStringLiteral("velm::noop");
        for (int i = 0; i < 26; ++i) {
            const QChar letter(ushort('A' + i));
            // Two-key sequences behind Ctrl+K, Ctrl+M and Ctrl+Q: 78 candidates for each prefix.
            for (const char* prefix : {"K", "M", "Q"}) {
                entries << binding(QStringLiteral("<Ctrl+%1><Ctrl+%2>").arg(QLatin1String(prefix), letter), noop);
                entries << binding(QStringLiteral("<Ctrl+%1>%2").arg(QLatin1String(prefix), letter.toLower()), noop);
                entries << binding(QStringLiteral("<Ctrl+%1><Alt+%2>").arg(QLatin1String(prefix), letter), noop,
                                   QStringLiteral("() => true"));
            }
            // Counted commands and plain shortcuts.
            entries << binding(QStringLiteral("[0-9]*<Alt+%1>").arg(letter), noop);
            entries << binding(QStringLiteral("<Ctrl+Shift+%1>").arg(letter), noop);
            entries << binding(QStringLiteral("<Alt+Shift+%1>").arg(letter), noop, QStringLiteral("true"));
        }
        for (int f = 1; entries.size() < 500; ++f)
            entries << binding(QStringLiteral("<Ctrl+F%1>|<Shift+F%1><Shift+F%1>").arg(f % 35 + 1), noop);
        keymap->load(entries, SuperKeymap::KeymapLayer);
    }

    std::unique_ptr<QObject> window;
    JsEngine* engine;
    SuperAction* actions;
    SuperKeymap* keymap;
};

KeymapFixture& fixture()
{
    static KeymapFixture f;
    return f;
}

// A typed character that no binding takes: every binding is tried and none matches.
void BM_UnboundKey(benchmark::State& state)
{
    KeymapFixture& f = fixture();
    PendingKeys pending;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.keymap->handleKey('x', Orsk::NormalMode, &pending));
}
BENCHMARK(BM_UnboundKey)->Unit(benchmark::kMicrosecond);

// The first key of a sequence (many partial candidates) and the second key that completes it
// through a binding with a compiled condition: two key presses per iteration.
void BM_TwoKeySequenceWithCondition(benchmark::State& state)
{
    KeymapFixture& f = fixture();
    PendingKeys pending;
    for (auto _ : state) {
        f.keymap->handleKey(Ctrl | 'M', Orsk::NormalMode, &pending);
        benchmark::DoNotOptimize(f.keymap->handleKey(Alt | 'Z', Orsk::NormalMode, &pending));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TwoKeySequenceWithCondition)->Unit(benchmark::kMicrosecond);

// A single key completed at once through a text condition evaluated at every press.
void BM_SingleKeyWithTextCondition(benchmark::State& state)
{
    KeymapFixture& f = fixture();
    PendingKeys pending;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.keymap->handleKey(Alt | 0x0200 | 'Y', Orsk::NormalMode, &pending));
}
BENCHMARK(BM_SingleKeyWithTextCondition)->Unit(benchmark::kMicrosecond);

} // namespace
