#include "support/EmulatorFixture.h"

#include <QMouseEvent>
#include <functional>
#include <QWheelEvent>

namespace {

// The recording host's view sits at the global origin with cells of 10 x 20 pixels.
QPoint cellPoint(int row, int column)
{
    return QPoint(column * 10 + 5, row * 20 + 5);
}

} // namespace

class MouseTest : public EmulatorFixture
{
public:
    void SetUp() override { start(24, 80); }

    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, int row, int column,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF p = cellPoint(row, column);
        QMouseEvent event(type, p, p, p, button, buttons, modifiers);
        emulator.mouseReport(&event, nullptr, row, column);
    }
    void press(int row, int column, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, b, b, row, column, m);
    }
    void release(int row, int column, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, b, Qt::NoButton, row, column);
    }
    void move(int row, int column, Qt::MouseButtons held = Qt::NoButton)
    {
        mouse(QEvent::MouseMove, Qt::NoButton, held, row, column);
    }
    void wheel(int angle, int row = 0, int column = 0, bool horizontal = false)
    {
        const QPointF p = cellPoint(row, column);
        const QPoint delta = horizontal ? QPoint(angle, 0) : QPoint(0, angle);
        QWheelEvent event(p, p, QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        emulator.mouseReport(nullptr, &event, row, column);
    }
    // Qt's events for a double-click: press, release, double-click, release.
    void doubleClick(int row, int column)
    {
        press(row, column);
        release(row, column);
        mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, row, column);
        release(row, column);
    }
    // What DECRQM answers for each mode, as "mode:value" (1 set, 2 reset).
    QByteArray modeStates(std::initializer_list<int> modes)
    {
        QByteArray states;
        for (int m : modes) {
            host.sent.clear();
            emulator.requestDecMode(m);
            const QByteArray reply = host.sent; // ESC [ ? m ; v $ y
            states += QByteArray::number(m) + ':' + reply.mid(reply.indexOf(';') + 1, 1) + ' ';
        }
        return states.trimmed();
    }
};

TEST_F(MouseTest, TrackingEncodings)
{
    struct Case
    {
        const char* modes;
        std::function<void(MouseTest&)> act;
        QByteArray reply;
    };
    const Case cases[] = {
        // SGR names the released button; the older forms have the one release code 3.
        {"1000;1006", [](MouseTest& t) { t.press(0, 0); t.release(0, 0); }, "\033[<0;1;1M\033[<0;1;1m"},
        {"1000;1006", [](MouseTest& t) { t.press(0, 0, Qt::RightButton); t.release(0, 0, Qt::RightButton); },
         "\033[<2;1;1M\033[<2;1;1m"},
        {"1000;1015", [](MouseTest& t) { t.press(0, 0, Qt::RightButton); t.release(0, 0, Qt::RightButton); },
         "\033[34;1;1M\033[35;1;1M"},
        // Alt is the meta bit (8); Qt's Meta (the Super key) is not.
        {"1000;1006", [](MouseTest& t) { t.press(0, 0, Qt::LeftButton, Qt::AltModifier); }, "\033[<8;1;1M"},
        {"1000;1006", [](MouseTest& t) { t.press(0, 0, Qt::LeftButton, Qt::MetaModifier); }, "\033[<0;1;1M"},
        // A double-click is two clicks, each a press and a release.
        {"1000;1006", [](MouseTest& t) { t.doubleClick(1, 1); }, "\033[<0;2;2M\033[<0;2;2m\033[<0;2;2M\033[<0;2;2m"},
        {"1000", [](MouseTest& t) { t.doubleClick(0, 0); }, QByteArray("\033[M !!\033[M#!!\033[M !!\033[M#!!")},
        // The horizontal wheel is buttons 6 and 7.
        {"1000;1006", [](MouseTest& t) { t.wheel(120, 0, 0, true); t.wheel(-120, 0, 0, true); }, "\033[<66;1;1M\033[<67;1;1M"},
        {"1000", [](MouseTest& t) { t.press(2, 4, Qt::RightButton); }, QByteArray("\033[M\x22\x25\x23")},
        {"1000", [](MouseTest& t) { t.press(0, 300); }, QByteArray("\033[M\x20\xff\x21")},
        {"1000;1005", [](MouseTest& t) { t.press(0, 300); }, "\033[M " + QString(QChar(333)).toUtf8() + "!"},
        {"1000;1015", [](MouseTest& t) { t.press(1, 2, Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier); },
         "\033[53;3;2M"},
        {"9", [](MouseTest& t) { t.press(0, 0); t.release(0, 0); }, QByteArray("\033[M\x20\x21\x21")},
        {"1003;1006", [](MouseTest& t) { t.move(3, 3); t.move(3, 3); t.move(3, 4); },
         "\033[<35;4;4M\033[<35;5;4M"},
        {"1002;1006", [](MouseTest& t) { t.move(3, 3); t.move(3, 4, Qt::LeftButton); }, "\033[<32;5;4M"},
        {"1000;1006", [](MouseTest& t) { t.move(3, 3, Qt::LeftButton); }, ""},
        {"1000;1006", [](MouseTest& t) { t.wheel(120); t.wheel(-120); }, "\033[<64;1;1M\033[<65;1;1M"},
        {"1006", [](MouseTest& t) { t.press(0, 0); }, ""}, // tracking off
    };
    for (const Case& c : cases) {
        emulator.reset(true); // no mouse mode, no remembered motion cell
        emulator.setDecMode(c.modes);
        host.sent.clear();
        c.act(*this);
        EXPECT_EQ(host.sent, c.reply) << c.modes;
    }
}

// xterm keeps one tracking mode and one coordinate encoding: the last one set wins, a reset of
// any tracking mode turns tracking off, and a reset of an encoding only undoes that encoding.
TEST_F(MouseTest, TrackingModesAndEncodingsAreKeptAsXtermKeepsThem)
{
    struct Case
    {
        const char* set;
        const char* reset;
        QByteArray states;
    };
    const Case cases[] = {
        {"1000;1002", "", "9:2 1000:2 1001:2 1002:1 1003:2"},
        {"1002;1003;1000", "", "9:2 1000:1 1001:2 1002:2 1003:2"},
        {"1003", "1000", "9:2 1000:2 1001:2 1002:2 1003:2"},
        {"1000;9", "", "9:1 1000:2 1001:2 1002:2 1003:2"},
    };
    for (const Case& c : cases) {
        emulator.reset(true);
        emulator.setDecMode(c.set);
        emulator.resetDecMode(c.reset);
        EXPECT_EQ(modeStates({9, 1000, 1001, 1002, 1003}), c.states) << c.set << " then reset " << c.reset;
    }
    const Case encodings[] = {
        {"1006;1015", "", "1005:2 1006:2 1015:1"},
        {"1015;1005;1006", "", "1005:2 1006:1 1015:2"},
        {"1006", "1015", "1005:2 1006:1 1015:2"},
        {"1006", "1006", "1005:2 1006:2 1015:2"},
    };
    for (const Case& c : encodings) {
        emulator.reset(true);
        emulator.setDecMode(c.set);
        emulator.resetDecMode(c.reset);
        EXPECT_EQ(modeStates({1005, 1006, 1015}), c.states) << c.set << " then reset " << c.reset;
    }
    // Reports follow: after 1006 then 1015 a click is in the urxvt form.
    emulator.reset(true);
    emulator.setDecMode("1000;1006;1015");
    host.sent.clear();
    press(0, 0);
    EXPECT_EQ(host.sent, "\033[32;1;1M");
}

// The wheel, one notch up and two down: with a tracking mode on it is buttons 4 and 5 on either
// screen; without one it is cursor keys where there is no history to scroll (the alternate
// screen), and nothing on the main screen, whose history the view scrolls.
TEST_F(MouseTest, WheelIsReportedWhileTrackingAndCursorKeysOnlyWithoutHistory)
{
    struct Case
    {
        const char* modes;
        QByteArray reply;
    };
    const Case cases[] = {
        {"", ""},
        {"1", ""},
        {"1049", "\033[A\033[B\033[B"},
        {"1049;1", "\033OA\033OB\033OB"},
        {"1000;1006", "\033[<64;3;2M\033[<65;3;2M"},
        {"1000;1006;1049", "\033[<64;3;2M\033[<65;3;2M"},
        {"1002;1006;1049", "\033[<64;3;2M\033[<65;3;2M"},
        {"1003;1049", "\033[M`#\"\033[Ma#\""},
        {"1000;1015;1049;1", "\033[96;3;2M\033[97;3;2M"},
        // X10 reports presses alone: the wheel stays cursor keys.
        {"9;1049", "\033[A\033[B\033[B"},
    };
    for (const Case& c : cases) {
        emulator.reset(true);
        emulator.resetDecMode("1049");
        emulator.setDecMode(c.modes);
        host.sent.clear();
        wheel(120, 1, 2);
        wheel(-240, 1, 2);
        EXPECT_EQ(host.sent, c.reply) << c.modes;
    }
}

TEST_F(MouseTest, HighlightTrackingEndsWithAHighlightReport)
{
    emulator.setDecMode("1001;1006");
    press(0, 0);
    release(0, 0); // no highlight state yet: the release stays silent
    EXPECT_EQ(host.takeSent(), "\033[<0;1;1M");
    emulator.highlightTracking(1, "3;2;2;5");
    release(9, 6);
    // Moved: the row is kept within the first and last rows.
    EXPECT_EQ(host.takeSent(), "\033[<7;5;2;3;7;10T");
    emulator.highlightTracking(1, "3;2;2;5");
    release(2, 1);
    EXPECT_EQ(host.takeSent(), "\033[<2;3t");
}

TEST_F(MouseTest, LocatorReports)
{
    emulator.setDecMode("1000");
    emulator.requestLocatorPosition();
    EXPECT_EQ(host.takeSent(), "\033[0&w"); // the locator is off

    emulator.enableLocatorReports(2, 2);
    emulator.selectLocatorEvents("1;3");
    press(4, 6);
    EXPECT_EQ(host.takeSent(), "\033[2;4;5;7;0&w");
    press(4, 6); // one shot: the first report switched the locator off
    EXPECT_EQ(host.takeSent().left(3), "\033[M");

    emulator.enableLocatorReports(1, 0);
    emulator.selectLocatorEvents("1;3");
    press(1, 1, Qt::LeftButton, Qt::ControlModifier); // a modifier bypasses the locator
    EXPECT_EQ(host.takeSent().left(3), "\033[M");
    release(1, 1, Qt::RightButton);
    EXPECT_EQ(host.takeSent(), "\033[7;1;2;2;0&w");

    host.pointer = cellPoint(10, 20);
    host.buttons = Qt::MiddleButton;
    emulator.requestLocatorPosition();
    EXPECT_EQ(host.takeSent(), "\033[1;2;11;21;0&w");
}

TEST_F(MouseTest, FilterRectangle)
{
    emulator.enableFilterRectangle("1;1;5;5");
    EXPECT_EQ(host.takeSent(), "\033[0&w"); // locator off

    emulator.enableLocatorReports(1, 0);
    emulator.selectLocatorEvents("0");
    host.pointer = cellPoint(2, 2);
    emulator.enableFilterRectangle(";;5;5"); // empty entries take the pointer's cell
    move(3, 3);
    EXPECT_EQ(host.takeSent(), "");
    move(6, 3);
    EXPECT_EQ(host.takeSent(), "\033[10;0;7;4;0&w");
    move(20, 20); // the rectangle was cleared by leaving it
    EXPECT_EQ(host.takeSent(), "");

    host.pointer = cellPoint(9, 9);
    emulator.enableFilterRectangle("1;1;5;5"); // the pointer is already outside
    EXPECT_EQ(host.takeSent(), "\033[10;0;10;10;0&w");

    emulator.enableFilterRectangle("");
    move(23, 79);
    EXPECT_EQ(host.takeSent(), "");
}
