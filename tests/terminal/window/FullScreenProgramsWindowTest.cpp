// Full-screen programs in a terminal view in a real window, with a real bash on a
// pseudo-terminal: the screen stands at the top of the view with no history above the
// alternate screen, every row shows after the window grows or shrinks, and clicks reach the
// program as reports of the cell under the pointer, whatever the history holds.
#include "ShellViewWindow.h"
#include "editor/EngineMessages.h"
#include "support/LoopbackSession.h"
#include "support/WaitUntil.h"

#include "terminal/ShellSession.h"
#include "terminal/TerminalView.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ProgramWindow : public ShellViewWindow
{
public:
    ProgramWindow() : ShellViewWindow(QSize(820, 500), 80) {}

    void run(const QString& command) { view.sendText(command + QLatin1Char('\r')); }

    EngineQt* engine() { return view.editor()->engine(); }
    double rowHeight() { return engine()->LineHeight(); }
    double cellWidth() { return engine()->viewStyle().spaceWidth; }
    int viewportHeight() { return view.editor()->viewport()->height(); }
    // The whole rows of cells the text area holds.
    int rowsInView() { return int(engine()->GetTextRectangle().height() / rowHeight()); }
    // The view's height for rows whole rows and a part of one more.
    int heightForRows(int rows)
    {
        return view.height() - viewportHeight() + int(rows * rowHeight() + rowHeight() / 2);
    }

    // The row of the view (0 at its top) that shows the last occurrence of marker; -1 without one.
    int viewRow(const QString& marker)
    {
        const qlonglong position = text().toUtf8().lastIndexOf(marker.toUtf8());
        if (position < 0)
            return -1;
        const double y = engine()->LocationFromPosition(SelectionPosition(position)).y();
        return int(std::floor(y / rowHeight()));
    }
    // The screen row the program's reports give for a point in the view's row.
    int screenRowOfViewRow(int row)
    {
        return view.send(Message::terminalRowAt, QPointF(cellWidth(), (row + 0.5) * rowHeight())).toInt();
    }
    // The middle of the view's cell (row, column), in the viewport.
    QPoint cellCentre(int row, int column)
    {
        const double left = engine()->LocationFromPosition(SelectionPosition(0)).x();
        return QPoint(int(left + (column + 0.5) * cellWidth()), int((row + 0.5) * rowHeight()));
    }

    // Whether any pixel of the band [top, bottom) differs from the view's background, read at
    // the bottom right corner, which no row reaches.
    static bool hasInk(const QImage& image, int top, int bottom)
    {
        const QRgb background = image.pixel(image.width() - 2, image.height() - 1);
        for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
            for (int x = 0; x < image.width() - 20; ++x) // clear of the vertical scroll bar
                if (image.pixel(x, y) != background)
                    return true;
        return false;
    }
};

} // namespace

TEST(FullScreenProgramsWindow, AlternateScreenShowsAloneWithNoHistoryAboveIt)
{
    ProgramWindow w;
    w.run(QStringLiteral("seq 50; printf '\\e[?1049h\\e[H\\x4dARK'; sleep 30"));
    ASSERT_TRUE(w.shows(QStringLiteral("MARK"))) << w.text().toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return w.viewRow(QStringLiteral("MARK")) == 0; }))
        << "the alternate screen's first row is on the view's row " << w.viewRow(QStringLiteral("MARK"));
    EXPECT_EQ(w.screenRowOfViewRow(0), 0);
    const QImage image = w.grab(QStringLiteral("alternate-alone.png"));
    const int row = int(w.rowHeight());
    EXPECT_TRUE(ProgramWindow::hasInk(image, 0, row));
    EXPECT_FALSE(ProgramWindow::hasInk(image, row, image.height())) << "a line of the history shows below the screen";
}

TEST(FullScreenProgramsWindow, MainScreenAtTheBottomFillsTheViewWithItsLastRowWhole)
{
    ProgramWindow w;
    w.view.resize(w.view.width(), w.heightForRows(16));
    const int rows = w.rowsInView();
    ASSERT_EQ(rows, 16);
    w.run(QStringLiteral("seq 50; printf 'LA''ST'"));
    ASSERT_TRUE(w.shows(QStringLiteral("LAST$ "))) << w.text().toStdString();
    // The screen's last row, the prompt's, is the view's last whole row, the screen's first
    // the view's first; the half row left over stays empty.
    ASSERT_TRUE(processEventsUntil([&] { return w.viewRow(QStringLiteral("LAST$ ")) == rows - 1; }))
        << "the last row is on the view's row " << w.viewRow(QStringLiteral("LAST$ "));
    EXPECT_EQ(w.screenRowOfViewRow(0), 0);
    EXPECT_EQ(w.viewRow(QStringLiteral("\n50\n")) + 1, rows - 2);
    const QImage image = w.grab(QStringLiteral("main-bottom.png"));
    EXPECT_TRUE(ProgramWindow::hasInk(image, int((rows - 1) * w.rowHeight()), int(rows * w.rowHeight())));
    EXPECT_FALSE(ProgramWindow::hasInk(image, int(rows * w.rowHeight()) + 1, image.height()));
}

// The main screen stands at the view's top with the history above it, as the alternate screen
// does: after the screen is erased (its rows go into the history) the prompt is on the view's
// first row with blank rows below it, and where the history's last line continues on the
// screen's first row, that row is the view's first and the screen's last row is whole.
TEST(FullScreenProgramsWindow, MainScreenStandsAtTheViewsTopWithTheHistoryAboveIt)
{
    struct Case
    {
        const char* name;
        const char* command; // $r is the view's rows
        const char* first;   // the text of the screen's first row
        int lastRow;         // the screen row of "LAST$ "
    };
    const Case cases[] = {
        {"erased", "seq 30; printf '\\e[H\\e[2J\\x46IRST\\nLA''ST'", "FIRST", 1},
        // Three rows of the long line (A..., B..., C...), then r - 3 short ones and the prompt:
        // A's row went into the history, B's is the screen's first.
        {"continued", "seq 30; c=$(tput cols); printf \"%0${c}d\" 0 | tr 0 A; printf \"%0${c}d\" 0 | tr 0 B; "
                      "printf CCC; echo; seq $((r - 3)); printf 'LA''ST'", "BBBB", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramWindow w;
        w.view.resize(w.view.width(), w.heightForRows(16));
        const int rows = w.rowsInView();
        ASSERT_EQ(rows, 16);
        w.run(QStringLiteral("clear; r=%1; ").arg(rows) + QString::fromUtf8(c.command));
        ASSERT_TRUE(w.shows(QStringLiteral("LAST$ "))) << w.text().toStdString();
        const int lastRow = c.lastRow >= 0 ? c.lastRow : rows - 1;
        ASSERT_TRUE(processEventsUntil([&] { return w.viewRow(QStringLiteral("LAST$ ")) == lastRow; }))
            << "the prompt is on the view's row " << w.viewRow(QStringLiteral("LAST$ "));
        EXPECT_EQ(w.viewRow(QString::fromUtf8(c.first)), 0) << "the screen's first row is not the view's";
        for (const int row : {0, 1, rows - 1})
            EXPECT_EQ(w.screenRowOfViewRow(row), row);
        const QImage image = w.grab(QStringLiteral("main-top-%1.png").arg(QString::fromUtf8(c.name)));
        EXPECT_TRUE(ProgramWindow::hasInk(image, 0, int(w.rowHeight())));
        EXPECT_TRUE(ProgramWindow::hasInk(image, int(lastRow * w.rowHeight()), int((lastRow + 1) * w.rowHeight())));
        EXPECT_FALSE(ProgramWindow::hasInk(image, int((lastRow + 1) * w.rowHeight()) + 1, image.height()));
    }
}

// vim's last row (its ruler, which names the lines vim was told) is the view's last whole row
// after every size, growing and shrinking, and its text fills every row above it.
TEST(FullScreenProgramsWindow, VimFillsTheViewAfterEachWindowSize)
{
    ProgramWindow w;
    QFile file(w.folder.filePath(QStringLiteral("lines.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 100; ++i)
        file.write(QByteArray("line") + QByteArray::number(i).rightJustified(3, '0') + '\n');
    file.close();
    w.view.resize(w.view.width(), w.heightForRows(14));
    w.run(QStringLiteral("clear; vim -u NONE -i NONE -N -n '+set laststatus=0 ruler rulerformat=END%{&lines}' lines.txt"));
    for (const int rows : {14, 24, 11, 30}) {
        w.view.resize(w.view.width(), w.heightForRows(rows));
        ASSERT_EQ(w.rowsInView(), rows);
        const QString ruler = QStringLiteral("END%1").arg(rows);
        ASSERT_TRUE(w.shows(ruler)) << "vim was not told " << rows << " rows: " << w.text().toStdString();
        EXPECT_TRUE(processEventsUntil([&] { return w.viewRow(ruler) == rows - 1; }))
            << rows << " rows: vim's last row is on the view's row " << w.viewRow(ruler);
        EXPECT_EQ(w.screenRowOfViewRow(rows - 1), rows - 1);
        // The text above the ruler: lines 1 to rows - 1, the last on the row above the ruler.
        const QString lastLine = QStringLiteral("line%1").arg(rows - 1, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(w.viewRow(QStringLiteral("line001")), 0) << rows << " rows";
        EXPECT_EQ(w.viewRow(lastLine), rows - 2) << rows << " rows";
        const QImage image = w.grab(QStringLiteral("vim-%1-rows.png").arg(rows));
        EXPECT_TRUE(ProgramWindow::hasInk(image, int((rows - 1) * w.rowHeight()), int(rows * w.rowHeight())))
            << rows << " rows: the ruler's row is empty";
    }
    w.run(QStringLiteral("\x1b:q!"));
    EXPECT_TRUE(processEventsUntil([&] { return w.text().endsWith(QStringLiteral("$ ")); }));
}

// Clicks on cells of the view reach the program as reports of those cells: the rows count from
// the screen's first row whatever the history above it holds, on the main and the alternate
// screen, below the last line of text too.
TEST(FullScreenProgramsWindow, ClicksAreReportedForTheCellUnderThePointer)
{
    struct Screen
    {
        const char* name;
        const char* enter; // what the program prints before it reads
    };
    const Screen screens[] = {
        {"main", "\\e[?1000;1006h"},
        {"alternate", "\\e[?1049h\\e[H\\e[?1002;1006h"},
    };
    for (const int history : {0, 40, 5000}) {
        ProgramWindow w;
        // `clear` empties the history too; the lines printed after it are the history.
        w.run(history > 0 ? QStringLiteral("clear; seq %1").arg(history) : QStringLiteral("clear"));
        ASSERT_TRUE(processEventsUntil([&] { return w.text().endsWith(QStringLiteral("$ ")); })) << w.text().toStdString();
        const int rows = w.rowsInView();
        const QPoint cells[] = {{0, 0}, {7, 10}, {60, rows - 1}};
        for (const Screen& screen : screens) {
            // Reads one click (press and release, ending in "m") at a time and prints it with
            // ESC shown as E; leaves the screen and the mode after three.
            w.run(QStringLiteral("stty -icanon -echo; printf '%1'; echo RE''ADY; for i in 1 2 3; do IFS= read -r -d m x; "
                                 "printf '<%s>' \"${x//$'\\e'/E}\"; done; printf '\\e[?1000l\\e[?1002l\\e[?1049l'; stty sane")
                      .arg(QString::fromLatin1(screen.enter)));
            ASSERT_TRUE(w.shows(QStringLiteral("READY\n"))) << w.text().toStdString();
            for (const QPoint& cell : cells) {
                EXPECT_EQ(w.screenRowOfViewRow(cell.y()), cell.y()) << screen.name << " screen, " << history
                                                                    << " lines of history: the view stands off the screen";
                const QPoint at = w.cellCentre(cell.y(), cell.x());
                QTest::mouseClick(w.view.editor()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                const QString report = QStringLiteral("<E[<0;%1;%2ME[<0;%1;%2>").arg(cell.x() + 1).arg(cell.y() + 1);
                EXPECT_TRUE(w.shows(report)) << screen.name << " screen, " << history << " lines of history, cell ("
                                             << cell.y() << ", " << cell.x() << "): " << w.text().right(300).toStdString();
            }
            ASSERT_TRUE(processEventsUntil([&] { return w.text().endsWith(QStringLiteral("$ ")); })) << w.text().toStdString();
        }
    }
}

// vim with the mouse on: a drag selects the rows it passes over, and the selection shows on
// them; the wheel scrolls vim's text (wheel reports), where cursor keys would only move its
// cursor.
TEST(FullScreenProgramsWindow, VimWithTheMouseOnShowsADraggedSelectionAndScrollsByTheWheel)
{
    ProgramWindow w;
    QFile file(w.folder.filePath(QStringLiteral("lines.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 100; ++i)
        file.write("line" + QByteArray::number(i).rightJustified(3, '0') + " of the file\n");
    file.close();
    w.run(QStringLiteral("clear; vim -u NONE -i NONE -N -n '+set mouse=a' lines.txt"));
    ASSERT_TRUE(w.shows(QStringLiteral("line010 of the file"))) << w.text().toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return w.viewRow(QStringLiteral("line001")) == 0; }));
    const int row = int(w.rowHeight());
    const QImage before = w.grab(QStringLiteral("vim-mouse-before.png"));

    QWidget* viewport = w.view.editor()->viewport();
    const QPoint from = w.cellCentre(1, 0);
    const QPoint to = w.cellCentre(3, 3);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {w.cellCentre(2, 2), to}) {
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(w.shows(QStringLiteral("-- VISUAL --"))) << w.text().toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return w.view.send(Message::terminalCaretColumn).toInt() == 3; }));
    const QImage after = w.grab(QStringLiteral("vim-mouse-selection.png"));
    // The two rows the selection covers whole change their background under the text; the row
    // below it does not change.
    const auto changed = [&](int viewRow) {
        int pixels = 0;
        for (int y = viewRow * row; y < (viewRow + 1) * row; ++y)
            for (int x = 0; x < before.width() - 20; ++x)
                pixels += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
        return pixels;
    };
    const int textPixels = int(QStringLiteral("line002 of the file").size() * w.cellWidth() * row);
    EXPECT_GT(changed(1), textPixels / 2);
    EXPECT_GT(changed(2), textPixels / 2);
    EXPECT_EQ(changed(4), 0);

    w.view.sendText(QStringLiteral("\x1b"));
    ASSERT_TRUE(processEventsUntil([&] { return !w.text().contains(QStringLiteral("-- VISUAL --")); }));
    const auto turnWheel = [&](int angle) {
        const QPointF at = w.cellCentre(5, 5);
        QWheelEvent wheel(at, viewport->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    };
    turnWheel(-120);
    EXPECT_TRUE(processEventsUntil([&] { return w.viewRow(QStringLiteral("line001")) != 0; }))
        << "the wheel did not scroll vim's text";
    EXPECT_GT(w.viewRow(QStringLiteral("line010")), -1);
    EXPECT_LT(w.viewRow(QStringLiteral("line010")), 9);
    turnWheel(120);
    EXPECT_TRUE(processEventsUntil([&] { return w.viewRow(QStringLiteral("line001")) == 0; }));
    w.run(QStringLiteral(":q!"));
    EXPECT_TRUE(processEventsUntil([&] { return w.text().endsWith(QStringLiteral("$ ")); }));
}
