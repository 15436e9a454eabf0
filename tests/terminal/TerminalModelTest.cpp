// Random operations on an emulator's main screen against a plain model: rows of UTF-16
// units (0 for never written), a cursor, a pending-wrap flag and a scrolling region.

#include "support/EmulatorFixture.h"

#include <algorithm>
#include <random>

namespace {

// Holds the expected screen state. Each row has at least `columns` units, which lets print index
// without a check, but may have more: text cut off by narrowing stays in the row past the visible
// edge.
struct ScreenModel
{
    std::vector<std::u16string> rows;
    int columns = 0;
    int row = 0;
    int column = 0;
    bool wrapPending = false;
    bool marginsSet = false;
    int top = 0;
    int bottom = 0;

    // Without margins the region is the whole screen, worked out from the current row count so
    // that it follows a resize.
    int regionTop() const { return marginsSet ? top : 0; }
    int regionBottom() const { return marginsSet ? bottom : int(rows.size()) - 1; }

    // Order matters: the row excess is measured before any row changes, and `advance` needs the
    // old column count, while moveTo clamps against the new one.
    void resize(int newRows, int newColumns)
    {
        marginsSet = false;
        if (newRows < int(rows.size())) {
            // The cursor's row counts as used even when blank. With 5 rows, the cursor on row 4
            // and 3 new rows, the excess is 2: the top two rows scroll away and the cursor lands
            // on row 2. Blank rows below are simply cut off by the later rows.resize.
            const int used = std::max(usedRows(), row + 1);
            const int excess = used - newRows;
            if (excess >= 1) {
                rotate(0, int(rows.size()) - 1, excess, false);
                row = std::max(0, row - excess);
            }
        }
        for (auto& r : rows) {
            if (int(r.size()) < newColumns)
                r.resize(size_t(newColumns), 0);
            else
                r.resize(size_t(std::max(newColumns, content(r))));
        }
        rows.resize(size_t(newRows), std::u16string(size_t(newColumns), 0));
        // A wrap pending at the old edge of a widening screen leaves the cursor after the text.
        const bool advance = wrapPending && column == columns - 1 && newColumns > columns;
        columns = newColumns;
        moveTo(row, advance ? column + 1 : column);
    }

    // Length up to the last written unit. A space counts as written; a zero between written units
    // is included.
    static int content(const std::u16string& r)
    {
        int n = int(r.size());
        while (n > 0 && r[size_t(n - 1)] == 0)
            --n;
        return n;
    }

    int usedRows() const
    {
        for (int r = int(rows.size()) - 1; r >= 0; --r) {
            if (content(rows[size_t(r)]) > 0)
                return r + 1;
        }
        return 0;
    }

    // Takes zero-based positions and clamps them to the screen, not to the scrolling region.
    void moveTo(int r, int c)
    {
        r = std::clamp(r, 0, int(rows.size()) - 1);
        c = std::clamp(c, 0, columns - 1);
        wrapPending = false; // every positioning cancels a pending wrap
        row = r;
        column = c;
    }

    // Rows first..last move by `count`; the rows that come in are blank at their old length.
    void rotate(int first, int last, int count, bool down)
    {
        // Beyond the region's height every row is already blank, so more turns would change
        // nothing.
        count = std::min(count, last - first + 1);
        for (int i = 0; i < count; ++i) {
            if (down) {
                std::u16string r = rows[size_t(last)];
                rows.erase(rows.begin() + last);
                std::fill(r.begin(), r.end(), 0);
                rows.insert(rows.begin() + first, r);
            } else {
                std::u16string r = rows[size_t(first)];
                rows.erase(rows.begin() + first);
                std::fill(r.begin(), r.end(), 0);
                // After the erase the region is one row shorter, so index `last` is the slot just
                // behind its remaining rows. Rows A B C D moved up by one over rows 1 to 3 give A
                // C D and a blank.
                rows.insert(rows.begin() + last, r);
            }
        }
    }

    // At the region's bottom the rows move and the cursor stays, so the pending wrap has to be
    // cleared here by hand. A cursor below the region does not scroll; on the last row moveTo
    // clamps it in place.
    void index()
    {
        if (row == regionBottom()) {
            rotate(regionTop(), regionBottom(), 1, false);
            wrapPending = false;
        } else {
            moveTo(row + 1, column);
        }
    }

    void print(const std::u16string& text)
    {
        for (char16_t ch : text) {
            // Filling the last column leaves the cursor there, and the wrap happens only when
            // another unit arrives. On 3 columns "abc" ends in column 2 with the wrap pending; a
            // following "d" goes to column 0 of the next row and leaves the cursor in column 1.
            if (wrapPending) {
                if (row == regionBottom())
                    index();
                else
                    moveTo(row + 1, column);
                moveTo(row, 0);
            }
            rows[size_t(row)][size_t(column)] = ch;
            if (column + 1 >= columns) {
                wrapPending = true;
            } else {
                ++column;
                wrapPending = false;
            }
        }
    }

    // Units pushed over the visible edge are lost, while those already past it keep their place.
    // With 6 columns and the cursor in column 2, inserting 3 turns "abcdef" into "ab   c". The gap
    // holds real spaces, not zeros, and a pending wrap survives.
    void insertCharacters(int n)
    {
        std::u16string& r = rows[size_t(row)];
        const int k = std::min(n, columns - column);
        r.erase(size_t(columns - k), size_t(k));
        r.insert(size_t(column), size_t(k), u' ');
    }

    void deleteCharacters(int n)
    {
        std::u16string& r = rows[size_t(row)];
        const int k = std::min(n, columns - column);
        r.erase(size_t(column), size_t(k));
        // The blanks go in at the visible edge, so text hidden past it does not slide into view:
        // with 6 columns, deleting 3 at column 2 turns "abcdefgh" into "abf", three zeros, then
        // "gh".
        r.insert(size_t(std::min(columns - k, int(r.size()))), size_t(k), 0);
    }

    void insertOrDeleteLines(int n, bool insert)
    {
        // Outside the region nothing happens at all: the cursor column and a pending wrap stay as
        // they are.
        if (row < regionTop() || row > regionBottom())
            return;
        rotate(row, regionBottom(), std::min(regionBottom() - row + 1, n), insert);
        moveTo(row, 0);
    }

    void eraseLine(int r, int type)
    {
        std::u16string& line = rows[size_t(r)];
        // Any erase, even a partial one, drops the text hidden past the visible edge.
        if (int(line.size()) > columns)
            line.resize(size_t(columns));
        const int c = std::min(column, int(line.size()) - 1);
        // Type 0 clears from the cursor to the end, 1 from the start through the cursor, 2
        // everything. With 6 columns and the cursor in column 2 that is units 2-5, 0-2 and 0-5.
        const int from = type == 1 ? 0 : (type == 0 ? c : 0);
        const int to = type == 1 ? c + 1 : int(line.size());
        std::fill(line.begin() + from, line.begin() + to, 0);
    }

    void eraseScreen(int type)
    {
        const int first = type == 0 ? row : 0;
        const int last = type == 1 ? row : int(rows.size()) - 1;
        // Only the cursor's row is erased in part; the other rows in range are cleared whole.
        for (int r = first; r <= last; ++r)
            eraseLine(r, r == row ? type : 2);
    }
};

// Compares raw units, so a space in place of a never-written column fails, as does a wrong hidden
// tail. The row count is asserted first because the loop indexes the model by the screen's rows.
void expectSame(const ScreenModel& model, TerminalEmulator& emulator, const std::string& step)
{
    TerminalScreen& s = emulator.screen();
    ASSERT_EQ(s.rows(), int(model.rows.size())) << step;
    ASSERT_EQ(s.columns(), model.columns) << step;
    for (int r = 0; r < s.rows(); ++r) {
        const TerminalLine& line = s.line(r);
        const std::u16string units(line.units.begin(), line.units.end());
        ASSERT_EQ(units, model.rows[size_t(r)]) << step << ": row " << r << "\n" << screenDump(s);
    }
    ASSERT_EQ(std::make_pair(s.cursorRow, s.cursorColumn), std::make_pair(model.row, model.column))
        << step << "\n" << screenDump(s);
    ASSERT_EQ(s.hasFlag(TerminalScreen::WrapPending), model.wrapPending) << step << "\n" << screenDump(s);
}

} // namespace

TEST(TerminalModel, RandomEditingMatchesAPlainModel)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Seeding afresh for each run lets a failing seed and step be replayed without the runs
        // before it.
        std::mt19937 random(seed);
        auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        RecordingHost host;
        TerminalEmulator emulator(&host);
        // The model keeps no history, so rows that scroll off the top must be gone on both sides.
        emulator.setAllowScrollback(false);
        ScreenModel model;
        model.rows.assign(2, std::u16string(1, 0)); // a new screen: two rows of one column
        model.columns = 1;
        const int startRows = pick(3, 8);
        const int startColumns = pick(2, 12);
        emulator.resize(startRows, startColumns);
        model.resize(startRows, startColumns);

        for (int step = 0; step < 400; ++step) {
            const int rows = int(model.rows.size());
            const int columns = model.columns;
            std::string name;
            const int n = pick(1, 6);
            switch (pick(0, 12)) {
            case 0:
            case 1:
            case 2: {
                std::u16string text;
                // Up to two full rows of text, enough to wrap and scroll within one step. Letters
                // take one column and one unit each, as the model assumes.
                for (int i = pick(1, 2 * columns); i > 0; --i)
                    text += char16_t(pick('a', 'z'));
                name = "print " + QString::fromStdU16String(text).toStdString();
                emulator.print(QString::fromStdU16String(text).toUtf8());
                model.print(text);
                break;
            }
            case 3:
                name = "CR LF";
                emulator.print("\r\n");
                model.moveTo(model.row, 0);
                model.index();
                break;
            case 4: {
                // Positions are one-based and may go one past the edge, so clamping gets tested
                // too.
                const int r = pick(1, rows + 1), c = pick(1, columns + 1);
                name = "CUP " + std::to_string(r) + ";" + std::to_string(c);
                emulator.moveCursor(r, c);
                model.moveTo(r - 1, c - 1);
                break;
            }
            case 5:
                name = "ICH " + std::to_string(n);
                emulator.insertCharacter(n);
                model.insertCharacters(n);
                break;
            case 6:
                name = "DCH " + std::to_string(n);
                emulator.deleteCharacter(n);
                model.deleteCharacters(n);
                break;
            case 7:
                name = "IL " + std::to_string(n);
                emulator.insertLine(n);
                model.insertOrDeleteLines(n, true);
                break;
            case 8:
                name = "DL " + std::to_string(n);
                emulator.deleteLine(n);
                model.insertOrDeleteLines(n, false);
                break;
            case 9: {
                const int type = pick(0, 2);
                name = "EL/ED " + std::to_string(type);
                if (pick(0, 1)) {
                    emulator.eraseLine(type);
                    model.eraseLine(model.row, type);
                } else {
                    emulator.eraseScreen(type);
                    model.eraseScreen(type);
                }
                break;
            }
            case 10: {
                const bool down = pick(0, 1);
                name = std::string(down ? "SD " : "SU ") + std::to_string(n);
                if (down)
                    emulator.scrollDown(n);
                else
                    emulator.scrollUp(n);
                // Scrolling moves only the rows; the cursor and a pending wrap stay put.
                model.rotate(model.regionTop(), model.regionBottom(), n, down);
                break;
            }
            case 11: {
                // With two rows pick(1, rows - 2) would get an empty range. The step then changes
                // nothing but is still compared.
                if (rows < 3)
                    break;
                const int top = pick(1, rows - 2);
                const int bottom = pick(top + 1, rows); // two lines are the smallest region
                name = "DECSTBM " + std::to_string(top) + ";" + std::to_string(bottom);
                emulator.setTopBottomMargins(top, bottom);
                model.marginsSet = true;
                model.top = top - 1;
                model.bottom = bottom - 1;
                model.moveTo(0, 0);
                break;
            }
            case 12: {
                const int newRows = pick(2, 10), newColumns = pick(2, 14);
                name = "resize " + std::to_string(newRows) + "x" + std::to_string(newColumns);
                TerminalScreen& s = emulator.screen();
                // Matches model.resize, which drops its margins; a region left on one side only
                // would make later scrolling differ.
                s.topMargin = s.bottomMargin = -1;
                emulator.resize(newRows, newColumns);
                model.resize(newRows, newColumns);
                break;
            }
            }
            expectSame(model, emulator, "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + name);
            // A failed ASSERT returns only from expectSame, so the test has to stop itself before
            // further steps run on states that already differ.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}
