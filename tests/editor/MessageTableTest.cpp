// Every numbered message of the engine: a default call of each listed id answers with the kind
// of result its row promises, every other id of the three ranges answers nothing, and exactly the
// macro-recordable ids are recorded.
#include "editor/CompletionListRef.h"
#include "editor/EngineEvents.h"
#include "editor/EngineTypes.h"
#include "regex/RegexLibrary.h"
#include "support/HeadlessEngine.h"

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

enum class Kind {
    None, // an invalid QVariant
    Key,  // a keyboard command: no result either
    Int,
    UInt,
    Int64,
    Addr, // an unsigned 64-bit integer
    Bool,
    Double,
    Bytes,
    StdString,
    Text,
    StringList,
    Map,
    Pair, // two 64-bit integers
    Pixmap,
    Color,
    Point,
    Document, // the shared document as a typed value
    Language, // the typed values that stand for objects instead of their addresses
    Encoding,
    Codec,
    UndoModel,
    OutlineModel,
    Snapshot,
    Completions,
};

struct Row {
    int id;
    const char* name;
    Kind result;
};

// Every id the engine answers, in ascending order, with the kind of its result.
const Row Messages[] = {
    {2001, "insertBytesHere", Kind::None},
    {2004, "clearText", Kind::Int},
    {2006, "length", Kind::Int64},
    {2010, "styleValueAt", Kind::UInt},
    {2011, "redo", Kind::None},
    {2012, "setUndoEnabled", Kind::Int},
    {2013, "selectAll", Kind::None},
    {2014, "markSaved", Kind::None},
    {2016, "canRedo", Kind::Bool},
    {2017, "lineOfMarkerHandle", Kind::Int},
    {2018, "removeMarkerByHandle", Kind::None},
    {2019, "isUndoCollecting", Kind::Bool},
    {2020, "whiteSpaceMode", Kind::Int},
    {2021, "setWhiteSpaceMode", Kind::None},
    {2022, "positionAtPoint", Kind::Int64},
    {2023, "positionAtPointStrict", Kind::Int64},
    {2028, "analysedUpTo", Kind::Int64},
    {2034, "bufferedDraw", Kind::Bool},
    {2035, "setBufferedDraw", Kind::None},
    {2040, "defineMarker", Kind::None},
    {2043, "addLineMarker", Kind::Int},
    {2044, "removeLineMarker", Kind::None},
    {2045, "removeMarkerEverywhere", Kind::None},
    {2046, "lineMarkers", Kind::Int},
    {2047, "nextMarkedLine", Kind::Int},
    {2048, "previousMarkedLine", Kind::Int},
    {2049, "defineMarkerXpm", Kind::None},
    {2078, "openUndoGroup", Kind::None},
    {2079, "closeUndoGroup", Kind::None},
    {2095, "isCaretLineMarked", Kind::Bool},
    {2096, "setCaretLineMarked", Kind::None},
    {2099, "caretsShareWord", Kind::Bool},
    {2100, "showCompletionList", Kind::Int},
    {2101, "cancelAutoComplete", Kind::Int},
    {2102, "isAutoCompleteVisible", Kind::Bool},
    {2103, "commitAutoComplete", Kind::Int},
    {2104, "completionIndex", Kind::Int},
    {2105, "completionText", Kind::Text},
    {2106, "completionStart", Kind::Int64},
    {2107, "completionPrefixLength", Kind::Int},
    {2108, "set / get the maximum width", Kind::Int},
    {2109, "set / get the maximum width", Kind::Int},
    {2110, "set / get the maximum visible rows (at least 4)", Kind::Int},
    {2111, "set / get the maximum visible rows (at least 4)", Kind::Int},
    {2112, "setCompletionListType", Kind::Int},
    {2126, "setIndentOfLine", Kind::None},
    {2127, "indentOfLine", Kind::Int},
    {2128, "indentEndOfLine", Kind::Int64},
    {2129, "columnOf", Kind::Int64},
    {2135, "pairGuideColumn", Kind::Int},
    {2136, "lineEnd", Kind::Int64},
    {2140, "isReadOnly", Kind::Bool},
    {2146, "setClientIntA", Kind::None},
    {2147, "clientIntA", Kind::Int},
    {2148, "setClientIntB", Kind::None},
    {2149, "clientIntB", Kind::Int},
    {2151, "searchStub", Kind::Int},
    {2153, "lineBytes", Kind::StdString},
    {2154, "lineCount", Kind::Int},
    {2155, "setLeftMarginWidth", Kind::None},
    {2156, "leftMarginWidth", Kind::Int},
    {2157, "setRightMarginWidth", Kind::None},
    {2158, "rightMarginWidth", Kind::Int},
    {2159, "isModified", Kind::Bool},
    {2160, "selectRange", Kind::None},
    {2161, "selectionBytes", Kind::StdString},
    {2163, "setSelectionHidden", Kind::None},
    {2164, "xOfPosition", Kind::Double},
    {2165, "yOfPosition", Kind::Double},
    {2166, "lineFromPosition", Kind::Int64},
    {2167, "lineStart", Kind::Int64},
    {2169, "revealCaret", Kind::None},
    {2170, "replaceSelectedBytes", Kind::None},
    {2171, "setDocumentReadOnly", Kind::None},
    {2173, "canPasteHere", Kind::Bool},
    {2174, "canUndo", Kind::Bool},
    {2175, "clearUndoHistory", Kind::None},
    {2176, "undo", Kind::None},
    {2177, "cut", Kind::None},
    {2178, "copy", Kind::None},
    {2179, "paste", Kind::None},
    {2180, "deleteChar", Kind::None},
    {2181, "replaceAllBytes", Kind::None},
    {2182, "leadingBytes", Kind::StdString},
    {2183, "storedLength", Kind::Int64},
    {2188, "setCaretThickness", Kind::None},
    {2189, "caretThickness", Kind::Int},
    {2200, "showTip", Kind::Int},
    {2201, "cancelTip", Kind::Int},
    {2202, "isTipActive", Kind::Bool},
    {2203, "tipPosition", Kind::Int64},
    {2204, "setTipHighlight", Kind::Int},
    {2212, "call-tip tab size (int pixels), above (bool), set start position (int64)", Kind::Int},
    {2213, "call-tip tab size (int pixels), above (bool), set start position (int64)", Kind::Int},
    {2214, "call-tip tab size (int pixels), above (bool), set start position (int64)", Kind::Int},
    {2220, "displayLineOfLine", Kind::Int64},
    {2221, "lineOfDisplayLine", Kind::Int64},
    {2226, "revealLines", Kind::None},
    {2227, "concealLines", Kind::None},
    {2228, "isLineShown", Kind::Bool},
    {2229, "setFoldOpen", Kind::None},
    {2230, "isFoldOpen", Kind::Bool},
    {2231, "toggleFoldAtLine", Kind::None},
    {2236, "hasNoFoldLayer", Kind::Bool},
    {2264, "setHoverDelayMs", Kind::None},
    {2265, "hoverDelayMs", Kind::Int},
    {2266, "wordStart", Kind::Int64},
    {2267, "wordEnd", Kind::Int64},
    {2274, "setScrollExtent", Kind::None},
    {2275, "scrollExtent", Kind::Int64},
    {2276, "measureText", Kind::Int},
    {2279, "lineHeightNow", Kind::Int},
    {2282, "appendBytes", Kind::None},
    {2288, "joinLineRange", Kind::None},
    {2289, "splitLineRange", Kind::None},
    {2324, "tabKey", Kind::Key},
    {2325, "backTabKey", Kind::Key},
    {2326, "deleteBack", Kind::Key},
    {2327, "indentKeyCommand", Kind::Key},
    {2328, "cancelKeyCommand", Kind::Key},
    {2329, "newLine", Kind::Key},
    {2330, "formFeedKey", Kind::Key},
    {2333, "zoomIn", Kind::Key},
    {2334, "zoomOut", Kind::Key},
    {2340, "makeLowerCase", Kind::Key},
    {2341, "makeUpperCase", Kind::Key},
    {2342, "scrollLineDown", Kind::Key},
    {2343, "scrollLineUp", Kind::Key},
    {2344, "deleteBackInLine", Kind::Key},
    {2350, "displayLineStartPosition", Kind::Int64},
    {2355, "isLineEndShown", Kind::Bool},
    {2356, "setEolVisible", Kind::None},
    {2357, "sharedDocument", Kind::Document}, // a typed value, never an address
    {2358, "shareDocument", Kind::Int},
    {2373, "setZoomFactor", Kind::None},
    {2374, "zoomFactor", Kind::Int},
    {2380, "setFocusState", Kind::None},
    {2381, "hasFocus", Kind::Bool},
    {2382, "setFailureStatus", Kind::None},
    {2383, "failureStatus", Kind::Int},
    {2384, "allowMouseCapture", Kind::None},
    {2385, "isMouseCaptureAllowed", Kind::Bool},
    {2386, "setCursorOverride", Kind::None},
    {2387, "cursorOverride", Kind::Int},
    {2401, "moveCaretInsideView", Kind::None},
    {2406, "setClientIntC", Kind::None},
    {2407, "clientIntC", Kind::Int},
    {2417, "previousCharBoundary", Kind::Int64},
    {2418, "nextCharBoundary", Kind::Int64},
    {2419, "copyByteRange", Kind::None},
    {2420, "copyBytes", Kind::None},
    {2421, "setHotspotSingleLine", Kind::None},
    {2456, "positionFromLine", Kind::Int64},
    {2466, "addLineMarkers", Kind::None},
    {2467, "setCallerFlag", Kind::None},
    {2468, "callerFlag", Kind::Bool},
    {2469, "duplicate", Kind::Key},
    {2497, "hotspotSingleLine", Kind::Bool},
    {2516, "setScrollStateFlag", Kind::None},
    {2517, "scrollStateFlag", Kind::Bool},
    {2529, "markerKind", Kind::Int},
    {2530, "setLineMarginText", Kind::None},
    {2531, "lineMarginText", Kind::StdString},
    {2532, "setLineMarginStyle", Kind::None},
    {2533, "lineMarginStyleName", Kind::StdString},
    {2536, "clearMarginTexts", Kind::None},
    {2556, "placeCaret", Kind::None},
    {2561, "characterAtPoint", Kind::Int64},
    {2562, "positionFromPoint", Kind::Int64},
    {2570, "selectionCount", Kind::UInt},
    {2572, "setSelection", Kind::None},
    {2573, "addSelectionRange", Kind::None},
    {2574, "setMainRange", Kind::None},
    {2575, "mainRangeIndex", Kind::Int},
    {2576, "setRangeCaret", Kind::None},
    {2577, "selectionCaretP", Kind::Int64},
    {2578, "setRangeAnchor", Kind::None},
    {2579, "selectionAnchorP", Kind::Int64},
    {2580, "setRangeCaretSpace", Kind::None},
    {2581, "rangeCaretSpace", Kind::Int},
    {2582, "setRangeAnchorSpace", Kind::None},
    {2583, "rangeAnchorSpace", Kind::Int},
    {2584, "setRangeStart", Kind::None},
    {2585, "selectionStartP", Kind::Int64},
    {2586, "setRangeEnd", Kind::None},
    {2587, "selectionEndP", Kind::Int64},
    {2588, "setRangeStartSpace", Kind::None},
    {2589, "rangeStartSpace", Kind::Int},
    {2590, "setRangeEndSpace", Kind::None},
    {2591, "rangeEndSpace", Kind::Int},
    {2592, "setRangeType", Kind::None},
    {2593, "rangeType", Kind::UInt},
    {2596, "setVirtualSpaceAllowed", Kind::None},
    {2597, "isVirtualSpaceAllowed", Kind::Bool},
    {2622, "setClientValue", Kind::None},
    {2623, "clientValue", Kind::Int},
    {2624, "setMarkerImageWidth", Kind::None},
    {2625, "setMarkerImageHeight", Kind::None},
    {2626, "defineMarkerRgba", Kind::None},
    {2631, "technology", Kind::Int},
    {2633, "characterCount", Kind::Int64},
    {2645, "removeRange", Kind::Int},
    {2650, "isSelectionEmpty", Kind::Bool},
    {2651, "setMarkerImageScale", Kind::None},
    {20001, "makeTitleCase", Kind::None},
    {20002, "makeInverseCase", Kind::None},
    {20003, "toggleSyncEdit", Kind::None},
    // Auto Format answers whether the lines were formatted, so that a caller can say when the
    // analysis did not arrive in time instead of taking silence for success.
    {20005, "autoFormatLines", Kind::Bool},
    {20006, "formatSelection", Kind::Bool},
    {20007, "autoIndentAt", Kind::Bool},
    {20008, "hasIndentRules", Kind::Bool},
    {20014, "increaseLineIndent", Kind::None},
    {20015, "decreaseLineIndent", Kind::None},
    {20023, "trimLeading", Kind::None},
    {20024, "trimTrailing", Kind::None},
    {20025, "updatePairHighlight", Kind::None},
    {20041, "commentLines", Kind::None},
    {20042, "commentBlock", Kind::None},
    {20043, "comment", Kind::None},
    {20044, "uncomment", Kind::None},
    {20085, "setTheme", Kind::None},
    {20087, "language", Kind::Language},         // a typed value, never an address
    {20088, "setLanguage", Kind::None},
    {20095, "highlightFoldHere", Kind::None},
    {20108, "resetFolds", Kind::None},
    {20111, "foldRange", Kind::None},
    {20112, "unfoldRange", Kind::None},
    {20154, "setTextEncoding", Kind::None},
    {20155, "textEncoding", Kind::Encoding},     // a typed value, never an address
    {20156, "textCodec", Kind::Codec},           // a typed value, never an address
    {20162, "hasCompletionAnalyzer", Kind::Bool},
    {20163, "completionsAt", Kind::Completions},
    {20165, "setComposing", Kind::None},
    {20166, "isComposing", Kind::Bool},
    {20167, "lineChangeBitA", Kind::Bool},
    {20168, "lineChangeBitB", Kind::Bool},
    {20169, "undoModel", Kind::UndoModel},       // a shared model, never an address
    {20170, "isMultipleCaretEnabled", Kind::Bool},
    {20171, "setMultipleCaretEnabled", Kind::None},
    {20172, "isSingleLineSelection", Kind::Bool},
    {20173, "activateNextSelection", Kind::None},
    {20174, "activatePreviousSelection", Kind::None},
    {20175, "lockSelection", Kind::None},
    {20176, "dropSelection", Kind::None},
    {20177, "cancelSelection", Kind::None},
    {20178, "splitSelection", Kind::None},
    {20179, "invertSelection", Kind::None},
    {20180, "switchStreamColumn", Kind::None},
    {20181, "exchangeCaretAnchor", Kind::None},
    {20182, "transposeChar", Kind::None},
    {20183, "transposeWord", Kind::None},
    {20184, "transposeLine", Kind::None},
    {20185, "deleteLine", Kind::None},
    {20186, "deleteLineToStart", Kind::None},
    {20187, "deleteLineToEnd", Kind::None},
    {20188, "deleteWord", Kind::None},
    {20189, "deleteWordToStart", Kind::None},
    {20190, "deleteWordToEnd", Kind::None},
    {20191, "selectUnit", Kind::None},
    {20192, "moveTo", Kind::None},
    {20193, "selectTo", Kind::None},
    {20194, "selectColumnTo", Kind::None},
    {20195, "tabify", Kind::Bool},
    {20196, "untabify", Kind::Bool},
    {20197, "convertSpaceToTab", Kind::None},
    {20198, "convertTabToSpace", Kind::None},
    {20200, "saveSelectionState", Kind::Bytes},
    {20201, "restoreSelectionState", Kind::Bool}, // whether the bytes were taken
    {20202, "fillHighlightLayer", Kind::None},
    {20203, "clearHighlightLayer", Kind::None},
    {20204, "highlightRunCount", Kind::Int},
    {20205, "highlightRunAt", Kind::Int},
    {20206, "highlightRunStart", Kind::Int64},
    {20207, "highlightRunEnd", Kind::Int64},
    {20208, "highlightRunValue", Kind::Int},
    {20209, "highlightRunStyle", Kind::StdString},
    {20210, "highlightRunStyle", Kind::StdString},
    {20211, "highlightSearch", Kind::None},
    {20212, "highlightMarks", Kind::None},
    {20213, "highlightCaretWord", Kind::None},
    {20214, "refreshScanners", Kind::None},
    {20215, "isScanning", Kind::Bool},
    {20216, "scanResult", Kind::Int64},
    {20217, "hasFindPattern", Kind::Bool},
    {20218, "hasLexer", Kind::Bool},
    {20219, "hasPairAnalyzer", Kind::Bool},
    {20220, "hasFoldAnalyzer", Kind::Bool},
    {20221, "hasOutlineAnalyzer", Kind::Bool},
    {20222, "selectionText", Kind::StdString},
    {20223, "replaceAll", Kind::Int},
    {20224, "replaceText", Kind::Int64},
    {20225, "resetIncrementalSearch", Kind::None},
    {20226, "unitCode", Kind::Int},
    {20228, "cancelMultipleSelections", Kind::None},
    {30001, "viewMode", Kind::Int},
    {30002, "setViewMode", Kind::None},
    {30003, "subscribeEvents", Kind::None},
    {30004, "endSaving", Kind::None},
    {30005, "unsubscribeEvents", Kind::None},
    {30006, "beginSaving", Kind::None},
    {30007, "previewPixmap", Kind::Pixmap},
    {30008, "jumpToFraction", Kind::None},
    {30009, "addScrollbarMark", Kind::None},
    {30010, "isHorizontalBarVisible", Kind::Bool},
    {30011, "marksPixmap", Kind::Pixmap},
    {30012, "isVerticalBarVisible", Kind::Bool},
    {30013, "removeScrollbarMark", Kind::None},
    {30014, "setHorizontalBarVisible", Kind::None},
    {30015, "setVerticalBarVisible", Kind::None},
    {30016, "appendText", Kind::None},
    {30017, "insertMarkedUp", Kind::Int64},
    {30018, "insertTextAt", Kind::None},
    {30019, "subData", Kind::StdString},
    {30020, "subString", Kind::Text},
    {30021, "insertData", Kind::None},
    {30022, "isHugeFile", Kind::Bool},
    {30023, "replaceData", Kind::None},
    {30024, "resetDocument", Kind::None},
    {30025, "saveTo", Kind::Text},
    {30026, "setFileName", Kind::None},
    {30027, "setHugeMode", Kind::None},
    {30028, "caretBlink", Kind::Int},
    {30029, "setCaretBlink", Kind::None},
    {30030, "caretPeriod", Kind::Int},
    {30031, "setCaretPeriod", Kind::None},
    {30032, "caretShape", Kind::Int},
    {30033, "setCaretShape", Kind::None},
    {30034, "charAt", Kind::Int},
    {30035, "charCodeAt", Kind::UInt},
    {30036, "setColumnMarkers", Kind::None},
    {30037, "setColumnMarkerStyle", Kind::None},
    {30038, "setColumnMarkerVisible", Kind::None},
    {30039, "unfoldPosition", Kind::Bool},
    {30040, "eolString", Kind::Bytes},
    {30041, "eol", Kind::Int},
    {30042, "setEol", Kind::None},
    {30043, "unifyEol", Kind::None},
    {30044, "isTextMultiChangeEventEnabled", Kind::Bool},
    {30045, "setTextMultiChangeEventEnabled", Kind::None},
    {30046, "grepLocation", Kind::Pair},
    {30047, "indentSize", Kind::Int},
    {30048, "setIndentSize", Kind::Bool},
    {30049, "setIndentGuideStyle", Kind::None},
    {30050, "setIndentGuideVisible", Kind::None},
    {30051, "setKeyMode", Kind::None},
    {30052, "sortLines", Kind::None},
    {30053, "setAlternatingLineColors", Kind::None},
    {30054, "setLineSpaceFactor", Kind::None},
    {30055, "lineFromPoint", Kind::Int64},
    {30056, "visibleLineFromPosition", Kind::Int64},
    {30057, "announceRestyle", Kind::None},
    {30058, "margin", Kind::Map},
    {30059, "margins", Kind::StringList},
    {30060, "setHiddenMargins", Kind::None},
    {30061, "removeMargin", Kind::None},
    {30062, "clearMargins", Kind::None},
    {30063, "setMargin", Kind::None},
    {30064, "isHexMode", Kind::Bool},
    {30065, "setAlternatingHexColumnColors", Kind::None},
    {30066, "setHexBase", Kind::None},
    {30067, "setHexColumns", Kind::None},
    {30068, "setHexDivisionColumns", Kind::None},
    {30069, "setHexGroupChars", Kind::None},
    {30070, "setHexMode", Kind::None},
    {30071, "outlineModel", Kind::OutlineModel}, // a shared model, never an address
    {30072, "outlineItemFill", Kind::Pair},
    {30073, "outlinePosition", Kind::Int64},
    {30074, "outlineItemAt", Kind::UInt},
    {30075, "isOvertypeEnabled", Kind::Bool},
    {30076, "setOvertypeEnabled", Kind::None},
    {30077, "columnsOnScreen", Kind::Int},
    {30078, "gotoLine", Kind::None},
    {30079, "gotoPosition", Kind::None},
    {30080, "pageLines", Kind::Int},
    {30081, "scrollBarMaximum", Kind::Int64},
    {30082, "scrollMode", Kind::Int},
    {30083, "scrollBarPageStep", Kind::Int},
    {30084, "scrollValue", Kind::Int64},
    {30085, "setScrollMode", Kind::None},
    {30086, "setScrollValue", Kind::None},
    {30087, "takeSnapshot", Kind::Snapshot},     // an owning snapshot, never an address
    {30088, "cancelSnippet", Kind::None},
    {30089, "canExpandSnippet", Kind::Bool},
    {30090, "canSelectSnippetStop", Kind::Bool},
    {30091, "expandSnippet", Kind::Bool},
    {30092, "snippetCandidates", Kind::Completions}, // an owning list, never an address
    {30093, "isSnippetMode", Kind::Bool},
    {30094, "selectSnippetStop", Kind::None},
    {30095, "tabSize", Kind::Int},
    {30096, "useTabPosition", Kind::Int},
    {30097, "useTabStop", Kind::Bool},
    {30098, "setTabSize", Kind::Bool},
    {30099, "setUseTabPosition", Kind::Bool},
    {30100, "setUseTabStop", Kind::None},
    {30101, "isWrapSymbolVisible", Kind::Bool},
    {30102, "wrapMode", Kind::Int},
    {30103, "setWrapMode", Kind::None},
    {30104, "setWrapColumn", Kind::None},
    {30105, "setWrapSymbolVisible", Kind::None},
    {30106, "terminalCaretColumn", Kind::Int64},
    {30107, "terminalCaretLine", Kind::Int},
    {30108, "terminalCaretPosition", Kind::Int64},
    {30109, "caretVirtualSpace", Kind::Int},
    {30110, "setTerminalCaretShown", Kind::None},
    {30111, "reconnect", Kind::None},
    {30112, "styleColor", Kind::Color},
    {30113, "terminalColumnAt", Kind::Int},
    {30114, "terminalCellAt", Kind::Point},
    {30115, "terminalRowAt", Kind::Int},
    {30116, "setTerminalColors", Kind::None},
    {30117, "revealTerminalCaret", Kind::None},
    {30118, "clearScrollback", Kind::None},
    {30119, "scrollbackLimit", Kind::Int64},
    {30120, "scrollbackLines", Kind::Int64},
    {30121, "setScrollbackLimit", Kind::None},
    {30122, "applyTerminalSnapshot", Kind::None},
    {30123, "setTimestampFormat", Kind::None},
    {30124, "setLocalBaseTime", Kind::None},
    {30125, "setTimestampLongFormat", Kind::None},
    {30126, "setRemoteBaseTime", Kind::None},
};

// Ids whose handlers are not on this branch yet: their default call still answers nothing.
// Each merged area removes its ids from this list; the list ends empty.
const std::set<int> NotAnsweredYet = {};

// The messages a macro replays.
const std::vector<int> Recordable = {
    2001,  2004,  2013,  2170,  2177,  2178,  2179,  2180,  2282,  2324,  2325,
    2326,  2327,  2328,  2330,  2340,  2341,  2342,  2343,  2344,  2469,  20001,
    20002, 20023, 20024, 20191, 20192, 20193, 20194, 30021, 30078, 30079,
};

// The registered type standing for an object of that kind.
int typedValueId(Kind kind)
{
    const std::pair<Kind, int> ids[] = {
        {Kind::Document, qMetaTypeId<DocumentRef>()},   {Kind::Language, qMetaTypeId<LanguageRef>()},
        {Kind::Encoding, qMetaTypeId<EncodingRef>()},   {Kind::Codec, qMetaTypeId<CodecRef>()},
        {Kind::UndoModel, qMetaTypeId<UndoModelRef>()}, {Kind::OutlineModel, qMetaTypeId<OutlineModelRef>()},
        {Kind::Snapshot, qMetaTypeId<SnapshotRef>()},   {Kind::Completions, qMetaTypeId<CompletionListRef>()},
    };
    for (const auto& entry : ids) {
        if (entry.first == kind)
            return entry.second;
    }
    return QMetaType::UnknownType;
}

bool hasKind(const QVariant& value, Kind kind)
{
    switch (kind) {
    case Kind::None:
    case Kind::Key:
        return !value.isValid();
    case Kind::Int:
        return value.userType() == QMetaType::Int;
    case Kind::UInt:
        return value.userType() == QMetaType::UInt;
    case Kind::Int64:
        return value.userType() == QMetaType::LongLong;
    case Kind::Addr:
        return value.userType() == QMetaType::ULongLong;
    case Kind::Bool:
        return value.userType() == QMetaType::Bool;
    case Kind::Double:
        return value.userType() == QMetaType::Double;
    case Kind::Bytes:
        return value.userType() == QMetaType::QByteArray;
    case Kind::StdString:
        return value.userType() == qMetaTypeId<std::string>();
    case Kind::Text:
        return value.userType() == QMetaType::QString;
    case Kind::StringList:
        return value.userType() == QMetaType::QStringList;
    case Kind::Map:
        return value.userType() == QMetaType::QVariantMap;
    case Kind::Pair:
        return value.isValid() && QByteArray(value.typeName()).startsWith("QPair<");
    case Kind::Pixmap:
        return value.userType() == QMetaType::QPixmap;
    case Kind::Color:
        return value.userType() == QMetaType::QColor;
    case Kind::Point:
        return value.userType() == QMetaType::QPoint;
    case Kind::Document:
    case Kind::Language:
    case Kind::Encoding:
    case Kind::Codec:
    case Kind::UndoModel:
    case Kind::OutlineModel:
    case Kind::Snapshot:
    case Kind::Completions:
        return value.userType() == typedValueId(kind);
    }
    return false;
}

// The three ranges of engine message ids.
const std::pair<int, int> IdRanges[] = {{2001, 2651}, {20001, 20228}, {30001, 30126}};

bool inRanges(int id)
{
    return std::any_of(std::begin(IdRanges), std::end(IdRanges),
                       [id](const std::pair<int, int>& range) { return id >= range.first && id <= range.second; });
}

} // namespace

TEST(MessageTable, EveryListedIdAnswersWithItsResultKind)
{
    initializeRegexLibrary();
    ASSERT_TRUE(std::is_sorted(std::begin(Messages), std::end(Messages),
                               [](const Row& a, const Row& b) { return a.id < b.id; }));
    for (const Row& row : Messages) {
        SCOPED_TRACE(std::to_string(row.id) + " " + row.name);
        ASSERT_TRUE(inRanges(row.id));
        HeadlessEngine engine;
        const QVariant result = engine.send(row.id);
        if (NotAnsweredYet.count(row.id)) {
            EXPECT_FALSE(result.isValid()) << "answers now: take it off the list of ids not answered yet";
            continue;
        }
        EXPECT_TRUE(hasKind(result, row.result)) << "answered " << (result.isValid() ? result.typeName() : "nothing");
    }
}

TEST(MessageTable, UnlistedIdsAnswerNothing)
{
    initializeRegexLibrary();
    std::set<int> listed;
    for (const Row& row : Messages)
        listed.insert(row.id);
    for (const int id : NotAnsweredYet)
        EXPECT_TRUE(listed.count(id)) << id << " is not a listed id";
    HeadlessEngine engine;
    for (const auto& range : IdRanges) {
        for (int id = range.first; id <= range.second; ++id) {
            if (!listed.count(id))
                EXPECT_FALSE(engine.send(id, 1, 1).isValid()) << id;
        }
    }
    EXPECT_EQ(engine.failureStatus(), 0);
}

TEST(MessageTable, ExactlyTheRecordableIdsAreRecorded)
{
    initializeRegexLibrary();
    std::vector<int> recorded;
    for (const Row& row : Messages) {
        HeadlessEngine engine;
        engine.EnableNotifications(uint64_t(1) << NotificationBit::MacroRecord);
        engine.send(3001);
        engine.clearEvents();
        engine.send(row.id);
        for (const SharedEvent& event : engine.eventsOf(EngineEvent::MacroRecord)) {
            if (static_cast<const SciMacroRecordEvent*>(event.get())->message == row.id)
                recorded.push_back(row.id);
        }
    }
    std::sort(recorded.begin(), recorded.end());
    recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
    EXPECT_EQ(recorded, Recordable);
}
