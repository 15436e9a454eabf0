#include "view/BidiLine.h"

#include "theme/TextStyle.h"
#include "document/Document.h"
#include "editor/Editor.h"
#include "view/DisplayLines.h"
#include "view/ViewStyle.h"

#include <QTextCharFormat>
#include <QTextOption>

#include <algorithm>

namespace {

bool rightToLeft(uint code)
{
    switch (QChar::direction(code)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        return false;
    }
}

} // namespace

bool BidiLine::wanted(Editor& editor, int64_t start, int64_t end)
{
    Document& document = *editor.document();
    if (end <= start || end - start > MaxBytes || editor.viewMode() == ViewMode::Terminal || editor.hexView()
        || !GraphemeEdges::readsClusters(document) || editor.displayLines().hiddenRunBetween(start, end))
        return false;
    const GraphemeEdges::DecodedText decoded = GraphemeEdges::decodeUtf8(document, start, end);
    bool found = false;
    const QString& text = decoded.text;
    for (int i = 0; i < text.size(); ++i) {
        uint code = text.at(i).unicode();
        // Control characters are drawn as their names by the item layout only.
        if ((code < 0x20 && code != '\t') || (code >= 0x7F && code < 0xA0))
            return false;
        if (code < 0x590)
            continue;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        found = found || rightToLeft(code);
    }
    return found;
}

BidiLine::BidiLine(Editor& editor, int64_t start, int64_t end)
    : m_start(start), m_end(end), m_text(GraphemeEdges::decodeUtf8(*editor.document(), start, end))
{
    ViewStyle& view = editor.viewStyle();
    m_layout.setText(m_text.text);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight); // the editor's lines run left to right
    option.setTabStopDistance(double(std::max(1, view.spaceWidth)) * double(editor.document()->TabWidth()));
    m_layout.setTextOption(option);
    // Each style run in its own font, so that bold or italic styles measure as they draw.
    QVector<QTextLayout::FormatRange> formats;
    TextStyle* previous = nullptr;
    for (int unit = 0; unit < m_text.text.size(); ++unit) {
        if (unit > 0 && m_text.positions[size_t(unit)] == m_text.positions[size_t(unit - 1)])
            continue; // the second half of a surrogate pair
        TextStyle* style = view.StyleAt(m_text.positions[size_t(unit)]);
        if (!style)
            continue;
        if (style == previous) {
            formats.back().length = unit + 1 - formats.back().start;
            continue;
        }
        QTextLayout::FormatRange range;
        range.start = unit;
        range.length = 1;
        range.format.setFont(style->font());
        formats.push_back(range);
        previous = style;
    }
    for (QTextLayout::FormatRange& range : formats) // up to the next run, surrogate halves too
        range.length = (&range == &formats.back() ? m_text.text.size() : (&range)[1].start) - range.start;
    if (!formats.isEmpty())
        m_layout.setFont(formats.front().format.font());
    m_layout.setFormats(formats);
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    m_layout.endLayout();
}

int BidiLine::unitOf(int64_t position) const
{
    const auto found = std::lower_bound(m_text.positions.begin(), m_text.positions.end(), position);
    return int(std::min<ptrdiff_t>(found - m_text.positions.begin(), m_text.text.size()));
}

double BidiLine::xOf(int64_t position) const
{
    const QTextLine line = m_layout.lineAt(0);
    return line.isValid() ? line.cursorToX(unitOf(position)) : 0;
}

int64_t BidiLine::positionAt(double x) const
{
    const QTextLine line = m_layout.lineAt(0);
    if (!line.isValid())
        return m_start;
    const int unit = std::clamp(line.xToCursor(x, QTextLine::CursorBetweenCharacters), 0, m_text.text.size());
    return m_text.positions[size_t(unit)];
}

const QList<QGlyphRun>& BidiLine::layoutRuns(int first, int last) const
{
    // Kept per piece: finding a piece's glyphs measures them again, which for a colour font
    // means decoding its pictures.
    const auto found = m_runs.find({first, last});
    if (found != m_runs.end())
        return found->second;
    if (m_runs.size() >= MaxKeptPieces)
        m_runs.clear();
    return m_runs.emplace(std::make_pair(first, last), last > first ? m_layout.glyphRuns(first, last - first)
                                                                       : QList<QGlyphRun>())
        .first->second;
}

QList<QGlyphRun> BidiLine::glyphRuns(int64_t from, int64_t to) const
{
    QList<QGlyphRun> runs = layoutRuns(unitOf(from), unitOf(to));
    // The layout places its line's top at y 0; the runs are drawn at the baseline.
    const double ascent = m_layout.lineAt(0).ascent();
    for (QGlyphRun& run : runs) {
        QVector<QPointF> positions = run.positions();
        for (QPointF& point : positions)
            point.ry() -= ascent;
        run.setPositions(positions);
    }
    return runs;
}

std::vector<std::pair<double, double>> BidiLine::spans(int64_t from, int64_t to) const
{
    std::vector<std::pair<double, double>> pieces;
    for (const QGlyphRun& run : layoutRuns(unitOf(from), unitOf(to))) {
        const QRectF box = run.boundingRect();
        pieces.emplace_back(box.left(), box.right());
    }
    std::sort(pieces.begin(), pieces.end());
    // Runs side by side (a style or font change inside one direction) make one piece.
    std::vector<std::pair<double, double>> joined;
    for (const auto& piece : pieces) {
        if (!joined.empty() && piece.first <= joined.back().second + 0.5)
            joined.back().second = std::max(joined.back().second, piece.second);
        else
            joined.push_back(piece);
    }
    return joined;
}

double BidiLine::width() const
{
    const QTextLine line = m_layout.lineAt(0);
    return line.isValid() ? line.naturalTextWidth() : 0;
}
