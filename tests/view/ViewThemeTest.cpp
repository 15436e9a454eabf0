/*
 * Checks the test theme first as a table of styles, then as the theme of a live editor. The second
 * test hands it over by message and reads colours and text widths back the same way. The fixture
 * is declared before the watcher, so the theme outlives the editor using it.
 */
#include "editor/EngineMessages.h"
#include "support/ViewTheme.h"

#include "theme/TextStyle.h"
#include "editor/EngineTypes.h"
#include "EditorWidgetFixture.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <set>

TEST(ViewTheme, EveryStyleHasItsOwnColoursInTheTestFont)
{
    ViewTheme fixture;
    ASSERT_TRUE(fixture.loaded());
    std::set<QRgb> seen;
    for (const std::string& name : ViewTheme::styleNames()) {
        TextStyle* style = fixture.theme()->style(name);
        ASSERT_NE(style, nullptr) << name;
        EXPECT_EQ(QFontInfo(style->font()).family(), ViewTheme::FontFamily) << name;
        // Both colours of a style go into one set, so a colour met in a painted image points to
        // one style and one role.
        for (const QColor& colour : {ViewTheme::foreground(name), ViewTheme::background(name)})
            EXPECT_TRUE(seen.insert(colour.rgb()).second) << name << " shares " << colour.name().toStdString();
    }
}

TEST(ViewTheme, AnEditorPaintsWithIt)
{
    ViewTheme fixture;
    RecordingEditWatcher watcher;
    watcher.editor->send(Message::setTheme, QVariant::fromValue(ThemeRef{fixture.theme()}));
    // The flag picks the colour: true for the foreground, false for the background.
    EXPECT_EQ(watcher.editor->send(Message::styleColor, QByteArray("line.caret"), true).value<QColor>(),
              ViewTheme::foreground("line.caret"));
    EXPECT_EQ(watcher.editor->send(Message::styleColor, QByteArray("text.default"), false).value<QColor>(),
              ViewTheme::background("text.default"));
    // A monospaced font: narrow and wide letters take the same room.
    const int narrow
        = watcher.editor->send(Message::measureText, QByteArray("text.default"), QByteArray("iiii")).toInt();
    EXPECT_EQ(narrow,
              watcher.editor->send(Message::measureText, QByteArray("text.default"), QByteArray("mmmm")).toInt());
    // Rules out two equal widths of zero.
    EXPECT_GT(narrow, 20);
}
