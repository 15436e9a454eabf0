// GUI themes: listing the theme folders and applying a theme's style sheet and text styles.
#include "services/CGlobalConfig.h"
#include "theme/GuiTheme.h"
#include "theme/Theme.h"
#include "theme/ThemeIcons.h"
#include "support/GuiPrinters.h"
#include "support/QtPrinters.h"
#include "support/TestProfile.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// Drives the theme functions against theme folders written below the test profile and checks what
// each load leaves behind. A test adds folders with an optional gui.theme and scheme.theme, calls
// loadTheme, then reads the current name, the application's style sheet and the scheme colours.
// The result of loadTheme can't stand in for those checks: it is false for a first load that
// worked as well as for an unknown name. All of this state belongs to the process, so it is reset
// both before and after a test.
class GuiThemeTest : public ::testing::Test
{
protected:
    void SetUp() override { resetGuiTheme(); }
    void TearDown() override
    {
        resetGuiTheme();
        // The application object outlives the fixture, so a sheet left on it would still be there
        // for the next test.
        qApp->setStyleSheet(QString());
    }

    // A null array leaves its file out, while "" is empty but not null and so writes an empty
    // file.
    void addTheme(const QString& name, const QByteArray& styleSheet, const QByteArray& scheme)
    {
        const QString folder = QStringLiteral("Global/Themes/") + name + QLatin1Char('/');
        // Makes the folder even when both files are left out, which the "Bare" theme relies on.
        QDir().mkpath(m_profile.path(folder));
        if (!styleSheet.isNull())
            m_profile.write(folder + QStringLiteral("gui.theme"), styleSheet);
        if (!scheme.isNull())
            m_profile.write(folder + QStringLiteral("scheme.theme"), scheme);
    }

    TestProfile m_profile;
};

QByteArray schemeWithBackground(const char* colour)
{
    // The colour goes unescaped into a quoted JSON string, so it must not hold quotes or
    // backslashes.
    return QByteArray(R"({"styles": [{"name": "text.default", "style": {"background": ")") + colour
           + R"("}}]})";
}

} // namespace

TEST_F(GuiThemeTest, WithoutThemesFolderNothingIsListedOrLoaded)
{
    EXPECT_TRUE(listThemes().isEmpty());
    EXPECT_FALSE(loadTheme(QStringLiteral("Default")));
    EXPECT_FALSE(loadTheme(QString()));
    EXPECT_TRUE(currentGuiThemeName().isEmpty());
    // The text styles still have their built-in default.
    ASSERT_NE(schemeTheme()->defaultStyle(), nullptr);
}

TEST_F(GuiThemeTest, ListsThemeFoldersSortedAndHidesTheBareFallbackFolder)
{
    addTheme(QStringLiteral("Solar"), "QWidget {}", QByteArray());
    addTheme(QStringLiteral("Dark"), "QWidget {}", QByteArray());
    // This folder holds an image but no theme file, which keeps it out of the list; stray.txt is
    // left out because it is not a folder.
    m_profile.write(QStringLiteral("Global/Themes/default/images/velm.svg"), "<svg/>");
    m_profile.write(QStringLiteral("Global/Themes/stray.txt"), "not a theme");
    EXPECT_EQ(listThemes(), (QStringList{QStringLiteral("Dark"), QStringLiteral("Solar")}));

    // The list is read once per process.
    addTheme(QStringLiteral("Later"), "QWidget {}", QByteArray());
    // "Later" is on disk by now, yet the count stays at 2. Tests in the same process see their own
    // folders only because resetGuiTheme drops the list.
    EXPECT_EQ(listThemes().size(), 2);
}

TEST_F(GuiThemeTest, FallbackFolderHoldingAThemeIsListed)
{
    // The fallback folder name again, but now with theme files inside, so it counts as a theme of
    // its own.
    addTheme(QStringLiteral("Default"), "QWidget {}", schemeWithBackground("ivory"));
    addTheme(QStringLiteral("Dark"), "QWidget {}", QByteArray());
    EXPECT_EQ(listThemes(), (QStringList{QStringLiteral("Dark"), QStringLiteral("Default")}));
    EXPECT_FALSE(loadTheme(QStringLiteral("Default")));
    EXPECT_EQ(currentGuiThemeName(), QStringLiteral("Default"));
    // Ivory differs from the built-in white background, so this proves that the scheme file was
    // read.
    EXPECT_EQ(schemeTheme()->backgroundColor(1), QColor(255, 255, 240));
}

TEST_F(GuiThemeTest, LoadingAppliesStyleSheetAndTextStylesAndReportsOnlyChanges)
{
    addTheme(QStringLiteral("Light"), "QWidget { color: black; }", schemeWithBackground("white"));
    addTheme(QStringLiteral("Dark"), "QWidget { color: white; }", schemeWithBackground("#101010"));
    addTheme(QStringLiteral("Bare"), QByteArray(), QByteArray());
    m_profile.load();

    // The first load changes the look but reports no change: nothing was shown before it.
    EXPECT_FALSE(loadTheme(QStringLiteral("Light")));
    EXPECT_EQ(currentGuiThemeName(), QStringLiteral("Light"));
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { color: black; }"));

    EXPECT_TRUE(loadTheme(QStringLiteral("Dark")));
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { color: white; }"));
    EXPECT_EQ(schemeTheme()->backgroundColor(1), QColor(0x10, 0x10, 0x10));
    // One loadTheme call sets both the GUI option and the scheme option.
    EXPECT_EQ(CGlobalConfig::instance()->option("application.themeGui").toString(), QStringLiteral("Dark"));
    EXPECT_EQ(CGlobalConfig::instance()->option("application.themeScheme").toString(), QStringLiteral("Dark"));

    EXPECT_FALSE(loadTheme(QStringLiteral("Dark")));
    // An unknown name fails without disturbing the loaded theme, as the next line confirms.
    EXPECT_FALSE(loadTheme(QStringLiteral("Unknown")));
    EXPECT_EQ(currentGuiThemeName(), QStringLiteral("Dark"));

    // A theme without files clears the style sheet and keeps only the default text style.
    EXPECT_TRUE(loadTheme(QStringLiteral("Bare")));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    // White is the built-in background; a leftover from Dark would give #101010 here.
    EXPECT_EQ(schemeTheme()->backgroundColor(1), QColor(Qt::white));
}

TEST_F(GuiThemeTest, ThemeNamesAndFoldersMatchWithoutRegardToCase)
{
    addTheme(QStringLiteral("Dark"), "QWidget { color: white; }", schemeWithBackground("#101010"));
    m_profile.write(QStringLiteral("Global/Themes/Dark/Images/velm.svg"), "<svg/>");
    EXPECT_FALSE(loadTheme(QStringLiteral("dark")));
    // The current name keeps the caller's spelling, not that of the folder.
    EXPECT_EQ(currentGuiThemeName(), QStringLiteral("dark"));
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { color: white; }"));
    EXPECT_EQ(schemeTheme()->backgroundColor(1), QColor(0x10, 0x10, 0x10));
    // Both the theme name and the subfolder are asked for in another case, and the result carries
    // the spelling found on disk.
    EXPECT_EQ(themeFilePath(QStringLiteral("DARK"), QStringLiteral("images/velm.svg")),
              m_profile.path(QStringLiteral("Global/Themes/Dark/Images/velm.svg")));
}

TEST_F(GuiThemeTest, ReloadingTheCurrentThemeKeepsTheIconCache)
{
    addTheme(QStringLiteral("Light"), "", QByteArray());
    addTheme(QStringLiteral("Dark"), "", QByteArray());
    ASSERT_FALSE(loadTheme(QStringLiteral("Light")));
    // Neither theme has a velm sheet. Only cache keys are compared, so nothing needs to be drawn.
    const QIcon icon = iconByName(QStringLiteral("velm::copy"));
    EXPECT_EQ(iconByName(QStringLiteral("velm::copy")).cacheKey(), icon.cacheKey());
    EXPECT_FALSE(loadTheme(QStringLiteral("Light")));
    EXPECT_EQ(iconByName(QStringLiteral("velm::copy")).cacheKey(), icon.cacheKey());
    EXPECT_TRUE(loadTheme(QStringLiteral("Dark")));
    // A real change of theme must drop the cached icon, so the same name now gives a new one.
    EXPECT_NE(iconByName(QStringLiteral("velm::copy")).cacheKey(), icon.cacheKey());
}
