// What the screen shows follows every move of the caret in a real window: after each key or
// click the caret drawn, the highlighted line and the status bar's "Ln, Col" agree with the
// engine's caret. The screen is read back from the X server, so only what was really painted
// counts (a grab of the widget would paint it afresh).
#include "editkit/ShippedKeysFixture.h"
#include "app/SuperApplication.h"
#include "editor/Selection.h"
#include "theme/TextStyle.h"
#include "view/DisplayLines.h"
#include "view/EngineQt.h"
#include "view/ScrollState.h"
#include "widgets/StatusBar.h"
#include "support/ModalDialogCloser.h"
#include "support/PaintCount.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QScreen>
#include <QSignalSpy>

#include <functional>
#include <optional>

namespace {

// What the text area shows, read from the screen.
struct Shown
{
    int caretLines = 0;      // display lines holding a caret's pixels
    int64_t caretLine = -1;  // the first of them
    int caretX = -1;         // the caret's left pixel in the viewport
    int highlightLines = 0;  // display lines filled with the caret line's highlight
    int64_t highlightLine = -1;
    QString status;          // the status bar's "Ln, Col" item
};

class CaretFollowsKeysWindowTest : public ShippedKeysFixture
{
protected:
    EngineQt* engine() const { return view()->editor()->engine(); }
    QWidget* viewport() const { return view()->editor()->viewport(); }

    QColor styleColour(const char* name, bool foreground) const
    {
        const TextStyle* style = engine()->viewStyle().StyleByName(name);
        return style ? (foreground ? style->foreground(0) : style->background(0)) : QColor();
    }

    QString statusText() const
    {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Ln ")) && label->isVisible())
                return label->text();
        }
        return QString();
    }

    // The text area as the X server holds it.
    QImage screen() const
    {
        const QPoint origin = viewport()->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), viewport()->width(), viewport()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    Shown shown() const
    {
        Shown s;
        s.status = statusText();
        const QImage image = screen();
        const double lineHeight = engine()->LineHeight();
        const int64_t top = engine()->TopLine();
        const int textStart = int(engine()->TextStart());
        const QRgb caret = styleColour("line.caret", true).rgb();
        const QRgb highlight = styleColour("line.highlight", false).rgb();
        const int lines = int(image.height() / lineHeight);
        for (int line = 0; line < lines; ++line) {
            const int y0 = int(line * lineHeight);
            const int y1 = int((line + 1) * lineHeight) - 1;
            // A caret is a column of its colour down most of the line; glyphs are never drawn
            // in it (the text colour differs).
            for (int x = textStart; x < image.width(); ++x) {
                int run = 0;
                for (int y = y0; y <= y1; ++y)
                    run += (image.pixel(x, y) & 0xFFFFFF) == (caret & 0xFFFFFF);
                if (run >= int(lineHeight) - 3) {
                    if (s.caretLines++ == 0) {
                        s.caretLine = top + line;
                        s.caretX = x;
                    }
                    break;
                }
            }
            // The highlight fills the line to the text area's right edge, past the short text.
            const int x = image.width() - 4;
            const int y = (y0 + y1) / 2;
            if ((image.pixel(x, y) & 0xFFFFFF) == (highlight & 0xFFFFFF)) {
                if (s.highlightLines++ == 0)
                    s.highlightLine = top + line;
            }
        }
        return s;
    }

    // The display line of the engine's caret, its x in the viewport and the status text for it.
    int64_t caretDisplayLine() const
    {
        return engine()->displayLines().lineFromPosition(engine()->selection().Main().caret);
    }
    int caretX() const
    {
        SelectionPosition caret = engine()->selection().Main().caret;
        return int(engine()->XOfPosition(caret) + engine()->TextStart() - engine()->scrollState().horizontalPosition());
    }
    QString expectedStatus() const
    {
        return QStringLiteral("Ln %1, Col %2").arg(view()->caretLine() + 1).arg(view()->caretColumn() + 1);
    }

    // The columns of a shown line that the caret's colour fills for more than minRun pixels
    // of the line's height (glyphs are drawn in other colours, over a block too).
    std::vector<int> caretColumns(const QImage& image, int line, int minRun) const
    {
        const QRgb caretColour = styleColour("line.caret", true).rgb() & 0xFFFFFF;
        const double lineHeight = engine()->LineHeight();
        const int y0 = int(line * lineHeight);
        const int y1 = int((line + 1) * lineHeight) - 1;
        std::vector<int> columns;
        for (int x = int(engine()->TextStart()); x < image.width(); ++x) {
            int run = 0;
            for (int y = y0; y <= y1; ++y)
                run += (image.pixel(x, y) & 0xFFFFFF) == caretColour;
            if (run > minRun)
                columns.push_back(x);
        }
        return columns;
    }

    // Whether the caret's colour shows on the caret's line alone, in columns that caretLine accepts.
    bool caretAlone(const std::function<bool(const std::vector<int>& columns)>& caretLine) const
    {
        const QImage image = screen();
        const int lines = int(viewport()->height() / engine()->LineHeight());
        for (int line = 0; line < lines; ++line) {
            const std::vector<int> columns = caretColumns(image, line, int(engine()->LineHeight()) / 2);
            const bool ok = line == caretDisplayLine() - engine()->TopLine() ? caretLine(columns) : columns.empty();
            if (!ok)
                return false;
        }
        return true;
    }

    // Command mode's caret as shown: one block in the caret's character cell, and no run of the
    // caret's colour on any other line.
    bool oneBlockAtTheCaret() const
    {
        const int cell = engine()->viewStyle().spaceWidth;
        // The character's strokes leave gaps in the block; all of it lies in the caret's cell.
        return caretAlone([&](const std::vector<int>& columns) {
            return int(columns.size()) >= cell / 2 && columns.front() >= caretX() - 1 && columns.back() <= caretX() + cell + 1;
        });
    }

    // The line caret as shown: a thin column at the caret, on the caret's line alone.
    bool oneLineCaretAtTheCaret() const
    {
        return caretAlone([&](const std::vector<int>& columns) {
            return !columns.empty() && int(columns.size()) <= 3 && std::abs(columns.front() - caretX()) <= 2;
        });
    }

    void saveScreen(const QString& name) const
    {
        if (qEnvironmentVariableIsSet("VELM_SHOT_DIR"))
            screen().save(qEnvironmentVariable("VELM_SHOT_DIR") + "/" + name + ".png");
    }

    bool agrees(const Shown& s) const
    {
        return s.status == expectedStatus() && s.caretLines == 1 && s.caretLine == caretDisplayLine()
            && std::abs(s.caretX - caretX()) <= 2 && s.highlightLines == 1 && s.highlightLine == caretDisplayLine();
    }
};

struct Step
{
    const char* name;
    std::function<void(EngineQt* engine, QWidget* keys, QWidget* viewport)> act;
};

} // namespace

TEST_F(CaretFollowsKeysWindowTest, CaretLineHighlightAndStatusFollowEveryMove)
{
    QByteArray text;
    for (int i = 0; i < 120; ++i)
        text += "line " + QByteArray::number(i) + (i % 3 ? " short" : " a little longer") + "\n";
    ASSERT_NE(openView(QStringLiteral("moves.txt"), text), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->isActiveWindow(); }, 10000));
    QWidget* keys = view()->editor();
    // The shipped light theme: its caret line has a highlight of its own.
    app()->setTheme(QStringLiteral("Default"));
    ASSERT_NE(styleColour("line.highlight", false), engine()->viewStyle().StyleColour("default", false));

    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](EngineQt*, QWidget* keys, QWidget*) { QTest::keyClick(keys, k, m); };
    };
    const Step steps[] = {
        {"Down", key(Qt::Key_Down)},
        {"Down again", key(Qt::Key_Down)},
        {"End", key(Qt::Key_End)},
        {"Ctrl+Right", key(Qt::Key_Right, Qt::ControlModifier)},
        {"Ctrl+Right again", key(Qt::Key_Right, Qt::ControlModifier)},
        {"Page Down", key(Qt::Key_PageDown)},
        {"Up", key(Qt::Key_Up)},
        {"Home", key(Qt::Key_Home)},
        {"Ctrl+Left", key(Qt::Key_Left, Qt::ControlModifier)},
        {"a click on the third line shown",
         [](EngineQt* engine, QWidget*, QWidget* viewport) {
             const double lineHeight = engine->LineHeight();
             const QPoint point(int(engine->TextStart()) + 30, int(2.5 * lineHeight));
             QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
         }},
        {"Page Up", key(Qt::Key_PageUp)},
        {"Ctrl+End", key(Qt::Key_End, Qt::ControlModifier)},
        {"Ctrl+Home", key(Qt::Key_Home, Qt::ControlModifier)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int64_t before = view()->caretPosition();
        step.act(engine(), keys, viewport());
        EXPECT_NE(view()->caretPosition(), before) << "the step moved nothing";
        // The screen catches up within the next turns of the event loop; a blinking caret is
        // drawn again at once after a move, so the wait is for the agreement, not for time.
        Shown s;
        const bool agreed = processEventsUntil([&] { return agrees(s = shown()); });
        EXPECT_TRUE(agreed);
        if (!agreed && qEnvironmentVariableIsSet("VELM_SHOT_DIR"))
            screen().save(qEnvironmentVariable("VELM_SHOT_DIR") + "/" + step.name + ".png");
        EXPECT_EQ(s.status, expectedStatus());
        EXPECT_EQ(s.caretLines, 1);
        EXPECT_EQ(s.caretLine, caretDisplayLine());
        EXPECT_NEAR(s.caretX, caretX(), 2);
        EXPECT_EQ(s.highlightLines, 1);
        EXPECT_EQ(s.highlightLine, caretDisplayLine());
    }
}

// Lines scrolled in one at a time are painted beside the pixels the view moved: the screen then
// equals a paint of the whole view, the fold margin's highlighted block included.
TEST_F(CaretFollowsKeysWindowTest, ScrollingLineByLineShowsWhatAWholePaintShows)
{
    QByteArray text;
    for (int i = 0; i < 60; ++i)
        text += "int f" + QByteArray::number(i) + "(void)\n{\n    return " + QByteArray::number(i) + ";\n}\n";
    ASSERT_NE(openView(QStringLiteral("blocks.c"), text), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->isActiveWindow(); }, 10000));
    QWidget* keys = view()->editor();
    auto wholePaint = [this] { return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    auto screenIsWhole = [&](const char* where) {
        SCOPED_TRACE(where);
        const bool same = processEventsUntil([&] { return screen() == wholePaint(); });
        if (!same && qEnvironmentVariableIsSet("VELM_SHOT_DIR")) {
            screen().save(qEnvironmentVariable("VELM_SHOT_DIR") + "/" + where + "-screen.png");
            wholePaint().save(qEnvironmentVariable("VELM_SHOT_DIR") + "/" + where + "-whole.png");
        }
        EXPECT_TRUE(same);
    };
    const int64_t page = engine()->LinesOnScreen(false);
    while (engine()->TopLine() < 6) {
        QTest::keyClick(keys, Qt::Key_Down);
        QCoreApplication::processEvents();
        ASSERT_LT(caretDisplayLine(), page + 10) << "the view does not follow the caret down";
    }
    screenIsWhole("after scrolling down");
    while (caretDisplayLine() > engine()->TopLine())
        QTest::keyClick(keys, Qt::Key_Up);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(keys, Qt::Key_Up);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(engine()->TopLine(), 3);
    screenIsWhole("after scrolling up");
}

// A script moving the caret between two lines out of view repaints nothing; the status bar and
// the caret's highlight requests (pairs, fold block, outline item) still follow it at once, in
// the next turns of the event loop and not with some later paint.
TEST_F(CaretFollowsKeysWindowTest, TheStatusBarFollowsACaretMovedOutOfViewWithoutAPaint)
{
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "f(" + QByteArray::number(i) + ");\n";
    ASSERT_NE(openView(QStringLiteral("far.cpp"), text), nullptr);
    ASSERT_TRUE(processEventsUntil([this] { return statusText() == expectedStatus(); }));
    QSignalSpy pairRequests(view(), &TextView::highlightPairRequested);
    PaintCount counter(viewport());
    // The first move leaves line 1 on screen, which repaints it; the others touch no shown line.
    for (const int line : {200, 250, 210}) {
        SCOPED_TRACE(line);
        const qlonglong at = view()->lineStart(line) + 1;
        counter.paints = 0;
        pairRequests.clear();
        view()->setSelection(at, at);
        ASSERT_EQ(engine()->TopLine(), 0) << "setting the selection is not to scroll";
        // A few passes over the posted events, no waiting: no timer or blink gets to paint.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        EXPECT_EQ(statusText(), QStringLiteral("Ln %1, Col 2").arg(line + 1));
        EXPECT_EQ(pairRequests.count(), 1);
        if (line != 200) {
            EXPECT_EQ(counter.paints, 0) << "the move is to show nothing on screen";
        }
    }
    viewport()->removeEventFilter(&counter);
}

// In command mode the caret is one block on one character, wherever the commands leave it, and
// no block stays behind on a line it left.
TEST_F(CaretFollowsKeysWindowTest, CommandModeShowsOneBlockOnTheCaretsCharacter)
{
    ModalDialogCloser closer; // answers the edited document's save question at the end
    ASSERT_NE(openView(QStringLiteral("modal.txt"), "alpha beta\ngamma delta\nepsilon\nzeta eta theta\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->isActiveWindow(); }, 10000));
    app()->setTheme(QStringLiteral("Default"));
    QWidget* keys = view()->editor();
    QTest::keyClick(keys, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(kit->keyMode(), 1);

    const struct
    {
        const char* keys;
        const char* text;
        int line;   // the caret's line and column after the keys
        int column;
    } steps[] = {
        {"$", "alpha beta\ngamma delta\nepsilon\nzeta eta theta\n", 0, 9},
        {"x", "alpha bet\ngamma delta\nepsilon\nzeta eta theta\n", 0, 8},
        {"j0x", "alpha bet\namma delta\nepsilon\nzeta eta theta\n", 1, 0},
        {"3x", "alpha bet\na delta\nepsilon\nzeta eta theta\n", 1, 0},
        {"jdd", "alpha bet\na delta\nzeta eta theta\n", 2, 0},
        {"$", "alpha bet\na delta\nzeta eta theta\n", 2, 13},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        for (const char c : QByteArray(step.keys)) {
            QTest::keyClicks(keys, QString(QChar(c)));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(text(), QString::fromLatin1(step.text));
        EXPECT_EQ(view()->caretLine(), step.line);
        EXPECT_EQ(view()->caretColumn(), step.column);
        // The blink hides the block for half its period: wait for the block, not for time.
        const bool shown = processEventsUntil([this] { return oneBlockAtTheCaret(); });
        if (!shown)
            saveScreen(QStringLiteral("block-") + step.keys);
        EXPECT_TRUE(shown);
    }
    closeAllWindows(); // while the closer answers the save question
}

// The same commands typed as a person types them, on small documents of their own: the keys
// reach the window as the platform hands them over ("$" as Shift with its text) and take the
// application filter into the command keymap. After each command the text is right and one
// block stands on the caret's character; leaving the mode gives the line caret back. (xdotool
// is not used here: right after a modified key it sometimes reaches a fresh X server's keyboard
// state without its Shift, and "$" arrives as "4", a count.)
TEST_F(CaretFollowsKeysWindowTest, CommandModeKeysTypedOnTheKeyboardEditAndShowOneBlock)
{
    // Every edited document asks whether to save it when the window closes: unanswered, that
    // question would hold the test in its modal loop for good.
    ModalDialogCloser closer;
    ASSERT_NE(openView(QStringLiteral("typed.txt"), "\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->isActiveWindow(); }, 10000));
    app()->setTheme(QStringLiteral("Default"));

    const struct
    {
        const char* name;
        const char* text;
        int line;   // the caret before the keys
        int column;
        const char* keys;
        const char* result;
        int resultLine; // the caret after them
        int resultColumn;
    } cases[] = {
        {"$x deletes the last character", "alpha beta\ngamma\n", 0, 2, "$x", "alpha bet\ngamma\n", 0, 8},
        {"$x on the last line without an end", "one\ntwo", 1, 0, "$x", "one\ntw", 1, 1},
        {"0x deletes the first character", "  indented\nnext\n", 0, 6, "0x", " indented\nnext\n", 0, 0},
        {"3x deletes three", "abcdefg\n", 0, 1, "3x", "aefg\n", 0, 1},
        {"dd deletes the line", "one\ntwo\nthree\n", 1, 1, "dd", "one\nthree\n", 1, 0},
        {"dd on the last line", "first\nsecond\nlast\n", 2, 2, "dd", "first\nsecond\n", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view()->replace(0, view()->length(), QString::fromLatin1(c.text));
        const qlonglong start = view()->lineStart(c.line) + c.column;
        view()->setSelection(start, start);
        QTest::keyClick(window->windowHandle(), Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(processEventsUntil([this] { return kit->keyMode() == 1; })) << "Ctrl+Alt+M did not reach the keymap";
        EXPECT_TRUE(processEventsUntil([this] { return oneBlockAtTheCaret(); })) << "no block before the keys";

        for (const char key : QByteArray(c.keys)) {
            if (key == '$')
                QTest::keyClick(window->windowHandle(), Qt::Key_Dollar, Qt::ShiftModifier);
            else
                QTest::keyClick(window->windowHandle(), key);
        }
        const QString expected = QString::fromLatin1(c.result);
        EXPECT_TRUE(processEventsUntil([&] { return text() == expected; })) << text().toStdString();
        EXPECT_EQ(view()->caretLine(), c.resultLine);
        EXPECT_EQ(view()->caretColumn(), c.resultColumn);
        const bool block = processEventsUntil([this] { return oneBlockAtTheCaret(); });
        if (!block)
            saveScreen(QStringLiteral("typed-block-") + c.name);
        EXPECT_TRUE(block);

        QTest::keyClick(window->windowHandle(), Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(processEventsUntil([this] { return kit->keyMode() == 0; }));
        const bool line = processEventsUntil([this] { return oneLineCaretAtTheCaret(); });
        if (!line)
            saveScreen(QStringLiteral("typed-line-") + c.name);
        EXPECT_TRUE(line) << "the line caret did not come back";
    }
    closeAllWindows(); // while the closer answers the save question
}
