// The view style's refresh and the messages that read or write it.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "theme/ThemeIcons.h"
#include "theme/Theme.h"
#include "document/Document.h"
#include "editor/EngineTypes.h"
#include "view/DisplayLines.h"
#include "view/MarkerImages.h"
#include "view/ScrollState.h"

#include <QImage>

#include <algorithm>

// Only marks the styles as stale; the metrics are worked out again at the next RefreshStyles. Use
// InvalidateStyleRedraw when the screen must follow.
void Editor::InvalidateStyleData()
{
    m_stylesValid = false;
    m_viewStyle.technology = m_technology;
}

// Also drops what was derived from the old styles: the built caret lines and the hex area width,
// for which -1.0 stands for not known.
void Editor::InvalidateStyleRedraw()
{
    InvalidateStyleData();
    m_caretLinesBuilt = false;
    m_hexAreaWidth = -1.0;
    Redraw();
}

// Brings the metrics up to date on demand and returns at once while they are valid. It is const
// because readers call it, so the members it fills are mutable.
void Editor::RefreshStyles() const
{
    if (m_stylesValid)
        return;
    // Set before the work starts, so that a call coming back here from the display lines or scroll
    // bars returns instead of recursing.
    m_stylesValid = true;
    m_viewStyle.Refresh();
    // At least 1, so that line height and character width can be used as divisors even if the font
    // reports 0.
    m_lineHeight = std::max(1, m_viewStyle.lineHeight);
    m_charWidth = std::max(1, m_viewStyle.aveCharWidth);
    m_textStart = m_viewStyle.textStart;
    m_leftMarginWidth = m_viewStyle.leftMarginWidth;
    m_rightMarginWidth = m_viewStyle.rightMarginWidth;
    // The display lines and scroll bars are told only after the metrics above are copied, because
    // they may read them. The x values stored in the selection were measured with the old styles
    // and are dropped as well.
    m_displayLines->stylesChanged();
    m_scrollState->updateScrollBars();
    m_selection->ResetCachedX();
}

// Handles display options, markers, theme, encoding and language. Messages it does not know go on
// to HandleMarginMessage, which then decides the value of handled.
QVariant Editor::HandleStyleMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    ViewStyle& style = m_viewStyle;
    // Sets a display option; a change redraws.
    auto setOption = [this](auto& field, auto value, bool redraw = true) {
        // Setting the value already in place costs no redraw. With redraw false the new value is
        // stored without repainting.
        if (field == value)
            return QVariant();
        field = value;
        if (redraw)
            Redraw();
        return QVariant();
    };
    // The largest marker height is worked out again before the styles are marked stale, so the
    // next refresh sees it. Repainting is needed only while a symbol margin is shown.
    auto markerChanged = [this, &style]() {
        style.CalcLargestMarkerHeight();
        InvalidateStyleData();
        if (style.IsMarginKindShown(MarginStyle::Symbol))
            Redraw();
    };
    switch (Message(message)) {
    case Message::whiteSpaceMode:
        return style.whiteSpaceVisibility;
    case Message::setWhiteSpaceMode:
        return setOption(style.whiteSpaceVisibility, int32_t(wParam.toInt()));
    case Message::defineMarker: {
        const int n = wParam.toInt();
        // There are 32 markers, 0 to 31. A number outside is ignored here, and markerKind answers
        // 0 for it.
        if (n >= 0 && n < 32) {
            style.markers[size_t(n)].kind = lParam.toInt();
            markerChanged();
        }
        return QVariant();
    }
    case Message::markerKind: {
        const int n = wParam.toInt();
        return n >= 0 && n < 32 ? style.markers[size_t(n)].kind : 0;
    }
    case Message::setMarkerImageWidth:
        // Width, height and scale are only remembered here. defineMarkerRgba reads them, so they
        // must be sent before it, and they stay in force for the markers defined afterwards.
        m_rgbaWidth = wParam.toDouble();
        return QVariant();
    case Message::setMarkerImageHeight:
        m_rgbaHeight = wParam.toDouble();
        return QVariant();
    case Message::setMarkerImageScale:
        m_rgbaScale = wParam.toFloat();
        return QVariant();
    case Message::defineMarkerXpm: {
        // The image is kept even when empty: a bad XPM then draws nothing.
        const int n = wParam.toInt();
        if (n < 0 || n >= 32)
            return QVariant();
        QImage image;
        // An XPM may come as a list of lines or as one text; both end up as an image.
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
    case Message::defineMarkerRgba: {
        const int n = wParam.toInt();
        if (n < 0 || n >= 32)
            return QVariant();
        // The scale is a percentage: 200 gives 2.0. Zero or a negative value counts as unscaled.
        const double scale = m_rgbaScale > 0 ? double(m_rgbaScale) / 100.0 : 1.0;
        style.markers[size_t(n)].kind = 23;
        style.markers[size_t(n)].image = std::make_shared<QImage>(
            MarkerImages::fromRgba(int(m_rgbaWidth), int(m_rgbaHeight), lParam.toByteArray(), scale));
        markerChanged();
        return QVariant();
    }
    case Message::isCaretLineMarked:
        return style.highlightCaretLine;
    case Message::setCaretLineMarked:
        style.highlightCaretLine = wParam.toBool();
        InvalidateStyleRedraw();
        return QVariant();
    case Message::setLeftMarginWidth:
    case Message::setRightMarginWidth: {
        // One branch serves both margins through a reference to the field that is meant.
        int32_t& width
            = Message(message) == Message::setLeftMarginWidth ? style.leftMarginWidth : style.rightMarginWidth;
        // The width is taken from lParam if one was given, otherwise from wParam, and negative
        // values become 0.
        const int32_t value = std::max(0, lParam.isValid() ? lParam.toInt() : wParam.toInt());
        if (width != value) {
            width = value;
            InvalidateStyleRedraw();
        }
        return QVariant();
    }
    case Message::leftMarginWidth:
        return style.leftMarginWidth;
    case Message::rightMarginWidth:
        return style.rightMarginWidth;
    case Message::setCaretThickness:
        // The thickness is held between 0 and 4, so 9 is stored as 4.
        style.caretWidth = std::clamp(wParam.toInt(), 0, 4);
        InvalidateStyleRedraw();
        return QVariant();
    case Message::caretThickness:
        return style.caretWidth;
    case Message::lineHeightNow:
        return int(LineHeight());
    case Message::isLineEndShown:
        return style.eolVisible;
    case Message::setEolVisible:
        return setOption(style.eolVisible, wParam.toBool());
    case Message::setZoomFactor:
        // The result of SetZoom decides only whether the zoom event is posted; restyling and the
        // margin update happen either way. The styles are marked stale before the margin widths
        // are updated, as after a theme change.
        if (style.SetZoom(wParam.toInt()))
            PostZoomEvent();
        InvalidateStyleRedraw();
        UpdateMarginWidths();
        return QVariant();
    case Message::zoomFactor:
        return style.Zoom();
    case Message::setHotspotSingleLine:
        style.hotspotSingleLine = wParam.toBool();
        InvalidateStyleRedraw();
        return QVariant();
    case Message::hotspotSingleLine:
        return style.hotspotSingleLine;
    case Message::technology:
        return m_technology;
    case Message::caretShape:
        return style.caretShape;
    case Message::setCaretShape:
        // Stored without a redraw, so the new shape appears with the next repaint.
        style.caretShape = wParam.toInt();
        return QVariant();
    case Message::setColumnMarkers: {
        // The new list replaces the old one, and an empty list removes all markers. Entries that
        // are not integers or are negative are skipped: 80, -1 and 100 leave 80 and 100.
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
    case Message::setColumnMarkerStyle:
        return setOption(style.columnMarkerStyle, int32_t(wParam.toInt()));
    case Message::setColumnMarkerVisible:
        return setOption(style.columnMarkerVisible, wParam.toBool());
    case Message::setIndentGuideStyle:
        return setOption(style.indentGuideStyle, int32_t(wParam.toInt()));
    case Message::setIndentGuideVisible:
        return setOption(style.indentGuideVisible, wParam.toBool());
    case Message::setAlternatingLineColors:
        return setOption(style.alternatingLineColors, wParam.toBool());
    case Message::setLineSpaceFactor: {
        // Held between 0 and 5. The factor changes the line height, so a new value needs a style
        // refresh and not just a redraw.
        const float factor = std::clamp(wParam.toFloat(), 0.0f, 5.0f);
        if (factor != style.lineSpaceFactor) {
            style.lineSpaceFactor = factor;
            InvalidateStyleRedraw();
        }
        return QVariant();
    }
    case Message::setAlternatingHexColumnColors:
        // The two hex options are stored in any view but repaint only while the hex view is shown.
        return setOption(style.alternatingHexColumnColors, wParam.toBool(), m_hexView);
    case Message::setHexDivisionColumns:
        return setOption(style.hexDivisionColumns, int32_t(wParam.toInt()), m_hexView);
    case Message::isWrapSymbolVisible:
        return style.wrapSymbolVisible;
    case Message::setWrapSymbolVisible:
        style.wrapSymbolVisible = wParam.toBool();
        InvalidateStyleRedraw();
        return QVariant();
    case Message::styleColor: {
        const QByteArray name = wParam.toByteArray();
        return style.StyleColour(name.constData(), lParam.toBool());
    }
    case Message::setTerminalColors:
        m_invertedColours = wParam.toBool();
        InvalidateStyleRedraw();
        return QVariant();
    case Message::setTheme:
        // A reference without a theme is ignored. Otherwise the wrapping is dropped from the
        // document start on, because other fonts change the text widths and with them the places
        // where lines break.
        if (Theme* theme = wParam.value<ThemeRef>().theme) {
            style.SetTheme(theme);
            m_displayLines->invalidateWrap(0, -1);
            InvalidateStyleRedraw();
            UpdateMarginWidths();
        }
        return QVariant();
    case Message::setTextEncoding:
        // The document's bytes are read in the new encoding from now on: character edges,
        // widths and styles all change with it.
        if (m_document->SetEncoding(wParam.value<EncodingRef>().encoding)) {
            m_displayLines->invalidateWrap(0, -1);
            InvalidateStyleRedraw();
        }
        return QVariant();
    case Message::setLanguage: {
        const Language* language = wParam.value<LanguageRef>().language;
        // Setting the current language again does nothing, which keeps the user's folds closed.
        if (language != m_document->language) {
            m_document->SetLanguage(language);
            // Folds depend on the language, so they are opened across the whole document; lines
            // hidden by an old fold might otherwise have no fold point left to show them again.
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

// The last step for style messages: what is not known here leaves handled false for the caller.
// Changes to margins invalidate the styles as well, since the text start depends on the margins.
QVariant Editor::HandleMarginMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    Q_UNUSED(lParam);
    handled = true;
    ViewStyle& style = m_viewStyle;
    switch (Message(message)) {
    case Message::margin:
        return style.MarginDefinition(wParam.toByteArray());
    case Message::margins:
        return style.MarginNames();
    case Message::setHiddenMargins:
        style.HideMargins(wParam.toStringList());
        InvalidateStyleRedraw();
        return QVariant();
    case Message::removeMargin:
        // Redraws only if a margin was really removed; an unknown name changes nothing.
        if (style.RemoveMargin(wParam.toByteArray()))
            InvalidateStyleRedraw();
        return QVariant();
    case Message::clearMargins:
        style.margins.clear();
        InvalidateStyleRedraw();
        return QVariant();
    case Message::setMargin:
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
