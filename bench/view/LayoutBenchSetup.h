#pragma once
// An engine over the shipped default theme on the offscreen platform, for the layout benchmarks.
#include "app/Theme.h"
#include "document/Document.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"

#include <QApplication>

#include <memory>
#include <string>

inline void ensureLayoutApplication()
{
    static int argc = 1;
    static char name[] = "velm_view_bench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// Makes the application before any member that needs fonts.
struct LayoutBenchApplication
{
    LayoutBenchApplication() { ensureLayoutApplication(); }
};

struct LayoutBenchEngine : LayoutBenchApplication
{
    explicit LayoutBenchEngine(const std::string& text)
    {
        theme.load(QStringLiteral(VELM_SOURCE_DIR "/resources/Global/Themes/Default/scheme.theme"));
        engine = std::make_unique<HeadlessEngine>();
        engine->send(20085, QVariant::fromValue(ThemeRef{&theme}));
        engine->document()->SetCollectingUndo(false);
        engine->document()->InsertText(0, text.data(), int64_t(text.size()));
        engine->RefreshStyles();
    }
    Theme theme;
    std::unique_ptr<HeadlessEngine> engine;
};

// count bytes of repeated piece.
inline std::string repeated(const std::string& piece, size_t count)
{
    std::string text;
    text.reserve(count + piece.size());
    while (text.size() < count)
        text += piece;
    text.resize(count);
    return text;
}
