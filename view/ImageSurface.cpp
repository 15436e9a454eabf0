/*
 * Paints on an in-memory image through one painter that init opens and release ends, so clip, font
 * and pen carry over between calls. Without a painter the drawing calls do nothing. Measuring and
 * drawing decode bytes by the same flag, so widths match the characters drawn.
 */
#include "view/ImageSurface.h"

#include <QFontMetricsF>
#include <QPainter>

ImageSurface::ImageSurface() = default;

ImageSurface::~ImageSurface() { release(); }

void ImageSurface::init(int width, int height, bool utf8)
{
    release();
    m_utf8 = utf8;
    // A QImage with a zero side is null and cannot be painted on, so init(0, 20) makes a 1 by 20
    // image.
    m_image = QImage(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised.
    m_image.fill(Qt::transparent);
    m_painter = std::make_unique<QPainter>(&m_image);
}

void ImageSurface::release()
{
    m_painter.reset(); // ends painting before the image goes
    m_image = QImage();
}

void ImageSurface::fillRectangle(const QRectF& rectangle, const QColor& colour)
{
    if (m_painter)
        m_painter->fillRect(rectangle, colour);
}

void ImageSurface::setClip(const QRectF& rectangle)
{
    if (m_painter)
        m_painter->setClipRect(rectangle);
}

void ImageSurface::copy(const QRectF& rectangle, const QPointF& from, Surface& source)
{
    auto* image = dynamic_cast<ImageSurface*>(&source);
    if (!m_painter || !image || !image->initialised())
        return;
    // Both rectangles have the same size, so pixels are copied unscaled.
    m_painter->drawImage(rectangle, image->m_image, QRectF(from, rectangle.size()));
}

QString ImageSurface::decode(const QByteArray& text) const
{
    return m_utf8 ? QString::fromUtf8(text) : QString::fromLatin1(text);
}

double ImageSurface::textWidth(const QFont& font, const QByteArray& text) const
{
    return QFontMetricsF(font).horizontalAdvance(decode(text));
}

void ImageSurface::drawTextNoClip(const QRectF& rectangle, const QFont& font, double baseline, const QByteArray& text,
                                  const QColor& foreground, const QColor& background)
{
    if (!m_painter)
        return;
    m_painter->fillRect(rectangle, background);
    m_painter->setFont(font);
    m_painter->setPen(foreground);
    // The baseline is a y in surface coordinates, not an offset from the rectangle's top.
    m_painter->drawText(QPointF(rectangle.left(), baseline), decode(text));
}
