// Wrapped right-to-left paragraphs and lines of mixed scripts in an editor widget in a real
// window on the X server, grabbed and read where the engine says the text is.
#include "PaintedWindow.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/ViewTheme.h"
#include "theme/TextStyle.h"
#include "view/BidiLine.h"
#include "view/DisplayLines.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Hebrew (DejaVu Sans draws it for the monospaced font) and Arabic, words between single spaces.
const std::string HebrewSentence = "ירושלים היא עיר עתיקה בהרי יהודה ובה שכונות רבות ושווקים צבעוניים ";
const std::string ArabicSentence = "القدس مدينة قديمة في جبال فلسطين وفيها أسواق كثيرة ومبان تاريخية جميلة ";

std::string repeated(const std::string& sentence, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += sentence;
    return text;
}

// A window whose text wraps at words.
struct RtlWindow : PaintedWindow
{
    explicit RtlWindow(int width) : PaintedWindow(width) {}
    DisplayLines& lines() { return engine()->displayLines(); }
    void setText(const std::string& text) { PaintedWindow::setText(QByteArray::fromStdString(text)); }
    void wrapWords()
    {
        // The message that sets the mode is named after the column it once set.
        editor->send(Message::setWrapColumn, qlonglong(DisplayLines::WordWrap));
        engine()->SetupWrap();
        for (int steps = 0; engine()->WrapIdleStep() && steps < 100; ++steps) {
        }
    }
    QRect row(int64_t line) { return QRect(0, int(top(line)), 4000, int(engine()->LineHeight())); }
};

// The columns of area that hold glyph pixels: clearly lighter or darker than its background.
std::vector<int> inkColumns(const QImage& image, const QRect& area, const QColor& background)
{
    std::vector<int> columns;
    const QRect inside = area.intersected(image.rect());
    for (int x = inside.left(); x <= inside.right(); ++x)
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            if (qAbs(qGray(image.pixel(x, y)) - qGray(background.rgb())) > 80) {
                columns.push_back(x);
                break;
            }
    return columns;
}

} // namespace

TEST(RightToLeftWindow, WrappedHebrewAndArabicParagraphsBreakBetweenWordsAndFitTheView)
{
    for (const std::string& sentence : {HebrewSentence, ArabicSentence}) {
        for (const int width : {800, 460}) {
            RtlWindow w(width);
            const std::string text = repeated(sentence, 8);
            w.setText(text + "\nend\n");
            w.wrapWords();
            DisplayLines& lines = w.lines();
            const int64_t rows = lines.displayFromDocLine(1);
            ASSERT_GT(rows, 3) << width;
            const double wrapRight = w.engine()->TextStart() + lines.wrapWidth();
            const QImage image = w.grab();
            for (int64_t line = 0; line < rows; ++line) {
                const int64_t start = lines.lineStart(line);
                const int64_t end = lines.lineStart(line + 1);
                const std::string context = std::to_string(width) + " px, row " + std::to_string(line) + ": "
                    + text.substr(size_t(start), size_t(end - start));
                // Every row but the last ends after the blank that ends its last word.
                if (line + 1 < rows) {
                    EXPECT_EQ(text[size_t(end - 1)], ' ') << context;
                }
                const std::shared_ptr<const BidiLine> whole = lines.bidiLine(line);
                ASSERT_TRUE(whole) << context;
                // The blank after the last word may hang past the edge, as on any wrapped row.
                const int64_t textEnd = text[size_t(end - 1)] == ' ' ? end - 1 : end;
                double right = 0;
                for (const auto& piece : whole->spans(start, textEnd))
                    right = std::max(right, piece.second);
                EXPECT_LE(right, lines.wrapWidth()) << context;
                // What is drawn lies within the view, and the row's first word, at its right
                // end, is drawn there.
                const std::vector<int> ink = inkColumns(image, w.row(line), ViewTheme::lineBackground(0));
                ASSERT_FALSE(ink.empty()) << context;
                EXPECT_GE(ink.front(), int(w.engine()->TextStart()) - 1) << context;
                EXPECT_LE(ink.back(), int(wrapRight) + 1) << context;
                EXPECT_LT(image.width() - 1 - ink.back(), image.width()) << context;
                const double startX = w.x(start);
                EXPECT_LE(startX, wrapRight + 1) << context;
                EXPECT_GE(ink.back(), int(startX) - 4) << context << ": the row's start is not drawn";
            }
        }
    }
}

TEST(RightToLeftWindow, ALineWithAHebrewNameKeepsTheGridOfItsNeighbours)
{
    // The shipped themes ask for a family that fontconfig resolves per script: for Latin text a
    // monospaced font, for Hebrew another. Unpinned here, as on a user's machine.
    const QStringList pinned = QFont::substitutes(QStringLiteral("Consolas"));
    QFont::removeSubstitutions(QStringLiteral("Consolas"));
    {
        RtlWindow w(800);
        w.theme.theme()->style("text.default")->setFamily(QStringLiteral("Consolas"));
        w.editor->send(Message::setTheme, QVariant::fromValue(ThemeRef{w.theme.theme()}));
        w.setText("[00:02] dana: shalom 123\n[00:02] דנה: shalom 123\n[00:03] ron: boker 456\n");
        const QImage image = w.grab();
        const int left = int(w.engine()->TextStart());
        const int height = int(w.engine()->LineHeight());
        // "[00:02] " and ": shalom 123" stand in the same pixels on the first two lines.
        const int prefix = int(w.x(8)) - left;
        EXPECT_EQ(image.copy(left, int(w.top(0)), prefix, height), image.copy(left, int(w.top(1)), prefix, height))
            << "the line with a Hebrew name starts otherwise";
        // The Latin text after the name keeps the cells of the view's font.
        const int64_t tail = int64_t(std::string("[00:02] dana").size());
        const int64_t mixedTail = 25 + int64_t(std::string("[00:02] דנה").size());
        EXPECT_EQ(int(w.x(mixedTail + 12) - w.x(mixedTail)), int(w.x(tail + 12) - w.x(tail)))
            << "the digits after the Hebrew name come from another font";
    }
    QFont::insertSubstitutions(QStringLiteral("Consolas"), pinned);
}
