// The messages that read or change the document directly: text, styles, indentation, markers,
// highlight layers and the analyzers present. They answer from the document's own services.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "document/HighlightLayers.h"
#include "document/LanguageInterface.h"
#include "document/Snapshot.h"
#include "document/UndoModel.h"
#include "editor/EngineTypes.h"
#include "view/DisplayLines.h"
#include "view/Preedit.h"
#include "view/ScrollMarks.h"

#include <QAbstractItemModel>
#include <QPair>
#include <QPixmap>
#include <QSizeF>

#include <algorithm>

namespace {

// A tab or an indentation step wider than the widest wrap column is of no use, and the bound
// keeps a tab's width in pixels, and the columns after many tabs, well inside int.
constexpr int MaxTabSize = DisplayLines::MaxWrapColumn;

// A highlight layer's name: the byte string of the messages, or text.
QByteArray layerName(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<std::string>()) {
        const std::string name = value.value<std::string>();
        return QByteArray(name.data(), int(name.size()));
    }
    return value.toByteArray();
}

// For a result line of a find-in-files listing (result lines start with a blank, header lines do
// not): the header line above it and the line number written at its start, less one. A line that
// is no result line answers itself and -1.
QPair<qlonglong, qlonglong> grepLocation(const Document& document, int64_t line)
{
    if (line < 0 || line >= document.Lines() || document.CharAt(document.LineStart(line)) != ' ')
        return {line, -1};
    const int64_t start = document.LineStart(line);
    const std::string text = document.GetTextRange(start, document.LineEnd(line));
    int64_t number = 0;
    const size_t stop = text.find_first_of(":.");
    if (stop != std::string::npos)
        number = document.DecodeBytes(text.data(), int64_t(stop)).trimmed().toLongLong();
    int64_t header = line - 1;
    while (header >= 0 && document.CharAt(document.LineStart(header)) == ' ')
        --header;
    return {header, number - 1};
}

} // namespace

QVariant Editor::HandleDocumentQueryMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    Document& document = *m_document;
    const int64_t length = document.Length();
    auto position = [&](const QVariant& value) { return std::clamp<int64_t>(value.toLongLong(), 0, length); };
    auto bytes = [&](int64_t start, int64_t end) {
        return QVariant::fromValue(document.GetTextRange(std::min(start, end), std::max(start, end)));
    };
    // A line or hex row number, kept within the text so that a row's byte offset cannot overflow.
    auto lineArgument = [&](const QVariant& value) {
        return std::clamp<int64_t>(value.toLongLong(), 0, m_viewMode == ViewMode::Hex ? m_displayLines->lineCount() : document.Lines());
    };
    handled = true;
    switch (Message(message)) {
    // Text.
    case Message::styleValueAt: {
        const int64_t at = wParam.toLongLong();
        return uint(at < 0 || at >= length ? 0 : document.StyleAt(at));
    }
    case Message::analysedUpTo:
        return qlonglong(document.EndStyled());
    case Message::lineBytes: {
        int64_t line = wParam.isValid() ? wParam.toLongLong() : 0;
        if (line == -1)
            line = document.LineFromPosition(m_selection->Main().caret.position);
        if (line < 0 || line >= document.Lines())
            return QVariant::fromValue(std::string());
        return bytes(document.LineStart(line), document.LineStart(line + 1));
    }
    case Message::leadingBytes:
        return bytes(0, position(wParam));
    case Message::storedLength:
        return qlonglong(length);
    case Message::previousCharBoundary:
        return qlonglong(document.MoveByCharacters(position(wParam), -1));
    case Message::nextCharBoundary:
        return qlonglong(document.MoveByCharacters(position(wParam), 1));
    case Message::characterCount:
        return qlonglong(document.CountCharacters(position(wParam), position(lParam)));
    case Message::removeRange: {
        const int64_t start = wParam.toLongLong();
        const int64_t count = lParam.toLongLong();
        if (start >= 0 && count > 0 && start <= length)
            document.DeleteChars(start, std::min(count, length - start));
        return int(0);
    }
    case Message::subData:
        return bytes(position(wParam), position(lParam));
    case Message::subString: {
        const int64_t start = std::min(position(wParam), position(lParam));
        const std::string text = document.GetTextRange(start, std::max(position(wParam), position(lParam)));
        return document.DecodeBytes(text.data(), int64_t(text.size()));
    }
    case Message::isHugeFile:
        return document.IsHugeMode();
    case Message::charAt:
        return int(static_cast<signed char>(document.CharAt(wParam.toLongLong())));
    case Message::charCodeAt: {
        const int64_t at = wParam.toLongLong();
        return uint(at < 0 || at >= length ? 0 : document.CharacterAt(at));
    }
    case Message::grepLocation:
        return QVariant::fromValue(grepLocation(document, wParam.toLongLong()));

    // Lines; in the hex view they are its rows of bytes.
    case Message::lineEnd: {
        const int64_t line = lineArgument(wParam);
        return qlonglong(m_viewMode == ViewMode::Hex ? m_displayLines->lineEnd(line) : document.LineEnd(line));
    }
    case Message::lineCount:
        return int(std::max<int64_t>(1, m_viewMode == ViewMode::Hex ? m_displayLines->lineCount() : document.Lines()));
    case Message::lineFromPosition: {
        const int64_t at = std::max<int64_t>(0, wParam.toLongLong());
        return qlonglong(m_viewMode == ViewMode::Hex ? m_displayLines->lineFromPosition(at) : document.LineFromPosition(at));
    }
    case Message::lineStart: {
        const int64_t line = lineArgument(wParam);
        return qlonglong(m_viewMode == ViewMode::Hex ? m_displayLines->lineStart(line) : document.LineStart(line));
    }

    // Display lines.
    case Message::displayLineOfLine:
        return qlonglong(m_displayLines->displayFromDocLine(wParam.toInt()));
    case Message::lineOfDisplayLine:
        return qlonglong(m_displayLines->docLineFromDisplay(std::clamp<int64_t>(wParam.toInt(), 0, m_displayLines->lineCount())));
    case Message::displayLineStartPosition: {
        const int64_t line = wParam.toInt();
        return qlonglong(line < 0 || line >= m_displayLines->lineCount() ? -1 : m_displayLines->lineStart(line));
    }
    case Message::visibleLineFromPosition:
        return qlonglong(m_displayLines->lineFromPosition(position(wParam)));
    case Message::marksPixmap: {
        RefreshStyles();
        ScrollMarks::Input input;
        input.document = &document;
        input.lines = m_displayLines.get();
        input.theme = m_viewStyle.theme();
        input.clientHeight = ClientRectangle().height();
        input.lineHeight = int(LineHeight());
        input.scale = ScrollMarks::screenScale();
        return ScrollMarks::paint(input, wParam.toSizeF());
    }

    // Indentation; binary documents have none.
    case Message::indentOfLine:
        return int(m_viewMode == ViewMode::Hex ? 0 : document.GetLineIndentation(wParam.toInt()));
    case Message::indentEndOfLine:
        return qlonglong(m_viewMode == ViewMode::Hex ? 0 : document.GetLineIndentPosition(wParam.toInt()));
    case Message::indentSize:
        return int(document.indentSize);
    case Message::tabSize:
        return int(document.tabSize);
    case Message::useTabPosition:
        return int(document.useTabPosition);
    case Message::useTabStop:
        return document.useTabStop;
    case Message::setIndentSize: {
        // 0 is stored as well: it means the indentation follows the tab size.
        const int size = std::min(wParam.toInt(), MaxTabSize);
        if (size < 0 || (size > 0 && size == document.indentSize))
            return false;
        document.indentSize = size;
        InvalidateStyleRedraw();
        return true;
    }
    case Message::setTabSize: {
        const int size = std::clamp(wParam.toInt(), 1, MaxTabSize);
        if (size == document.tabSize)
            return false;
        document.tabSize = size;
        InvalidateStyleRedraw();
        return true;
    }
    case Message::setUseTabPosition: {
        const int where = wParam.toInt();
        if (where == document.useTabPosition)
            return false;
        document.useTabPosition = where;
        return true;
    }

    // Markers.
    case Message::addLineMarker:
        return document.MarkerAdd(wParam.toInt(), lParam.toInt());
    case Message::nextMarkedLine:
        return document.MarkerNext(wParam.toInt(), lParam.toUInt());
    case Message::lineOfMarkerHandle:
        return document.perLine.LineFromHandle(wParam.toInt());
    case Message::lineMarkers: {
        const int line = wParam.toInt();
        return int(line < 0 || line >= document.Lines() ? 0 : document.perLine.MarkValue(line));
    }
    case Message::previousMarkedLine: {
        const uint32_t mask = lParam.toUInt();
        for (int64_t line = std::min<int64_t>(wParam.toLongLong(), document.Lines() - 1); line >= 0; --line) {
            if (document.perLine.MarkValue(int(line)) & mask)
                return int(line);
        }
        return int(-1);
    }
    case Message::lineMarginText: {
        const Document::MarginStyled styled = document.MarginStyledText(wParam.toInt());
        return QVariant::fromValue(styled.text ? std::string(styled.text, size_t(styled.length)) : std::string());
    }
    case Message::lineMarginStyleName:
        // Numbered margin styles have no theme names of their own: every line shows the default.
        return QVariant::fromValue(std::string(document.MarginStyledText(wParam.toInt()).defaultStyle));

    // Highlight layers.
    case Message::highlightRunCount:
        return int(document.LayerRunCount(layerName(wParam)));
    case Message::highlightRunAt:
        return int(document.LayerRunFromPosition(layerName(wParam), lParam.toLongLong()));
    case Message::highlightRunStart:
        return qlonglong(document.LayerRunStart(layerName(wParam), lParam.toInt()));
    case Message::highlightRunEnd:
        return qlonglong(document.LayerRunEnd(layerName(wParam), lParam.toInt()));
    case Message::highlightRunValue:
        return int(document.LayerRunValue(layerName(wParam), lParam.toInt()));
    case Message::highlightRunStyle:
    case Message::highlightRunStyleAgain: {
        const QByteArray name = layerName(wParam);
        const int run = lParam.toInt();
        std::string style;
        if (run >= 0 && run < document.LayerRunCount(name)) {
            if (const HighlightLayers::Layer* layer = document.highlights->FindLayer(name))
                style = document.highlights->StyleNameOf(layer->ValueOfRun(run)).toStdString();
        }
        return QVariant::fromValue(style);
    }

    // Change history of the position's line: bit 0 saved, bit 1 changed since loading.
    case Message::lineChangeBitA:
    case Message::lineChangeBitB: {
        const int64_t line = document.LineFromPosition(position(wParam));
        return Message(message) == Message::lineChangeBitA ? document.IsLineSaved(line) : document.IsLineChanged(line);
    }

    // The document's language, encoding, models and snapshots, as typed values.
    case Message::language:
        return QVariant::fromValue(LanguageRef{document.language});
    case Message::textEncoding:
        return QVariant::fromValue(EncodingRef{document.Encoding()});
    case Message::textCodec:
        return QVariant::fromValue(CodecRef{document.Codec()});
    case Message::hasCompletionAnalyzer:
        return document.language != nullptr && document.language->complete != nullptr;
    case Message::undoModel:
        return QVariant::fromValue(UndoModelRef(document.UndoListModel(wParam.toBool())));
    case Message::outlineModel:
        return QVariant::fromValue(OutlineModelRef(document.OutlineModel()));
    case Message::takeSnapshot:
        return QVariant::fromValue(SnapshotRef(document.TakeSnapshot()));
    // The range of an outline item: 0, 0 for an unknown id or without an outline.
    case Message::outlineItemFill: {
        int64_t start = 0;
        int64_t end = 0;
        document.OutlineItemRange(int32_t(wParam.toUInt()), start, end);
        if (start < 0)
            start = end = 0;
        return QVariant::fromValue(QPair<qlonglong, qlonglong>(start, end));
    }
    // Where the view goes for an item: position 0 for an unknown id, as for its empty range.
    case Message::outlinePosition:
        return qlonglong(std::max<int64_t>(0, document.OutlineItemStart(int32_t(wParam.toUInt()))));
    case Message::outlineItemAt: {
        int64_t at = wParam.toLongLong();
        if (at == -1) {
            // The caret, or the first non-blank of its line when the caret lies in the blanks
            // before it: the line's item, not the one ending before the line.
            at = m_selection->Main().caret.position;
            const int64_t indented = document.GetLineIndentPosition(int32_t(document.LineFromPosition(at)));
            at = std::max(at, indented);
        }
        return uint(document.OutlineItemAt(std::clamp<int64_t>(at, 0, length)));
    }

    // Editing state.
    case Message::isComposing:
        return m_preedit && m_preedit->isActive();
    case Message::isOvertypeEnabled:
        return m_overtype;
    case Message::scrollbackLimit:
        return qlonglong(document.LineLimit());
    case Message::scrollbackLines:
        return qlonglong(document.LineCount());

    // The analyzers the document has.
    case Message::hasLexer:
        return document.HasLexer();
    case Message::hasPairAnalyzer:
        return document.pairs != nullptr;
    case Message::hasFoldAnalyzer:
        return document.folder != nullptr;
    case Message::hasOutlineAnalyzer:
        return document.outliner != nullptr;
    default:
        handled = false;
        return QVariant();
    }
}
