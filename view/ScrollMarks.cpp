/*
 * Builds the marks picture in one pass per kind of mark, each in its own column except that two
 * scanners share the middle one. The geometry first settles how tall a mark is and how many
 * display lines share it; the passes then walk the document in such groups. After each mark they
 * look up the next changed line, match or position beyond the group, so stretches with nothing to
 * show cost little. Everything works on display lines, so folding and wrapping shift the marks as
 * they shift the text.
 */
#include "view/ScrollMarks.h"

#include "document/Document.h"
#include "document/MarkScanner.h"
#include "document/ScrollbarMarkSet.h"
#include "view/DisplayLines.h"
#include "view/StyleColours.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

// Holds references to paint's locals and lives only during that call. The line count must be above
// 0, since mark divides by it; paint returns early otherwise.
struct Painter
{
    const ScrollMarks::Input& in;
    QPainter& painter;
    double height; // H
    int64_t lines; // n
    ScrollMarks::Geometry geometry;

    void mark(double x, int64_t line, const QColor& colour)
    {
        const double y = std::min(height * double(line) / double(lines), height - geometry.markHeight);
        painter.fillRect(QRectF(x, y, geometry.columnWidth, geometry.markHeight), colour);
    }

    void changes()
    {
        const QColor saved = StyleColours::background(in.theme, "line.saved");
        const QColor unsaved = StyleColours::background(in.theme, "line.unsaved");
        const QColor modified = StyleColours::background(in.theme, "line.modified");
        if (!saved.isValid() && !unsaved.isValid() && !modified.isValid())
            return;
        const Document& doc = *in.document;
        const DisplayLines& display = *in.lines;
        const int64_t g = geometry.group;
        int64_t next = -1; // display line of the next changed document line
        for (int64_t a = 0; a < lines; a += g) {
            const int64_t b = std::min(a + g, lines);
            // Passes over groups that end before the next changed line without asking the
            // document.
            if (b < next)
                continue;
            const int64_t first = display.docLineFromDisplay(a);
            const int64_t end = b >= lines ? doc.Lines() : display.docLineFromDisplay(b);
            bool isSaved = false;
            bool isChanged = false;
            // A wrapped line may fill the whole group, which makes end equal to first; the max
            // then still asks about that line.
            const int64_t changed = doc.NextChangedLine(first, std::max(first, end - 1), &isSaved, &isChanged);
            if (changed >= 0) {
                // Both flags give the saved colour, changed alone the unsaved one and neither the
                // modified one; saved alone draws nothing.
                const QColor& colour = isChanged ? (isSaved ? saved : unsaved) : (isSaved ? QColor() : modified);
                if (colour.isValid())
                    mark(0, std::max(a, display.displayFromDocLine(changed)), colour);
            }
            // Starts at least one line past first, so the search moves on even when end equals
            // first.
            const int64_t following = doc.FirstChangedLineFrom(std::max(end, first + 1));
            if (following >= doc.Lines())
                break;
            next = display.displayFromDocLine(following);
        }
    }

    void scanner(size_t index, const char* styleName)
    {
        const Document& doc = *in.document;
        if (index >= doc.scanners.size() || !doc.scanners[index])
            return;
        const MarkScanner& scan = *doc.scanners[index];
        int64_t position = scan.NextMatchStart(0);
        if (position < 0)
            return;
        QColor colour = StyleColours::background(in.theme, styleName);
        if (!colour.isValid())
            colour = Qt::white;
        const DisplayLines& display = *in.lines;
        const int64_t g = geometry.group;
        int64_t m = display.lineFromPosition(position);
        for (int64_t a = 0; a < lines; a += g) {
            const int64_t b = a + g;
            // The next match lies in a later group, so no new search is needed yet.
            if (m >= b)
                continue;
            mark(geometry.columnWidth, std::max(a, m), colour);
            if (b >= lines)
                break;
            position = scan.NextMatchStart(display.lineStart(b));
            if (position < 0)
                break;
            m = std::max(display.lineFromPosition(position), b);
        }
    }

    void documentMarks()
    {
        const Document& doc = *in.document;
        const DisplayLines& display = *in.lines;
        for (const QByteArray& bytes : doc.scrollbarMarks) {
            ScrollbarMarkSet set;
            if (!ScrollbarMarkSet::decode(bytes, set))
                continue;
            const QColor colour = StyleColours::firstSet(in.theme, set.style.toLower().constData());
            // The style name is tried in lower case first, then as written; a set with no colour
            // under either is left out.
            const QColor upper = colour.isValid() ? colour : StyleColours::firstSet(in.theme, set.style.constData());
            if (!upper.isValid())
                continue;
            // One mark per group: after drawing one, skip the positions before the next group.
            auto it = set.positions.begin();
            while (it != set.positions.end()) {
                const int64_t line = display.lineFromPosition(*it);
                mark(2 * geometry.columnWidth, line, upper);
                const int64_t next = (line / geometry.group + 1) * geometry.group;
                if (next >= lines)
                    break;
                // The binary search relies on the positions being in ascending order; starting at
                // it + 1 guarantees progress.
                it = std::lower_bound(it + 1, set.positions.end(), display.lineStart(next));
            }
        }
    }
};

} // namespace

namespace ScrollMarks {

Geometry geometry(double width, double height, int64_t lines, int64_t page, double scale)
{
    Geometry result;
    const int64_t rows = std::max<int64_t>(std::max<int64_t>(lines, page), 1);
    result.markHeight = height / double(rows);
    result.columnWidth = width / 3;
    // A mark is at least 3 units tall at the given scale, and lines that would overlap form a
    // group. With height 600, 4000 lines and scale 1, a line has 0.15 pixels, so marks are 3 tall
    // and stand for 20 lines. The height must not be 0 here.
    if (3 * scale > result.markHeight) {
        result.markHeight = 3 * scale;
        result.group = std::max<int64_t>(1, int64_t(3 * scale * double(lines) / height));
    }
    return result;
}

double screenScale()
{
    // Evaluated at the first call and kept, so that call must come after the application object
    // exists. At a ratio of 1, a screen of 144 DPI gives 1.5.
    static const double scale = [] {
        const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
        if (ratio != 1.0)
            return ratio;
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->logicalDotsPerInchY() / 96.0 : 1.0;
    }();
    return scale;
}

QPixmap paint(const Input& input, const QSizeF& size)
{
    // A groove is a narrow strip no taller than a screen; the bound keeps a bad size from a huge
    // allocation.
    QPixmap pixmap(size.toSize().boundedTo(QSize(512, 8192)));
    if (pixmap.isNull())
        return pixmap;
    pixmap.fill(Qt::transparent);
    const int64_t n = input.lines ? input.lines->lineCount() : 0;
    if (pixmap.height() <= 0 || n <= 0 || !input.document)
        return pixmap;
    const int64_t page = std::max<int64_t>(1, int64_t(input.clientHeight) / std::max(1, input.lineHeight));
    QPainter painter(&pixmap);
    Painter marks{input, painter, double(pixmap.height()), n,
                  geometry(pixmap.width(), pixmap.height(), n, page, input.scale)};
    marks.changes();
    // Both scanners draw in the middle column; the second pass covers the first where their marks
    // meet.
    marks.scanner(2, "grep.match");
    marks.scanner(0, "grep.mark");
    marks.documentMarks();
    return pixmap;
}

} // namespace ScrollMarks
