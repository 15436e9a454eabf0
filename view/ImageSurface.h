/*
 * Keeps an image and the painter open on it together, from init until release or destruction; a
 * further init replaces both, dropping what was drawn.
 */
#pragma once
// A Surface over an off-screen QImage (the paint buffers, previews, and tests).

#include "view/Surface.h"

#include <QImage>

#include <memory>

class QPainter;

class ImageSurface : public Surface
{
public:
    ImageSurface();
    ~ImageSurface() override;

    void fillRectangle(const QRectF& rectangle, const QColor& colour) override;
    void setClip(const QRectF& rectangle) override;
    void copy(const QRectF& rectangle, const QPointF& from, Surface& source) override;
    void init(int width, int height, bool utf8) override;
    bool initialised() const override { return !m_image.isNull(); }
    void release() override;
    double textWidth(const QFont& font, const QByteArray& text) const override;
    void drawTextNoClip(const QRectF& rectangle, const QFont& font, double baseline, const QByteArray& text,
                        const QColor& foreground, const QColor& background) override;
    bool isUtf8() const override { return m_utf8; }

    // The reference follows the member: after another init it shows the new image, after release a
    // null one.
    const QImage& image() const { return m_image; }

private:
    QString decode(const QByteArray& text) const;

    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    // Set by init and kept through release; before the first init, text is measured as UTF-8.
    bool m_utf8 = true;
};
