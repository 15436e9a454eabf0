/*
 * Turns icon names into icons of the current GUI theme and helps widgets follow its look and the
 * display scale. iconByName keeps one icon for each name. loadThemedIcon renders a drawing that
 * drawingFor locates on disk and then takes from a cache. Both caches belong to
 * GuiTheme::instance().
 */
#include "theme/ThemeIcons.h"

#include "base/IconLookup.h"
#include "theme/GuiTheme.h"
#include "theme/SvgIconEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QSvgRenderer>
#include <QWidget>

namespace {

// Actions and outlines below this folder ask for their icons through base/IconLookup. Installed
// at load time: every program that links this file has its icons before any window exists.
const bool iconLookupInstalled = (setIconLookup([](const QString& name) { return iconByName(name); }), true);

// 0 until first computed; GUI thread only.
double g_displayScale = 0;

// Serves both as the size for requests with a side below 1 and as the starting size in
// largestIconPixmap.
const QSize kFallbackSize(32, 32);

// The sheet file and the folder its relative references resolve against, for a file key
// ("velm" of "velm::copy"); an empty file when neither the theme nor the fallback has it.
struct SheetLocation
{
    QString file;
    QString referenceFolder;
};

// Looks in the current theme first, then in the fallback. The reference folder is chosen
// separately: a current theme with an icon.theme file supplies it even when the sheet came from
// the fallback.
SheetLocation locateSheet(const QString& fileKey)
{
    SheetLocation location;
    const QString sheet = QStringLiteral("images/%1.svg").arg(fileKey);
    const QString current = currentGuiThemeName();
    if (!current.isEmpty() && QFileInfo(themeFilePath(current, sheet)).isFile())
        location.file = themeFilePath(current, sheet);
    else if (QFileInfo(themeFilePath(QStringLiteral("default"), sheet)).isFile())
        location.file = themeFilePath(QStringLiteral("default"), sheet);
    if (location.file.isEmpty())
        return location;
    if (!current.isEmpty() && QFileInfo::exists(themeFilePath(current, QStringLiteral("icon.theme"))))
        location.referenceFolder = themeFilePath(current, QString());
    else
        location.referenceFolder = themeFilePath(QStringLiteral("Default"), QStringLiteral("Images"));
    return location;
}

// Sheet keys and file paths share one cache. A file that is not found is not recorded, so the next
// request searches the disk again.
QSvgRenderer* drawingFor(const QString& fileKey, bool isSheet)
{
    SvgDrawingCache& cache = GuiTheme::instance().drawings;
    const QByteArray key = fileKey.toUtf8();
    if (QSvgRenderer* cached = cache.find(key))
        return cached;
    SheetLocation location;
    if (isSheet) {
        location = locateSheet(fileKey);
    } else if (QFileInfo(fileKey).isFile()) {
        location.file = fileKey;
        location.referenceFolder = QFileInfo(fileKey).absolutePath();
    }
    if (location.file.isEmpty())
        return nullptr;
    return cache.insert(key, loadSvgDrawing(location.file, location.referenceFolder));
}

} // namespace

QIcon iconByName(const QString& name, const QString& tint)
{
    if (name.isEmpty())
        return QIcon();
    std::map<QByteArray, QIcon>& icons = GuiTheme::instance().icons;
    // The tint is not part of the key: the cached icon stays untinted and one entry serves all
    // tints.
    const QByteArray key = name.toUtf8();
    auto it = icons.find(key);
    if (it == icons.end()) {
        const bool drawn = name.contains(QLatin1String("::"))
                           || name.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
        // QIcon takes ownership of the engine.
        it = icons.emplace(key, drawn ? QIcon(new SvgIconEngine(name)) : QIcon(name)).first;
    }
    if (!it->second.isNull() && QColor::isValidColor(tint))
        return tintIcon(it->second, QColor(tint));
    return it->second;
}

QIcon loadThemedIcon(const QString& name, const QSize& size)
{
    // The first "::" splits the name: "velm::copy" gives the file key "velm" and the element
    // "copy". "velm::" leaves the element empty, and the whole sheet is drawn.
    const int separator = name.indexOf(QLatin1String("::"));
    const bool isSheet = separator >= 0;
    const QString fileKey = isSheet ? name.left(separator) : QDir::fromNativeSeparators(name);
    const QString elementId = isSheet ? name.mid(separator + 2) : QString();

    QSvgRenderer* drawing = drawingFor(fileKey, isSheet);
    if (!drawing || !drawing->isValid())
        return QIcon();
    if (!elementId.isEmpty() && !drawing->elementExists(elementId))
        return QIcon();

    const QSize target = (size.width() < 1 || size.height() < 1) ? kFallbackSize : size;
    const QRectF bounds = elementId.isEmpty() ? drawing->viewBoxF() : drawing->boundsOnElement(elementId);
    // The ratio picks the side that fills the target. At 32 x 32, a 48 x 24 element has ratio 2
    // and gives 32 x 16; a 10 x 20 one has ratio 0.5 and gives 16 x 32. Empty bounds count as
    // square, which avoids dividing by zero.
    const double ratio = bounds.height() > 0 && bounds.width() > 0 ? bounds.width() / bounds.height() : 1.0;
    QSize pixels = ratio < 1 ? QSize(int(ratio * target.width()), target.height())
                             : QSize(target.width(), int(target.height() / ratio));
    // A very long drawing can round down to 0 (32 / 100), and a pixmap without area cannot be
    // painted on.
    pixels = pixels.expandedTo(QSize(1, 1));

    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (elementId.isEmpty())
        drawing->render(&painter, QRectF(pixmap.rect()));
    else
        drawing->render(&painter, elementId, QRectF(pixmap.rect()));
    // Painting has to end before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

QIcon tintIcon(const QIcon& icon, const QColor& colour)
{
    QIcon tinted;
    const QRgb paint = colour.rgba();
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    for (const QSize& size : sizes) {
        // ARGB32 stores 32-bit pixels with unmultiplied colour, which the cast to QRgb and the
        // exact comparison below rely on.
        QImage image = icon.pixmap(size, QIcon::Normal, QIcon::Off)
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            // Black at half alpha, as on smoothed edges, does not match and turns transparent too.
            // The paint keeps the alpha of colour.
            for (int x = 0; x < image.width(); ++x)
                line[x] = line[x] == qRgba(0, 0, 0, 255) ? paint : qRgba(0, 0, 0, 0);
        }
        tinted.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    }
    return tinted;
}

QPixmap largestIconPixmap(const QIcon& icon, QIcon::Mode mode)
{
    QSize best = kFallbackSize;
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    // Only widths are compared and the later of equal widths wins, so a listed 32 x 20 replaces
    // the starting 32 x 32.
    for (const QSize& size : sizes)
        if (size.width() >= best.width())
            best = size;
    return icon.pixmap(best, mode, QIcon::Off);
}

double displayScaleFactor()
{
    // 0 means not computed yet. At a pixel ratio of 1, a screen of 120 dots per inch gives 1.25.
    // The first result is kept for the whole run, so a call before the application object exists
    // fixes the factor at 1.
    if (g_displayScale == 0) {
        double factor = qApp ? qApp->devicePixelRatio() : 1.0;
        if (factor == 1.0) {
            if (QScreen* screen = QGuiApplication::primaryScreen())
                factor = screen->logicalDotsPerInch() / 96.0;
        }
        g_displayScale = factor;
    }
    return g_displayScale;
}

double dpiScaled(double x)
{
    return x * displayScaleFactor();
}

void repolishWidget(QWidget* widget)
{
    if (!widget)
        return;
    // Qt does not match style sheet rules again when a dynamic property changes; unpolishing and
    // polishing forces that. repaint() draws at once instead of waiting for the event loop.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->repaint();
}
