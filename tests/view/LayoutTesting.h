#pragma once
// An engine over the shipped default theme (its monospace font resolves to DejaVu Sans Mono), so
// that widths in layout tests come from the real theme's width caches.
#include "editor/EngineMessages.h"
#include "theme/CharMetrics.h"
#include "theme/TextStyle.h"
#include "theme/Theme.h"
#include "document/Document.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"
#include "support/ShippedThemes.h"
#include "view/DisplayLines.h"
#include "view/ViewStyle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct LayoutThemedEngine
{
    LayoutThemedEngine()
    {
        EXPECT_TRUE(theme.load(shippedThemesFolder() + QStringLiteral("/Default/scheme.theme")));
        engine.send(Message::setTheme, QVariant::fromValue(ThemeRef{&theme}));
        engine.RefreshStyles();
    }
    void setText(const std::string& text)
    {
        Document* document = engine.document();
        document->DeleteChars(0, document->Length());
        document->InsertText(0, text.data(), int64_t(text.size()));
    }
    DisplayLines& lines() { return engine.displayLines(); }
    // Advance of text in the default style.
    int width(const QString& text) const
    {
        return theme.defaultStyle()->metrics()->fontMetrics().horizontalAdvance(text);
    }
    int space() { return engine.viewStyle().spaceWidth; }
    // Character width of the monospace default style.
    int cell() const { return theme.defaultStyle()->metrics()->uniformWidth(); }

    Theme theme;
    HeadlessEngine engine;
};

// The start of every display line.
inline std::vector<int64_t> displayLineStarts(DisplayLines& lines)
{
    std::vector<int64_t> starts;
    for (int64_t line = 0; line < lines.lineCount(); ++line)
        starts.push_back(lines.lineStart(line));
    return starts;
}
