// The view style's refresh and the messages that read or write it.
#include "editor/Editor.h"

#include "theme/ThemeIcons.h"
#include "theme/Theme.h"
#include "document/Document.h"
#include "editor/EngineTypes.h"
#include "view/DisplayLines.h"
#include "view/MarkerImages.h"
#include "view/ScrollState.h"

#include <QImage>

#include <algorithm>

void Editor::InvalidateStyleData()
{
    m_stylesValid = false;
    m_viewStyle.technology = m_technology;
}

void Editor::InvalidateStyleRedraw()
{
    InvalidateStyleData();
    m_caretLinesBuilt = false;
    m_hexAreaWidth = -1.0;
    Redraw();
}

void Editor::RefreshStyles() const
{
    if (m_stylesValid)
        return;
    m_stylesValid = true;
    m_viewStyle.Refresh();
    m_lineHeight = std::max(1, m_viewStyle.lineHeight);
    m_charWidth = std::max(1, m_viewStyle.aveCharWidth);
    m_textStart = m_viewStyle.textStart;
    m_leftMarginWidth = m_viewStyle.leftMarginWidth;
    m_rightMarginWidth = m_viewStyle.rightMarginWidth;
    m_displayLines->stylesChanged();
    m_scrollState->updateScrollBars();
    m_selection->ResetCachedX();
}

QVariant Editor::HandleStyleMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    ViewStyle& style = m_viewStyle;
    // Sets a display option; a change redraws.
    auto setOption = [this](auto& field, auto value, bool redraw = true) {
        if (field == value)
            return QVariant();
        field = value;
        if (redraw)
            Redraw();
        return QVariant();
    };
    auto markerChanged = [this, &style]() {
        style.CalcLargestMarkerHeight();
        InvalidateStyleData();
        if (style.IsMarginKindShown(MarginStyle::Symbol))
            Redraw();
    };
    switch (message) {
    case 2020:
        return style.whiteSpaceVisibility;
    case 2021:
        return setOption(style.whiteSpaceVisibility, int32_t(wParam.toInt()));
    case 2040: {
        const int n = wParam.toInt();
        if (n >= 0 && n < 32) {
            style.markers[size_t(n)].kind = lParam.toInt();
            markerChanged();
        }
        return QVariant();
    }
    case 2529: {
        const int n = wParam.toInt();
        return n >= 0 && n < 32 ? style.markers[size_t(n)].kind : 0;
    }
    case 2624:
        m_rgbaWidth = wParam.toDouble();
        return QVariant();
    case 2625:
        m_rgbaHeight = wParam.toDouble();
        return QVariant();
    case 2651:
        m_rgbaScale = wParam.toFloat();
        return QVariant();
    case 2049: {
        // The image is kept even when empty: a bad XPM then draws nothing.
        const int n = wParam.toInt();
        if (n < 0 || n >= 32)
            return QVariant();
        QImage image;
        if (lParam.userType() == QMetaType::QStringList || lParam.userType() == QMetaType::QVariantList) {
            QList<QByteArray> lines;
            for (const QVariant& line : lParam.toList())
                lines.append(line.toByteArray());
            image = MarkerImages::fromXpmLines(lines);
        } else {
            image = MarkerImages::fromXpmText(lParam.toByteArray());
        }
        style.markers[size_t(n)].kind = 18;
        style.markers[size_t(n)].image = std::make_shared<QImage>(std::move(image));
        markerChanged();
        return QVariant();
    }
    case 2626: {
        const int n = wParam.toInt();
        if (n < 0 || n >= 32)
            return QVariant();
        const double scale = m_rgbaScale > 0 ? double(m_rgbaScale) / 100.0 : 1.0;
        style.markers[size_t(n)].kind = 23;
        style.markers[size_t(n)].image = std::make_shared<QImage>(
            MarkerImages::fromRgba(int(m_rgbaWidth), int(m_rgbaHeight), lParam.toByteArray(), scale));
        markerChanged();
        return QVariant();
    }
    case 2095:
        return style.highlightCaretLine;
    case 2096:
        style.highlightCaretLine = wParam.toBool();
        InvalidateStyleRedraw();
        return QVariant();
    case 2155:
    case 2157: {
        int32_t& width = message == 2155 ? style.leftMarginWidth : style.rightMarginWidth;
        const int32_t value = std::max(0, lParam.isValid() ? lParam.toInt() : wParam.toInt());
        if (width != value) {
            width = value;
            InvalidateStyleRedraw();
        }
        return QVariant();
    }
    case 2156:
        return style.leftMarginWidth;
    case 2158:
        return style.rightMarginWidth;
    case 2188:
        style.caretWidth = std::clamp(wParam.toInt(), 0, 4);
        InvalidateStyleRedraw();
        return QVariant();
    case 2189:
        return style.caretWidth;
    case 2279:
        return int(LineHeight());
    case 2355:
        return style.eolVisible;
    case 2356:
        return setOption(style.eolVisible, wParam.toBool());
    case 2373:
        if (style.SetZoom(wParam.toInt()))
            PostZoomEvent();
        InvalidateStyleRedraw();
        UpdateMarginWidths();
        return QVariant();
    case 2374:
        return style.Zoom();
    case 2421:
        style.hotspotSingleLine = wParam.toBool();
        InvalidateStyleRedraw();
        return QVariant();
    case 2497:
        return style.hotspotSingleLine;
    case 2631:
        return m_technology;
    case 30032:
        return style.caretShape;
    case 30033:
        style.caretShape = wParam.toInt();
        return QVariant();
    case 30036: {
        style.columnMarkerColumns.clear();
        for (const QVariant& item : wParam.toList()) {
            bool ok = false;
            const int column = item.toInt(&ok);
            if (ok && column >= 0)
                style.columnMarkerColumns.insert(column);
        }
        Redraw();
        return QVariant();
    }
    case 30037:
        return setOption(style.columnMarkerStyle, int32_t(wParam.toInt()));
    case 30038:
        return setOption(style.columnMarkerVisible, wParam.toBool());
    case 30049:
        return setOption(style.indentGuideStyle, int32_t(wParam.toInt()));
    case 30050:
        return setOption(style.indentGuideVisible, wParam.toBool());
    case 30053:
        return setOption(style.alternatingLineColors, wParam.toBool());
    case 30054: {
        const float factor = std::clamp(wParam.toFloat(), 0.0f, 5.0f);
        if (factor != style.lineSpaceFactor) {
            style.lineSpaceFactor = factor;
            InvalidateStyleRedraw();
        }
        return QVariant();
    }
    case 30065:
        return setOption(style.alternatingHexColumnColors, wParam.toBool(), m_viewMode == ViewMode::Hex);
    case 30068:
        return setOption(style.hexDivisionColumns, int32_t(wParam.toInt()), m_viewMode == ViewMode::Hex);
    case 30101:
        return style.wrapSymbolVisible;
    case 30105:
        style.wrapSymbolVisible = wParam.toBool();
        InvalidateStyleRedraw();
        return QVariant();
    case 30112: {
        const QByteArray name = wParam.toByteArray();
        return style.StyleColour(name.constData(), lParam.toBool());
    }
    case 30116:
        m_invertedColours = wParam.toBool();
        InvalidateStyleRedraw();
        return QVariant();
    case 20085:
        if (Theme* theme = wParam.value<ThemeRef>().theme) {
            style.SetTheme(theme);
            m_displayLines->invalidateWrap(0, -1);
            InvalidateStyleRedraw();
            UpdateMarginWidths();
        }
        return QVariant();
    case 20154:
        // The document's bytes are read in the new encoding from now on: character edges,
        // widths and styles all change with it.
        if (m_document->SetEncoding(wParam.value<EncodingRef>().encoding)) {
            m_displayLines->invalidateWrap(0, -1);
            InvalidateStyleRedraw();
        }
        return QVariant();
    case 20088: {
        const Language* language = wParam.value<LanguageRef>().language;
        if (language != m_document->language) {
            m_document->SetLanguage(language);
            m_displayLines->expandFolds(0, m_document->Length(), -1);
            InvalidateStyleRedraw();
            AddContainerChange(16);
        }
        return QVariant();
    }
    default:
        return HandleMarginMessage(message, wParam, lParam, handled);
    }
}

QVariant Editor::HandleMarginMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    Q_UNUSED(lParam);
    handled = true;
    ViewStyle& style = m_viewStyle;
    switch (message) {
    case 30058:
        return style.MarginDefinition(wParam.toByteArray());
    case 30059:
        return style.MarginNames();
    case 30060:
        style.HideMargins(wParam.toStringList());
        InvalidateStyleRedraw();
        return QVariant();
    case 30061:
        if (style.RemoveMargin(wParam.toByteArray()))
            InvalidateStyleRedraw();
        return QVariant();
    case 30062:
        style.margins.clear();
        InvalidateStyleRedraw();
        return QVariant();
    case 30063:
        // Pixel sizes are given at 96 dots per inch; larger screens get half as much again.
        if (style.DefineMargin(wParam.toMap(), displayScaleFactor() > 1 ? 1.5 : 1.0)) {
            InvalidateStyleRedraw();
            UpdateMarginWidths();
        }
        return QVariant();
    default:
        handled = false;
        return QVariant();
    }
}
