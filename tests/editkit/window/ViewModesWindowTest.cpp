// The View menu's wrap entries and the hex view, in a shown window with the shipped actions,
// keymaps and menus: what the view shows after each switch, and the check marks beside it.
#include "editkit/ShippedKeysFixture.h"
#include "editkit/ShippedSchemes.h"

#include "services/SuperAction.h"
#include "theme/TextStyle.h"
#include "view/DisplayLines.h"
#include "view/EngineQt.h"
#include "view/ViewStyle.h"
#include "widgets/ScrollBar.h"

#include <QAction>
#include <QFontMetricsF>
#include <QScreen>

#include <cmath>

namespace {

class ViewModesWindowTest : public ShippedKeysFixture
{
protected:
    EngineQt* engine() const { return view()->editor()->engine(); }
    int64_t displayLines() const { return engine()->displayLines().lineCount(); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view()->editor(), key, modifiers);
        QCoreApplication::processEvents();
    }

    // The wrap entry that shows a check mark, once the actions' states are refreshed as a menu
    // does before it opens; empty when none or more than one does.
    QByteArray checkedWrapEntry() const
    {
        QByteArray checked;
        for (const QByteArray id : {"velm::wrapNone", "velm::wrapChar", "velm::wrapWord"}) {
            QAction* action = window->actions()->actionFor(id);
            window->actions()->updateState(action);
            if (action->isChecked())
                checked = checked.isEmpty() ? id : QByteArray("several");
        }
        return checked;
    }

    // What the screen shows of the text area.
    QImage shownTextArea() const
    {
        QWidget* area = view()->editor()->viewport();
        const QImage screen =
            window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        return screen.copy(QRect(area->mapTo(window, QPoint(0, 0)), area->size()));
    }
};

// Glyph ink: clearly darker than every background the default theme paints.
bool ink(const QColor& colour) { return colour.lightness() < 0x90; }

int inkIn(const QImage& image, QRect rect)
{
    rect &= image.rect();
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += ink(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

} // namespace

TEST_F(ViewModesWindowTest, WrapKeysAndMenuSwitchAmongNoneCharactersAndWordsFromAnyState)
{
    QByteArray text;
    for (int line = 0; line < 40; ++line)
        text += QByteArray("words of a long line ").repeated(20) + "\n";
    ASSERT_NE(openView(QStringLiteral("long.txt"), text), nullptr);
    const int64_t documentLines = 41;
    ASSERT_EQ(displayLines(), documentLines);

    enum How { Keys, Menu, HexRoundTrip };
    const struct {
        How how;
        Qt::Key key;
        const char* action;
        int mode;
    } steps[] = {
        {Keys, Qt::Key_2, "velm::wrapWord", 2},
        {Menu, Qt::Key_unknown, "velm::wrapNone", 0},
        {Menu, Qt::Key_unknown, "velm::wrapChar", 1},
        {Keys, Qt::Key_0, "velm::wrapNone", 0},
        {Keys, Qt::Key_2, "velm::wrapWord", 2},
        // The hex view stops wrapping; back in text the wrapping comes back, and the entries
        // switch it as before.
        {HexRoundTrip, Qt::Key_unknown, "velm::wrapWord", 2},
        {Keys, Qt::Key_1, "velm::wrapChar", 1},
        {Menu, Qt::Key_unknown, "velm::wrapNone", 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        if (step.how == Keys) {
            press(step.key, Qt::ControlModifier | Qt::AltModifier);
        } else if (step.how == Menu) {
            window->actions()->actionFor(step.action)->trigger();
        } else {
            window->actions()->actionFor("velm::hexView")->trigger();
            ASSERT_TRUE(view()->isHexMode());
            EXPECT_EQ(int(view()->wrapMode()), 0);
            EXPECT_EQ(checkedWrapEntry(), QByteArray("velm::wrapNone"));
            window->actions()->actionFor("velm::hexView")->trigger();
            ASSERT_FALSE(view()->isHexMode());
        }
        EXPECT_EQ(int(view()->wrapMode()), step.mode);
        EXPECT_EQ(checkedWrapEntry(), QByteArray(step.action));
        // Every long line wraps into several rows once the wrapping has run over the text.
        if (step.mode == 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return displayLines() == documentLines; }, 10000)) << displayLines();
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return displayLines() >= 2 * (documentLines - 1); }, 10000))
                << displayLines();
        }
    }
}

// A text document in the hex view shows fixed rows of 16 bytes, as a binary file does: the
// offset in a margin wide enough for it, the byte cells with blanks between them, then the
// characters; the grammar's colours stay off the byte cells.
TEST_F(ViewModesWindowTest, HexViewOfAJsonDocumentShowsRowsOfSixteenBytes)
{
    ASSERT_NE(ensureShippedScheme(QStringLiteral("JSON"), QStringLiteral("JSON")), nullptr);
    const QByteArray json = "{\n  \"name\": \"demo\",\n  \"list\": [1, 2, 3],\n  \"note\": \"a longer string value "
                            "that runs past two rows of bytes\"\n}\n";
    ASSERT_NE(openView(QStringLiteral("data.json"), json), nullptr);
    ASSERT_EQ(view()->scheme(), QStringLiteral("JSON"));

    window->actions()->actionFor("velm::hexView")->trigger();
    ASSERT_TRUE(view()->isHexMode());
    const int64_t rows = (json.size() + 15) / 16;
    ASSERT_EQ(displayLines(), rows);
    for (int64_t row = 0; row < rows; ++row)
        EXPECT_EQ(engine()->displayLines().lineStart(row), row * 16);

    // The address of the last row fits in the number margin.
    const ViewStyle& style = engine()->viewStyle();
    const TextStyle* numberStyle = style.StyleByName("margin.number");
    ASSERT_NE(numberStyle, nullptr);
    const QString lastAddress = QStringLiteral("%1").arg((rows - 1) * 16, 4, 16, QLatin1Char('0')).toUpper();
    bool numberMargin = false;
    for (const MarginStyle& margin : style.margins) {
        if (margin.kind() != MarginStyle::Number || !margin.IsShown())
            continue;
        numberMargin = true;
        EXPECT_GE(double(margin.width()), QFontMetricsF(numberStyle->font()).horizontalAdvance(lastAddress))
            << "the offset column is cut";
    }
    EXPECT_TRUE(numberMargin);

    // Rows as the screen shows them, the caret moved away so that it covers no cell checked.
    view()->setSelection(json.size(), json.size());
    const double cell = engine()->AverageCharWidth();
    const int height = engine()->LineHeight();
    QImage image;
    int64_t checkedRows = 0;
    const bool drawn = QTest::qWaitFor([&] {
        image = shownTextArea();
        const QPointF first = engine()->LocationFromPosition(SelectionPosition(0));
        return inkIn(image, QRect(int(first.x()), int(first.y()), int(2 * cell), height)) > 0;
    }, 5000);
    ASSERT_TRUE(drawn) << "the bytes were never shown";
    for (int64_t row = 0; row + 1 < rows; ++row) {
        SCOPED_TRACE(row);
        const int top = int((row - engine()->TopLine()) * height);
        if (top + height > image.height())
            break;
        ++checkedRows;
        for (int k = 0; k < 16; ++k) {
            const double left = engine()->LocationFromPosition(SelectionPosition(row * 16 + k)).x();
            const QRect digits(int(std::ceil(left)), top + 1, int(2 * cell) - 1, height - 2);
            EXPECT_GT(inkIn(image, digits), 0) << "byte " << k << " shows no digits";
            // No grammar colour: the digits are drawn in the default text colour, a grey.
            for (int y = digits.top(); y <= digits.bottom(); ++y)
                for (int x = digits.left(); x <= digits.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (ink(c)) {
                        ASSERT_LE(std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}), 24)
                            << "byte " << k << " drawn in colour " << c.name().toStdString();
                    }
                }
            if (k == 0)
                continue;
            // A blank before every byte but the first: at least a space wide, and empty.
            const double previousEnd = engine()->LocationFromPosition(SelectionPosition(row * 16 + k - 1)).x() + 2 * cell;
            EXPECT_GE(left - previousEnd, double(style.spaceWidth) - 1) << "no blank before byte " << k;
            const QRect blank(int(std::ceil(previousEnd)) + 1, top + 1, int(left - previousEnd) - 2, height - 2);
            // Every fourth blank holds the dotted division line, one pixel wide.
            int inkColumns = 0;
            for (int x = blank.left(); x <= blank.right(); ++x)
                inkColumns += inkIn(image, QRect(x, blank.top(), 1, blank.height())) > 0 ? 1 : 0;
            EXPECT_LE(inkColumns, 1) << "the blank before byte " << k << " holds ink";
        }
        // The characters column after the byte cells: sixteen characters, none of them spaces at
        // both ends of row 1 ("  \"name\": \"demo" starts with blanks, so look at any ink).
        const int charactersLeft = int(engine()->TextStart() - engine()->XOffset() + engine()->HexAreaWidth());
        EXPECT_GT(inkIn(image, QRect(charactersLeft, top + 1, int(16 * cell), height - 2)), 0)
            << "no characters column";
        // And nothing between the last byte and the characters column but the division.
        const double lastEnd = engine()->LocationFromPosition(SelectionPosition(row * 16 + 15)).x() + 2 * cell;
        EXPECT_LT(lastEnd, charactersLeft) << "the bytes run into the characters";
    }
    EXPECT_GE(checkedRows, 3);
}

// The status bar follows a switch of the view mode at once, with no move of the caret: in the
// hex view it shows the caret's byte offset and overtype, back in text the line, the column
// and insert where the caret was.
TEST_F(ViewModesWindowTest, TheStatusBarReadsTheCaretAnewOnEnteringAndLeavingTheHexView)
{
    ASSERT_NE(openView(QStringLiteral("notes.txt"), "first line\nsecond line\nthird\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return statusItemText(6) == QLatin1String("INS"); }, 5000))
        << statusItemText(6).toStdString();
    const qlonglong caret = view()->lineStart(1) + 7; // "second |line"
    view()->setSelection(caret, caret);
    ASSERT_TRUE(QTest::qWaitFor([this] { return statusItemText(0) == QLatin1String("Ln 2, Col 8"); }, 5000))
        << statusItemText(0).toStdString();

    const struct
    {
        bool hex;
        const char* position;
        const char* insertState;
    } switches[] = {{true, "Offset 18 (0x12)", "OVR"}, {false, "Ln 2, Col 8", "INS"}};
    for (const auto& to : switches) {
        SCOPED_TRACE(to.position);
        press(Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_EQ(view()->isHexMode(), to.hex);
        EXPECT_TRUE(QTest::qWaitFor([&] { return statusItemText(0) == QLatin1String(to.position); }, 5000))
            << statusItemText(0).toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return statusItemText(6) == QLatin1String(to.insertState); }, 5000))
            << statusItemText(6).toStdString();
    }
    EXPECT_EQ(view()->caretPosition(), caret);
}

// In a group too narrow for a row of bytes and its characters, the hex view scrolls sideways:
// a horizontal bar appears, and at its end the last character of the row is on the screen.
TEST_F(ViewModesWindowTest, TheHexViewScrollsSidewaysInANarrowGroup)
{
    // A binary file opens in the hex view: no line of text ever set the width to scroll over.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    ASSERT_NE(openView(QStringLiteral("bytes.bin"), bytes), nullptr);
    ASSERT_TRUE(view()->isHexMode());
    window->resize(420, 400);
    EngineQt* hex = engine();
    const double rowEnd = hex->HexAreaWidth() + 16 * hex->AverageCharWidth();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->editor()->viewport()->width() < rowEnd; }, 5000))
        << "the group is wide enough for a whole row";

    ASSERT_TRUE(QTest::qWaitFor([&] { return hex->IsScrollBarVisible(1); }, 5000)) << "no horizontal scroll bar";
    ScrollBar* bar = hex->ScrollBarObject(1);
    ASSERT_NE(bar, nullptr);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hex->XOffset() > 0; }, 5000));
    const double textWidth = hex->GetTextRectangle().width();
    EXPECT_LE(rowEnd - hex->XOffset(), textWidth) << "the end of the characters column cannot be scrolled to";
}
