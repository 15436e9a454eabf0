/*
 * Turns a screen into text in layers: rowText makes one row, screenRows collects them from the
 * top, and the used-row functions cut and join that list. screenDump walks the lines itself
 * because it also needs their flags and cell attributes.
 */
#include "support/ScreenDump.h"

#include "terminal/TerminalScreen.h"

#include <cstdio>

std::string rowText(const TerminalLine& line)
{
    return line.text(0, line.contentLength(false)).toStdString();
}

std::vector<std::string> screenRows(const TerminalScreen& screen)
{
    std::vector<std::string> rows;
    for (int r = 0; r < screen.rows(); ++r)
        rows.push_back(rowText(screen.line(r)));
    return rows;
}

std::vector<std::string> usedScreenRows(const TerminalScreen& screen)
{
    std::vector<std::string> rows = screenRows(screen);
    // Cuts from the bottom only, so blank rows above the last used one stay.
    rows.resize(size_t(screen.usedRows()));
    return rows;
}

std::string usedScreenText(const TerminalScreen& screen)
{
    std::string text;
    for (const std::string& row : usedScreenRows(screen))
        text += row + "|";
    return text;
}

std::string screenDump(const TerminalScreen& s)
{
    char head[200];
    std::snprintf(head, sizeof head, "%dx%d cursor %d,%d%s flags %03x margins %d..%d %d..%d\n", s.rows(),
                  s.columns(), s.cursorRow, s.cursorColumn, s.rightHalf ? " right-half" : "", s.flags,
                  s.marginTop(), s.marginBottom(), s.marginLeft(), s.marginRight());
    std::string out = head;
    for (int r = 0; r < s.rows(); ++r) {
        const TerminalLine& line = s.line(r);
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%2d %02x |", r, line.flags);
        out += prefix + rowText(line) + "|";
        int c = 0;
        // Groups neighbouring cells with equal attributes into half-open column runs and leaves
        // out runs of zero. Attributes 0,0,5,5,5,0 print only " [2,5):5"; end starts at c + 1, so
        // each pass moves on.
        while (c < line.length()) {
            const uint64_t a = line.cells[size_t(c)].attribute;
            int end = c + 1;
            while (end < line.length() && line.cells[size_t(end)].attribute == a)
                ++end;
            if (a) {
                char run[64];
                std::snprintf(run, sizeof run, " [%d,%d):%llx", c, end, static_cast<unsigned long long>(a));
                out += run;
            }
            c = end;
        }
        out += "\n";
    }
    return out;
}
