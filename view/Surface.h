#pragma once
// What painting draws on: an off-screen image, a widget's backing store or a printer page.

#include <QByteArray>
#include <QColor>
#include <QRectF>

class QFont;

class Surface
{
public:
    virtual ~Surface() = default;

    virtual void fillRectangle(const QRectF& rectangle, const QColor& colour) = 0;
    virtual void setClip(const QRectF& rectangle) = 0;
    // Copies the part of source at from into rectangle.
    virtual void copy(const QRectF& rectangle, const QPointF& from, Surface& source) = 0;
    virtual void init(int width, int height, bool utf8) = 0;
    virtual bool initialised() const = 0;
    virtual void release() = 0;
    virtual double textWidth(const QFont& font, const QByteArray& text) const = 0;
    virtual void drawTextNoClip(const QRectF& rectangle, const QFont& font, double baseline, const QByteArray& text,
                                const QColor& foreground, const QColor& background) = 0;
    virtual bool isUtf8() const = 0;
};
