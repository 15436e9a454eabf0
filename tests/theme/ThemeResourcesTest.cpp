// The themes shipped with the program: every text style the editor paints with, and an icon
// for every action and widget that asks for one, in every theme.
#include "theme/GuiTheme.h"
#include "base/JsonFile.h"
#include "theme/Theme.h"
#include "theme/ThemeIcons.h"
#include "support/GuiPrinters.h"
#include "support/QtPrinters.h"
#include "support/ShippedThemes.h"

#include <QImage>
#include <QSvgRenderer>
#include <gtest/gtest.h>
#include <json/value.h>

namespace {

// The named styles painting, margins, markers, search results and terminals look up.
const char* const kNamedStyles[] = {
    "text.default", "text.selection", "text.controlChar", "text.folded", "text.hotSpot",
    "text.whiteSpace", "text.readOnly", "text.inserted", "text.removed", "line.caret",
    "line.highlight", "line.background", "line.bookmark", "line.columnMarker", "line.indentGuide",
    "line.wrapSymbol", "line.modified", "line.saved", "line.unsaved", "margin.blank",
    "margin.fold", "margin.number", "margin.symbol", "margin.text", "margin.timestamp",
    "pair.highlight", "pair.error", "fold.highlight", "fold.error", "grep.match", "grep.mark",
    "hex.column", "hex.division", "calltip.text", "terminal.text", "terminal.text.1",
    "terminal.text.2", "terminal.text.3"};

// Icons that widgets and panes ask for by name, besides the icons of actions.
const char* const kWidgetIcons[] = {
    "close", "checked", "dropDown", "arrowLeft", "arrowRight", "addTab", "listTab", "config",
    "property", "goto", "reload", "stopLoading", "gotoEditor", "gotoTerminal", "gotoFiler",
    "navigateBackward", "navigateForward", "search", "searchRegex", "searchCase", "searchWord",
    "searchWrap", "searchSelection", "searchIncremental", "snippet", "label", "outline", "output", "moreTools",
    "newFile", "open", "save", "undo", "redo", "cut", "copy", "paste", "find", "replace"};

// Every "velm::" icon the built-in actions name.
QStringList actionIcons()
{
    // An unreadable file or one that is not a JSON object gives an empty list, which leaves the
    // sheet test with the widget icons alone.
    QStringList icons;
    Json::Value actions;
    if (!readJsonFile(shippedGlobalFolder() + QStringLiteral("/velm.actions"), actions) || !actions.isObject())
        return icons;
    for (const std::string& id : actions.getMemberNames()) {
        // On a non-const Json::Value, operator[] adds a null member for a missing key, so an
        // action without an icon reads as null and fails isString().
        const Json::Value& icon = actions[id]["icon"];
        // The prefix is six characters long, so "velm::save" is listed as "save"; the sheet test
        // puts the prefix back when it loads the icon.
        if (icon.isString() && QString::fromStdString(icon.asString()).startsWith(QLatin1String("velm::")))
            icons << QString::fromStdString(icon.asString()).mid(6);
    }
    return icons;
}

class ThemeResourcesTest : public ::testing::TestWithParam<const char*>
{
protected:
    // The reset comes first so that no theme loaded by an earlier test is still current when this
    // one starts.
    void SetUp() override
    {
        resetGuiTheme();
        copyShippedThemes(m_profile);
    }
    void TearDown() override { resetGuiTheme(); }

    QString theme() const { return QLatin1String(GetParam()); }

    // Built before SetUp and destroyed after TearDown, so the theme is reset while the profile
    // still exists.
    TestProfile m_profile;
};

} // namespace

TEST(ShippedThemes, DefaultAndDarkAreListed)
{
    resetGuiTheme();
    TestProfile profile;
    copyShippedThemes(profile);
    // The whole list is compared, order included, so shipping another theme means extending it
    // here and in the Values at the end.
    EXPECT_EQ(listThemes(), (QStringList{QStringLiteral("Dark"), QStringLiteral("Default")}));
    resetGuiTheme();
}

TEST_P(ThemeResourcesTest, SchemeDefinesEveryNamedStyle)
{
    Theme scheme;
    ASSERT_TRUE(scheme.load(themeFilePath(theme(), QStringLiteral("scheme.theme"))));
    // EXPECT rather than ASSERT lets one run report every missing name.
    for (const char* name : kNamedStyles)
        EXPECT_NE(scheme.style(name), nullptr) << name;
    EXPECT_FALSE(scheme.scopes().empty());
    for (const auto& entry : scheme.scopes())
        EXPECT_FALSE(entry->selector->text.isEmpty());
    // Each style sets something of its own (a typo in a key would leave it all inherited).
    for (const auto& [name, style] : scheme.styles()) {
        // The default style is exempt because it has no other style to inherit from.
        if (name != Theme::kDefaultStyleName) {
            EXPECT_NE(style->unsetMask(), TextStyle::AllProperties) << name;
        }
    }
}

TEST_P(ThemeResourcesTest, SheetDrawsEveryIconSquare)
{
    // A false answer from loadTheme is accepted if the wanted theme is already the current one.
    ASSERT_TRUE(loadTheme(theme()) || currentGuiThemeName() == theme());
    QStringList icons = actionIcons();
    for (const char* name : kWidgetIcons)
        icons << QLatin1String(name);
    for (const QString& icon : qAsConst(icons)) {
        SCOPED_TRACE(icon.toStdString());
        const QIcon drawn = loadThemedIcon(QStringLiteral("velm::") + icon, QSize(16, 16));
        // ASSERT leaves the whole test at the first icon of a wrong size; the trace above names
        // it.
        ASSERT_EQ(drawn.availableSizes(), QList<QSize>{QSize(16, 16)});
        const QImage image = drawn.pixmap(16, 16).toImage();
        // Counts the pixels that are not fully transparent. Of the 256 in a 16 by 16 square at
        // least 9 must show, so an empty square or a few stray dots fail.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(painted, 8);
    }
}

// Each value is both the parameter of a run and the theme name passed to themeFilePath and
// loadTheme.
INSTANTIATE_TEST_SUITE_P(Shipped, ThemeResourcesTest, ::testing::Values("Default", "Dark"));
