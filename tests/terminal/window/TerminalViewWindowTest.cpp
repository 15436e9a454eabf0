// A terminal view in a real window running a real shell on a pseudo-terminal: what the shell
// prints appears in the view with its colours, and keys typed into the view reach the shell.
#include "editor/EngineMessages.h"
#include "ShellViewWindow.h"
#include "support/LoopbackSession.h"
#include "support/ShippedThemes.h"
#include "support/TerminalViewSize.h"
#include "support/WaitUntil.h"

#include "terminal/ShellSession.h"
#include "terminal/TerminalView.h"
#include "theme/TextStyle.h"
#include "theme/Theme.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The shipped theme with a cursor colour nothing else on the screen has, so a grab finds the
// drawn cursor. A base of ShellWindow, so that it outlives the view.
struct CursorColourTheme
{
    CursorColourTheme()
    {
        EXPECT_TRUE(theme.load(shippedThemesFolder() + QStringLiteral("/Default/scheme.theme")));
        theme.style("line.caret")->setForeground(QStringLiteral("#ff00ff"));
    }
    Theme theme;
};

class ShellWindow : private CursorColourTheme, public ShellViewWindow
{
public:
    // adjusts: whether the screen follows the view's size (the session's two window options).
    explicit ShellWindow(bool adjusts = true) : ShellViewWindow(QSize(900, 420), 100, adjusts, &theme) {}

    void type(const QString& keys)
    {
        for (const QChar c : keys) {
            if (c == QLatin1Char('\r'))
                QTest::keyClick(view.editor(), Qt::Key_Return);
            else
                QTest::keyClicks(view.editor(), QString(c));
        }
    }

    // How many pixels of the line that holds marker are close to colour.
    int pixelsOfColour(const QImage& image, const QString& marker, const QColor& colour)
    {
        EngineQt* engine = view.editor()->engine();
        const qlonglong position = text().toUtf8().indexOf(marker.toUtf8());
        if (position < 0)
            return 0;
        const QPointF at = engine->LocationFromPosition(SelectionPosition(position));
        const int top = int(at.y());
        const int bottom = std::min(image.height(), top + int(engine->LineHeight()));
        int count = 0;
        for (int y = std::max(0, top); y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40
                    && std::abs(pixel.blue() - colour.blue()) < 40)
                    ++count;
            }
        return count;
    }

    // The rows and columns `stty size` reports inside the shell.
    QSize sttySize() { return shellTerminalSize(view, ++queries); }
    // The rows and columns of cells the view's text area holds whole.
    QSize cellsInView() { return ::cellsInView(view); }

    // The box of the drawn cursor: the pixels of the caret's colour (magenta, set above).
    // Empty when none is drawn.
    QRect cursorBox(const QImage& image)
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.red() > 240 && pixel.green() < 16 && pixel.blue() > 240)
                    box |= QRect(x, y, 1, 1);
            }
        return box;
    }

    // The drawn cursor's box in the first grab that shows it (it blinks); empty when none does.
    QRect drawnCursorBox(const QString& name)
    {
        QRect box;
        processEventsUntil([&] { return !(box = cursorBox(grab(name))).isEmpty(); });
        return box;
    }

    // A point inside the cell a drawn cursor covers: a bar stands at the left edge of its cell,
    // so the point right of it.
    QPointF insideCursorCell(const QRect& box)
    {
        const double cell = view.editor()->engine()->viewStyle().spaceWidth;
        return QPointF(box.width() * 2 < cell ? box.right() + 1.5 : box.center().x() + 0.5, box.center().y() + 0.5);
    }

    // The screen cell (column, row) the drawn cursor covers, or (-1, -1) when none is drawn.
    QPoint drawnCursorCell(const QString& name)
    {
        const QRect box = drawnCursorBox(name);
        if (box.isEmpty())
            return QPoint(-1, -1);
        const QPointF at = insideCursorCell(box);
        return QPoint(view.send(Message::terminalColumnAt, at).toInt(), view.send(Message::terminalRowAt, at).toInt());
    }

    int queries = 0;
};

// A shown view that opened the session a session file in a temporary folder describes. The
// shell's home is that folder, so a developer's own startup files neither slow its start nor
// change what it prints.
struct SessionFileView
{
    explicit SessionFileView(const char* json) : json(json), home(qgetenv("HOME"))
    {
        qputenv("HOME", QFile::encodeName(folder.path()));
    }
    ~SessionFileView() { qputenv("HOME", home); }

    bool open()
    {
        const QString path = folder.filePath(QStringLiteral("test.session"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(json) < 0)
            return false;
        file.close();
        view.resize(900, 420);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        view.bindUrl(path);
        return view.openSession(path);
    }

    const char* json;
    const QByteArray home;
    QTemporaryDir folder;
    TerminalView view;
};

} // namespace

TEST(TerminalViewWindow, TypedCommandRunsInTheShellAndItsOutputShows)
{
    ShellWindow w;
    w.type(QStringLiteral("echo one$((40+2))\r"));
    EXPECT_TRUE(w.shows(QStringLiteral("one42"))) << w.text().toStdString();
    w.grab(QStringLiteral("terminal-echo.png"));
}

TEST(TerminalViewWindow, ReconnectKeepsTheOldScreenAsScrollback)
{
    SessionFileView opened(R"({"session.protocol": "Shell", "session.target": "sh", "session.label": "Local"})");
    ASSERT_TRUE(opened.open());
    TerminalView& view = opened.view;
    EXPECT_EQ(view.title(), QStringLiteral("Local"));
    auto text = [&] { return view.subString(0, view.length()); };
    view.sendText(QStringLiteral("echo before_$((6*7))\r"));
    ASSERT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("before_42")); })) << text().toStdString();

    view.reconnect();
    view.sendText(QStringLiteral("echo after_$((6*7))\r"));
    ASSERT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("after_42")); })) << text().toStdString();
    EXPECT_TRUE(text().contains(QStringLiteral("before_42")));
    EXPECT_LT(text().indexOf(QStringLiteral("before_42")), text().indexOf(QStringLiteral("after_42")));
    EXPECT_TRUE(view.isLoaded());
    view.disconnect();
}

TEST(TerminalViewWindow, ColouredOutputShowsInItsColours)
{
    ShellWindow w;
    ASSERT_TRUE(QDir(w.folder.path()).mkdir(QStringLiteral("blue_folder")));
    w.type(QStringLiteral("ls --color=always; tput setaf 1; echo red_text; tput setaf 2; echo green_text; tput sgr0\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("green_text\n"))) << w.text().toStdString();
    const QImage image = w.grab(QStringLiteral("terminal-colours.png"));
    // Palette colours 1 and 2 and the bold blue of a folder.
    EXPECT_GT(w.pixelsOfColour(image, QStringLiteral("red_text\n"), QColor(0xCD, 0, 0)), 20);
    EXPECT_GT(w.pixelsOfColour(image, QStringLiteral("green_text\n"), QColor(0, 0xCD, 0)), 20);
    EXPECT_EQ(w.pixelsOfColour(image, QStringLiteral("green_text\n"), QColor(0xCD, 0, 0)), 0);
}

TEST(TerminalViewWindow, ScreenTakesTheViewsSizeAndTheShellIsTold)
{
    ShellWindow w;
    for (const QSize window : {QSize(900, 420), QSize(520, 300), QSize(1300, 760), QSize(700, 500)}) {
        const QSize told = resizeAndAskTheShell(w.view, window, w.queries);
        EXPECT_EQ(told, w.cellsInView()) << "window " << window.width() << "x" << window.height();
    }
}

TEST(TerminalViewWindow, ScreenKeepsItsSizeWhenTheSessionDoesNotAdjust)
{
    ShellWindow w(false);
    w.view.resize(520, 300);
    QTest::qWait(200);
    EXPECT_EQ(w.sttySize(), QSize(100, 20));
}

TEST(TerminalViewWindow, LongLinesWrapInsideTheViewAndTheCursorLineStaysInView)
{
    ShellWindow w;
    w.view.resize(520, 300);
    const QSize cells = w.cellsInView();
    ASSERT_TRUE(processEventsUntil([&] { return w.sttySize() == cells; }));
    // Lines far longer than the screen, more of them than it has rows.
    w.type(QStringLiteral("for i in 1 2 3 4 5 6 7 8 9 10 11 12; do printf '%0300d\\n' $i; done; echo \"LONG\"\"DONE\"\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("LONGDONE\n$ "))) << w.text().toStdString();
    constexpr int Horizontal = 1;
    EXPECT_EQ(w.view.send(Message::scrollValue, Horizontal).toInt(), 0);
    EngineQt* engine = w.view.editor()->engine();
    SelectionPosition cursor(w.view.send(Message::terminalCaretPosition).toLongLong());
    const QPointF at = engine->LocationFromPosition(cursor);
    EXPECT_GE(at.y(), 0);
    EXPECT_LE(at.y() + engine->LineHeight(), w.view.editor()->viewport()->height());
    EXPECT_LT(at.x(), w.view.editor()->viewport()->width());
    // The drawn cursor is on the view's last row (the screen's, as the screen is full), right
    // after "$ ".
    const QRect box = w.drawnCursorBox(QStringLiteral("terminal-wrapped.png"));
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(int(box.center().y() / engine->LineHeight()), cells.height() - 1);
    EXPECT_EQ(w.view.send(Message::terminalColumnAt, w.insideCursorCell(box)).toInt(), 2);
}

TEST(TerminalViewWindow, DrawnCursorIsWhereTheProgramPutsIt)
{
    // Each command clears the screen, writes a marker and puts the cursor somewhere; the cell is
    // (column, row) from the screen's top left. Neither the command line nor the folder's name
    // (random letters and digits, echoed by the shell's start) can hold a marker whole.
    struct Case
    {
        const char* command;
        const char* marker;
        QPoint cell;
    };
    const Case cases[] = {
        {"printf '\\e[H\\e[2J\\x4dA\\nE\\nF\\e[2A'; sleep 8\r", "MA\nE\nF", QPoint(1, 0)},
        {"printf '\\e[H\\e[2J\\x4d=B\\e[5;10H'; sleep 8\r", "M=B", QPoint(9, 4)},
        {"printf '\\e[H\\e[2J\\x4d=C\\e[3;7H\\e[6 q'; sleep 8\r", "M=C", QPoint(6, 2)},
    };
    for (const Case& c : cases) {
        ShellWindow w;
        w.type(QString::fromLatin1(c.command));
        ASSERT_TRUE(w.shows(QString::fromLatin1(c.marker))) << w.text().toStdString();
        // The marker may reach the view a snapshot before the cursor's move does (the output
        // read in two parts): wait for the drawn cursor to settle, and report where it was
        // last drawn if it never does.
        QPoint drawn;
        processEventsUntil([&] {
            drawn = w.drawnCursorCell(QStringLiteral("terminal-cursor-%1.png").arg(c.cell.y()));
            return drawn == c.cell;
        });
        EXPECT_EQ(drawn, c.cell) << c.command;
    }
}

TEST(TerminalViewWindow, DrawnCursorFollowsAFullScreenProgram)
{
    ShellWindow w;
    QFile file(w.folder.filePath(QStringLiteral("words.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("alpha\nbravo\ncharlie\n");
    file.close();
    w.type(QStringLiteral("vim -u NONE -i NONE -N words.txt\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("charlie"))) << w.text().toStdString();
    // The program's screen shows below the shell's lines: rows count from its first line.
    EngineQt* engine = w.view.editor()->engine();
    const qlonglong alpha = w.text().toUtf8().indexOf("\nalpha") + 1;
    const QPointF alphaAt = engine->LocationFromPosition(SelectionPosition(alpha)) + QPointF(1, 1);
    const QPoint first(0, w.view.send(Message::terminalRowAt, alphaAt).toInt());
    EXPECT_EQ(w.drawnCursorCell(QStringLiteral("terminal-vim-start.png")), first);
    w.type(QStringLiteral("jjll"));
    ASSERT_TRUE(processEventsUntil([&] { return w.view.send(Message::terminalCaretColumn).toInt() == 2; }));
    EXPECT_EQ(w.drawnCursorCell(QStringLiteral("terminal-vim-moved.png")), first + QPoint(2, 2));
    w.type(QStringLiteral(":q!\r"));
    EXPECT_TRUE(w.shows(QStringLiteral("$ ")));
}

// A full-screen program with its cursor on its first row keeps its last row in view when a key
// is typed: showing the cursor does not scroll the screen's bottom away.
TEST(TerminalViewWindow, TypingKeepsAFullScreenProgramsLastRowInView)
{
    ShellWindow w;
    w.type(QStringLiteral("clear\r"));
    ASSERT_TRUE(processEventsUntil([&] { return w.text() == QStringLiteral("$ "); })) << w.text().toStdString();
    // Nothing answers the key: no new screen comes to put the view back.
    w.type(QStringLiteral("stty -echo; printf '\\e[?1049h\\e[H\\e[2J\\e[999;1H\\x4cAST\\e[H'; sleep 30\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("LAST"))) << w.text().toStdString();
    EngineQt* engine = w.view.editor()->engine();
    auto lastRowInView = [&] {
        const QPointF at = engine->LocationFromPosition(SelectionPosition(w.text().toUtf8().indexOf("LAST")));
        return at.y() >= 0 && at.y() + engine->LineHeight() <= engine->GetTextRectangle().bottom() + 0.5;
    };
    ASSERT_TRUE(processEventsUntil(lastRowInView));
    ASSERT_TRUE(processEventsUntil([&] { return w.view.send(Message::terminalCaretColumn).toInt() == 0; }));
    w.type(QStringLiteral("x"));
    EXPECT_TRUE(lastRowInView()) << "the key scrolled the screen's last row out of view";
}

TEST(TerminalViewWindow, HiddenCursorIsNotDrawn)
{
    ShellWindow w;
    w.type(QStringLiteral("printf '\\e[H\\e[2J\\x4d=H\\e[?25l'; sleep 8\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("M=H"))) << w.text().toStdString();
    // Over more than a blink period: never drawn.
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(w.cursorBox(w.grab(QStringLiteral("terminal-cursor-hidden.png"))).isEmpty());
        QTest::qWait(150);
    }
}

// Once the shell has ended nothing takes keys: no cursor is drawn under "[Session ended]".
TEST(TerminalViewWindow, AnEndedSessionDrawsNoCursor)
{
    ShellWindow w;
    bool drawn = false;
    for (int i = 0; i < 8 && !drawn; ++i) {
        drawn = !w.cursorBox(w.grab(QStringLiteral("terminal-cursor-live.png"))).isEmpty();
        QTest::qWait(150);
    }
    ASSERT_TRUE(drawn) << "a live session shows its cursor";
    w.type(QStringLiteral("exit\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("[Session ended"))) << w.text().toStdString();
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(w.cursorBox(w.grab(QStringLiteral("terminal-cursor-ended.png"))).isEmpty());
        QTest::qWait(150);
    }
}

TEST(TerminalViewWindow, ShiftPageKeysMoveThroughTheHistoryAndSendNothing)
{
    ShellWindow w;
    w.type(QStringLiteral("seq 400\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("400\n$ "))) << w.text().toStdString();
    constexpr int Vertical = 2;
    const auto top = [&] { return w.view.send(Message::scrollValue, Vertical).toLongLong(); };
    const qlonglong bottom = top();
    ASSERT_GT(bottom, 0);
    int writes = 0;
    QObject::connect(&w.view, &TerminalView::write, [&] { ++writes; });
    const QString before = w.text();

    QTest::keyClick(w.view.editor(), Qt::Key_PageUp, Qt::ShiftModifier);
    const qlonglong pageUp = top();
    EXPECT_LT(pageUp, bottom);
    QTest::keyClick(w.view.editor(), Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(top(), 0);
    QTest::keyClick(w.view.editor(), Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_GT(top(), 0);
    QTest::keyClick(w.view.editor(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(top(), bottom);
    QTest::qWait(200);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(w.text(), before);
}

// A shell that ends says so on the screen with its exit status; Disconnect is then off and
// Reconnect brings a new shell. A disconnect by the user shows its end the same way.
TEST(TerminalViewWindow, SessionEndShowsOnTheScreenAndReconnectStartsAgain)
{
    SessionFileView opened(R"({"session.protocol": "Shell", "session.target": "bash"})"); // a shell of the system's list
    ASSERT_TRUE(opened.open());
    TerminalView& view = opened.view;
    EXPECT_EQ(view.title(), QStringLiteral("bash")) << "the shell's name, not the file's";
    auto text = [&] { return view.subString(0, view.length()); };
    view.sendText(QStringLiteral("echo up_$((6*7))\r"));
    ASSERT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("up_42")); })) << text().toStdString();
    EXPECT_TRUE(view.isConnected());

    view.sendText(QStringLiteral("exit 3\r"));
    ASSERT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("[Session ended: exit status 3]")); }))
        << text().toStdString();
    EXPECT_FALSE(view.isConnected());

    view.reconnect();
    EXPECT_TRUE(view.isConnected());
    view.sendText(QStringLiteral("echo again_$((6*7))\r"));
    ASSERT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("again_42")); })) << text().toStdString();

    view.disconnect();
    EXPECT_FALSE(view.isConnected());
    EXPECT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("[Session ended: disconnected]")); }))
        << text().toStdString();
}

// Programs that ask for focus reports (mode 1004) get them without any mouse mode; the bell
// the program rings sounds.
TEST(TerminalViewWindow, FocusReportsAndTheBellReachTheirEnds)
{
    ShellWindow w;
    QSignalSpy bells(&w.view, &TerminalView::bellRung);
    w.type(QStringLiteral("printf 'bell\\a\\n'\r"));
    EXPECT_TRUE(processEventsUntil([&] { return bells.count() == 1; }));

    // cat echoes what arrives as ^[[I and ^[[O (the terminal's echo shows control characters so).
    w.type(QStringLiteral("printf '\\e[?1004h'; echo cat_''reads; cat\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("cat_reads"))) << w.text().toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return w.view.editor()->hasFocus(); }));
    w.view.editor()->clearFocus();
    w.view.editor()->setFocus();
    EXPECT_TRUE(w.shows(QStringLiteral("^[[O^[[I"))) << w.text().toStdString();
    QTest::keyClick(w.view.editor(), Qt::Key_C, Qt::ControlModifier);
}

// A character outside the basic plane (an emoji) typed on the keyboard reaches the program as
// its UTF-8 bytes.
TEST(TerminalViewWindow, EmojiTypedReachesTheProgramAsUtf8)
{
    ShellWindow w;
    w.type(QStringLiteral("echo read_''waits; read -r x; printf 'hex:%s:end\\n' \"$(printf %s \"$x\" | od -An -tx1 | tr -d ' \\n')\"\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("read_waits"))) << w.text().toStdString();
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    for (int key : {0, int(Qt::Key_unknown)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, emoji);
        QApplication::sendEvent(w.view.editor(), &press);
    }
    QTest::keyClick(w.view.editor(), Qt::Key_Return);
    EXPECT_TRUE(w.shows(QStringLiteral("hex:f09f9880f09f9880:end"))) << w.text().toStdString();
}

namespace {

// The text area's pixels as the X server shows them now, not as a fresh paint would draw them.
QImage shownOnScreen(TerminalView& view)
{
    QWidget* viewport = view.editor()->viewport();
    const QPoint at = viewport->mapTo(viewport->window(), QPoint(0, 0));
    QScreen* screen = viewport->window()->windowHandle()->screen();
    return screen->grabWindow(viewport->window()->winId(), at.x(), at.y(), viewport->width(), viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Clearing the scrollback leaves the screen's rows drawn where they were: a paint right after it
// draws them, and the window then shows them, not rows left blank until something else repaints.
TEST(TerminalViewWindow, ClearScrollbackKeepsTheScreenDrawn)
{
    ShellWindow w;
    // Far more lines than the screen, the cursor hidden so that no blink changes a pixel.
    w.type(QStringLiteral("seq 1 400; printf '\\033[?25l'; echo SEQ''_DONE\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("SEQ_DONE\n$ "))) << w.text().toStdString();
    ASSERT_GT(w.view.scrollbackLines(), 100);
    // The text area as a paint draws it now, with no repaint asked for first.
    QWidget* viewport = w.view.editor()->viewport();
    const auto paintedNow = [&] {
        return w.view.editor()
            ->grab(QRect(viewport->mapTo(w.view.editor(), QPoint(0, 0)), viewport->size()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    QImage before;
    ASSERT_TRUE(processEventsUntil([&] { return (before = paintedNow()) == shownOnScreen(w.view); }));
    before.save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/terminal-before-clear.png"));

    w.view.clearScrollback();
    EXPECT_EQ(w.view.scrollbackLines(), 0);
    const QImage after = paintedNow();
    after.save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/terminal-after-clear.png"));
    EXPECT_TRUE(after == before) << "the screen's rows are drawn where they were";
    EXPECT_TRUE(processEventsUntil([&] { return shownOnScreen(w.view) == before; })) << "and the window shows them";
    EXPECT_TRUE(w.text().contains(QStringLiteral("SEQ_DONE\n$ "))) << w.text().toStdString();
    EXPECT_FALSE(w.text().contains(QStringLiteral("\n100\n")));
}
