// Every numbered message of the engine: a default call of each listed id answers with the kind
// of result its row promises, every other id of the three ranges answers nothing, and exactly the
// macro-recordable ids are recorded.
#include "editor/CommentToggle.h"
#include "editor/CompletionListRef.h"
#include "editor/EngineEvents.h"
#include "editor/EngineMessages.h"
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

// The stored type a handler's answer must have. hasKind compares types exactly, so an int where a
// row promises Int64 fails even when the number is right. These kinds say nothing about the value
// itself, which no test in this table looks at. A new kind needs a case in hasKind, and one that
// stands for an object also needs an entry in typedValueId.
enum class Kind {
    None, // an invalid QVariant
    // Checked just like None; the separate kind marks in the table which rows are keyboard
    // commands.
    Key,  // a keyboard command: no result either
    // Exactly int. A handler that returns a bool or a 64-bit number fails here, although QVariant
    // could convert either one.
    Int,
    UInt,
    // Qt's qlonglong, used for positions, lengths and many line numbers. Where int64_t is another
    // name for long, a handler must convert to qlonglong, because Qt gives long a type id of its
    // own.
    Int64,
    Addr, // an unsigned 64-bit integer
    Bool,
    Double,
    // A QByteArray. It is kept apart from StdString because QVariant stores the two under
    // different type ids, and callers read them in different ways.
    Bytes,
    // A std::string stored as a custom type. Qt has no built-in id for it, so hasKind looks the id
    // up through qMetaTypeId.
    StdString,
    // A QString, so text that is already decoded, in contrast to the two byte string kinds above.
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

// One message of the table. The tests send the id, not the enumerator, and compare the two
// separately, so a wrong enumerator and a wrong answer show up as different failures. Rows stand
// in ascending order of id, which the first test checks before it sends anything.
struct Row {
    // Must lie in one of the IdRanges, or the first test stops at this row.
    int id;
    Message message; // the enumerator the code sends: its value must be the id
    // Used just in failure output. MESSAGE_ROW makes it from the same token as the enumerator, so
    // the two cannot drift apart; the row for 20045 is written by hand and has to be kept in step
    // by hand.
    const char* name;
    // Holds for a call without arguments on a fresh engine, so it also fixes what a handler
    // answers when it has nothing to work on.
    Kind result;
};

// The id is written out beside the name so that the test, not the header, says which number
// each name stands for.
#define MESSAGE_ROW(id, name, result) {id, Message::name, #name, result}

// Every id the engine answers, in ascending order, with the kind of its result.
const Row Messages[] = {
    MESSAGE_ROW(2001, insertBytesHere, Kind::None),
    MESSAGE_ROW(2004, clearText, Kind::Int),
    MESSAGE_ROW(2006, length, Kind::Int64),
    MESSAGE_ROW(2010, styleValueAt, Kind::UInt),
    MESSAGE_ROW(2011, redo, Kind::None),
    MESSAGE_ROW(2012, setUndoEnabled, Kind::Int),
    MESSAGE_ROW(2013, selectAll, Kind::None),
    MESSAGE_ROW(2014, markSaved, Kind::None),
    MESSAGE_ROW(2016, canRedo, Kind::Bool),
    MESSAGE_ROW(2017, lineOfMarkerHandle, Kind::Int),
    MESSAGE_ROW(2018, removeMarkerByHandle, Kind::None),
    MESSAGE_ROW(2019, isUndoCollecting, Kind::Bool),
    MESSAGE_ROW(2020, whiteSpaceMode, Kind::Int),
    MESSAGE_ROW(2021, setWhiteSpaceMode, Kind::None),
    MESSAGE_ROW(2022, positionAtPoint, Kind::Int64),
    MESSAGE_ROW(2023, positionAtPointStrict, Kind::Int64),
    MESSAGE_ROW(2028, analysedUpTo, Kind::Int64),
    MESSAGE_ROW(2034, bufferedDraw, Kind::Bool),
    MESSAGE_ROW(2035, setBufferedDraw, Kind::None),
    MESSAGE_ROW(2040, defineMarker, Kind::None),
    MESSAGE_ROW(2043, addLineMarker, Kind::Int),
    MESSAGE_ROW(2044, removeLineMarker, Kind::None),
    MESSAGE_ROW(2045, removeMarkerEverywhere, Kind::None),
    MESSAGE_ROW(2046, lineMarkers, Kind::Int),
    MESSAGE_ROW(2047, nextMarkedLine, Kind::Int),
    MESSAGE_ROW(2048, previousMarkedLine, Kind::Int),
    MESSAGE_ROW(2049, defineMarkerXpm, Kind::None),
    MESSAGE_ROW(2078, openUndoGroup, Kind::None),
    MESSAGE_ROW(2079, closeUndoGroup, Kind::None),
    MESSAGE_ROW(2095, isCaretLineMarked, Kind::Bool),
    MESSAGE_ROW(2096, setCaretLineMarked, Kind::None),
    MESSAGE_ROW(2099, caretsShareWord, Kind::Bool),
    MESSAGE_ROW(2100, showCompletionList, Kind::Int),
    MESSAGE_ROW(2101, cancelAutoComplete, Kind::Int),
    MESSAGE_ROW(2102, isAutoCompleteVisible, Kind::Bool),
    MESSAGE_ROW(2103, commitAutoComplete, Kind::Int),
    MESSAGE_ROW(2104, completionIndex, Kind::Int),
    MESSAGE_ROW(2105, completionText, Kind::Text),
    MESSAGE_ROW(2106, completionStart, Kind::Int64),
    MESSAGE_ROW(2107, completionPrefixLength, Kind::Int),
    MESSAGE_ROW(2108, setAutoCompleteMaxWidth, Kind::Int),
    MESSAGE_ROW(2109, autoCompleteMaxWidth, Kind::Int),
    MESSAGE_ROW(2110, setAutoCompleteMaxHeight, Kind::Int),
    MESSAGE_ROW(2111, autoCompleteMaxHeight, Kind::Int),
    MESSAGE_ROW(2112, setCompletionListType, Kind::Int),
    MESSAGE_ROW(2126, setIndentOfLine, Kind::None),
    MESSAGE_ROW(2127, indentOfLine, Kind::Int),
    MESSAGE_ROW(2128, indentEndOfLine, Kind::Int64),
    MESSAGE_ROW(2129, columnOf, Kind::Int64),
    MESSAGE_ROW(2135, pairGuideColumn, Kind::Int),
    MESSAGE_ROW(2136, lineEnd, Kind::Int64),
    MESSAGE_ROW(2140, isReadOnly, Kind::Bool),
    MESSAGE_ROW(2146, setClientIntA, Kind::None),
    MESSAGE_ROW(2147, clientIntA, Kind::Int),
    MESSAGE_ROW(2148, setClientIntB, Kind::None),
    MESSAGE_ROW(2149, clientIntB, Kind::Int),
    MESSAGE_ROW(2151, searchStub, Kind::Int),
    MESSAGE_ROW(2153, lineBytes, Kind::StdString),
    MESSAGE_ROW(2154, lineCount, Kind::Int),
    MESSAGE_ROW(2155, setLeftMarginWidth, Kind::None),
    MESSAGE_ROW(2156, leftMarginWidth, Kind::Int),
    MESSAGE_ROW(2157, setRightMarginWidth, Kind::None),
    MESSAGE_ROW(2158, rightMarginWidth, Kind::Int),
    MESSAGE_ROW(2159, isModified, Kind::Bool),
    MESSAGE_ROW(2160, selectRange, Kind::None),
    MESSAGE_ROW(2161, selectionBytes, Kind::StdString),
    MESSAGE_ROW(2163, setSelectionHidden, Kind::None),
    MESSAGE_ROW(2164, xOfPosition, Kind::Double),
    MESSAGE_ROW(2165, yOfPosition, Kind::Double),
    MESSAGE_ROW(2166, lineFromPosition, Kind::Int64),
    MESSAGE_ROW(2167, lineStart, Kind::Int64),
    MESSAGE_ROW(2169, revealCaret, Kind::None),
    MESSAGE_ROW(2170, replaceSelectedBytes, Kind::None),
    MESSAGE_ROW(2171, setDocumentReadOnly, Kind::None),
    MESSAGE_ROW(2173, canPasteHere, Kind::Bool),
    MESSAGE_ROW(2174, canUndo, Kind::Bool),
    MESSAGE_ROW(2175, clearUndoHistory, Kind::None),
    MESSAGE_ROW(2176, undo, Kind::None),
    MESSAGE_ROW(2177, cut, Kind::None),
    MESSAGE_ROW(2178, copy, Kind::None),
    MESSAGE_ROW(2179, paste, Kind::None),
    MESSAGE_ROW(2180, deleteChar, Kind::None),
    MESSAGE_ROW(2181, replaceAllBytes, Kind::None),
    MESSAGE_ROW(2182, leadingBytes, Kind::StdString),
    MESSAGE_ROW(2183, storedLength, Kind::Int64),
    MESSAGE_ROW(2188, setCaretThickness, Kind::None),
    MESSAGE_ROW(2189, caretThickness, Kind::Int),
    MESSAGE_ROW(2200, showTip, Kind::Int),
    MESSAGE_ROW(2201, cancelTip, Kind::Int),
    MESSAGE_ROW(2202, isTipActive, Kind::Bool),
    MESSAGE_ROW(2203, tipPosition, Kind::Int64),
    MESSAGE_ROW(2204, setTipHighlight, Kind::Int),
    MESSAGE_ROW(2212, setCallTipTabSize, Kind::Int),
    MESSAGE_ROW(2213, setCallTipAbove, Kind::Int),
    MESSAGE_ROW(2214, setCallTipStartPosition, Kind::Int),
    MESSAGE_ROW(2220, displayLineOfLine, Kind::Int64),
    MESSAGE_ROW(2221, lineOfDisplayLine, Kind::Int64),
    MESSAGE_ROW(2226, revealLines, Kind::None),
    MESSAGE_ROW(2227, concealLines, Kind::None),
    MESSAGE_ROW(2228, isLineShown, Kind::Bool),
    MESSAGE_ROW(2229, setFoldOpen, Kind::None),
    MESSAGE_ROW(2230, isFoldOpen, Kind::Bool),
    MESSAGE_ROW(2231, toggleFoldAtLine, Kind::None),
    MESSAGE_ROW(2236, hasNoFoldLayer, Kind::Bool),
    MESSAGE_ROW(2264, setHoverDelayMs, Kind::None),
    MESSAGE_ROW(2265, hoverDelayMs, Kind::Int),
    MESSAGE_ROW(2266, wordStart, Kind::Int64),
    MESSAGE_ROW(2267, wordEnd, Kind::Int64),
    MESSAGE_ROW(2274, setScrollExtent, Kind::None),
    MESSAGE_ROW(2275, scrollExtent, Kind::Int64),
    MESSAGE_ROW(2276, measureText, Kind::Int),
    MESSAGE_ROW(2279, lineHeightNow, Kind::Int),
    MESSAGE_ROW(2282, appendBytes, Kind::None),
    MESSAGE_ROW(2288, joinLineRange, Kind::None),
    MESSAGE_ROW(2289, splitLineRange, Kind::None),
    MESSAGE_ROW(2324, tabKey, Kind::Key),
    MESSAGE_ROW(2325, backTabKey, Kind::Key),
    MESSAGE_ROW(2326, deleteBack, Kind::Key),
    MESSAGE_ROW(2327, indentKeyCommand, Kind::Key),
    MESSAGE_ROW(2328, cancelKeyCommand, Kind::Key),
    MESSAGE_ROW(2329, newLine, Kind::Key),
    MESSAGE_ROW(2330, formFeedKey, Kind::Key),
    MESSAGE_ROW(2333, zoomIn, Kind::Key),
    MESSAGE_ROW(2334, zoomOut, Kind::Key),
    MESSAGE_ROW(2340, makeLowerCase, Kind::Key),
    MESSAGE_ROW(2341, makeUpperCase, Kind::Key),
    MESSAGE_ROW(2342, scrollLineDown, Kind::Key),
    MESSAGE_ROW(2343, scrollLineUp, Kind::Key),
    MESSAGE_ROW(2344, deleteBackInLine, Kind::Key),
    MESSAGE_ROW(2350, displayLineStartPosition, Kind::Int64),
    MESSAGE_ROW(2355, isLineEndShown, Kind::Bool),
    MESSAGE_ROW(2356, setEolVisible, Kind::None),
    MESSAGE_ROW(2357, sharedDocument, Kind::Document), // a typed value, never an address
    MESSAGE_ROW(2358, shareDocument, Kind::Int),
    MESSAGE_ROW(2373, setZoomFactor, Kind::None),
    MESSAGE_ROW(2374, zoomFactor, Kind::Int),
    MESSAGE_ROW(2380, setFocusState, Kind::None),
    MESSAGE_ROW(2381, hasFocus, Kind::Bool),
    MESSAGE_ROW(2382, setFailureStatus, Kind::None),
    MESSAGE_ROW(2383, failureStatus, Kind::Int),
    MESSAGE_ROW(2384, allowMouseCapture, Kind::None),
    MESSAGE_ROW(2385, isMouseCaptureAllowed, Kind::Bool),
    MESSAGE_ROW(2386, setCursorOverride, Kind::None),
    MESSAGE_ROW(2387, cursorOverride, Kind::Int),
    MESSAGE_ROW(2401, moveCaretInsideView, Kind::None),
    MESSAGE_ROW(2406, setClientIntC, Kind::None),
    MESSAGE_ROW(2407, clientIntC, Kind::Int),
    MESSAGE_ROW(2417, previousCharBoundary, Kind::Int64),
    MESSAGE_ROW(2418, nextCharBoundary, Kind::Int64),
    MESSAGE_ROW(2419, copyByteRange, Kind::None),
    MESSAGE_ROW(2420, copyBytes, Kind::None),
    MESSAGE_ROW(2421, setHotspotSingleLine, Kind::None),
    MESSAGE_ROW(2456, positionFromLine, Kind::Int64),
    MESSAGE_ROW(2466, addLineMarkers, Kind::None),
    MESSAGE_ROW(2467, setCallerFlag, Kind::None),
    MESSAGE_ROW(2468, callerFlag, Kind::Bool),
    MESSAGE_ROW(2469, duplicate, Kind::Key),
    MESSAGE_ROW(2497, hotspotSingleLine, Kind::Bool),
    MESSAGE_ROW(2516, setScrollStateFlag, Kind::None),
    MESSAGE_ROW(2517, scrollStateFlag, Kind::Bool),
    MESSAGE_ROW(2529, markerKind, Kind::Int),
    MESSAGE_ROW(2530, setLineMarginText, Kind::None),
    MESSAGE_ROW(2531, lineMarginText, Kind::StdString),
    MESSAGE_ROW(2532, setLineMarginStyle, Kind::None),
    MESSAGE_ROW(2533, lineMarginStyleName, Kind::StdString),
    MESSAGE_ROW(2536, clearMarginTexts, Kind::None),
    MESSAGE_ROW(2556, placeCaret, Kind::None),
    MESSAGE_ROW(2561, characterAtPoint, Kind::Int64),
    MESSAGE_ROW(2562, positionFromPoint, Kind::Int64),
    MESSAGE_ROW(2570, selectionCount, Kind::UInt),
    MESSAGE_ROW(2572, setSelection, Kind::None),
    MESSAGE_ROW(2573, addSelectionRange, Kind::None),
    MESSAGE_ROW(2574, setMainRange, Kind::None),
    MESSAGE_ROW(2575, mainRangeIndex, Kind::Int),
    MESSAGE_ROW(2576, setRangeCaret, Kind::None),
    MESSAGE_ROW(2577, selectionCaretP, Kind::Int64),
    MESSAGE_ROW(2578, setRangeAnchor, Kind::None),
    MESSAGE_ROW(2579, selectionAnchorP, Kind::Int64),
    MESSAGE_ROW(2580, setRangeCaretSpace, Kind::None),
    MESSAGE_ROW(2581, rangeCaretSpace, Kind::Int),
    MESSAGE_ROW(2582, setRangeAnchorSpace, Kind::None),
    MESSAGE_ROW(2583, rangeAnchorSpace, Kind::Int),
    MESSAGE_ROW(2584, setRangeStart, Kind::None),
    MESSAGE_ROW(2585, selectionStartP, Kind::Int64),
    MESSAGE_ROW(2586, setRangeEnd, Kind::None),
    MESSAGE_ROW(2587, selectionEndP, Kind::Int64),
    MESSAGE_ROW(2588, setRangeStartSpace, Kind::None),
    MESSAGE_ROW(2589, rangeStartSpace, Kind::Int),
    MESSAGE_ROW(2590, setRangeEndSpace, Kind::None),
    MESSAGE_ROW(2591, rangeEndSpace, Kind::Int),
    MESSAGE_ROW(2592, setRangeType, Kind::None),
    MESSAGE_ROW(2593, rangeType, Kind::UInt),
    MESSAGE_ROW(2596, setVirtualSpaceAllowed, Kind::None),
    MESSAGE_ROW(2597, isVirtualSpaceAllowed, Kind::Bool),
    MESSAGE_ROW(2622, setClientValue, Kind::None),
    MESSAGE_ROW(2623, clientValue, Kind::Int),
    MESSAGE_ROW(2624, setMarkerImageWidth, Kind::None),
    MESSAGE_ROW(2625, setMarkerImageHeight, Kind::None),
    MESSAGE_ROW(2626, defineMarkerRgba, Kind::None),
    MESSAGE_ROW(2631, technology, Kind::Int),
    MESSAGE_ROW(2633, characterCount, Kind::Int64),
    MESSAGE_ROW(2645, removeRange, Kind::Int),
    MESSAGE_ROW(2650, isSelectionEmpty, Kind::Bool),
    MESSAGE_ROW(2651, setMarkerImageScale, Kind::None),
    MESSAGE_ROW(20001, makeTitleCase, Kind::None),
    MESSAGE_ROW(20002, makeInverseCase, Kind::None),
    MESSAGE_ROW(20003, toggleSyncEdit, Kind::None),
    // Auto Format answers whether the lines were formatted, so that a caller can say when the
    // analysis did not arrive in time instead of taking silence for success.
    MESSAGE_ROW(20005, autoFormatLines, Kind::Bool),
    MESSAGE_ROW(20006, formatSelection, Kind::Bool),
    MESSAGE_ROW(20007, autoIndentAt, Kind::Bool),
    MESSAGE_ROW(20008, hasIndentRules, Kind::Bool),
    MESSAGE_ROW(20014, increaseLineIndent, Kind::None),
    MESSAGE_ROW(20015, decreaseLineIndent, Kind::None),
    MESSAGE_ROW(20023, trimLeading, Kind::None),
    MESSAGE_ROW(20024, trimTrailing, Kind::None),
    MESSAGE_ROW(20025, updatePairHighlight, Kind::None),
    MESSAGE_ROW(20041, commentLines, Kind::None),
    MESSAGE_ROW(20042, commentBlock, Kind::None),
    MESSAGE_ROW(20043, comment, Kind::None),
    MESSAGE_ROW(20044, uncomment, Kind::None),
    {20045, ToggleCommentMessage, "toggleComment", Kind::Int}, // named beside its command
    MESSAGE_ROW(20085, setTheme, Kind::None),
    MESSAGE_ROW(20087, language, Kind::Language),         // a typed value, never an address
    MESSAGE_ROW(20088, setLanguage, Kind::None),
    MESSAGE_ROW(20095, highlightFoldHere, Kind::None),
    MESSAGE_ROW(20108, resetFolds, Kind::None),
    MESSAGE_ROW(20111, foldRange, Kind::None),
    MESSAGE_ROW(20112, unfoldRange, Kind::None),
    MESSAGE_ROW(20154, setTextEncoding, Kind::None),
    MESSAGE_ROW(20155, textEncoding, Kind::Encoding),     // a typed value, never an address
    MESSAGE_ROW(20156, textCodec, Kind::Codec),           // a typed value, never an address
    MESSAGE_ROW(20162, hasCompletionAnalyzer, Kind::Bool),
    MESSAGE_ROW(20163, completionsAt, Kind::Completions),
    MESSAGE_ROW(20165, setComposing, Kind::None),
    MESSAGE_ROW(20166, isComposing, Kind::Bool),
    MESSAGE_ROW(20167, lineChangeBitA, Kind::Bool),
    MESSAGE_ROW(20168, lineChangeBitB, Kind::Bool),
    MESSAGE_ROW(20169, undoModel, Kind::UndoModel),       // a shared model, never an address
    MESSAGE_ROW(20170, isMultipleCaretEnabled, Kind::Bool),
    MESSAGE_ROW(20171, setMultipleCaretEnabled, Kind::None),
    MESSAGE_ROW(20172, isSingleLineSelection, Kind::Bool),
    MESSAGE_ROW(20173, activateNextSelection, Kind::None),
    MESSAGE_ROW(20174, activatePreviousSelection, Kind::None),
    MESSAGE_ROW(20175, lockSelection, Kind::None),
    MESSAGE_ROW(20176, dropSelection, Kind::None),
    MESSAGE_ROW(20177, cancelSelection, Kind::None),
    MESSAGE_ROW(20178, splitSelection, Kind::None),
    MESSAGE_ROW(20179, invertSelection, Kind::None),
    MESSAGE_ROW(20180, switchStreamColumn, Kind::None),
    MESSAGE_ROW(20181, exchangeCaretAnchor, Kind::None),
    MESSAGE_ROW(20182, transposeChar, Kind::None),
    MESSAGE_ROW(20183, transposeWord, Kind::None),
    MESSAGE_ROW(20184, transposeLine, Kind::None),
    MESSAGE_ROW(20185, deleteLine, Kind::None),
    MESSAGE_ROW(20186, deleteLineToStart, Kind::None),
    MESSAGE_ROW(20187, deleteLineToEnd, Kind::None),
    MESSAGE_ROW(20188, deleteWord, Kind::None),
    MESSAGE_ROW(20189, deleteWordToStart, Kind::None),
    MESSAGE_ROW(20190, deleteWordToEnd, Kind::None),
    MESSAGE_ROW(20191, selectUnit, Kind::None),
    MESSAGE_ROW(20192, moveTo, Kind::None),
    MESSAGE_ROW(20193, selectTo, Kind::None),
    MESSAGE_ROW(20194, selectColumnTo, Kind::None),
    MESSAGE_ROW(20195, tabify, Kind::Bool),
    MESSAGE_ROW(20196, untabify, Kind::Bool),
    MESSAGE_ROW(20197, convertSpaceToTab, Kind::None),
    MESSAGE_ROW(20198, convertTabToSpace, Kind::None),
    MESSAGE_ROW(20200, saveSelectionState, Kind::Bytes),
    MESSAGE_ROW(20201, restoreSelectionState, Kind::Bool), // whether the bytes were taken
    MESSAGE_ROW(20202, fillHighlightLayer, Kind::None),
    MESSAGE_ROW(20203, clearHighlightLayer, Kind::None),
    MESSAGE_ROW(20204, highlightRunCount, Kind::Int),
    MESSAGE_ROW(20205, highlightRunAt, Kind::Int),
    MESSAGE_ROW(20206, highlightRunStart, Kind::Int64),
    MESSAGE_ROW(20207, highlightRunEnd, Kind::Int64),
    MESSAGE_ROW(20208, highlightRunValue, Kind::Int),
    MESSAGE_ROW(20209, highlightRunStyle, Kind::StdString),
    MESSAGE_ROW(20210, highlightRunStyleAgain, Kind::StdString),
    MESSAGE_ROW(20211, highlightSearch, Kind::None),
    MESSAGE_ROW(20212, highlightMarks, Kind::None),
    MESSAGE_ROW(20213, highlightCaretWord, Kind::None),
    MESSAGE_ROW(20214, refreshScanners, Kind::None),
    MESSAGE_ROW(20215, isScanning, Kind::Bool),
    MESSAGE_ROW(20216, scanResult, Kind::Int64),
    MESSAGE_ROW(20217, hasFindPattern, Kind::Bool),
    MESSAGE_ROW(20218, hasLexer, Kind::Bool),
    MESSAGE_ROW(20219, hasPairAnalyzer, Kind::Bool),
    MESSAGE_ROW(20220, hasFoldAnalyzer, Kind::Bool),
    MESSAGE_ROW(20221, hasOutlineAnalyzer, Kind::Bool),
    MESSAGE_ROW(20222, selectionText, Kind::StdString),
    MESSAGE_ROW(20223, replaceAll, Kind::Int),
    MESSAGE_ROW(20224, replaceText, Kind::Int64),
    MESSAGE_ROW(20225, resetIncrementalSearch, Kind::None),
    MESSAGE_ROW(20226, unitCode, Kind::Int),
    MESSAGE_ROW(20228, cancelMultipleSelections, Kind::None),
    MESSAGE_ROW(30001, viewMode, Kind::Int),
    MESSAGE_ROW(30002, setViewMode, Kind::None),
    MESSAGE_ROW(30003, subscribeEvents, Kind::None),
    MESSAGE_ROW(30004, endSaving, Kind::None),
    MESSAGE_ROW(30005, unsubscribeEvents, Kind::None),
    MESSAGE_ROW(30006, beginSaving, Kind::None),
    MESSAGE_ROW(30007, previewPixmap, Kind::Pixmap),
    MESSAGE_ROW(30008, jumpToFraction, Kind::None),
    MESSAGE_ROW(30009, addScrollbarMark, Kind::None),
    MESSAGE_ROW(30010, isHorizontalBarVisible, Kind::Bool),
    MESSAGE_ROW(30011, marksPixmap, Kind::Pixmap),
    MESSAGE_ROW(30012, isVerticalBarVisible, Kind::Bool),
    MESSAGE_ROW(30013, removeScrollbarMark, Kind::None),
    MESSAGE_ROW(30014, setHorizontalBarVisible, Kind::None),
    MESSAGE_ROW(30015, setVerticalBarVisible, Kind::None),
    MESSAGE_ROW(30016, appendText, Kind::None),
    MESSAGE_ROW(30017, insertMarkedUp, Kind::Int64),
    MESSAGE_ROW(30018, insertTextAt, Kind::None),
    MESSAGE_ROW(30019, subData, Kind::StdString),
    MESSAGE_ROW(30020, subString, Kind::Text),
    MESSAGE_ROW(30021, insertData, Kind::None),
    MESSAGE_ROW(30022, isHugeFile, Kind::Bool),
    MESSAGE_ROW(30023, replaceData, Kind::None),
    MESSAGE_ROW(30024, resetDocument, Kind::None),
    MESSAGE_ROW(30025, saveTo, Kind::Text),
    MESSAGE_ROW(30026, setFileName, Kind::None),
    MESSAGE_ROW(30027, setHugeMode, Kind::None),
    MESSAGE_ROW(30028, caretBlink, Kind::Int),
    MESSAGE_ROW(30029, setCaretBlink, Kind::None),
    MESSAGE_ROW(30030, caretPeriod, Kind::Int),
    MESSAGE_ROW(30031, setCaretPeriod, Kind::None),
    MESSAGE_ROW(30032, caretShape, Kind::Int),
    MESSAGE_ROW(30033, setCaretShape, Kind::None),
    MESSAGE_ROW(30034, charAt, Kind::Int),
    MESSAGE_ROW(30035, charCodeAt, Kind::UInt),
    MESSAGE_ROW(30036, setColumnMarkers, Kind::None),
    MESSAGE_ROW(30037, setColumnMarkerStyle, Kind::None),
    MESSAGE_ROW(30038, setColumnMarkerVisible, Kind::None),
    MESSAGE_ROW(30039, unfoldPosition, Kind::Bool),
    MESSAGE_ROW(30040, eolString, Kind::Bytes),
    MESSAGE_ROW(30041, eol, Kind::Int),
    MESSAGE_ROW(30042, setEol, Kind::None),
    MESSAGE_ROW(30043, unifyEol, Kind::None),
    MESSAGE_ROW(30044, isTextMultiChangeEventEnabled, Kind::Bool),
    MESSAGE_ROW(30045, setTextMultiChangeEventEnabled, Kind::None),
    MESSAGE_ROW(30046, grepLocation, Kind::Pair),
    MESSAGE_ROW(30047, indentSize, Kind::Int),
    MESSAGE_ROW(30048, setIndentSize, Kind::Bool),
    MESSAGE_ROW(30049, setIndentGuideStyle, Kind::None),
    MESSAGE_ROW(30050, setIndentGuideVisible, Kind::None),
    MESSAGE_ROW(30051, setKeyMode, Kind::None),
    MESSAGE_ROW(30052, sortLines, Kind::None),
    MESSAGE_ROW(30053, setAlternatingLineColors, Kind::None),
    MESSAGE_ROW(30054, setLineSpaceFactor, Kind::None),
    MESSAGE_ROW(30055, lineFromPoint, Kind::Int64),
    MESSAGE_ROW(30056, visibleLineFromPosition, Kind::Int64),
    MESSAGE_ROW(30057, announceRestyle, Kind::None),
    MESSAGE_ROW(30058, margin, Kind::Map),
    MESSAGE_ROW(30059, margins, Kind::StringList),
    MESSAGE_ROW(30060, setHiddenMargins, Kind::None),
    MESSAGE_ROW(30061, removeMargin, Kind::None),
    MESSAGE_ROW(30062, clearMargins, Kind::None),
    MESSAGE_ROW(30063, setMargin, Kind::None),
    MESSAGE_ROW(30064, isHexMode, Kind::Bool),
    MESSAGE_ROW(30065, setAlternatingHexColumnColors, Kind::None),
    MESSAGE_ROW(30066, setHexBase, Kind::None),
    MESSAGE_ROW(30067, setHexColumns, Kind::None),
    MESSAGE_ROW(30068, setHexDivisionColumns, Kind::None),
    MESSAGE_ROW(30069, setHexGroupChars, Kind::None),
    MESSAGE_ROW(30070, setHexMode, Kind::None),
    MESSAGE_ROW(30071, outlineModel, Kind::OutlineModel), // a shared model, never an address
    MESSAGE_ROW(30072, outlineItemFill, Kind::Pair),
    MESSAGE_ROW(30073, outlinePosition, Kind::Int64),
    MESSAGE_ROW(30074, outlineItemAt, Kind::UInt),
    MESSAGE_ROW(30075, isOvertypeEnabled, Kind::Bool),
    MESSAGE_ROW(30076, setOvertypeEnabled, Kind::None),
    MESSAGE_ROW(30077, columnsOnScreen, Kind::Int),
    MESSAGE_ROW(30078, gotoLine, Kind::None),
    MESSAGE_ROW(30079, gotoPosition, Kind::None),
    MESSAGE_ROW(30080, pageLines, Kind::Int),
    MESSAGE_ROW(30081, scrollBarMaximum, Kind::Int64),
    MESSAGE_ROW(30082, scrollMode, Kind::Int),
    MESSAGE_ROW(30083, scrollBarPageStep, Kind::Int),
    MESSAGE_ROW(30084, scrollValue, Kind::Int64),
    MESSAGE_ROW(30085, setScrollMode, Kind::None),
    MESSAGE_ROW(30086, setScrollValue, Kind::None),
    MESSAGE_ROW(30087, takeSnapshot, Kind::Snapshot),     // an owning snapshot, never an address
    MESSAGE_ROW(30088, cancelSnippet, Kind::None),
    MESSAGE_ROW(30089, canExpandSnippet, Kind::Bool),
    MESSAGE_ROW(30090, canSelectSnippetStop, Kind::Bool),
    MESSAGE_ROW(30091, expandSnippet, Kind::Bool),
    MESSAGE_ROW(30092, snippetCandidates, Kind::Completions), // an owning list, never an address
    MESSAGE_ROW(30093, isSnippetMode, Kind::Bool),
    MESSAGE_ROW(30094, selectSnippetStop, Kind::None),
    MESSAGE_ROW(30095, tabSize, Kind::Int),
    MESSAGE_ROW(30096, useTabPosition, Kind::Int),
    MESSAGE_ROW(30097, useTabStop, Kind::Bool),
    MESSAGE_ROW(30098, setTabSize, Kind::Bool),
    MESSAGE_ROW(30099, setUseTabPosition, Kind::Bool),
    MESSAGE_ROW(30100, setUseTabStop, Kind::None),
    MESSAGE_ROW(30101, isWrapSymbolVisible, Kind::Bool),
    MESSAGE_ROW(30102, wrapMode, Kind::Int),
    MESSAGE_ROW(30103, setWrapMode, Kind::None),
    MESSAGE_ROW(30104, setWrapColumn, Kind::None),
    MESSAGE_ROW(30105, setWrapSymbolVisible, Kind::None),
    MESSAGE_ROW(30106, terminalCaretColumn, Kind::Int64),
    MESSAGE_ROW(30107, terminalCaretLine, Kind::Int),
    MESSAGE_ROW(30108, terminalCaretPosition, Kind::Int64),
    MESSAGE_ROW(30109, caretVirtualSpace, Kind::Int),
    MESSAGE_ROW(30110, setTerminalCaretShown, Kind::None),
    MESSAGE_ROW(30111, reconnect, Kind::None),
    MESSAGE_ROW(30112, styleColor, Kind::Color),
    MESSAGE_ROW(30113, terminalColumnAt, Kind::Int),
    MESSAGE_ROW(30114, terminalCellAt, Kind::Point),
    MESSAGE_ROW(30115, terminalRowAt, Kind::Int),
    MESSAGE_ROW(30116, setTerminalColors, Kind::None),
    MESSAGE_ROW(30117, revealTerminalCaret, Kind::None),
    MESSAGE_ROW(30118, clearScrollback, Kind::None),
    MESSAGE_ROW(30119, scrollbackLimit, Kind::Int64),
    MESSAGE_ROW(30120, scrollbackLines, Kind::Int64),
    MESSAGE_ROW(30121, setScrollbackLimit, Kind::None),
    MESSAGE_ROW(30122, applyTerminalSnapshot, Kind::None),
    MESSAGE_ROW(30123, setTimestampFormat, Kind::None),
    MESSAGE_ROW(30124, setLocalBaseTime, Kind::None),
    MESSAGE_ROW(30125, setTimestampLongFormat, Kind::None),
    MESSAGE_ROW(30126, setRemoteBaseTime, Kind::None),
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
    // The ids of these types are handed out at run time, when qMetaTypeId first registers each
    // type. They are therefore not constants that a switch could use as case labels, and a small
    // table is searched instead.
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
    // Reached for a kind without an entry above. An invalid QVariant reports this same id, so if
    // an object kind were added to hasKind but not to this table, an answer of nothing would pass
    // for it. Add the entry together with the enumerator.
    return QMetaType::UnknownType;
}

// Decides by the type the QVariant stores, not by whether it could be converted. QVariant converts
// freely between numbers, booleans and strings, so a check with canConvert would accept an int for
// a Bool row and hide a handler whose result type had changed. Callers that read the value with a
// typed accessor such as value<T>() depend on the exact type.
bool hasKind(const QVariant& value, Kind kind)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added.
    switch (kind) {
    case Kind::None:
    case Kind::Key:
        // An empty answer of some type does not count as nothing: a QVariant holding an empty
        // QString is still valid and fails a None row.
        return !value.isValid();
    case Kind::Int:
        return value.userType() == QMetaType::Int;
    case Kind::UInt:
        return value.userType() == QMetaType::UInt;
    case Kind::Int64:
        // LongLong is the id of qlonglong. An answer stored as int or long has another id and is
        // refused, whatever its value.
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
        // This id is assigned at run time, so it is asked for here and not written as a QMetaType
        // constant.
        return value.userType() == qMetaTypeId<std::string>();
    case Kind::Text:
        return value.userType() == QMetaType::QString;
    case Kind::StringList:
        return value.userType() == QMetaType::QStringList;
    case Kind::Map:
        return value.userType() == QMetaType::QVariantMap;
    case Kind::Pair:
        // Recognises the pair by the registered name of its type, so the element types are not
        // checked: a pair of two ints would pass as well. Validity is tested first because an
        // invalid QVariant has no type name. The check depends on the name Qt gives its pair
        // template, so a change of pair type must be matched here.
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
        // The eight object kinds share this comparison. It proves that the answer is the right
        // wrapper type, for example a LanguageRef for Language, but not that the wrapper refers to
        // an object; an empty one passes too.
        return value.userType() == typedValueId(kind);
    }
    // Each enumerator returns inside the switch, so this is reached just for a value outside the
    // enum.
    return false;
}

// The three ranges of engine message ids.
const std::pair<int, int> IdRanges[] = {{2001, 2651}, {20001, 20228}, {30001, 30126}};

// Tells whether an id belongs to the numbers that the sweep over unlisted ids covers.
bool inRanges(int id)
{
    // Both ends of a range belong to it: 2651 and 20001 are inside, 2652 and 20000 are not. The
    // sweep in UnlistedIdsAnswerNothing uses the same inclusive ends, so the two must change
    // together.
    return std::any_of(std::begin(IdRanges), std::end(IdRanges),
                       [id](const std::pair<int, int>& range) { return id >= range.first && id <= range.second; });
}

} // namespace

// Sends each listed id once, without arguments, and checks the type of the answer. A handler
// therefore has to cope with absent arguments and still return its promised type, for instance a
// Bool row must answer true or false and not an invalid QVariant. When a handler's result type
// changes on purpose, its row has to change with it.
TEST(MessageTable, EveryListedIdAnswersWithItsResultKind)
{
    // Done in each test here that sends the table's messages, before its first engine exists. A
    // test can be run alone through a filter, so none may count on another having done this.
    initializeRegexLibrary();
    // Checked before any message is sent, because the table is kept in order of id for its
    // readers. Two equal neighbours still count as sorted, so look for an existing row before
    // adding an id. A failed ASSERT ends the whole test, not just this step.
    ASSERT_TRUE(std::is_sorted(std::begin(Messages), std::end(Messages),
                               [](const Row& a, const Row& b) { return a.id < b.id; }));
    for (const Row& row : Messages) {
        // Adds the id and name to each failure reported in this pass of the loop, so the checks
        // below need not repeat them.
        SCOPED_TRACE(std::to_string(row.id) + " " + row.name);
        // A row outside the ranges would mean that the sweep over unlisted ids does not cover its
        // neighbourhood. Adding a message beyond the end of a range, such as 30127, therefore
        // means extending IdRanges as well.
        ASSERT_TRUE(inRanges(row.id));
        // Each row gets a new engine, because many messages change state that others depend on.
        // After setDocumentReadOnly or setViewMode on a shared engine, later rows would be
        // answered from a different starting point, and the outcome would depend on the order of
        // the table.
        HeadlessEngine engine;
        // Just the id is passed, so the handler sees no arguments at all.
        const QVariant result = engine.send(row.id);
        // For ids on this list the expectation is turned round: they must answer nothing, and a
        // handler that begins to answer fails until its id is taken off. The list is empty now, so
        // each row goes on to the check of its kind. A None or Key row would pass here even with a
        // working handler, since its answer is invalid either way.
        if (NotAnsweredYet.count(row.id)) {
            EXPECT_FALSE(result.isValid()) << "answers now: take it off the list of ids not answered yet";
            // The promised kind does not apply yet, so the check below is skipped.
            continue;
        }
        // The message names the type that did arrive, which usually shows what to correct.
        // typeName is asked for just when the result is valid, because an invalid QVariant has no
        // name to print.
        EXPECT_TRUE(hasKind(result, row.result)) << "answered " << (result.isValid() ? result.typeName() : "nothing");
    }
}

// Compares the enumerators in the header with the numbers written out in the table. The other
// tests send the number from the row, so they would not notice an enumerator that had moved; this
// one reports it by name. It needs no engine, and so no regex library either.
TEST(MessageTable, EveryNameKeepsItsNumber)
{
    // EXPECT lets the loop go on after a mismatch. If an enumerator inserted in the header shifted
    // those after it, the output would list each shifted name and not just the first.
    for (const Row& row : Messages)
        EXPECT_EQ(int(row.message), row.id) << row.name;
    // The two messages outside the table: macro recording on and off.
    EXPECT_EQ(int(Message::startRecording), 3001);
    // Neither number lies in IdRanges, so a row for one of them would stop the first test at its
    // range check.
    EXPECT_EQ(int(Message::stopRecording), 3002);
}

// The counterpart of the first test: it walks through whole ranges and sends each id that has no
// row, for example 2002, 20004 or 20227. A handler added without a row fails here if it answers
// something. One that returns an invalid QVariant stays unnoticed, so a new message without a
// result still has to be entered in the table by hand.
TEST(MessageTable, UnlistedIdsAnswerNothing)
{
    initializeRegexLibrary();
    // A set, because the sweep below looks up each of the 651 + 228 + 126 = 1005 ids in the three
    // ranges.
    std::set<int> listed;
    for (const Row& row : Messages)
        listed.insert(row.id);
    // Guards the list against entries that match no row. Such an id would be skipped nowhere and
    // would stay in the list unseen. With the list empty the loop does nothing.
    for (const int id : NotAnsweredYet)
        EXPECT_TRUE(listed.count(id)) << id << " is not a listed id";
    // One engine serves the whole sweep, unlike in the other tests. An id nobody handles should
    // leave no trace, and the status check at the end relies on seeing the same engine that
    // received them.
    HeadlessEngine engine;
    for (const auto& range : IdRanges) {
        // The upper end is included, which matches inRanges. In the last range each id from 30001
        // to 30126 has a row, so nothing is sent from there until the range grows.
        for (int id = range.first; id <= range.second; ++id) {
            if (!listed.count(id)) {
                // Two arguments are passed here, while the first test passes none, so a handler
                // that stays silent without arguments gets a chance to answer and be found.
                EXPECT_FALSE(engine.send(id, 1, 1).isValid()) << id;
            }
        }
    }
    // An unknown id is ignored and is not an error, so after the whole sweep the engine must still
    // report status 0.
    EXPECT_EQ(engine.failureStatus(), 0);
}

// Records each listed message on its own and collects the ids that show up in the recording. The
// comparison works both ways: an id that stops being recorded fails, and so does one that starts
// to be recorded without being in Recordable. Ids without a row are not tried.
TEST(MessageTable, ExactlyTheRecordableIdsAreRecorded)
{
    initializeRegexLibrary();
    std::vector<int> recorded;
    for (const Row& row : Messages) {
        // A new engine for each row keeps the recording state and the effects of one message, such
        // as resetDocument or setHugeMode, away from the next.
        HeadlessEngine engine;
        // NotificationBit::MacroRecord is a bit number, not a mask, so it is shifted into place.
        // The 1 is widened to 64 bits first, because shifting a plain int would go wrong for the
        // higher bit numbers. The mask has just this bit set.
        engine.EnableNotifications(uint64_t(1) << NotificationBit::MacroRecord);
        // Recording has to be on before the message is sent.
        engine.send(Message::startRecording);
        // Drops whatever events came up during creation and the start of recording, so those read
        // below come from the one message under test.
        engine.clearEvents();
        // Sent without arguments as in the first test, so a recordable message has to be recorded
        // even when it has nothing to do on an empty document.
        engine.send(row.id);
        for (const SharedEvent& event : engine.eventsOf(EngineEvent::MacroRecord)) {
            // The cast relies on eventsOf having picked out events of the MacroRecord type. The
            // recorded number must also be the one that was sent: if a command recorded a
            // different id for work it passes on, that would not mark the command itself as
            // recordable.
            if (static_cast<const SciMacroRecordEvent*>(event.get())->message == row.id)
                recorded.push_back(row.id);
        }
    }
    // Rows are visited in ascending order, so the ids are sorted already as long as the table is.
    // Sorting again keeps the next step and the comparison independent of the table's order.
    std::sort(recorded.begin(), recorded.end());
    // A message that records itself twice should count once. unique removes just neighbouring
    // duplicates, which is why the sort comes first, and erase then cuts off the leftover tail.
    recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
    // Vectors compare element by element, so Recordable must itself stay in ascending order
    // without duplicates. A new recordable id belongs in its numerical place, such as 20025 after
    // 20024; put at the end it would fail although the set of ids is right.
    EXPECT_EQ(recorded, Recordable);
}
