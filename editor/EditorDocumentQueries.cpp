// The messages that read or change the document directly: text, styles, indentation, markers,
// highlight layers and the analyzers present. They answer from the document's own services.
#include "editor/Editor.h"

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
    switch (message) {
    // Text.
    case 2010: {
        const int64_t at = wParam.toLongLong();
        return uint(at < 0 || at >= length ? 0 : document.StyleAt(at));
    }
    case 2028:
        return qlonglong(document.EndStyled());
    case 2153: {
        int64_t line = wParam.isValid() ? wParam.toLongLong() : 0;
        if (line == -1)
            line = document.LineFromPosition(m_selection->Main().caret.position);
        if (line < 0 || line >= document.Lines())
            return QVariant::fromValue(std::string());
        return bytes(document.LineStart(line), document.LineStart(line + 1));
    }
    case 2182:
        return bytes(0, position(wParam));
    case 2183:
        return qlonglong(length);
    case 2417:
        return qlonglong(document.MoveByCharacters(position(wParam), -1));
    case 2418:
        return qlonglong(document.MoveByCharacters(position(wParam), 1));
    case 2633:
        return qlonglong(document.CountCharacters(position(wParam), position(lParam)));
    case 2645: {
        const int64_t start = wParam.toLongLong();
        const int64_t count = lParam.toLongLong();
        if (start >= 0 && count > 0 && start <= length)
            document.DeleteChars(start, std::min(count, length - start));
        return int(0);
    }
    case 30019:
        return bytes(position(wParam), position(lParam));
    case 30020: {
        const int64_t start = std::min(position(wParam), position(lParam));
        const std::string text = document.GetTextRange(start, std::max(position(wParam), position(lParam)));
        return document.DecodeBytes(text.data(), int64_t(text.size()));
    }
    case 30022:
        return document.IsHugeMode();
    case 30034:
        return int(static_cast<signed char>(document.CharAt(wParam.toLongLong())));
    case 30035: {
        const int64_t at = wParam.toLongLong();
        return uint(at < 0 || at >= length ? 0 : document.CharacterAt(at));
    }
    case 30046:
        return QVariant::fromValue(grepLocation(document, wParam.toLongLong()));

    // Lines; in the hex view they are its rows of bytes.
    case 2136: {
        const int64_t line = lineArgument(wParam);
        return qlonglong(m_viewMode == ViewMode::Hex ? m_displayLines->lineEnd(line) : document.LineEnd(line));
    }
    case 2154:
        return int(std::max<int64_t>(1, m_viewMode == ViewMode::Hex ? m_displayLines->lineCount() : document.Lines()));
    case 2166: {
        const int64_t at = std::max<int64_t>(0, wParam.toLongLong());
        return qlonglong(m_viewMode == ViewMode::Hex ? m_displayLines->lineFromPosition(at) : document.LineFromPosition(at));
    }
    case 2167: {
        const int64_t line = lineArgument(wParam);
        return qlonglong(m_viewMode == ViewMode::Hex ? m_displayLines->lineStart(line) : document.LineStart(line));
    }

    // Display lines.
    case 2220:
        return qlonglong(m_displayLines->displayFromDocLine(wParam.toInt()));
    case 2221:
        return qlonglong(m_displayLines->docLineFromDisplay(std::clamp<int64_t>(wParam.toInt(), 0, m_displayLines->lineCount())));
    case 2350: {
        const int64_t line = wParam.toInt();
        return qlonglong(line < 0 || line >= m_displayLines->lineCount() ? -1 : m_displayLines->lineStart(line));
    }
    case 30056:
        return qlonglong(m_displayLines->lineFromPosition(position(wParam)));
    case 30011: {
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
    case 2127:
        return int(m_viewMode == ViewMode::Hex ? 0 : document.GetLineIndentation(wParam.toInt()));
    case 2128:
        return qlonglong(m_viewMode == ViewMode::Hex ? 0 : document.GetLineIndentPosition(wParam.toInt()));
    case 30047:
        return int(document.indentSize);
    case 30095:
        return int(document.tabSize);
    case 30096:
        return int(document.useTabPosition);
    case 30097:
        return document.useTabStop;
    case 30048: {
        // 0 is stored as well: it means the indentation follows the tab size.
        const int size = wParam.toInt();
        if (size < 0 || (size > 0 && size == document.indentSize))
            return false;
        document.indentSize = size;
        InvalidateStyleRedraw();
        return true;
    }
    case 30098: {
        const int size = std::max(1, wParam.toInt());
        if (size == document.tabSize)
            return false;
        document.tabSize = size;
        InvalidateStyleRedraw();
        return true;
    }
    case 30099: {
        const int where = wParam.toInt();
        if (where == document.useTabPosition)
            return false;
        document.useTabPosition = where;
        return true;
    }

    // Markers.
    case 2043:
        return document.MarkerAdd(wParam.toInt(), lParam.toInt());
    case 2047:
        return document.MarkerNext(wParam.toInt(), lParam.toUInt());
    case 2017:
        return document.perLine.LineFromHandle(wParam.toInt());
    case 2046: {
        const int line = wParam.toInt();
        return int(line < 0 || line >= document.Lines() ? 0 : document.perLine.MarkValue(line));
    }
    case 2048: {
        const uint32_t mask = lParam.toUInt();
        for (int64_t line = std::min<int64_t>(wParam.toLongLong(), document.Lines() - 1); line >= 0; --line) {
            if (document.perLine.MarkValue(int(line)) & mask)
                return int(line);
        }
        return int(-1);
    }
    case 2531: {
        const Document::MarginStyled styled = document.MarginStyledText(wParam.toInt());
        return QVariant::fromValue(styled.text ? std::string(styled.text, size_t(styled.length)) : std::string());
    }
    case 2533:
        // Numbered margin styles have no theme names of their own: every line shows the default.
        return QVariant::fromValue(std::string(document.MarginStyledText(wParam.toInt()).defaultStyle));

    // Highlight layers.
    case 20204:
        return int(document.LayerRunCount(layerName(wParam)));
    case 20205:
        return int(document.LayerRunFromPosition(layerName(wParam), lParam.toLongLong()));
    case 20206:
        return qlonglong(document.LayerRunStart(layerName(wParam), lParam.toInt()));
    case 20207:
        return qlonglong(document.LayerRunEnd(layerName(wParam), lParam.toInt()));
    case 20208:
        return int(document.LayerRunValue(layerName(wParam), lParam.toInt()));
    case 20209:
    case 20210: {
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
    case 20167:
    case 20168: {
        const int64_t line = document.LineFromPosition(position(wParam));
        return message == 20167 ? document.IsLineSaved(line) : document.IsLineChanged(line);
    }

    // The document's language, encoding, models and snapshots, as typed values.
    case 20087:
        return QVariant::fromValue(LanguageRef{document.language});
    case 20155:
        return QVariant::fromValue(EncodingRef{document.Encoding()});
    case 20156:
        return QVariant::fromValue(CodecRef{document.Codec()});
    case 20162:
        return document.language != nullptr && document.language->complete != nullptr;
    case 20169:
        return QVariant::fromValue(UndoModelRef(document.UndoListModel(wParam.toBool())));
    case 30071:
        return QVariant::fromValue(OutlineModelRef(document.OutlineModel()));
    case 30087:
        return QVariant::fromValue(SnapshotRef(document.TakeSnapshot()));
    // The range of an outline item: 0, 0 for an unknown id or without an outline.
    case 30072: {
        int64_t start = 0;
        int64_t end = 0;
        document.OutlineItemRange(int32_t(wParam.toUInt()), start, end);
        if (start < 0)
            start = end = 0;
        return QVariant::fromValue(QPair<qlonglong, qlonglong>(start, end));
    }
    // Where the view goes for an item: position 0 for an unknown id, as for its empty range.
    case 30073:
        return qlonglong(std::max<int64_t>(0, document.OutlineItemStart(int32_t(wParam.toUInt()))));
    case 30074: {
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
    case 20166:
        return m_preedit && m_preedit->isActive();
    case 30075:
        return m_overtype;
    case 30119:
        return qlonglong(document.LineLimit());
    case 30120:
        return qlonglong(document.LineCount());

    // The analyzers the document has.
    case 20218:
        return document.HasLexer();
    case 20219:
        return document.pairs != nullptr;
    case 20220:
        return document.folder != nullptr;
    case 20221:
        return document.outliner != nullptr;
    default:
        handled = false;
        return QVariant();
    }
}
