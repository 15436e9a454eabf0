/*
 * Turns XPM text or raw RGBA bytes into QImages. fromXpmText only collects the quoted strings,
 * using the first one to learn how many to expect, and passes them to fromXpmLines, which checks
 * the whole header again and decodes colours and pixels. Input that fails a check gives a null
 * image.
 */
#include "view/MarkerImages.h"

#include <QColor>

#include <array>
#include <cstdint>

namespace {

// Reads a decimal number at pos (after optional spaces), leaving pos after the spaces that
// follow it; -1 when there are no digits or the number is absurdly long.
int readNumber(const QByteArray& text, int& pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    int64_t value = 0;
    int digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Growth stops once the value reaches 1000000000, so it cannot overflow, yet the remaining
        // digits are still consumed and pos ends up after the number.
        if (value < 1000000000)
            value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    return digits == 0 || value > 1000000000 ? -1 : int(value);
}

} // namespace

namespace MarkerImages {

QImage fromXpmText(const QByteArray& text)
{
    QList<QByteArray> lines;
    int expected = -1;
    int pos = 0;
    while (expected < 0 || lines.size() < expected) {
        const int open = text.indexOf('"', pos);
        if (open < 0)
            return QImage();
        const int close = text.indexOf('"', open + 1);
        if (close < 0)
            return QImage();
        const QByteArray line = text.mid(open + 1, close - open - 1);
        if (expected < 0) {
            int at = 0;
            // The width is read only to step past it; fromXpmLines checks it.
            readNumber(line, at);
            const int height = readNumber(line, at);
            const int colours = readNumber(line, at);
            if (height < 1 || height > MaxXpmSide || colours < 1 || colours > MaxXpmColours)
                return QImage();
            // One header, then the colours and the rows: a header of "16 16 3 1" asks for 20
            // strings. Text after the last of them is not looked at.
            expected = 1 + height + colours;
        }
        lines.append(line);
        pos = close + 1;
    }
    return fromXpmLines(lines);
}

QImage fromXpmLines(const QList<QByteArray>& lines)
{
    if (lines.isEmpty())
        return QImage();
    int at = 0;
    const QByteArray& header = lines.front();
    const int width = readNumber(header, at);
    const int height = readNumber(header, at);
    const int colours = readNumber(header, at);
    const int charsPerPixel = readNumber(header, at);
    if (width < 1 || width > MaxXpmSide || height < 1 || height > MaxXpmSide || colours < 1 ||
        colours > MaxXpmColours || charsPerPixel != 1 || lines.size() < 1 + colours + height)
        return QImage();

    std::array<QRgb, 256> table;
    // Codes that no colour line defines come out as opaque black.
    table.fill(qRgb(0, 0, 0));
    uint8_t transparent = ' ';
    for (int i = 1; i <= colours; ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty())
            continue;
        const auto code = uint8_t(line[0]);
        QColor colour(Qt::white);
        // The colour must start at the fifth character, as in "X c #FF0000". A line without '#'
        // there, such as ". c None", makes its code the transparent one, and the last such line
        // wins.
        if (line.size() > 4 && line[4] == '#')
            colour.setNamedColor(QString::fromLatin1(line.mid(4)));
        else
            transparent = code;
        table[code] = colour.isValid() ? colour.rgba() : qRgb(0, 0, 0);
    }

    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return QImage();
    for (int y = 0; y < height; ++y) {
        const QByteArray& row = lines[1 + colours + y];
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Pixels past the row's end are code 0.
            const auto code = x < row.size() && row[x] != '"' ? uint8_t(row[x]) : uint8_t(0);
            out[x] = code == transparent ? qRgba(0, 0, 0, 0) : table[code];
        }
        // A closing quote ends the row: later characters are not pixels.
        const int quote = row.indexOf('"');
        // Overwrites what the loop above wrote from the quote onwards with code 0, the same as for
        // a row that is too short.
        for (int x = quote < 0 ? width : quote; x < width; ++x)
            out[x] = transparent == 0 ? qRgba(0, 0, 0, 0) : table[0];
    }
    return image;
}

QImage fromRgba(int width, int height, const QByteArray& pixels, double scale)
{
    if (width < 1 || height < 1 || int64_t(width) * height * 4 > pixels.size() || width > 8192 || height > 8192)
        return QImage();
    // The inner QImage only refers to the caller's bytes; copy() gives the result its own pixels,
    // so it can outlive them.
    QImage image = QImage(reinterpret_cast<const uchar*>(pixels.constData()), width, height, width * 4,
                          QImage::Format_RGBA8888)
                       .copy();
    if (scale > 0)
        image.setDevicePixelRatio(scale);
    return image;
}

} // namespace MarkerImages
