#pragma once
// The result lines of one file of a find in files, as the result view shows them:
//
//   "  <line>: " a line that holds (part of) a match, the match between ESC BS '0' markers
//              (ESC BS '1' in a preview, followed by the replacement between ESC BS '2');
//   "  <line>. " a context line before or after a match;
//   "  ..."     a gap between printed lines, as many dots as the number of the line before
//              the gap has digits.
//
// Line numbers count line breaks as the editor does (LF, CR, CR LF). Lines are found only up
// to the last match and its trailing context, so a file is scanned for lines only where it
// has matches. The text's lines are written in UTF-8 whatever the file's encoding.

#include <QByteArray>

#include <cstdint>
#include <utility>
#include <vector>

class QTextCodec;
class ScanText;

class GrepLinePrinter
{
public:
    enum : int { MaxContext = 99 };

    // Context line counts are clamped to 0..MaxContext.
    GrepLinePrinter(int leading, int trailing);

    // Starts a text: codec of its bytes, code-unit width (1, 2 or 4), byte order, and where
    // its first line starts (after a byte-order mark).
    void reset(ScanText* text, QTextCodec* codec, int unitWidth, bool bigEndian, int64_t firstLine);

    // The next match [start, end), at or after the previous one's end; replacement (UTF-8) is
    // shown after it when not null.
    void addMatch(int64_t start, int64_t end, const QByteArray* replacement);
    // Writes the last match line and its trailing context.
    void finish();

    // Lines written so far; the caller may take them away between calls.
    QByteArray& output() { return m_output; }

private:
    struct Line
    {
        int64_t index = -1;
        int64_t start = 0;
        int64_t end = 0;      // the next line's start
        int64_t contentEnd = 0; // before the line break
    };
    // The line starting at start.
    Line lineAt(int64_t index, int64_t start);
    // Moves the cursor one line on; false on the last line.
    bool stepLine();
    bool cursorHolds(int64_t pos) const;
    // Moves the cursor to the line holding pos, writing the pending line and trailing context
    // lines it passes.
    void advanceTo(int64_t pos);
    // Moves the cursor at once to the line holding pos, beyond the next line, counting the
    // lines between (narrow texts); false when it does not move.
    bool skipTo(int64_t pos);
    // The end of the last line break that lies wholly in [from, limit), or -1.
    int64_t breakEndBefore(int64_t from, int64_t limit);
    // The line breaks in [from, to), where to ends a line break or the text.
    int64_t countBreaks(int64_t from, int64_t to);
    void passCursorLine();
    void markPending(int64_t start, int64_t end, const QByteArray* replacement);
    void writePending();
    void writeLine(const Line& line, const char* separator, const std::vector<std::pair<int64_t, QByteArray>>& marks);
    void appendText(int64_t start, int64_t end);
    int64_t lineStartOf(int64_t index) const;

    const int m_leading;
    const int m_trailing;
    ScanText* m_text = nullptr;
    QTextCodec* m_codec = nullptr;
    bool m_utf8 = true;
    int m_unitWidth = 1;
    bool m_bigEndian = false;
    int64_t m_firstLine = 0;

    bool m_started = false;
    Line m_cursor;           // the line of the last match, or one the scan passed since
    bool m_cursorLast = false; // the cursor's line has no line break: no line follows
    std::vector<int64_t> m_ring; // starts of the last lines, by index masked
    int64_t m_nextToPrint = 0;
    int64_t m_printUntil = -1;
    Line m_pending;          // the match line being marked; index -1 when none
    std::vector<std::pair<int64_t, QByteArray>> m_marks; // positions in the pending line
    QByteArray m_output;
};
