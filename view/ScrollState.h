#pragma once
// Where an editor's view stands (the first visible display line, the horizontal offset) and the
// scroll requests its commands file. Requests wait until the outermost ScrollUpdateGuard closes,
// so a command that moves many carets scrolls once.

#include "editor/Selection.h"

#include <cstdint>

class DisplayLines;
class Document;
class Editor;

class ScrollState
{
public:
    // Flags of ScrollUpdateGuard: the requests carried out when the outermost guard closes.
    enum Request : int {
        ShowPendingLine = 1,
        RestoreFirstVisible = 2,
        ScrollToTopLine = 4,
        ExpandPendingLine = 8, // as ShowPendingLine, opening hidden text at the line's start first
        CaretVisible = 16,
        RangeVisible = 32,
        Centre = 64,
        GoToBottom = 128,
        BottomIfAtBottom = 256,
    };

    ScrollState(Editor* editor, DisplayLines* lines, Document* document);

    // The document or its display lines were replaced.
    void reset(DisplayLines* lines, Document* document);

    int64_t topLine() const { return m_topLine; }
    double horizontalPosition() const { return m_xOffset; }
    // Display lines that fit the client area, at least 1.
    int64_t linesOnScreen() const;
    // The largest first visible line.
    int64_t maxTopLine() const;

    // Drops the pending requests when no guard but the current one is open: for operations
    // that found nothing to do.
    void clearPendingWhenOutermost();

    void scrollVerticalBy(int64_t lines);
    // False when the clamped line is the current one.
    bool setVerticalPosition(int64_t line);
    void setHorizontalPosition(double x);
    // Gives both bars their ranges and steps; true when a range or step changed, which also
    // restarts the hover countdown (the text under a resting pointer may have moved).
    bool updateScrollBars();
    bool updateHorizontalRange();
    bool updateVerticalRange();

    // A modification moved the text: the stored top position follows it.
    void adjustForChange(int64_t position, int64_t inserted, int64_t deleted);

    // Requests; each overwrites the stored target of its kind.
    SelectionRange requestRange;
    int64_t pendingDocumentLine = -1;
    int64_t topLineRequest = -1;
    uint8_t topLineMode = 0; // 0: the line becomes the first visible one
    uint8_t scrollMode = 0;  // the mode byte of message 30085
    int64_t horizontalScrollWidth = 1;
    bool trackHorizontalWidth = true;
    bool paintedUnmeasuredLine = false;
    // Set by each outermost close: true unless the request asked for centring.
    bool minimalScroll = true;

    // Caret margins: horizontal in average character widths, vertical in lines.
    int32_t horizontalMargin() const { return int32_t((m_policy >> 1) & 0x3FFFFFFF); }
    int32_t verticalMargin() const { return int32_t((m_policy >> 31) & 0x3FFFFFFF); }
    void setHorizontalMargin(int32_t characters);
    void setVerticalMargin(int32_t lines);
    // A flag kept for the caller (messages 2516/2517).
    bool stateFlag() const { return m_policy & 1; }
    void setStateFlag(bool on) { setPolicyBit(0, on); }
    // Set while lines are not wrapped; the editor's width update keeps it.
    bool wrappingOff() const { return (m_policy >> 61) & 1; }
    void setWrappingOff(bool off) { setPolicyBit(61, off); }
    // Requests waiting for the outermost close (0 once it acted).
    uint16_t pendingFlags() const { return m_pendingFlags; }

private:
    friend class ScrollUpdateGuard;
    void setPolicyBit(int bit, bool on)
    {
        m_policy = on ? m_policy | (uint64_t(1) << bit) : m_policy & ~(uint64_t(1) << bit);
    }
    void carryOutRequests();
    void makeLineVisible(int64_t line, bool centre);
    // Brings the request range's caret (and anchor) into view; centre asks for the margins.
    void scrollRangeIntoView(bool centre);
    void scrollHorizontallyTo(bool centre);

    Editor* m_editor;
    DisplayLines* m_lines;
    Document* m_document;
    int64_t m_topLine = 0;
    int64_t m_topPosition = 0; // the first visible position, kept across edits above it
    double m_xOffset = 0;

    int32_t m_guardDepth = 0;
    uint16_t m_pendingFlags = 0;
    bool m_atBottomAtOpen = false;
    int64_t m_firstVisibleAtOpen = -1;
    // Bit 0 a flag of the editor's; bits 1-30 the horizontal caret margin, 31-60 the vertical one.
    uint64_t m_policy = (uint64_t(4) << 1) | (uint64_t(2) << 31) | (uint64_t(1) << 61);
};

// Nests scroll updates; the outermost close carries out the pending requests.
class ScrollUpdateGuard
{
public:
    // Non-zero flags replace the pending request set; 0 leaves it.
    ScrollUpdateGuard(ScrollState& state, int flags);
    ~ScrollUpdateGuard();
    ScrollUpdateGuard(const ScrollUpdateGuard&) = delete;
    ScrollUpdateGuard& operator=(const ScrollUpdateGuard&) = delete;

private:
    ScrollState& m_state;
};
