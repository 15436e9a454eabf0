#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

// Icons of the current GUI theme. GUI thread only.

// The icon of a name: action identifiers ("velm::copy") and names ending in ".svg" are drawn
// from SVG sheets at any size, other names are image files or resources. Icons are cached by
// name until the next theme is loaded; a valid tint colour gives an uncached tinted copy.
QIcon iconByName(const QString& name, const QString& tint = QString());

// One rendering of a themed drawing at size (32 x 32 when a side is below 1), keeping the
// drawing's proportions. "file::element" is the element of "images/file.svg" of the current
// theme, else of the fallback folder "default"; any other name is the path of an SVG file,
// drawn whole. A missing sheet gives a null icon.
QIcon loadThemedIcon(const QString& name, const QSize& size);

// An icon whose pure black pixels are painted in colour and all others made transparent, at
// every size the icon lists (an icon that lists none gives an empty icon).
QIcon tintIcon(const QIcon& icon, const QColor& colour);

// The pixmap of the largest size the icon lists, and at least 32 x 32.
QPixmap largestIconPixmap(const QIcon& icon, QIcon::Mode mode);

// x times the display scale factor (the device pixel ratio, or when that is 1 the primary
// screen's logical dots per inch over 96), which is computed once.
double dpiScaled(double x);
// The stored display scale factor (computed on first use).
double displayScaleFactor();

// Makes the widget's style sheet rules that select on dynamic properties take effect.
void repolishWidget(QWidget* widget);
