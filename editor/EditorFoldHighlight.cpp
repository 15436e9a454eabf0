// The fold block highlighted in the fold margin (around the caret or under the mouse) and the
// display decoration of a position.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "lang/FoldAnalyzer.h"
#include "view/DisplayLines.h"
#include "view/FoldController.h"
#include "view/ScrollState.h"

namespace {

constexpr int FoldMarginKind = 1;
constexpr uint8_t HeaderField = 0x0C;

} // namespace

bool Editor::FoldMarginShown() const
{
    RefreshStyles();
    return m_viewStyle.IsMarginKindShown(FoldMarginKind);
}

uint8_t Editor::FoldStateOfLine(int64_t line, bool displayLine) const
{
    if (!m_document->folder || line < 0)
        return 0;
    const int64_t count = displayLine ? m_displayLines->lineCount() : m_document->Lines();
    if (line >= count)
        return 0;
    int64_t start = 0;
    int64_t next = m_document->Length();
    if (displayLine) {
        start = m_displayLines->lineStart(line);
        if (line + 1 < count)
            next = m_displayLines->lineStart(line + 1);
    } else {
        start = m_document->LineStart(line);
        if (line + 1 < count)
            next = m_document->LineStart(line + 1);
    }
    const uint8_t flags = m_document->folder->lineFoldFlags(line, start, next, count);
    // A header whose display line hides text shows as collapsed.
    if (displayLine && (flags & HeaderField) == 0x08 && m_displayLines->lineHasFoldedText(line))
        return uint8_t(flags | HeaderField);
    return flags;
}

QByteArray Editor::FoldTitle(uint32_t foldWord) const
{
    return Lang::FoldAnalyzer::titleOf(m_document->language, foldWord);
}

void Editor::FoldLevelsChanged()
{
    // New levels change the fold margin's boxes and lines.
    if (FoldMarginShown())
        RedrawSelMargin(TopLine(), LinesOnScreen(false) + 1);
}

void Editor::FoldBlockAt(int64_t position, FoldBlockInfo& block) const
{
    m_document->FoldRangeAt(position, block, 0);
    block.bodyStartLine = block.blockStart < 0 ? -1 : int32_t(m_displayLines->lineFromPosition(block.blockStart));
    block.bodyEndLine = block.blockEnd < 0 ? -1 : int32_t(m_displayLines->lineFromPosition(block.blockEnd));
}

void Editor::SetHighlightedFoldBlock(const FoldBlockInfo& block)
{
    if (!FoldMarginShown())
        return;
    auto redrawBlock = [this](const FoldBlockInfo& info) {
        if (info.bodyStartLine != -1)
            RedrawSelMargin(info.bodyStartLine, std::max(0, info.bodyEndLine - info.bodyStartLine + 1));
    };
    if (m_highlightedFoldBlock)
        redrawBlock(*m_highlightedFoldBlock);
    redrawBlock(block);
    m_highlightedFoldBlock = std::make_shared<FoldBlockInfo>(block);
}

void Editor::HighlightFoldAt(int64_t position, bool followsMouse)
{
    if (!m_document->HasFoldAnalyzer() || !FoldMarginShown())
        return;
    m_foldHighlightFollowsMouse = followsMouse;
    const bool atCaret = position == -1;
    if (atCaret)
        position = m_selection->MainCaret().position;
    FoldBlockInfo block;
    FoldBlockAt(position, block);
    // A caret moving inside the same block changes nothing in the margin: repainting it whole
    // on every key would cost a margin's height per line moved.
    if (atCaret && m_highlightedFoldBlock && *m_highlightedFoldBlock == block)
        return;
    SetHighlightedFoldBlock(block);
    if (atCaret && FoldMarginShown())
        RedrawSelMargin(TopLine(), LinesOnScreen(false));
}

uint8_t Editor::HighlightFoldUnderMouse(double x, double y)
{
    Q_UNUSED(x);
    if (!m_document->HasFoldAnalyzer() || !FoldMarginShown())
        return 0;
    const int64_t line = LineFromY(y, true);
    if (line < 0)
        return 0;
    const uint8_t flags = FoldStateOfLine(line, true);
    const uint8_t field = flags & HeaderField;
    if (field == 0x08 || field == HeaderField) {
        if (flags & 2) {
            HighlightFoldAt(m_displayLines->lineEnd(line), true);
        } else {
            m_foldHighlightFollowsMouse = true;
            FoldBlockInfo block;
            block.closed = true;
            block.bodyStartLine = int32_t(line);
            block.bodyEndLine = int32_t(line);
            SetHighlightedFoldBlock(block);
        }
    } else if (flags & 1) {
        HighlightFoldAt(m_displayLines->lineStart(line), true);
    }
    return flags;
}

int32_t Editor::DecorationAt(int64_t position, int64_t& runEnd) const
{
    // Hidden runs carry fold values, not styles: the line layout draws folded text in its own
    // style, so no layer of the display lines adds a decoration here.
    Q_UNUSED(position);
    runEnd = m_document->Length();
    return 0;
}

QVariant Editor::HandleFoldMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    switch (Message(message)) {
    case Message::concealLines:
        // The display lines hide no lines yet: the view is refreshed as it is.
        Redraw();
        return QVariant();
    case Message::isLineShown:
        return true;
    case Message::setFoldOpen:
        m_foldController->setFoldExpanded(wParam.toLongLong(), lParam.toBool());
        return QVariant();
    case Message::isFoldOpen:
        return !m_displayLines->lineHasFoldedText(wParam.toLongLong());
    case Message::toggleFoldAtLine: {
        int64_t line = wParam.toLongLong();
        if (line == -1)
            line = m_displayLines->lineFromPosition(m_selection->MainCaret());
        m_foldController->toggleFoldAt(line, true, lParam.toInt());
        return QVariant();
    }
    case Message::hasNoFoldLayer:
        return m_displayLines->allLinesVisible();
    case Message::highlightFoldHere:
        HighlightFoldAt(-1, false);
        return QVariant();
    case Message::resetFolds:
        m_foldController->removeStaleFolds();
        return QVariant();
    case Message::foldRange:
        m_foldController->foldRange(wParam.toLongLong(), lParam.toLongLong(), 0u);
        return QVariant();
    case Message::unfoldRange:
        m_foldController->unfoldRange(wParam.toLongLong(), lParam.toLongLong(), 0u);
        return QVariant();
    case Message::unfoldPosition: {
        // Opens the folds that hide the position; whether one opened.
        const bool opened = m_displayLines->expandFoldsAt(wParam.toLongLong());
        if (opened) {
            m_scrollState->updateScrollBars();
            Redraw();
        }
        return opened;
    }
    default:
        handled = false;
        return QVariant();
    }
}
