// Themed icons: SVG sheet elements drawn at any size, the theme fallback, the pixmap and
// drawing caches, tinting, and relative references inside sheets.
#include "theme/GuiTheme.h"
#include "theme/SvgIconEngine.h"
#include "theme/ThemeIcons.h"
#include "support/GuiPrinters.h"
#include "support/QtPrinters.h"
#include "support/TestProfile.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A sheet whose elements have known colours and proportions.
QByteArray sheet(const char* fill)
{
    // The ids are what follows "::" in an icon name. The boxes are 16x16, 32x16 and 10x20, giving
    // ratios of 1:1, 2:1 and 1:2 for the size checks.
    return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)")
           + R"(<rect id="copy" x="0" y="0" width="16" height="16" fill=")" + fill + R"("/>)"
           + R"(<rect id="wide" x="0" y="20" width="32" height="16" fill=")" + fill + R"("/>)"
           + R"(<rect id="tall" x="40" y="0" width="10" height="20" fill=")" + fill + R"("/>)"
           + "</svg>";
}

// Samples the middle pixel, which lies inside the drawing even when a wide or tall element leaves
// margins. A null pixmap gives an invalid colour, which equals none of the expected ones.
QColor centre(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Takes the pixmap at the first size the icon reports, so a test sees the rendered size and not a
// rescaled one. An icon without sizes gives a null pixmap.
QPixmap onlyPixmap(const QIcon& icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? QPixmap() : icon.pixmap(sizes.first());
}

// Sets up three themes that differ in where their drawings come from. Default has a blue sheet and
// an icon.theme, Red has a red sheet but no icon.theme, and Plain has no images, so its icons must
// come from Default. The colour of a rendered pixel therefore tells which folder was used.
class IconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetGuiTheme();
        m_profile.write(QStringLiteral("Global/Themes/Default/gui.theme"), "");
        // The file is empty: its presence alone decides how relative references inside sheets are
        // resolved.
        m_profile.write(QStringLiteral("Global/Themes/Default/icon.theme"), "");
        m_profile.write(QStringLiteral("Global/Themes/Default/images/velm.svg"), sheet("#0000ff"));
        m_profile.write(QStringLiteral("Global/Themes/Red/gui.theme"), "");
        m_profile.write(QStringLiteral("Global/Themes/Red/images/velm.svg"), sheet("#ff0000"));
        m_profile.write(QStringLiteral("Global/Themes/Plain/gui.theme"), "");
    }
    void TearDown() override { resetGuiTheme(); }

    TestProfile m_profile;
};

} // namespace

TEST_F(IconTest, ElementsComeFromTheCurrentThemeElseFromTheFallbackFolder)
{
    loadTheme(QStringLiteral("Red"));
    EXPECT_EQ(centre(onlyPixmap(loadThemedIcon(QStringLiteral("velm::copy"), QSize(16, 16)))), QColor(Qt::red));
    loadTheme(QStringLiteral("Plain"));
    // Plain has no velm sheet, so blue can only come from the Default folder.
    EXPECT_EQ(centre(onlyPixmap(loadThemedIcon(QStringLiteral("velm::copy"), QSize(16, 16)))), QColor(Qt::blue));
    EXPECT_EQ(centre(iconByName(QStringLiteral("velm::copy")).pixmap(24, 24)), QColor(Qt::blue));

    // Here the sheet exists but the element does not; in the next line no theme has the sheet at
    // all.
    EXPECT_TRUE(loadThemedIcon(QStringLiteral("velm::noSuchIcon"), QSize(16, 16)).isNull());
    EXPECT_TRUE(loadThemedIcon(QStringLiteral("other::copy"), QSize(16, 16)).isNull());
    // For an icon fetched by name, the check is on the pixmap it produces, not on the icon itself.
    EXPECT_TRUE(iconByName(QStringLiteral("velm::noSuchIcon")).pixmap(16, 16).isNull());
}

TEST_F(IconTest, RenderingKeepsTheElementsProportions)
{
    loadTheme(QStringLiteral("Red"));
    // The element is scaled to fit the requested box: wide is 32x16, so a 16x16 request halves it
    // to 16x8, and tall is 10x20, so it shrinks by 0.8 to 8x16. A zero or negative side replaces
    // the whole request by 32x32, which gives wide 32x16. The last row expects the square copy to
    // take the full 48x24 it was asked for.
    const struct
    {
        const char* name;
        QSize requested;
        QSize rendered;
    } cases[] = {
        {"velm::copy", {16, 16}, {16, 16}}, {"velm::wide", {16, 16}, {16, 8}},
        {"velm::tall", {16, 16}, {8, 16}},  {"velm::copy", {0, 16}, {32, 32}},
        {"velm::wide", {16, -1}, {32, 16}}, {"velm::copy", {48, 24}, {48, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QIcon icon = loadThemedIcon(QLatin1String(c.name), c.requested);
        EXPECT_EQ(icon.availableSizes(), QList<QSize>{c.rendered});
    }
}

TEST_F(IconTest, EnginePixmapIsReusedOnlyForNearbySizes)
{
    loadTheme(QStringLiteral("Red"));
    SvgIconEngine engine(QStringLiteral("velm::copy"));
    const QPixmap first = engine.pixmap(QSize(32, 32), QIcon::Normal, QIcon::Off);
    ASSERT_EQ(first.size(), QSize(32, 32));
    EXPECT_EQ(centre(first), QColor(Qt::red));
    // A 32 pixel entry serves requests from 17 to 35, that is, from just over half its size to
    // just under 36. The same cache key means that the stored pixmap was returned and nothing was
    // drawn again.
    for (int side = 17; side <= 35; ++side)
        EXPECT_EQ(engine.pixmap(QSize(side, side), QIcon::Normal, QIcon::Off).cacheKey(), first.cacheKey())
            << side;
    // Another mode or state has its own entry.
    EXPECT_NE(engine.pixmap(QSize(32, 32), QIcon::Disabled, QIcon::Off).cacheKey(), first.cacheKey());
    // The Disabled request must not have pushed out the Normal entry.
    EXPECT_EQ(engine.pixmap(QSize(32, 32), QIcon::Normal, QIcon::Off).cacheKey(), first.cacheKey());

    // Exactly half of 32 is already too small for reuse, so the element is drawn afresh at 16.
    const QPixmap small = engine.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off);
    EXPECT_NE(small.cacheKey(), first.cacheKey());
    EXPECT_EQ(small.size(), QSize(16, 16));

    // A fresh engine holds just the 32 entry, so the 36 request is judged against that and not
    // against the 16 pixmap made above.
    SvgIconEngine other(QStringLiteral("velm::copy"));
    const QPixmap base = other.pixmap(QSize(32, 32), QIcon::Normal, QIcon::Off);
    const QPixmap large = other.pixmap(QSize(36, 36), QIcon::Normal, QIcon::Off);
    EXPECT_NE(large.cacheKey(), base.cacheKey());
    EXPECT_EQ(large.size(), QSize(36, 36));
}

TEST_F(IconTest, IconsAlreadyHandedOutFollowAThemeChange)
{
    // Toolbars and buttons keep the icons they were given when the theme changes.
    loadTheme(QStringLiteral("Plain"));
    const QIcon held = iconByName(QStringLiteral("velm::copy"));
    EXPECT_EQ(centre(held.pixmap(24, 24)), QColor(Qt::blue));
    loadTheme(QStringLiteral("Red"));
    // The same QIcon object is asked again at the same size. Its engine must notice the theme
    // change, or the blue 24 pixel pixmap kept from Plain would be a perfect match and come back.
    EXPECT_EQ(centre(held.pixmap(24, 24)), QColor(Qt::red));
    loadTheme(QStringLiteral("Plain"));
    EXPECT_EQ(centre(held.pixmap(24, 24)), QColor(Qt::blue));
}

TEST_F(IconTest, AddedPixmapsReplaceTheEntryOfTheirModeAndState)
{
    loadTheme(QStringLiteral("Red"));
    // A non-const copy, because addPixmap changes the icon.
    QIcon icon = iconByName(QStringLiteral("velm::copy"));
    QPixmap green(24, 24);
    green.fill(Qt::green);
    QPixmap yellow(24, 24);
    yellow.fill(Qt::yellow);
    icon.addPixmap(green, QIcon::Normal, QIcon::On);
    // Same mode and state as the green pixmap, so yellow replaces it and is not stored beside it.
    icon.addPixmap(yellow, QIcon::Normal, QIcon::On);
    EXPECT_EQ(centre(icon.pixmap(QSize(24, 24), QIcon::Normal, QIcon::On)), QColor(Qt::yellow));
    // The Off state had no pixmap added and still comes from the sheet.
    EXPECT_EQ(centre(icon.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off)), QColor(Qt::red));
    // The cached icon was detached: other users of the name still see the drawing.
    EXPECT_EQ(centre(iconByName(QStringLiteral("velm::copy")).pixmap(QSize(24, 24), QIcon::Normal, QIcon::On)),
              QColor(Qt::red));
}

TEST_F(IconTest, PaintingKeepsProportionsInsideTheRectangle)
{
    loadTheme(QStringLiteral("Red"));
    QImage canvas(32, 32, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        iconByName(QStringLiteral("velm::wide")).paint(&painter, QRect(0, 0, 32, 32));
    }
    // At 2:1 the element fills 32x16 of the square and is centred, covering rows 8 to 23. Row 16
    // is inside, while rows 2 and 29 lie in the untouched margins.
    EXPECT_EQ(canvas.pixelColor(16, 16), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(16, 2), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(16, 29), QColor(Qt::white));
}

TEST_F(IconTest, DrawingsAreParsedOnceAndExpire)
{
    loadTheme(QStringLiteral("Red"));
    // The reference is used again after a later loadTheme, so the cache object must survive a
    // change of theme.
    SvgDrawingCache& cache = GuiTheme::instance().drawings;
    // Loading a theme parses no sheet; that waits until an icon is asked for.
    EXPECT_EQ(cache.size(), 0);
    EXPECT_FALSE(cache.expiryPending());
    loadThemedIcon(QStringLiteral("velm::copy"), QSize(16, 16));
    loadThemedIcon(QStringLiteral("velm::wide"), QSize(16, 16));
    // Two elements of one sheet share a single entry, since the cache holds whole sheets and not
    // elements.
    EXPECT_EQ(cache.size(), 1);
    EXPECT_TRUE(cache.expiryPending());

    // A sheet that does not parse stays cached and gives null icons.
    m_profile.write(QStringLiteral("Global/Themes/Red/images/broken.svg"), "<svg><rect");
    EXPECT_TRUE(loadThemedIcon(QStringLiteral("broken::copy"), QSize(16, 16)).isNull());
    // Keeping the failed sheet saves parsing it again at each request.
    EXPECT_EQ(cache.size(), 2);
    // A missing sheet is not cached.
    loadThemedIcon(QStringLiteral("missing::copy"), QSize(16, 16));
    EXPECT_EQ(cache.size(), 2);

    cache.clear();
    EXPECT_EQ(cache.size(), 0);
    loadTheme(QStringLiteral("Plain"));
    EXPECT_EQ(cache.size(), 0);
}

TEST_F(IconTest, PlainSvgPathsAreDrawnWhole)
{
    const QString path = m_profile.path(QStringLiteral("loose/Picture.SVG"));
    m_profile.write(QStringLiteral("loose/Picture.SVG"),
                    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">)"
                    R"(<rect width="40" height="20" fill="#00ff00"/></svg>)");
    // On Windows this turns the slashes into backslashes, so both separators must work, as must
    // the upper-case extension. There is no "::" element, so the whole 40x20 drawing is fitted
    // into 20x20 and comes out as 20x10.
    const QIcon rendered = loadThemedIcon(QDir::toNativeSeparators(path), QSize(20, 20));
    ASSERT_EQ(rendered.availableSizes(), QList<QSize>{QSize(20, 10)});
    EXPECT_EQ(centre(onlyPixmap(rendered)), QColor(Qt::green));
    EXPECT_EQ(centre(iconByName(path).pixmap(20, 20)), QColor(Qt::green));
}

TEST_F(IconTest, RelativeReferencesResolveAgainstTheThemeWithoutChangingTheCurrentFolder)
{
    // Two files named pixel.png differ only in colour and folder: magenta in the Default theme's
    // own folder, cyan in its Images folder. The colour drawn shows which base folder the
    // reference used.
    QImage magenta(8, 8, QImage::Format_ARGB32);
    magenta.fill(Qt::magenta);
    ASSERT_TRUE(magenta.save(m_profile.path(QStringLiteral("Global/Themes/Default/pixel.png"))));
    QImage cyan(8, 8, QImage::Format_ARGB32);
    cyan.fill(Qt::cyan);
    // QImage::save does not create folders. SetUp made "images" in lower case, which is a
    // different folder on a case-sensitive file system.
    QDir().mkpath(m_profile.path(QStringLiteral("Global/Themes/Default/Images")));
    ASSERT_TRUE(cyan.save(m_profile.path(QStringLiteral("Global/Themes/Default/Images/pixel.png"))));
    const QByteArray linking =
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="8" height="8">)"
        R"(<image id="linked" x="0" y="0" width="8" height="8" xlink:href="pixel.png"/></svg>)";
    // Both themes get the same sheet, so the base folder is the only thing that can change the
    // result.
    m_profile.write(QStringLiteral("Global/Themes/Default/images/linking.svg"), linking);
    m_profile.write(QStringLiteral("Global/Themes/Red/images/linking.svg"), linking);

    // The current folder is shared by the whole process; changing it to resolve a reference would
    // affect unrelated relative paths.
    const QString before = QDir::currentPath();
    // A theme with "icon.theme" resolves against its own folder.
    loadTheme(QStringLiteral("Default"));
    EXPECT_EQ(centre(onlyPixmap(loadThemedIcon(QStringLiteral("linking::linked"), QSize(8, 8)))),
              QColor(Qt::magenta));
    // Others resolve against the images of the default theme.
    loadTheme(QStringLiteral("Red"));
    EXPECT_EQ(centre(onlyPixmap(loadThemedIcon(QStringLiteral("linking::linked"), QSize(8, 8)))),
              QColor(Qt::cyan));
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(IconTest, TintingKeepsOnlyBlackPixelsInTheNewColour)
{
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::black);
    {
        QPainter painter(&pixmap);
        // Columns 0 and 1 become gray while 2 and 3 stay black, so the pixmap has one half to drop
        // and one to keep.
        painter.fillRect(0, 0, 2, 4, Qt::gray);
    }
    const QIcon tinted = tintIcon(QIcon(pixmap), QColor(Qt::red));
    ASSERT_EQ(tinted.availableSizes(), QList<QSize>{QSize(4, 4)});
    const QImage image = tinted.pixmap(4, 4).toImage();
    EXPECT_EQ(image.pixelColor(3, 1), QColor(Qt::red));
    // Gray is not black, so the pixel becomes transparent instead of taking the tint.
    EXPECT_EQ(image.pixelColor(0, 1).alpha(), 0);

    // An icon without pixmaps has nothing to tint and stays without sizes.
    EXPECT_TRUE(tintIcon(QIcon(), QColor(Qt::red)).availableSizes().isEmpty());

    const QString file = m_profile.path(QStringLiteral("black.png"));
    ASSERT_TRUE(pixmap.save(file));
    EXPECT_EQ(iconByName(file, QStringLiteral("blue")).pixmap(4, 4).toImage().pixelColor(3, 1), QColor(Qt::blue));
    // A colour name that can't be parsed leaves the icon untinted, so black stays black.
    EXPECT_EQ(iconByName(file, QStringLiteral("no colour")).pixmap(4, 4).toImage().pixelColor(3, 1),
              QColor(Qt::black));
}

TEST_F(IconTest, IconsByNameAreCachedAndLargestPixmapIsAtLeast32)
{
    // Holds even before a theme is loaded.
    EXPECT_TRUE(iconByName(QString()).isNull());
    loadTheme(QStringLiteral("Red"));
    const QIcon copy = iconByName(QStringLiteral("velm::copy"));
    EXPECT_EQ(iconByName(QStringLiteral("velm::copy")).cacheKey(), copy.cacheKey());
    // The drawing can be rendered at any size, and 32x32 is what comes back.
    EXPECT_EQ(largestIconPixmap(copy, QIcon::Normal).size(), QSize(32, 32));

    QIcon sized;
    // The largest size sits in the middle, so taking the first or the last pixmap would fail.
    for (int side : {16, 64, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::red);
        sized.addPixmap(pixmap);
    }
    EXPECT_EQ(largestIconPixmap(sized, QIcon::Normal).size(), QSize(64, 64));
}
