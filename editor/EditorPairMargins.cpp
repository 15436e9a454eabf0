// The pair highlight around the main caret with its indentation guide, and the margins that
// size themselves: line numbers and timestamps.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "document/PairAnalyzerInterface.h"
#include "editor/PairHighlight.h"
#include "view/ViewStyle.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Keeps the pair highlight and the self-sizing margins in step with the document.
// HandlePairMarginMessage leads to the updates, which can also be called directly.
// UpdatePairHighlight asks the document for the pair at the main caret, compares it with the one
// stored in m_pairHighlight, and invalidates the old parts before the new ones replace them. The
// two margin updates measure text in the margin's own style and ask for a style redraw only when a
// width really changed; a margin of width 0 is passed over and stays at 0.
int decimalDigits(int64_t value)
{
    // Starts at 1 so that 0 still takes one digit; 1234 shrinks to 123, 12 and 1, which gives 4.
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

// Two digits per byte needed to write value, at least 4.
int hexDigits(int64_t value)
{
    // 0x12345 fills three bytes and gives 6 digits; 0 fills none and falls back to the minimum of
    // 4.
    int bytes = 0;
    for (; value > 0; value >>= 8)
        ++bytes;
    return std::max(4, 2 * bytes);
}

// A terminal's numbers have room for this many digits, or for the history's limit if it is
// longer: the margin never widens as the history grows, so the screen keeps its columns.
constexpr int TerminalNumberDigits = 7;

} // namespace

void Editor::RedrawPairParts(int64_t first, int64_t last)
{
    InvalidateRange(SelectionPosition(first), SelectionPosition(last));
}

void Editor::UpdatePairHighlight()
{
    if (!m_document->HasPairAnalyzer())
        return;
    PairQueryResult found;
    m_document->FindPair(m_selection->MainCaret().position, found);
    std::vector<PairHighlight::Range> parts;
    parts.reserve(found.parts.size());
    for (const PairPart& part : found.parts)
        parts.push_back({part.start, part.end, int32_t(part.word)});
    PairHighlight& pair = *m_pairHighlight;
    // An equal result ends here, so a caret that moves without changing the pair causes no
    // repaint.
    if (pair.SameAs(found.status, parts))
        return;

    // The old highlight has to be invalidated while pair still holds its ranges and guide column;
    // both are overwritten below.
    const int64_t visibleStart = FirstVisiblePosition();
    const int64_t visibleEnd = VisibleEnd().position;
    auto redrawVisibleParts = [&](const std::vector<PairHighlight::Range>& list) {
        for (const PairHighlight::Range& part : list) {
            if (part.end >= visibleStart && part.start <= visibleEnd)
                RedrawPairParts(part.start, part.end);
        }
    };
    // A guide runs through the lines between the parts, so the whole stretch from the first part
    // to the last is redrawn. Without one, only the parts that touch the view are.
    if (pair.guideColumn == -1 || pair.ranges.size() < 2)
        redrawVisibleParts(pair.ranges);
    else
        RedrawPairParts(pair.ranges.front().start, pair.ranges.back().start);

    pair.guideColumn = -1;
    pair.kind = found.status;
    pair.ranges = std::move(parts);
    // Kind 2 leaves the style name as it was, and only kind 0 can get a guide.
    if (pair.kind != 2) {
        pair.styleName = pair.kind == 1 ? "pair.error" : "pair.highlight";
        if (pair.kind == 0 && pair.ranges.size() >= 2) {
            // The guide stands at the smaller of the two columns, and only on an indentation step:
            // with a width of 4, columns 8 and 12 give a guide at 8, while 6 and 8 give none.
            const int64_t column = std::min(m_document->GetColumn(pair.ranges.front().start),
                                            m_document->GetColumn(pair.ranges.back().start));
            if (column % m_document->IndentWidth() == 0) {
                pair.guideColumn = int32_t(column);
                RedrawPairParts(pair.ranges.front().start, pair.ranges.back().start);
            }
        }
    }
    if (pair.guideColumn == -1)
        redrawVisibleParts(pair.ranges);
}

void Editor::UpdateNumberMarginWidth()
{
    bool changed = false;
    for (MarginStyle& margin : m_viewStyle.margins) {
        if (margin.kind() != MarginStyle::Number || margin.width() == 0)
            continue;
        // In a terminal a limit of 100000 lines still gets 7 digits, and one of 100000000 gets 9.
        const int digits = m_hexView                            ? hexDigits(m_document->Length())
            : m_viewMode == ViewMode::Terminal ? std::max(TerminalNumberDigits, decimalDigits(m_document->LineLimit()))
                                               : decimalDigits(m_document->Lines());
        // -1 means the digit's width is not measured yet; the measure is then shared by the number
        // margins.
        if (m_viewStyle.numberDigitWidth == -1)
            m_viewStyle.numberDigitWidth = TextWidth("margin.number", "9");
        int64_t wanted = int64_t(digits) * m_viewStyle.numberDigitWidth;
        // The hex view's addresses use the letters A-F too: room for the widest of them, and for
        // the part of a pixel that the measure drops.
        if (m_hexView)
            for (const char digit : QByteArrayLiteral("0123456789ABCDEF"))
                wanted = std::max<int64_t>(wanted, TextWidth("margin.number", QByteArray(digits, digit)) + 1);
        if (wanted != int64_t(margin.width())) {
            margin.setWidth(wanted);
            changed = true;
        }
    }
    if (changed)
        InvalidateStyleRedraw();
}

void Editor::UpdateTimestampMarginWidth()
{
    if (m_timestampFormat.isEmpty())
        return;
    bool changed = false;
    for (MarginStyle& margin : m_viewStyle.margins) {
        if (margin.kind() != MarginStyle::Timestamp || margin.width() == 0)
            continue;
        // The current time serves as the sample, so the width fits the text of this moment and is
        // measured anew at each call.
        const QString now = QDateTime::currentDateTime().toString(QString::fromUtf8(m_timestampFormat));
        const int64_t wanted = TextWidth("margin.timestamp", now.toLocal8Bit());
        if (wanted != int64_t(margin.width())) {
            margin.setWidth(wanted);
            changed = true;
        }
    }
    if (changed)
        InvalidateStyleRedraw();
}

QVariant Editor::HandlePairMarginMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    Q_UNUSED(lParam);
    handled = true;
    switch (Message(message)) {
    case Message::updatePairHighlight:
        UpdatePairHighlight();
        return QVariant();
    case Message::pairGuideColumn:
        return m_pairHighlight->guideColumn;
    case Message::setTimestampFormat:
        m_timestampFormat = wParam.toByteArray();
        UpdateTimestampMarginWidth();
        return QVariant();
    case Message::setTimestampLongFormat:
        // No margin is measured here: the width depends on the short format alone.
        m_timestampLongFormat = wParam.toByteArray();
        return QVariant();
    default:
        handled = false;
        return QVariant();
    }
}
