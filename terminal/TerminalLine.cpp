#include "terminal/TerminalLine.h"

#include "terminal/AppendedAttributeRuns.h"

#include <algorithm>
#include <cstring>

void TerminalLine::insertCells(int column, int count, char16_t unit, const TerminalCell& cell)
{
    if (column < 0 || column > length() || count <= 0)
        return;
    cells.insert(cells.begin() + column, size_t(count), cell);
    units.insert(units.begin() + column, size_t(count), unit);
    flags |= Changed;
}

void TerminalLine::removeCells(int column, int count)
{
    if (column < 0 || column >= length())
        return;
    count = std::min(count, length() - column);
    if (count <= 0)
        return;
    cells.erase(cells.begin() + column, cells.begin() + column + count);
    units.erase(units.begin() + column, units.begin() + column + count);
    flags |= Changed;
}

void TerminalLine::setLength(int newLength)
{
    cells.resize(size_t(newLength));
    units.resize(size_t(newLength), 0);
}

void TerminalLine::clearRange(int begin, int end, uint64_t attribute)
{
    begin = std::max(begin, 0);
    end = std::min(end, length());
    for (int i = begin; i < end; ++i) {
        cells[size_t(i)] = TerminalCell{0, 0, attribute};
        units[size_t(i)] = 0;
    }
}

QString TerminalLine::text(int begin, int end) const
{
    begin = std::max(begin, 0);
    end = std::min(end, length());
    QString out;
    out.reserve(std::max(0, end - begin));
    for (int i = begin; i < end; ++i) {
        const char16_t u = units[size_t(i)];
        if (u == kWideTail)
            continue;
        out.append(QChar(u ? u : u' '));
        if ((flags & HasSurrogates) && cells[size_t(i)].secondUnit)
            out.append(QChar(cells[size_t(i)].secondUnit));
        if (cells[size_t(i)].flags & TerminalCell::JoinsNext)
            out.append(QChar(kZeroWidthJoiner));
    }
    return out;
}

int TerminalLine::contentLength(bool withAttributes) const
{
    int n = length() - 1;
    // Sixteen units at a time from the end, as four words: long blank tails and blank rows
    // are the common case, and every snapshot asks for each exported row.
    const char16_t* const u = units.data();
    while (n >= 15) {
        // Four words loaded on their own: copied as one array they go through the stack.
        uint64_t w0, w1, w2, w3;
        memcpy(&w0, u + n - 15, 8);
        memcpy(&w1, u + n - 11, 8);
        memcpy(&w2, u + n - 7, 8);
        memcpy(&w3, u + n - 3, 8);
        if (w0 | w1 | w2 | w3)
            break;
        n -= 16;
    }
    while (n >= 0 && units[size_t(n)] == 0)
        --n;
    if (withAttributes) {
        // Eight cells at a time too: every exported row asks this, and past the text most
        // rows have a long tail of cells without attributes.
        int i = length() - 1;
        while (i - 7 > n) {
            const TerminalCell* c = cells.data() + i - 7;
            if ((c[0].attribute | c[1].attribute | c[2].attribute | c[3].attribute)
                | (c[4].attribute | c[5].attribute | c[6].attribute | c[7].attribute))
                break;
            i -= 8;
        }
        for (; i > n; --i) {
            if (cells[size_t(i)].attribute) {
                n = i;
                break;
            }
        }
    }
    int result = n + 1;
    if (flags & DoubleWidth)
        result = std::min(result, length() / 2);
    return result;
}

uint32_t TerminalLine::codePointAt(int column) const
{
    const uint32_t u = units[size_t(column)];
    const uint32_t second = cells[size_t(column)].secondUnit;
    if (second >= 0xDC00 && second < 0xE000)
        return u * 1024 + second - 56613888u;
    return u;
}

int TerminalLine::cellWidth(int column) const
{
    if (column < 0 || column >= length())
        return -1;
    if (units[size_t(column)] == kWideTail)
        return 0;
    return isWideTail(column + 1) ? 2 : 1;
}

void TerminalLine::splitWide(int column)
{
    if (column < 0 || column >= length())
        return;
    if (units[size_t(column)] == kWideTail) {
        units[size_t(column)] = u' ';
        if (column > 0) {
            units[size_t(column - 1)] = u' ';
            cells[size_t(column - 1)].flags &= uint16_t(~TerminalCell::JoinsNext);
        }
    } else if (isWideTail(column + 1)) {
        units[size_t(column + 1)] = u' ';
        cells[size_t(column)].flags &= uint16_t(~TerminalCell::JoinsNext);
    }
}

void TerminalLine::joinNext(int column)
{
    cells[size_t(column)].flags |= TerminalCell::JoinsNext;
    flags |= HasSurrogates | Changed;
}

namespace {

// Writes the units of [begin, end) as UTF-8 from out and returns the end; at most three bytes a
// unit, as no unit here has a second one. Right columns of wide characters have no text.
char* writeUtf8(const char16_t* units, int begin, int end, char* out)
{
    // Eight units at a time while all are ASCII or never written: the bulk of most rows. The
    // fixed count compiles without a branch per unit. After a wider character (a box-drawing
    // border, say) the row goes back to eight at a time.
    constexpr uint64_t kAboveAscii = 0xFF80FF80FF80FF80ull;
    int i = begin;
    while (i < end) {
        while (end - i >= 8) {
            uint64_t w0, w1;
            memcpy(&w0, units + i, 8);
            memcpy(&w1, units + i + 4, 8);
            if ((w0 | w1) & kAboveAscii)
                break;
            for (int k = 0; k < 8; ++k) {
                const char16_t u = units[i + k];
                out[k] = u ? char(u) : ' ';
            }
            out += 8;
            i += 8;
        }
        // One unit at a time up to the end of the eight that held a wider one.
        for (const int stop = std::min(end, i + 8); i < stop; ++i) {
            const char16_t u = units[i];
            if (u == TerminalLine::kWideTail) {
                continue;
            } else if (u == 0) {
                *out++ = ' ';
            } else if (u < 0x80) {
                *out++ = char(u);
            } else if (u < 0x800) {
                *out++ = char(0xC0 | (u >> 6));
                *out++ = char(0x80 | (u & 0x3F));
            } else if (u >= 0xD800 && u < 0xE000) {
                memcpy(out, "\xEF\xBF\xBD", 3); // a lone surrogate
                out += 3;
            } else {
                *out++ = char(0xE0 | (u >> 12));
                *out++ = char(0x80 | ((u >> 6) & 0x3F));
                *out++ = char(0x80 | (u & 0x3F));
            }
        }
    }
    return out;
}

// `addRun(start, value, length)` takes each non-zero run in order.
template <typename AddRun>
int appendUtf8(const TerminalLine& line, QByteArray& output, AddRun&& addRun)
{
    const int before = output.size();
    const int content = line.contentLength(true);
    const uint64_t sizeBits = uint64_t(line.flags & TerminalLine::SizeFlags) << 10;
    const bool surrogates = line.flags & TerminalLine::HasSurrogates;
    // Plain units encode straight to UTF-8 through a pointer into room made once for the whole
    // line: the common case, kept free of QString and of a call per byte or per run.
    if (!surrogates)
        output.resize(before + 3 * content + 1); // and the line feed
    char* const base = surrogates ? nullptr : output.data();
    int written = before; // the end of the text so far
    int column = 0;
    while (column < content) {
        const uint64_t attribute = line.cells[size_t(column)].attribute;
        int end = column + 1;
        // Four cells a compare while they match: runs are long on most rows.
        const TerminalCell* const cells = line.cells.data();
        while (content - end >= 4
               && ((cells[end].attribute ^ attribute) | (cells[end + 1].attribute ^ attribute)
                   | (cells[end + 2].attribute ^ attribute) | (cells[end + 3].attribute ^ attribute))
                   == 0)
            end += 4;
        while (end < content && cells[end].attribute == attribute)
            ++end;
        const int runStart = written;
        if (!surrogates) {
            written = int(writeUtf8(line.units.data(), column, end, base + written) - base);
        } else {
            output.append(line.text(column, end).toUtf8());
            written = output.size();
        }
        const uint64_t value = (attribute & ~(uint64_t(7) << 11)) | sizeBits;
        if (value)
            addRun(runStart, value, written - runStart);
        column = end;
    }
    if (surrogates) {
        if (!line.wraps())
            output.append('\n');
    } else {
        if (!line.wraps())
            base[written++] = '\n';
        output.resize(written);
    }
    return output.size() - before;
}

} // namespace

int terminalLineToUtf8(const TerminalLine& line, QByteArray& output, std::unique_ptr<AppendedAttributeRuns>& runs,
                       const std::shared_ptr<AttributeValueCodes>& codes)
{
    return appendUtf8(line, output, [&](int start, uint64_t value, int length) {
        if (!runs)
            runs = std::make_unique<AppendedAttributeRuns>(codes);
        runs->append(start, value, length);
    });
}

int terminalLineToUtf8(const TerminalLine& line, QByteArray& output, std::vector<ExportedRun>& runs)
{
    return appendUtf8(line, output, [&](int start, uint64_t value, int length) {
        if (!runs.empty() && runs.back().end == start && runs.back().value == value) {
            runs.back().end += length; // goes on from the row before
            return;
        }
        // Written field by field in place: a pushed temporary is stored in parts and read back
        // whole, where profiles showed a stall.
        ExportedRun& run = runs.emplace_back();
        run.start = start;
        run.end = start + length;
        run.value = value;
    });
}
