// Snapshots built by the emulator, converted and applied to a real terminal document: the
// document must equal the kept history followed by the screens' export, caret at the cursor.

#include "editor/EngineMessages.h"
#include "support/EmulatorFixture.h"
#include "support/HeadlessEngine.h"

#include "document/Document.h"
#include "terminal/AppendedAttributeRuns.h"

#include <random>

namespace {

// The rows of a screen a snapshot shows, exported with a line feed after every logical line.
QByteArray exportRows(TerminalScreen& s)
{
    QByteArray text;
    std::unique_ptr<AppendedAttributeRuns> runs;
    const int considered = std::max(s.cursorRow + 1, s.usedRows(true));
    for (int r = 0; r < considered; ++r)
        terminalLineToUtf8(s.line(r), text, runs);
    if (!text.endsWith('\n'))
        text.append('\n');
    return text;
}

int logicalLines(const TerminalScreen& s, int rows)
{
    int n = 0;
    for (int r = 0; r < rows; ++r)
        n += s.line(r).wraps() ? 0 : 1;
    return n;
}

// The cursor's logical line and its column (in characters: the text here is ASCII).
std::pair<int, int> cursorPlace(const TerminalScreen& s)
{
    int first = s.cursorRow;
    while (first > 0 && s.line(first - 1).wraps())
        --first;
    int column = s.cursorColumn;
    for (int r = first; r < s.cursorRow; ++r)
        column += s.line(r).contentLength(true);
    return {logicalLines(s, first), column};
}

class SnapshotRoundTrip : public EmulatorFixture
{
protected:
    HeadlessEngine engine;
    QByteArrayList history; // the lines of history the document should keep, in order
    int limit = 0;
    size_t applied = 0;

    void SetUp() override
    {
        engine.send(Message::setViewMode, 2);
        start(6, 12);
    }

    std::string documentText()
    {
        return engine.document()->TextBytes(0, engine.document()->Length()).toStdString();
    }

    // Takes a snapshot and applies every image not yet applied (screen switches send their
    // own), as the view would; false when no image came.
    bool snapshotAndApply()
    {
        screen().markChanged();
        emulator.emitSnapshot();
        if (applied == host.snapshots.size())
            return false;
        for (; applied < host.snapshots.size(); ++applied) {
            const TerminalSnapshotRef& image = host.snapshots[applied];
            const QByteArrayList lines = image->screenText.split('\n');
            for (int i = 0; i < image->scrolledLines; ++i)
                history << lines[i];
            // The limit is enforced only as lines join the history.
            if (image->scrolledLines > 0 && limit > 0 && history.size() > limit)
                history = history.mid(history.size() - limit);
            engine.send(Message::applyTerminalSnapshot, QVariant::fromValue(image));
        }
        return true;
    }

    std::string expectedText()
    {
        TerminalScreen& main = emulator.mainScreen();
        QByteArray shown = exportRows(main);
        const bool alternate = &screen() != &main;
        if (alternate) {
            const int considered = std::max(main.cursorRow + 1, main.usedRows(true));
            if (main.cursorRow + 1 == logicalLines(main, considered) && shown.endsWith("\n\n"))
                shown.chop(1);
            shown += exportRows(screen());
        }
        shown.chop(1);
        QByteArray text;
        for (const QByteArray& line : history)
            text += line + '\n';
        return (text + shown).toStdString();
    }

    void expectCaretAtCursor(const std::string& context)
    {
        TerminalScreen& main = emulator.mainScreen();
        int line = int(engine.document()->screenTopLine);
        if (&screen() != &main) {
            const int considered = std::max(main.cursorRow + 1, main.usedRows(true));
            QByteArray mainText = exportRows(main);
            int mainLines = logicalLines(main, considered) + (main.line(considered - 1).wraps() ? 1 : 0);
            if (main.cursorRow + 1 == logicalLines(main, considered) && mainText.endsWith("\n\n"))
                --mainLines;
            line += mainLines;
        }
        const auto [cursorLine, column] = cursorPlace(screen());
        EXPECT_EQ(engine.send(Message::terminalCaretLine).toInt(), line + cursorLine) << context;
        EXPECT_EQ(engine.send(Message::terminalCaretColumn).toLongLong(), column) << context;
    }
};

} // namespace

TEST_F(SnapshotRoundTrip, TextScrollsIntoTheHistory)
{
    print("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\neight");
    ASSERT_TRUE(snapshotAndApply());
    EXPECT_EQ(documentText(), "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight");
    EXPECT_EQ(engine.document()->screenTopLine, 2);
    expectCaretAtCursor("after scrolling");

    // The next image carries only its own history.
    print("\r\nnine");
    ASSERT_TRUE(snapshotAndApply());
    EXPECT_EQ(host.snapshots.back()->scrolledLines, 1);
    EXPECT_EQ(documentText(), expectedText());
}

TEST_F(SnapshotRoundTrip, AlternateScreenFollowsTheMainScreen)
{
    print("$ vi\r\n");
    emulator.setDecMode("1049");
    print("edit\r\n~");
    ASSERT_TRUE(snapshotAndApply());
    EXPECT_EQ(documentText(), "$ vi\nedit\n~");
    expectCaretAtCursor("on the alternate screen");
    emulator.resetDecMode("1049");
    ASSERT_TRUE(snapshotAndApply());
    EXPECT_EQ(documentText(), "$ vi\n");
    expectCaretAtCursor("back on the main screen");
}

TEST_F(SnapshotRoundTrip, ColoursReachTheDocument)
{
    emulator.selectGraphicRendition("38;2;255;0;128");
    print("red");
    emulator.selectGraphicRendition("0");
    print(" plain");
    ASSERT_TRUE(snapshotAndApply());
    const uint64_t red = TerminalAttribute::ForegroundSet | uint64_t(0xFF0080) << TerminalAttribute::ForegroundShift;
    EXPECT_EQ(engine.document()->AttributeAt(0), red);
    EXPECT_EQ(engine.document()->AttributeAt(2), red);
    EXPECT_EQ(engine.document()->AttributeAt(4), 0u);
    // Overwritten in the default colour: the old colour does not stay.
    emulator.moveCursor(1, 1);
    print("red");
    ASSERT_TRUE(snapshotAndApply());
    EXPECT_EQ(engine.document()->AttributeAt(0), 0u);
}

TEST_F(SnapshotRoundTrip, ImageRunsFollowEveryColourChangeAcrossHistoryAndScreen)
{
    // Colour changes in the middle of lines, an equal colour set again (one run), a plain gap,
    // and more lines than the screen holds: history and screen go into one image.
    const uint64_t red = TerminalAttribute::ForegroundSet | uint64_t(0xFF0000) << TerminalAttribute::ForegroundShift;
    const uint64_t blue = TerminalAttribute::BackgroundSet | uint64_t(0x0000FF) << TerminalAttribute::BackgroundShift;
    const std::vector<uint64_t> line = {red, red, red, red, 0, 0, blue, blue};
    for (int row = 0; row < 10; ++row) {
        emulator.selectGraphicRendition("38;2;255;0;0");
        print("ab");
        emulator.selectGraphicRendition("38;2;255;0;0");
        print("cd");
        emulator.selectGraphicRendition("0");
        print("ef");
        emulator.selectGraphicRendition("48;2;0;0;255");
        print("gh");
        emulator.selectGraphicRendition("0");
        if (row < 9)
            print("\r\n");
    }
    ASSERT_TRUE(snapshotAndApply());
    const TerminalSnapshot& image = *host.snapshots.back();
    ASSERT_GT(image.scrolledLines, 0);
    ASSERT_EQ(image.screenText, QByteArray("abcdefgh\n").repeated(9) + "abcdefgh");
    ASSERT_TRUE(image.screenAttributes);
    std::vector<uint64_t> expected;
    for (int row = 0; row < 10; ++row) {
        expected.insert(expected.end(), line.begin(), line.end());
        if (row < 9)
            expected.push_back(0); // the line feed
    }
    std::vector<uint64_t> actual;
    for (int i = 0; i < image.screenText.size(); ++i)
        actual.push_back(image.screenAttributes->ValueAt(i));
    EXPECT_EQ(actual, expected);
    // Equal neighbours are one run: red, plain, blue and the plain line feed per line.
    EXPECT_EQ(image.screenAttributes->Runs(), 10 * 4 - 1);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(engine.document()->AttributeAt(int64_t(i)), expected[i]) << "at " << i;
}

TEST_F(SnapshotRoundTrip, RandomOperationsKeepTheDocumentEqualToHistoryAndScreen)
{
    std::mt19937 random(59);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const char* const words[] = {"ls", "total 12", "drwxr-xr-x", "a", "", "the quick brown fox jumps", "x"};
    for (int step = 0; step < 1500; ++step) {
        std::string context = "step " + std::to_string(step);
        const int op = pick(16);
        context += " op " + std::to_string(op) + " limit " + std::to_string(limit);
        switch (op) {
        case 0: case 1: case 2: case 3: case 4:
            print(words[pick(7)]);
            break;
        case 5: case 6: case 7:
            print("\r\n");
            break;
        case 8:
            emulator.moveCursor(pick(8) + 1, pick(14) + 1); // cursor-only changes too
            break;
        case 9:
            emulator.eraseLine(pick(3));
            break;
        case 10:
            if (pick(4) == 0)
                emulator.eraseScreen(2);
            else
                emulator.selectGraphicRendition(pick(2) ? "1;31" : "0");
            break;
        case 11:
            if (emulator.mode(TerminalEmulator::OnAlternateScreen))
                emulator.resetDecMode("1049");
            else
                emulator.setDecMode("1049");
            break;
        case 12:
            if (pick(3) == 0)
                emulator.resize(pick(6) + 3, pick(10) + 6);
            break;
        case 13:
            limit = pick(3) == 0 ? 0 : pick(20) + 1;
            engine.send(Message::setScrollbackLimit, limit);
            break;
        default:
            print("abcdefghijklmnopqrstuvwxyz"); // wraps
            break;
        }
        if (pick(3) != 0)
            continue;
        snapshotAndApply();
        ASSERT_EQ(documentText(), expectedText()) << context;
        expectCaretAtCursor(context);
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST_F(SnapshotRoundTrip, EmulatorSnapshotsNumberAlternateLinesAfterTheMainOnes)
{
    print("main");
    emulator.setDecMode("1049");
    print("alt");
    screen().markChanged();
    const ScreenSnapshotRef snapshot = emulator.buildSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->mainLines, 1);
    EXPECT_EQ(snapshot->alternateLines, 1);
    // The main screen's line went out when the screens switched: only the alternate one follows.
    ASSERT_EQ(snapshot->blocks.size(), 1u);
    EXPECT_EQ(snapshot->blocks[0].firstLine, 1);
    EXPECT_EQ(snapshot->blocks[0].text, "alt");
    EXPECT_EQ(snapshot->cursorLine, 0);
    EXPECT_EQ(snapshot->cursorOffset, 3);

    // Only the cursor moved: the snapshot is still published, with the cursor beyond the text.
    emulator.moveCursor(1, 8);
    screen().markChanged();
    const ScreenSnapshotRef cursorOnly = emulator.buildSnapshot();
    ASSERT_TRUE(cursorOnly);
    EXPECT_EQ(cursorOnly->cursorOffset, 7);
    // Nothing changed since: nothing is built.
    const size_t sent = host.snapshots.size();
    emulator.emitSnapshot();
    EXPECT_EQ(host.snapshots.size(), sent);
}
