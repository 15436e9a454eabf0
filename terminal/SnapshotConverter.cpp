#include "terminal/SnapshotConverter.h"

#include <algorithm>
#include <cstring>

namespace {

// Walks a block's runs once, line after line: a colourful screen re-exports every line.
class BlockRuns
{
public:
    explicit BlockRuns(const std::vector<ExportedRun>& runs) : at(runs.data()), end(runs.data() + runs.size()) {}

    // Replaces `out` with the runs over [start, stop), moved to start at 0; lines come in order.
    template <typename Run>
    void slice(int start, int stop, std::vector<Run>& out)
    {
        out.clear();
        if (start >= stop)
            return;
        while (at != end && at->end <= start)
            ++at;
        for (const ExportedRun* run = at; run != end && run->start < stop; ++run) {
            Run& piece = out.emplace_back(); // in place, as terminalLineToUtf8 writes its runs
            piece.start = std::max(run->start, start) - start;
            piece.end = std::min(run->end, stop) - start;
            piece.value = run->value;
            if (run->end > stop)
                break; // goes on into the next line
        }
    }

private:
    const ExportedRun* at;
    const ExportedRun* const end;
};

// Characters in the first `bytes` bytes of UTF-8 text, plus a column for each byte past its end.
int32_t columnOfOffset(const std::string& text, int32_t bytes)
{
    const int32_t inText = std::min<int32_t>(bytes, int32_t(text.size()));
    int32_t columns = 0;
    for (int32_t i = 0; i < inText; ++i) {
        if ((uint8_t(text[i]) & 0xC0) != 0x80)
            ++columns;
    }
    return columns + std::max(0, bytes - int32_t(text.size()));
}

} // namespace

// The runs of a whole image gathered in order, the gaps between them as runs of 0 and equal
// neighbours merged, so that the image's run container is built in one pass: a colourful
// history brings a run for nearly every cell.
class SnapshotConverter::RunList
{
public:
    // Fills the two buffers, emptied first: they keep their room from image to image.
    RunList(std::vector<int64_t>& starts, std::vector<uint64_t>& values) : starts(starts), values(values)
    {
        starts.assign(1, 0);
        values.assign(1, 0);
    }

    // Gives [start, end) the value; start at or after the end of the last range added.
    void add(int64_t start, int64_t end, uint64_t value)
    {
        if (start >= end || value == 0)
            return;
        if (start > covered)
            push(covered, 0);
        push(start, value);
        covered = end;
    }
    void build(Uint64RunStyles& target, int64_t length)
    {
        if (covered < length)
            push(covered, 0);
        target.SetRuns(length, starts.data(), values.data(), int(starts.size()));
    }

private:
    void push(int64_t start, uint64_t value)
    {
        if (values.back() == value)
            return;
        if (starts.back() == start) { // only the first run can still be empty
            values.back() = value;
            return;
        }
        starts.push_back(start);
        values.push_back(value);
    }

    std::vector<int64_t>& starts;
    std::vector<uint64_t>& values;
    int64_t covered = 0; // the end of the last range added
};

void SnapshotConverter::patch(const SnapshotBlock& block, int32_t totalLines)
{
    const char* const text = block.text.constData();
    const int size = block.text.size();
    BlockRuns runs(block.runs);
    int start = 0;
    for (int32_t i = 0; i < block.lineCount; ++i) {
        const void* feed = start < size ? memchr(text + start, '\n', size_t(size - start)) : nullptr;
        const int end = feed ? int(static_cast<const char*>(feed) - text) : std::max(start, size);
        const int32_t line = block.firstLine + i;
        if (line >= 0 && line < totalLines) {
            Line& target = shown[size_t(line)];
            target.text.assign(text + std::min(start, size), size_t(end - std::min(start, end)));
            runs.slice(start, end, target.runs);
        }
        start = end + 1;
    }
}

TerminalSnapshotRef SnapshotConverter::convert(const ScreenSnapshot& snapshot)
{
    // The lines that scrolled into the history leave the top of the shown part.
    const size_t gone = std::min(shown.size(), size_t(std::max(0, snapshot.historyLines)));
    // Their buffers come back empty at the end, for the lines that enter at the bottom.
    std::rotate(shown.begin(), shown.begin() + ptrdiff_t(gone), shown.end());
    for (size_t i = shown.size() - gone; i < shown.size(); ++i) {
        shown[i].text.clear();
        shown[i].runs.clear();
    }
    // Scrolled regions: the lines that entered come in blocks, the others keep their text.
    // Rotating is enough: the lines that left the range are those that entered it again.
    for (const SnapshotLineMove& move : snapshot.moves) {
        const int32_t last = std::min<int32_t>(move.last, int32_t(shown.size()) - 1);
        const int32_t span = last - move.first + 1;
        if (move.first < 0 || span <= 1)
            continue;
        const int32_t up = (move.count % span + span) % span;
        std::rotate(shown.begin() + move.first, shown.begin() + move.first + up, shown.begin() + last + 1);
    }
    const int32_t total = std::max(0, snapshot.totalLines);
    shown.resize(size_t(total));
    for (const SnapshotBlock& block : snapshot.blocks)
        patch(block, total);

    auto image = std::make_shared<TerminalSnapshot>();
    QByteArray& text = image->screenText;
    // One allocation of the final size: the history can be megabytes, and appending lines to a
    // copy of it would reallocate and move it again and again.
    int64_t size = int64_t(snapshot.historyText.size()) + int64_t(shown.size());
    for (const Line& line : shown)
        size += int64_t(line.text.size());
    if (!shown.empty())
        --size; // no line feed after the last line
    text.resize(int(size));
    char* out = text.data();
    memcpy(out, snapshot.historyText.constData(), size_t(snapshot.historyText.size()));
    out += snapshot.historyText.size();
    lineStarts.clear();
    bool coloured = snapshot.historyRuns != nullptr;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0)
            *out++ = '\n';
        lineStarts.push_back(out - text.constData());
        memcpy(out, shown[i].text.data(), shown[i].text.size());
        out += shown[i].text.size();
        coloured = coloured || !shown[i].runs.empty();
    }
    if (coloured) {
        RunList runs(runStarts, runValues);
        if (snapshot.historyRuns) {
            const int64_t historyEnd = snapshot.historyText.size();
            for (const AppendedAttributeRuns::Run run : snapshot.historyRuns->runs()) {
                if (run.start >= historyEnd)
                    break;
                runs.add(run.start, std::min<int64_t>(run.end, historyEnd), run.value);
            }
        }
        for (size_t i = 0; i < shown.size(); ++i) {
            for (const Run& run : shown[i].runs)
                runs.add(lineStarts[i] + run.start, lineStarts[i] + run.end, run.value);
        }
        image->screenAttributes = std::make_shared<Uint64RunStyles>();
        runs.build(*image->screenAttributes, std::max(1, text.size()));
    }

    image->scrolledLines = std::max(0, snapshot.historyLines);
    image->scrollFlag = image->scrolledLines > 0 ? 1 : 0;
    const bool alternate = snapshot.alternateLines > 0;
    image->topOffset = alternate ? snapshot.mainLines : 0;
    image->screenRows = alternate ? snapshot.alternateLines : snapshot.mainLines;
    image->cursorRow = snapshot.cursorLine;
    const size_t cursorLine = size_t(std::max(0, image->topOffset + snapshot.cursorLine));
    if (cursorLine < shown.size())
        image->cursorColumn = columnOfOffset(shown[cursorLine].text, std::max(0, snapshot.cursorOffset));
    return image;
}

QByteArray SnapshotConverter::shownText() const
{
    QByteArray text;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0)
            text.append('\n');
        text.append(shown[i].text.data(), int(shown[i].text.size()));
    }
    return text;
}
