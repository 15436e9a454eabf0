// The messages that read or change the document directly: text, styles, indentation, markers,
// highlight layers and the analyzers present. They answer from the document's own services.
#include "editor/Editor.h"

#include "document/Document.h"
#include "editor/EngineTypes.h"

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

} // namespace

QVariant Editor::HandleDocumentQueryMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    Document& document = *m_document;
    const int64_t length = document.Length();
    auto position = [&](const QVariant& value) { return std::clamp<int64_t>(value.toLongLong(), 0, length); };
    auto bytes = [&](int64_t start, int64_t end) {
        return QVariant::fromValue(document.GetTextRange(std::min(start, end), std::max(start, end)));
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

    // Indentation; binary documents have none.
    case 2127:
        return int(m_viewMode == 0 ? 0 : document.GetLineIndentation(wParam.toInt()));
    case 2128:
        return qlonglong(m_viewMode == 0 ? 0 : document.GetLineIndentPosition(wParam.toInt()));
    case 30047:
        return int(document.indentSize);
    case 30095:
        return int(document.tabSize);

    // Markers.
    case 2043:
        return document.MarkerAdd(wParam.toInt(), lParam.toInt());
    case 2047:
        return document.MarkerNext(wParam.toInt(), lParam.toUInt());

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

    // The analyzers the document has.
    case 20218:
        return document.HasLexer();
    case 20219:
        return document.pairs != nullptr;
    case 20220:
        return document.folder != nullptr;
    case 20221:
        return document.outliner != nullptr;

    // Scroll bars.
    case 30010:
        return IsScrollBarVisible(1);
    case 30012:
        return IsScrollBarVisible(0);
    default:
        handled = false;
        return QVariant();
    }
}
