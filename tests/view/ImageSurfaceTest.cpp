/*
 * Checks the life cycle, filling, copying and text measuring of ImageSurface on offscreen images,
 * reading pixels back from one that has no clip set.
 */
#include "view/ImageSurface.h"

#include <QFont>

#include <gtest/gtest.h>

TEST(ImageSurface, FillsCopiesAndMeasuresOnAnOffscreenImage)
{
    ImageSurface target;
    EXPECT_FALSE(target.initialised());
    target.fillRectangle(QRectF(0, 0, 4, 4), Qt::red); // not initialised: nothing happens
    target.init(20, 10, true);
    ASSERT_TRUE(target.initialised());
    EXPECT_TRUE(target.isUtf8());

    ImageSurface source;
    source.init(20, 10, true);
    source.fillRectangle(QRectF(0, 0, 20, 10), Qt::blue);
    source.fillRectangle(QRectF(5, 0, 5, 10), Qt::green);

    target.fillRectangle(QRectF(0, 0, 20, 10), Qt::white);
    target.setClip(QRectF(0, 0, 10, 10));
    target.copy(QRectF(0, 0, 20, 10), QPointF(5, 0), source); // the clip keeps the right half white
    target.release();
    EXPECT_FALSE(target.initialised());

    ImageSurface check;
    check.init(20, 10, true);
    // The point names the source position for the rectangle's corner, so x here shows source x +
    // 5: pixel 2 comes from 7, in the green band from 5 to 9, and pixel 7 from 12, which is blue.
    check.copy(QRectF(0, 0, 20, 10), QPointF(5, 0), source);
    const QImage& image = check.image();
    EXPECT_EQ(QColor(image.pixel(2, 5)), QColor(Qt::green));
    EXPECT_EQ(QColor(image.pixel(7, 5)), QColor(Qt::blue));

    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // Both byte strings are UTF-8, of three characters and of one.
    EXPECT_GT(check.textWidth(font, QByteArray("\xC3\xA9t\xC3\xA9")), check.textWidth(font, QByteArray("\xC3\xA9")));
    EXPECT_EQ(check.textWidth(font, QByteArray()), 0.0);
}
