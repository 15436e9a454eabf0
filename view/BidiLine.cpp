#include "view/BidiLine.h"

#include "theme/CharMetrics.h"
#include "theme/EmojiPresentation.h"
#include "theme/TextStyle.h"
#include "document/Document.h"
#include "editor/Editor.h"
#include "view/DisplayLines.h"
#include "regex/Utf8Validity.h"
#include "view/ViewStyle.h"

#include <QFontInfo>
#include <QTextBoundaryFinder>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// A representation (a control character's name, a fold's title) keeps its own left-to-right
// order wherever it stands, as one neutral piece of the line around it.
constexpr char16_t LeftToRightIsolate = 0x2066;
constexpr char16_t PopDirectionalIsolate = 0x2069;
constexpr char16_t ZeroWidthSpace = 0x200B;
// The frame the item layout adds around a representation.
constexpr double RepresentationFrame = 3;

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

bool isControl(uint code) { return (code < 0x20 && code != '\t') || (code >= 0x7F && code < 0xA0); }

// Whether a unit may start or continue an emoji sequence (joiner, presentation selector, keycap,
// supplementary pictographs): only then are clusters looked for.
bool mayBeEmoji(char16_t unit) { return unit == 0x200D || unit == 0xFE0F || unit == 0x20E3 || (unit >= 0xD83C && unit <= 0xD83E) || unit == 0xDB40; }

// The fonts of one laid-out text, each once: a style's font under the family the item layout
// resolves it to, so that the line's Latin letters, digits and punctuation come from the view's
// font as on every other line, whatever script the text beside them is in. Without it the
// platform asks for a font per script, and a name in Hebrew brings the digits and brackets
// around it from the Hebrew font.
class Fonts
{
public:
    int of(TextStyle* style)
    {
        if (!style)
            return -1;
        const auto found = m_byStyle.find(style);
        if (found != m_byStyle.end())
            return found->second;
        QFont font = style->font();
        font.setFamily(QFontInfo(font).family());
        // Whole pixels per glyph, as the item layout measures every other line: fractional
        // advances would drift off the grid of the lines around. Qt keeps no other way to ask
        // a text layout for them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::ForceIntegerMetrics));
#pragma GCC diagnostic pop
        return m_byStyle[style] = add(font);
    }
    // The font with the frame of a representation after its last letter.
    int framed(TextStyle* style)
    {
        const int plain = of(style);
        if (plain < 0)
            return -1;
        QFont font = m_fonts[size_t(plain)];
        font.setLetterSpacing(QFont::AbsoluteSpacing, RepresentationFrame);
        return add(font);
    }
    int emoji(int base)
    {
        if (base < 0)
            return base;
        const QFont* font = EmojiPresentation::fontFor(m_fonts[size_t(base)]);
        return font ? add(*font) : base;
    }
    const QFont& at(int index) const { return m_fonts[size_t(index)]; }

private:
    int add(const QFont& font)
    {
        m_fonts.push_back(font);
        return int(m_fonts.size() - 1);
    }
    std::vector<QFont> m_fonts;
    std::map<TextStyle*, int> m_byStyle;
};

// The text, positions and fonts the whole-line layout of [start, end) lays out.
BidiLine::Text layoutText(Editor& editor, int64_t start, int64_t end)
{
    ViewStyle& view = editor.viewStyle();
    DisplayLines& lines = editor.displayLines();
    const GraphemeEdges::DecodedText decoded = GraphemeEdges::decodeUtf8(*editor.document(), start, end);
    const bool folded = lines.hiddenRunBetween(start, end);
    BidiLine::Text laid;
    laid.text.reserve(decoded.text.size());
    laid.positions.reserve(decoded.positions.size());
    Fonts fonts;
    std::vector<int> fontOfUnit;
    fontOfUnit.reserve(decoded.positions.size());
    const auto append = [&](QChar unit, int64_t position, int font) {
        laid.text += unit;
        laid.positions.push_back(position);
        fontOfUnit.push_back(font);
    };
    // Shown whole at position, in the style's font with the frame after its last letter.
    const auto appendRepresentation = [&](const QString& shown, int64_t position, TextStyle* style) {
        append(QChar(LeftToRightIsolate), position, fonts.of(style));
        const QString letters = shown.isEmpty() ? QString(QChar(ZeroWidthSpace)) : shown;
        for (int i = 0; i < letters.size(); ++i)
            append(letters.at(i), position, i + 1 == letters.size() ? fonts.framed(style) : fonts.of(style));
        append(QChar(PopDirectionalIsolate), position, fonts.of(style));
    };
    TextStyle* controlStyle = view.StyleByName("text.controlChar");
    TextStyle* foldedStyle = view.StyleByName("text.folded");
    bool emoji = false;
    const int size = decoded.text.size();
    for (int unit = 0; unit < size;) {
        const int64_t position = decoded.positions[size_t(unit)];
        if (folded) {
            int64_t hiddenStart = 0;
            int64_t hiddenEnd = 0;
            const uint32_t value = lines.foldValueAt(position, hiddenStart, hiddenEnd);
            if (value & DisplayLines::HiddenMask) {
                appendRepresentation(QString::fromUtf8(editor.FoldTitle(value & 0x3FFF)), position, foldedStyle);
                while (unit < size && decoded.positions[size_t(unit)] < hiddenEnd)
                    ++unit;
                continue;
            }
        }
        const QChar c = decoded.text.at(unit);
        if (isControl(c.unicode())) {
            appendRepresentation(controlCharName(c.unicode()), position, controlStyle);
            ++unit;
            continue;
        }
        emoji = emoji || mayBeEmoji(c.unicode());
        // The second half of a surrogate pair takes the font of the first.
        const bool second = unit > 0 && decoded.positions[size_t(unit - 1)] == position;
        append(c, position, second ? fontOfUnit.back() : fonts.of(view.StyleAt(position)));
        ++unit;
    }
    laid.positions.push_back(end);
    if (emoji) {
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, laid.text);
        for (int from = 0; from < laid.text.size();) {
            clusters.setPosition(from);
            const int to = std::max(from + 1, clusters.toNextBoundary());
            if (EmojiPresentation::wanted(laid.text.constData() + from, to - from)) {
                const int font = fonts.emoji(fontOfUnit[size_t(from)]);
                std::fill(fontOfUnit.begin() + from, fontOfUnit.begin() + to, font);
            }
            from = to;
        }
    }
    for (int unit = 0; unit < laid.text.size(); ++unit) {
        const int font = fontOfUnit[size_t(unit)];
        if (font < 0 || (unit > 0 && font == fontOfUnit[size_t(unit - 1)] && !laid.formats.isEmpty())) {
            if (!laid.formats.isEmpty())
                laid.formats.back().length = unit + 1 - laid.formats.back().start;
            continue;
        }
        QTextLayout::FormatRange range;
        range.start = unit;
        range.length = 1;
        range.format.setFont(fonts.at(font));
        laid.formats.push_back(range);
    }
    return laid;
}

void setUp(QTextLayout& layout, const BidiLine::Text& laid, Editor& editor, QTextOption::WrapMode wrap)
{
    layout.setText(laid.text);
    QTextOption option;
    option.setWrapMode(wrap);
    option.setTextDirection(Qt::LeftToRight); // the editor's lines run left to right
    option.setTabStopDistance(double(std::max(1, editor.viewStyle().spaceWidth))
                              * double(editor.document()->TabWidth()));
    layout.setTextOption(option);
    if (!laid.formats.isEmpty())
        layout.setFont(laid.formats.front().format.font());
    layout.setFormats(laid.formats);
}

} // namespace

bool BidiLine::holdsRightToLeft(Editor& editor, int64_t start, int64_t end)
{
    Document& document = *editor.document();
    if (end <= start || editor.viewMode() == ViewMode::Terminal || editor.hexView()
        || !GraphemeEdges::readsClusters(document))
        return false;
    // Read in blocks and decoded in place: right-to-left letters take two bytes or more, so
    // ASCII is passed over without decoding, and nothing is allocated.
    constexpr int64_t Block = 4096;
    uint8_t bytes[Block + 4];
    for (int64_t at = start; at < end;) {
        const int64_t count = std::min(end - at, Block + 4);
        document.GetCharRange(reinterpret_cast<char*>(bytes), at, count);
        const uint8_t* p = bytes;
        const uint8_t* const stop = bytes + std::min(count, Block);
        while (p < stop) {
            if (*p < 0x80) {
                ++p;
                continue;
            }
            const int length = validUtf8CharAt(p, bytes + count);
            if (length <= 1) {
                ++p;
                continue;
            }
            uint32_t code = p[0] & (0x7F >> length);
            for (int i = 1; i < length; ++i)
                code = (code << 6) | (p[i] & 0x3F);
            if (code >= 0x590 && rightToLeft(code))
                return true;
            p += length;
        }
        at += p - bytes;
    }
    return false;
}

bool BidiLine::wanted(Editor& editor, int64_t start, int64_t end)
{
    return end - start <= MaxBytes && holdsRightToLeft(editor, start, end);
}

std::vector<int64_t> BidiLine::rowEnds(Editor& editor, int64_t start, int64_t end, double width, bool words)
{
    const Text laid = layoutText(editor, start, end);
    QTextLayout layout;
    setUp(layout, laid, editor, words ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere);
    std::vector<int64_t> ends;
    int64_t rowStart = start;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, width));
        const int units = line.textStart() + line.textLength();
        if (units >= laid.text.size()) {
            ends.push_back(end);
            break;
        }
        // A row ends where a character starts: never inside a representation or a pair, and
        // never before it holds one character.
        int unit = std::max(units, 1);
        while (unit < laid.text.size() && laid.positions[size_t(unit)] <= rowStart)
            ++unit;
        while (unit < laid.text.size() && laid.positions[size_t(unit)] == laid.positions[size_t(unit - 1)])
            ++unit;
        rowStart = laid.positions[size_t(unit)];
        ends.push_back(rowStart);
        if (rowStart >= end)
            break;
    }
    layout.endLayout();
    if (ends.empty())
        ends.push_back(end);
    return ends;
}

BidiLine::BidiLine(Editor& editor, int64_t start, int64_t end)
    : m_start(start), m_end(end), m_text(layoutText(editor, start, end))
{
    setUp(m_layout, m_text, editor, QTextOption::NoWrap);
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

std::pair<double, double> BidiLine::cellOf(int unit) const
{
    if (m_cells.empty())
        m_cells.assign(size_t(m_text.text.size()), {NAN, NAN});
    std::pair<float, float>& cell = m_cells[size_t(unit)];
    if (std::isnan(cell.first)) {
        // From the edge the character starts at to the edge it ends at, in its own direction:
        // the caret's x at a direction change belongs to one side only.
        const QTextLine line = m_layout.lineAt(0);
        int leading = unit;
        int trailing = unit;
        const double a = line.cursorToX(&leading, QTextLine::Leading);
        const double b = line.cursorToX(&trailing, QTextLine::Trailing);
        cell = {float(std::min(a, b)), float(std::max(a, b))};
    }
    return cell;
}

std::vector<std::pair<double, double>> BidiLine::spans(int64_t from, int64_t to) const
{
    std::vector<std::pair<double, double>> pieces;
    if (!m_layout.lineAt(0).isValid())
        return pieces;
    const int last = unitOf(to);
    for (int unit = unitOf(from); unit < last; ++unit) {
        if (m_text.text.at(unit).isLowSurrogate())
            continue;
        const auto cell = cellOf(unit);
        if (cell.second <= cell.first)
            continue;
        // Characters of one direction stand side by side, one way or the other: most join the
        // piece before at once, and few are left to sort.
        if (!pieces.empty() && cell.first <= pieces.back().second + 0.5 && cell.second >= pieces.back().first - 0.5) {
            pieces.back().first = std::min(pieces.back().first, cell.first);
            pieces.back().second = std::max(pieces.back().second, cell.second);
        } else {
            pieces.push_back(cell);
        }
    }
    std::sort(pieces.begin(), pieces.end());
    // Characters side by side make one piece.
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
