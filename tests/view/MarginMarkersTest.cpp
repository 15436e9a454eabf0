// Margin markers drawn into cells of a real pixmap surface, and the marker images that scripts
// and configuration hand in as XPM text or RGBA bytes.
#include "PixelAt.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"
#include "view/MarkerImages.h"
#include "view/SurfaceImpl.h"
#include "view/ViewStyle.h"

#include <QFont>
#include <QImage>

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Checks marker drawing by reading back single pixels, and image parsing mostly by whether the
// resulting QImage is null. marker() gives each colour role a colour of its own and drawn()
// renders the marker on white, so a sampled pixel tells which role painted it. xpm() and rows()
// assemble XPM source, which goes either straight to MarkerImages or through engine messages whose
// result lands in the view style's markers. The last test damages such text at random and bounds
// the size of whatever still parses.
const QColor Fore(10, 20, 30);
const QColor Back(200, 100, 50);

// Draws a marker into a white pixmap of size and returns the picture.
QImage drawn(const LineMarker& marker, const QRectF& cell, QSize size = QSize(24, 24), int highlight = 0)
{
    SurfaceImpl surface;
    surface.initPixmap(size.width(), size.height(), true);
    surface.fillRectangle(QRectF(QPointF(0, 0), size), Qt::white);
    marker.draw(surface, cell, QFont(), highlight, 12);
    // This reference-counted handle is taken while the surface still holds its pixmap, so the
    // picture does not depend on what release() does with it.
    QPixmap copy = *surface.pixmap();
    surface.release();
    return copy.toImage();
}

// In the shapes below colour1 shows up as the pen, colour2 as the fill and colour3 as the line
// colour at highlight 1. All four differ from white, the background of drawn().
LineMarker marker(int kind)
{
    LineMarker result;
    result.kind = kind;
    result.colour1 = Fore;
    result.colour2 = Back;
    result.colour3 = Qt::green;
    result.colour4 = Qt::blue;
    return result;
}

// Neither the header nor the lines are checked or escaped, so a header that disagrees with its
// lines passes through unchanged; the bad-input cases rely on that.
QByteArray xpm(const QByteArray& header, const QList<QByteArray>& lines)
{
    QByteArray text = "/* XPM */\nstatic char * image[] = {\n\"" + header + "\",\n";
    for (const QByteArray& line : lines)
        text += "\"" + line + "\",\n";
    return text + "};\n";
}

QList<QByteArray> rows(int count, const QByteArray& row)
{
    QList<QByteArray> result;
    for (int i = 0; i < count; ++i)
        result.append(row);
    return result;
}

} // namespace

TEST(MarginMarkers, XpmIsCentredInItsCellAndNoneIsTransparent)
{
    // A 9 x 9 image in a 16-pixel cell starts at int(3.5) = 3 right and down of the corner.
    QList<QByteArray> lines{"a c #FF0000", "b c None"};
    // Eight rows and the one appended next make the 9 announced. With the offset of 3 the image
    // covers pixels 3 to 11 both ways. The last row's b codes, columns 1 to 7, land on x 4 to 10
    // at y 11.
    lines += rows(8, "aaaaaaaaa");
    lines.append("abbbbbbba");
    LineMarker image = marker(18);
    image.image = std::make_shared<QImage>(MarkerImages::fromXpmText(xpm("9 9 2 1", lines)));
    ASSERT_FALSE(image.image->isNull());
    const QImage picture = drawn(image, QRectF(0, 0, 16, 16));
    EXPECT_EQ(at(picture, 3, 3), QColor(Qt::red));
    EXPECT_EQ(at(picture, 2, 3), QColor(Qt::white));
    EXPECT_EQ(at(picture, 3, 2), QColor(Qt::white));
    EXPECT_EQ(at(picture, 11, 10), QColor(Qt::red));
    EXPECT_EQ(at(picture, 12, 10), QColor(Qt::white));
    EXPECT_EQ(at(picture, 11, 11), QColor(Qt::red)) << "last row's last pixel";
    EXPECT_EQ(at(picture, 5, 11), QColor(Qt::white)) << "code b (None) is not drawn";
}

TEST(MarginMarkers, BadXpmGivesAnEmptyImage)
{
    // A complete body for a 2 x 2 image with one colour, so in the cases that use it only the
    // header can be the reason for rejection.
    const QList<QByteArray> two{"a c #FF0000", "aa", "aa"};
    const struct
    {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"no quotes", "static char * image[] = { 2 2 1 1 };"},
        {"fewer strings than announced", xpm("2 2 1 1", {"a c #FF0000", "aa"})},
        {"zero height", xpm("2 0 1 1", two)},
        {"negative width", xpm("-2 2 1 1", two)},
        {"huge width", xpm("5000 2 1 1", two)},
        {"huge height", xpm("2 99999999999999 1 1", two)},
        {"no colours", xpm("2 2 0 1", two)},
        {"too many colours", xpm("2 2 300 1", two)},
        {"two characters per pixel", xpm("2 2 1 2", two)},
        {"unterminated", "\"2 2 1 1\", \"a c #FF0000\", \"aa\", \"aa"},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(MarkerImages::fromXpmText(c.text).isNull()) << c.what;
    // Without this control, a parser that rejects everything would pass all the cases above.
    EXPECT_FALSE(MarkerImages::fromXpmText(xpm("2 2 1 1", two)).isNull()) << "the well-formed control";
    // fromXpmLines takes the strings already split and without their quotes.
    EXPECT_TRUE(MarkerImages::fromXpmLines({}).isNull());
    EXPECT_FALSE(MarkerImages::fromXpmLines({"2 2 1 1", "a c #FF0000", "aa", "aa"}).isNull());
}

TEST(MarginMarkers, MessagesSetImagesAndIgnoreBadNumbers)
{
    HeadlessEngine engine;
    // A reference into the engine, so the markers defined by the messages below are visible
    // through it.
    ViewStyle& style = engine.viewStyle();
    engine.send(Message::defineMarkerXpm, 3, xpm("2 2 1 1", {"a c #00FF00", "aa", "aa"}));
    EXPECT_EQ(style.markers[3].kind, 18);
    ASSERT_TRUE(style.markers[3].image);
    EXPECT_EQ(style.markers[3].image->size(), QSize(2, 2));
    engine.send(Message::defineMarkerXpm, 4, QStringList{"1 1 1 1", "a c #0000FF", "a"});
    ASSERT_TRUE(style.markers[4].image);
    EXPECT_EQ(QColor(style.markers[4].image->pixel(0, 0)), QColor(Qt::blue)) << "the array form";

    // A bad image is kept empty: the marker then draws nothing, not a filled cell.
    engine.send(Message::defineMarkerXpm, 5, QByteArray("\"9 9 1 1\""));
    EXPECT_EQ(style.markers[5].kind, 18);
    ASSERT_TRUE(style.markers[5].image);
    EXPECT_TRUE(style.markers[5].image->isNull());
    // The copy gets a visible fill colour: if drawing fell back to a filled cell, the centre would
    // be Back instead of white.
    LineMarker empty = style.markers[5];
    empty.colour2 = Back;
    EXPECT_EQ(at(drawn(empty, QRectF(0, 0, 16, 16)), 8, 8), QColor(Qt::white));

    // For numbers 32 and -1 the requirement is that the sends return and the engine goes on
    // working for markers 7 and 8 below.
    engine.send(Message::defineMarkerXpm, 32, xpm("2 2 1 1", {"a c #00FF00", "aa", "aa"}));
    engine.send(Message::defineMarkerXpm, -1, xpm("2 2 1 1", {"a c #00FF00", "aa", "aa"}));

    // RGBA: 32 x 32 at scale 2 occupies 16 x 16 centred in a 20-pixel cell.
    engine.send(Message::setMarkerImageWidth, 32.0);
    engine.send(Message::setMarkerImageHeight, 32.0);
    // The scale is in percent: 200 gives 32 / 2 = 16 pixels, and (20 - 16) / 2 = 2 puts them at 2
    // to 17. Width, height and scale go first because the RGBA bytes carry no dimensions of their
    // own.
    engine.send(Message::setMarkerImageScale, 200);
    QByteArray blue;
    // The explicit length 4 is needed because the pixel starts with zero bytes, at which a plain C
    // string would end.
    for (int i = 0; i < 32 * 32; ++i)
        blue += QByteArray("\x00\x00\xFF\xFF", 4);
    engine.send(Message::defineMarkerRgba, 7, blue);
    EXPECT_EQ(style.markers[7].kind, 23);
    ASSERT_TRUE(style.markers[7].image && !style.markers[7].image->isNull());
    const QImage picture = drawn(style.markers[7], QRectF(0, 0, 20, 20));
    // The first and last covered pixels, then the neighbours one step outside them.
    for (const auto& [x, y, inside] : {std::tuple{2, 2, true}, {17, 17, true}, {1, 2, false}, {18, 17, false}})
        EXPECT_EQ(at(picture, x, y), inside ? QColor(Qt::blue) : QColor(Qt::white)) << x << "," << y;

    // Too few bytes for width x height x 4: an empty image.
    engine.send(Message::defineMarkerRgba, 8, QByteArray(32 * 32 * 4 - 1, char(0x80)));
    // The size set earlier still applies, so 4096 bytes are needed and 4095 arrive. The kind
    // changes all the same; only the image is empty.
    EXPECT_EQ(style.markers[8].kind, 23);
    ASSERT_TRUE(style.markers[8].image);
    EXPECT_TRUE(style.markers[8].image->isNull());
    engine.send(Message::defineMarkerRgba, 8, QVariant());
    // The stored pointer has to stay non-null even for an invalid QVariant, since it is
    // dereferenced here.
    EXPECT_TRUE(style.markers[8].image->isNull()) << "no pixels at all";
}

TEST(MarginMarkers, ShapeGeometry)
{
    // A 16 x 18 cell: minDim 15, r 7, q 3, arm 6, cx 7 + left, cy 8 + top'.
    const QRectF cell(4, 2, 16, 18);
    const int cx = 4 + 7;
    // top' is 2 + 1 = 3, so the centre of this cell comes to (11, 11).
    const int cy = 2 + 1 + 8;

    const QImage circle = drawn(marker(1), cell);
    EXPECT_EQ(at(circle, cx, cy), Back) << "filled";
    EXPECT_EQ(at(circle, cx + 9, cy), QColor(Qt::white)) << "radius 7";

    // The cell spans x 4 to 19 and y 2 to 19, so (19, 19) is its last pixel and x 20 the first
    // column outside.
    const QImage fill = drawn(marker(19), cell);
    EXPECT_EQ(at(fill, 4, 2), Back);
    EXPECT_EQ(at(fill, 19, 19), Back);
    EXPECT_EQ(at(fill, 20, 19), QColor(Qt::white));
    EXPECT_EQ(at(drawn(marker(4321), cell), 10, 10), Back) << "a number without a drawing of its own";

    const QImage none = drawn(marker(0), cell);
    EXPECT_EQ(at(none, cx, cy), QColor(Qt::white));

    // Line shapes take the highlight colour of their state.
    const QImage line = drawn(marker(10), cell, QSize(24, 24), 1);
    // Highlight 1 selects colour3, green in marker(); the boxed plus below is drawn with highlight
    // 0 and shows colour2 instead.
    EXPECT_EQ(at(line, cx, cy - 3), QColor(Qt::green));
    EXPECT_EQ(at(line, cx, cy + 3), QColor(Qt::white)) << "from the top to the centre only";

    // Starting at the cell's left edge, x 4, the bar takes columns 4 to 7.
    const QImage bar = drawn(marker(20), cell);
    EXPECT_EQ(at(bar, 7, 10), Back);
    EXPECT_EQ(at(bar, 8, 10), QColor(Qt::white)) << "4 pixels wide";

    const QImage boxedPlus = drawn(marker(14), cell);
    EXPECT_EQ(at(boxedPlus, cx - 4, cy - 4), Fore) << "the box in the pen colour";
    EXPECT_EQ(at(boxedPlus, cx, cy - 3), Back) << "the plus in the fill colour";
}

TEST(MarginMarkers, MutatedXpmNeverReadsOutOfBounds)
{
    // Random damage to a valid image (run under the sanitizers, this is a small fuzz): every
    // result is either empty or of the size its header announces.
    QList<QByteArray> lines{"a c #FF0000", "b c None", "c c #00FF00"};
    lines += rows(6, "abcabc");
    const QByteArray valid = xpm("6 6 3 1", lines);
    // A fixed seed repeats the same damage in every run, so a failing round can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        // The unsigned product wraps modulo 2^32 by definition. The upper bits are returned, 0 to
        // 32767, because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    // Characters that matter to the syntax: quotes, separators, digits, colour codes and a minus
    // sign. The uses subtract 1 from sizeof to leave out the terminating zero.
    const char alphabet[] = "\" 0123456789abc#,-\n";
    for (int round = 0; round < 3000; ++round) {
        QByteArray text = valid;
        const int edits = 1 + int(next() % 4);
        for (int e = 0; e < edits; ++e) {
            // The modulus cannot be zero: at most 4 edits remove at most 7 bytes each, 28 in all,
            // and the valid text is much longer.
            const int at = int(next() % uint32_t(text.size()));
            switch (next() % 3) {
            case 0:
                text[at] = alphabet[next() % (sizeof(alphabet) - 1)];
                break;
            case 1:
                // A length of 0 leaves the text as it is, and one that runs past the end is cut
                // off there by QByteArray.
                text.remove(at, int(next() % 8));
                break;
            default:
                text.insert(at, alphabet[next() % (sizeof(alphabet) - 1)]);
                break;
            }
        }
        const QImage image = MarkerImages::fromXpmText(text);
        // Damage can hit the header's digits, so a surviving image need not be 6 x 6; it is held
        // to the parser's side limit instead.
        if (!image.isNull()) {
            EXPECT_LE(image.width(), MarkerImages::MaxXpmSide);
            EXPECT_LE(image.height(), MarkerImages::MaxXpmSide);
        }
    }
}
