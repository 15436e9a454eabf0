// Heavy output takes the fast paths: whole reads through the sequence table and bound calls,
// runs of printed text, attributes kept as runs until a snapshot takes them. Fed one byte at a
// time through the grammar alone, the same bytes must leave the same screen and the same
// history (text and attribute runs), with snapshots taken at the same byte offsets. Snapshots
// export only the rows that changed: the images a view builds from them must equal those built
// from whole screens.

#include "support/ScreenDump.h"
#include "support/SourceTree.h"
#include "editor/TerminalSnapshot.h"
#include "terminal/AppendedAttributeRuns.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SuperSession.h"

#include "services/JsonSettings.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class QuietSession : public SuperSession
{
public:
    explicit QuietSession(bool grammarOnly, const char* rows = "6", const char* columns = "20")
        : SuperSession(record(rows, columns), CTerminalConfig::instance())
    {
        inputParser().setGrammarOnly(grammarOnly);
    }
    qint64 send(const QByteArray&, int) override { return 0; }
    void open() override {}
    void close() override {}

private:
    static JsonSettings* record(const char* rows, const char* columns)
    {
        auto* settings = new JsonSettings;
        settings->setUserValue("session.term", "xterm-256color");
        settings->setUserValue("session.charset", "UTF-8");
        settings->setUserValue("window.rows", rows);
        settings->setUserValue("window.columns", columns);
        return settings;
    }
};

// The history of every snapshot so far, as one text and its runs at offsets in that text.
struct History
{
    std::string text;
    std::string runs;

    void add(const ScreenSnapshot& snapshot)
    {
        const int64_t origin = int64_t(text.size());
        text.append(snapshot.historyText.constData(), size_t(snapshot.historyText.size()));
        if (!snapshot.historyRuns)
            return;
        for (const AppendedAttributeRuns::Run run : snapshot.historyRuns->runs())
            runs += std::to_string(origin + run.start) + "-" + std::to_string(origin + run.end) + ":"
                + std::to_string(run.value) + " ";
    }
};

// Feeds bytes in reads of `read` bytes, a snapshot after every `snapshotEvery` bytes (0: only at
// the end); the screen dump and the history afterwards.
std::string feed(const QByteArray& bytes, int read, int snapshotEvery, bool grammarOnly, bool recordedSize = false)
{
    QuietSession session(grammarOnly, recordedSize ? "40" : "6", recordedSize ? "120" : "20");
    TerminalEmulator& emulator = session.terminal();
    History history;
    for (int at = 0; at < bytes.size(); at += read) {
        session.processData(bytes.mid(at, read));
        const int done = std::min(at + read, int(bytes.size()));
        if (snapshotEvery > 0 && done % snapshotEvery == 0) {
            if (const ScreenSnapshotRef snapshot = emulator.buildSnapshot())
                history.add(*snapshot);
        }
    }
    if (const ScreenSnapshotRef snapshot = emulator.buildSnapshot())
        history.add(*snapshot);
    return screenDump(emulator.screen()) + "\nhistory:\n" + history.text + "\nruns: " + history.runs;
}

QByteArray repeated(const QByteArray& unit, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// A colour before every character, over several screens so that rows go to the history.
QByteArray denseCells()
{
    QByteArray out;
    for (int i = 0; i < 400; ++i) {
        out += "\x1b[38;5;" + QByteArray::number(i % 256) + "m\x1b[48;5;" + QByteArray::number((i * 7) % 256) + "m";
        out += char('!' + i % 90);
        if (i % 23 == 22)
            out += "\x1b[0m\r\n";
    }
    return out;
}

QByteArray trueColourCells()
{
    QByteArray out;
    for (int i = 0; i < 300; ++i) {
        out += "\x1b[38;2;" + QByteArray::number(i % 256) + ";" + QByteArray::number(255 - i % 256) + ";7m";
        out += char('a' + i % 26);
        if (i % 17 == 16)
            out += "\x1b[m\r\n";
    }
    return out;
}

// A region scroll, then a line printed at the bottom of the screen that scrolls it into the
// history, `times` times; 32 bytes each, every printed line different.
QByteArray distinctRowsScrolled(int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += "\x1b[m\x1b[2;5r\x1b[5;1H\n\x1b[r\x1b[6;1H\r\nrow" + QByteArray(1, char('A' + i)) + ".";
    return out;
}

// `text` made `size` bytes long with attribute resets, which change nothing on the screen.
QByteArray padded(QByteArray text, int size)
{
    while (size - text.size() >= 6)
        text += "\x1b[m";
    const int left = size - text.size();
    return text + (left == 5 ? "\x1b[00m" : left == 4 ? "\x1b[0m" : left == 3 ? "\x1b[m" : "");
}

// 64 bytes a part: a snapshot finds the top row plain, then a region scroll and a line that
// wraps into the next row between two snapshots; the scroll moved rows, no longer the lines.
QByteArray regionScrolledAndRowWrapped(int times)
{
    QByteArray out = padded("\x1b[H\x1b[2Ja\r\nb\r\nc\r\nd\r\ne\r\nf", 64);
    for (int i = 0; i < times; ++i) {
        const QByteArray letter(1, char('A' + i));
        out += padded("\x1b[1;1H\x1b[2K\x1b[2;1H\x1b[2Ktop " + letter, 64);
        out += padded("\x1b[3;5r\x1b[5;1H\nmoved " + letter + "\x1b[r\x1b[1;1H" + QByteArray(20, letter[0]) + "+", 64);
    }
    return out;
}

struct FeedCase
{
    const char* name;
    QByteArray bytes;
};

// Output shapes that take the fast paths, each over several screens of a 6x20 terminal.
std::vector<FeedCase> feedCases()
{
    return {
        {"dense cells", denseCells()},
        {"true colour cells", trueColourCells()},
        {"attribute runs", repeated("\x1b[0m\x1b[01;34mbuild\x1b[0m  \x1b[01;32mconf\x1b[0m x\r\n"
                                    "\x1b[4mnotes\x1b[24m.txt \x1b[7mmarked\x1b[27m\r\n", 12)},
        {"attributes carried across lines", repeated("\x1b[1;31mred and bold\r\nstill red\x1b[22m\r\nplain?\x1b[m\r\n", 6)},
        {"cursor motion", repeated("\x1b[3;7H*\x1b[1;1H+\x1b[6;20H#\x1b[2;19H@@\x1b[5;1H\x1b[K-", 10)},
        {"unicode", repeated("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e cafe\xcc\x81 \xf0\x9f\x98\x80 a\xcc\x8a\xcc\x81\r\n", 12)},
        {"scrolling", repeated("ok\r\na\r\ndone.\r\n\r\n", 20)},
        {"scrolling region", "\x1b[2;5r\x1b[5;1H" + repeated("region line of text\r\n", 15) + "\x1b[r\x1b[6;1Hstatus\r\n"},
        {"reverse scrolling", "\x1b[2;5r" + repeated("\x1b[2;1H\x1bMline from above", 10) + "\x1b[r\r\n"},
        {"erase and rewrite", repeated("\x1b[H\x1b[J\x1b[2;1H\x1b[2Krow two\x1b[4;1H\x1b[2Krow four\r\n", 8)},
        {"insert and delete", repeated("\x1b[6;1H$ git commit\x1b[5D\x1b[4@more\x1b[3P\x1b[2X\x1b[2C\x1b[1@x\x1b[K\r\n", 8)},
        {"long lines that wrap", repeated("\x1b[32m" + repeated("word ", 13) + "\x1b[m end\r\n", 6)},
        {"wide characters at the right edge", repeated("0123456789012345678\xe4\xb8\xad\xe6\x96\x87\r\n", 8)},
        {"tabs, backspaces and carriage returns", repeated("a\tb\tc\x08\x08x\rY\x1b[1m\tbold\x1b[m\r\n", 8)},
        {"alternate screen", "before\r\n\x1b[?1049h\x1b[H\x1b[41mfull screen\x1b[m\r\n" + repeated("alt\r\n", 8)
                                 + "\x1b[?1049lafter\r\n"},
        {"a wrapped line broken and joined again in the middle",
         repeated("\x1b[2;1H" + repeated("abcdefghij", 3) + "\x1b[2;5Hx\x1b[4;1H\x1b[31m" + repeated("0123456789", 2) + "z\x1b[m\x1b[6;1H\r\n", 6)},
        {"coloured blank rows the cursor leaves and comes back to",
         repeated("\x1b[44m\x1b[2J\x1b[m\x1b[1;1Htop\x1b[5;1H\x1b[2;1Hmid\x1b[6;3Hlow\x1b[3;1H", 5)},
        // 32 bytes a part, so that reads of 64 end just after the screen scrolled.
        {"a region scrolled, then the whole screen into the history",
         "\x1b[m\x1b[m\x1b[m\x1b[H\x1b[2J1\r\n2\r\n3\r\n4\r\n5\r\n6"
             + repeated("\x1b[m\x1b[1;1H\x1b[2;5r\x1b[5;1H\n\x1b[r\x1b[6;1H\n", 6)},
        {"a region scrolled both ways, then the whole screen into the history",
         repeated("\x1b[2;5r\x1b[5;1Hup\r\n\x1b[31mred\x1b[m\r\n\x1b[2;1H\x1bMdown\x1b[3S\x1b[2T\x1b[r\x1b[6;1Hend\r\n\r\n", 6)},
        {"a wrapped line in a region that scrolls",
         repeated("\x1b[H\x1b[2;1H" + repeated("0123456789", 3) + "\x1b[2;6r\x1b[6;1Hnext\r\nmore\x1b[r\x1b[1;1Htop", 5)},
        // 32 bytes a part again, every row distinct: a region scroll and then a scroll of the
        // whole screen into the history between two snapshots, which a reader cannot repeat in
        // the order it applies them.
        {"distinct rows: a region scrolled, then the whole screen into the history",
         "\x1b[m\x1b[m\x1b[m\x1b[H\x1b[2Ja\r\nb\r\nc\r\nd\r\ne\r\nf" + distinctRowsScrolled(8)},
        {"a region scrolled and a row wrapped between two snapshots", regionScrolledAndRowWrapped(6)},
        // Each time the program ends, its shell's line feed leaves the main screen's cursor one
        // empty row lower, and the empty cursor line is not shown above the next full screen.
        {"a full-screen program started again and again from an empty line",
         repeated("\x1b[?1049h\x1b[H\x1b[2Jfull\r\nscreen\x1b[?1049l\n", 9)},
        {"a full-screen program started again and again below a prompt",
         "$ top\r\n" + repeated("\x1b[?1049h\x1b[H\x1b[2J\x1b[7mfull\x1b[m\r\nscreen\x1b[?1049l\n", 9)},
        {"a coloured blank row that text below leaves and joins again",
         repeated("\x1b[H\x1b[2Jtop\x1b[4;1H\x1b[44m\x1b[K\x1b[m\x1b[6;1Hbottom\x1b[1;4H"
                  "\x1b[6;1H\x1b[2K\x1b[1;4H\x1b[6;1Hagain\x1b[1;4H", 4)},
    };
}

} // namespace

TEST(OutputFeedEquality, ReadsAndSnapshotsLeaveTheScreenAndHistoryOfByteByByteFeeding)
{
    const std::vector<FeedCase> cases = feedCases();
    // Snapshots fall at multiples of the read, so both feedings take them at the same bytes.
    const std::pair<int, int> feedings[] = {{4096, 0}, {4096, 4096}, {64, 64}, {7, 7 * 64}, {7, 7}};
    for (const auto& c : cases) {
        for (const auto& [read, snapshotEvery] : feedings) {
            EXPECT_EQ(feed(c.bytes, read, snapshotEvery, false), feed(c.bytes, 1, snapshotEvery, true))
                << c.name << ", reads of " << read << ", snapshots every " << snapshotEvery;
        }
    }
}

TEST(OutputFeedEquality, RecordedProgramsLeaveTheScreenAndHistoryOfByteByByteFeeding)
{
    // Real programs' output at the size it was recorded at; the start of each keeps the test
    // quick under the sanitizers.
    for (const char* name : {"vim", "vim-synchronized", "htop", "tmux", "less"}) {
        QFile file(sourceTreePath(QStringLiteral("bench/terminal/recordings/%1.vt").arg(QLatin1String(name))));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.read(96 * 1024);
        const std::string byteByByte = feed(bytes, 1, 4096, true, true);
        EXPECT_EQ(feed(bytes, 4096, 4096, false, true), byteByByte) << name << ", a snapshot after every read";
        EXPECT_EQ(feed(bytes, 4096 + 7, 0, false, true), feed(bytes, 1, 0, true, true)) << name << ", one snapshot";
    }
}

namespace {

// An image as a view applies it: its text, the attribute of every byte as runs, where it puts
// the screen and the cursor, and how many lines it scrolled away.
std::string imageDump(const TerminalSnapshot& image)
{
    std::string out = image.screenText.toStdString() + "\nruns:";
    if (image.screenAttributes) {
        uint64_t last = 0;
        for (int64_t at = 0; at < image.screenText.size(); ++at) {
            const uint64_t value = image.screenAttributes->ValueAt(at);
            if (at == 0 || value != last)
                out += " " + std::to_string(at) + ":" + std::to_string(value);
            last = value;
        }
    }
    return out + "\nrows " + std::to_string(image.screenRows) + " top " + std::to_string(image.topOffset) + " cursor "
        + std::to_string(image.cursorRow) + "," + std::to_string(image.cursorColumn) + " scrolled "
        + std::to_string(image.scrolledLines);
}

// The images a view gets from a snapshot after every `read` bytes. `whole`: every row of the
// screen is exported again each time, as after a change of the whole screen; otherwise only
// the rows that changed.
std::vector<std::string> viewImages(const QByteArray& bytes, int read, bool whole, bool recordedSize = false)
{
    QuietSession session(false, recordedSize ? "40" : "6", recordedSize ? "120" : "20");
    TerminalEmulator& emulator = session.terminal();
    std::vector<std::string> images;
    QObject::connect(&session, &SuperSession::screenChanged,
                     [&](const TerminalSnapshotRef& image) { images.push_back(imageDump(*image)); });
    for (int at = 0; at < bytes.size(); at += read) {
        session.processData(bytes.mid(at, read));
        if (whole) {
            emulator.mainScreen().markChanged(); // shown above the alternate screen too
            emulator.screen().markChanged();
        }
        else
            emulator.screen().markRowsChanged(); // an image even when nothing changed, as the other side gets
        emulator.emitSnapshot();
    }
    return images;
}

// The images from changed rows equal those from whole screens; the first that differs fails.
void expectImagesFromChangedRows(const char* name, const QByteArray& bytes, int read, bool recordedSize)
{
    const std::vector<std::string> changedRows = viewImages(bytes, read, false, recordedSize);
    const std::vector<std::string> wholeScreens = viewImages(bytes, read, true, recordedSize);
    ASSERT_EQ(changedRows.size(), wholeScreens.size()) << name << ", reads of " << read;
    for (size_t i = 0; i < changedRows.size(); ++i) {
        if (changedRows[i] != wholeScreens[i]) {
            ADD_FAILURE() << name << ", reads of " << read << ", image " << i << ":\n"
                          << changedRows[i] << "\n---- whole screen:\n" << wholeScreens[i];
            return;
        }
    }
}

} // namespace

TEST(OutputFeedEquality, ImagesFromChangedRowsEqualImagesFromWholeScreens)
{
    for (const FeedCase& c : feedCases()) {
        for (const int read : {1, 5, 64, 4096})
            expectImagesFromChangedRows(c.name, c.bytes, read, false);
    }
}

// Full-screen programs scroll regions, switch screens and repaint parts of rows between two
// images; the images built from what changed must still be those of the whole screen.
TEST(OutputFeedEquality, ImagesOfRecordedProgramsFromChangedRowsEqualImagesFromWholeScreens)
{
    for (const char* name : {"vim", "vim-synchronized", "htop", "tmux", "less"}) {
        QFile file(sourceTreePath(QStringLiteral("bench/terminal/recordings/%1.vt").arg(QLatin1String(name))));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.read(64 * 1024);
        for (const int read : {4096, 509})
            expectImagesFromChangedRows(name, bytes, read, true);
    }
}

// The last read of a burst of output is shown: whichever byte the reads end at, the image taken
// after the last one (as the refresh after every read takes it, with no change forced) holds
// the end of the output. A read whose change no image carries would leave the view a screen
// behind until the program writes again, which a shell at its prompt never does.
TEST(OutputFeedEquality, TheImageAfterTheLastReadShowsTheEndOfTheOutput)
{
    // A shell's answer to a command line: the line's echo, the bracketed-paste switches around
    // the command's output, a few screens of lines and the next prompt.
    QByteArray bytes = "seq 90; echo now_$(tput cols)\r\n\x1b[?2004l\r";
    for (int i = 1; i <= 90; ++i)
        bytes += QByteArray::number(i) + "\r\n";
    bytes += "now_20\r\n\x1b[?2004h$ ";
    for (int cut = 1; cut < bytes.size(); ++cut) {
        QuietSession session(false);
        TerminalEmulator& emulator = session.terminal();
        QByteArray shown;
        QObject::connect(&session, &SuperSession::screenChanged,
                         [&](const TerminalSnapshotRef& image) { shown = image->screenText; });
        for (const QByteArray& read : {bytes.left(cut), bytes.mid(cut)}) {
            session.processData(read);
            emulator.emitSnapshot();
        }
        ASSERT_TRUE(shown.endsWith("89\n90\nnow_20\n$ ")) << "reads cut at byte " << cut << ":\n" << shown.toStdString();
    }
}
