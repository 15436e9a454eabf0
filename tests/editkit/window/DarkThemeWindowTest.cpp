// The dark theme as a person sees it, in a real window: the marks drawn on its dark bars (a
// tab's close cross, the toolbar's icons) stand out from the bars, also when the window was
// open before the switch and its icons were drawn for the light theme; the text area keeps no
// light line of the light theme, and the match found stands out in either theme.
#include "editkit/ShippedKeysFixture.h"
#include "kit/KitGroup.h"
#include "support/ShippedThemes.h"
#include "theme/GuiTheme.h"
#include "editor/Selection.h"
#include "view/EngineQt.h"
#include "view/ViewStyle.h"
#include "widgets/LineEdit.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QAction>
#include <QImage>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The grey levels of a widget's pixels as they are on the screen.
std::vector<int> greyLevelsOnScreen(QWidget* widget)
{
    QWidget* top = widget->window();
    const QImage shot = top->screen()->grabWindow(top->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = QRect(widget->mapTo(top, QPoint()), widget->size()).intersected(shot.rect());
    std::vector<int> levels;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            levels.push_back(qGray(line[x]));
    }
    return levels;
}

// The level most of the widget shows (its background: a mark covers a small part) and that of
// its brightest pixels, as two numbers; zeros for a widget not on the screen.
std::pair<int, int> backgroundAndBrightest(QWidget* widget)
{
    std::vector<int> levels = greyLevelsOnScreen(widget);
    if (levels.empty())
        return {0, 0};
    std::sort(levels.begin(), levels.end());
    return {levels[levels.size() / 2], levels[levels.size() - 1 - levels.size() / 100]};
}

class DarkThemeWindowTest : public ShippedKeysFixture
{
protected:
    DarkThemeWindowTest()
    {
        resetGuiTheme();
        copyShippedThemes(profile);
    }
    ~DarkThemeWindowTest() override
    {
        closeAllWindows();
        resetGuiTheme();
        qApp->setStyleSheet(QString());
    }

    // Lets the new style sheet reach every widget and the window repaint.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
    }
};

} // namespace

TEST_F(DarkThemeWindowTest, TabCloseButtonsAndToolbarIconsStandOutFromTheDarkBars)
{
    app()->setTheme(QStringLiteral("Default"));
    ASSERT_NE(openView(QStringLiteral("one.txt"), "one\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    TabGroup* tabs = view()->group()->tabGroup();
    ASSERT_EQ(tabs->tabState(0), QStringLiteral("Normal"));
    auto* close = qobject_cast<QToolButton*>(tabs->tabBar()->tabButton(0, QTabBar::RightSide));
    if (!close)
        close = qobject_cast<QToolButton*>(tabs->tabBar()->tabButton(0, QTabBar::LeftSide));
    ASSERT_NE(close, nullptr);
    QToolButton* save = nullptr;
    for (QToolButton* button : window->findChildren<QToolButton*>()) {
        QAction* action = button->defaultAction();
        if (action && qobject_cast<QToolBar*>(button->parentWidget()) && action->text() == QLatin1String("&Save"))
            save = button;
    }
    ASSERT_NE(save, nullptr) << "the Kit toolbar has a Save button";

    app()->setTheme(QStringLiteral("Dark"));
    ASSERT_EQ(app()->theme(), QStringLiteral("Dark"));
    settle();
    for (QWidget* mark : {static_cast<QWidget*>(close), static_cast<QWidget*>(save)}) {
        SCOPED_TRACE(mark->objectName().toStdString() + " " + mark->toolTip().toStdString());
        ASSERT_TRUE(mark->isVisible());
        const auto [background, brightest] = backgroundAndBrightest(mark);
        EXPECT_LT(background, 110) << "the dark theme's bar";
        EXPECT_GT(brightest - background, 100) << "background " << background << ", brightest " << brightest;
    }
}

// Between the gutter and the text lies a blank strip; in the dark theme it is as dark as the
// text's background on every row, with lines and below the last one, not a light line.
TEST_F(DarkThemeWindowTest, NoLightLineSeparatesTheGutterFromTheText)
{
    app()->setTheme(QStringLiteral("Default"));
    ASSERT_NE(openView(QStringLiteral("code.c"), "int main(void)\n{\n\n    return 0;\n}\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    app()->setTheme(QStringLiteral("Dark"));
    ASSERT_EQ(app()->theme(), QStringLiteral("Dark"));
    view()->setSelection(0, 0);
    settle();

    EngineQt* engine = view()->editor()->engine();
    QWidget* area = view()->editor()->viewport();
    const int textStart = int(engine->TextStart());
    const int strip = std::max(1, int(engine->viewStyle().leftMarginWidth));
    const int caretRowBottom = engine->LineHeight();
    QWidget* top = area->window();
    const QImage shot = top->screen()->grabWindow(top->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = area->mapTo(top, QPoint());
    int rows = 0;
    for (int y = caretRowBottom + 1; y < area->height() - 1; ++y) {
        for (int x = textStart - strip; x < textStart; ++x) {
            const QPoint at = origin + QPoint(x, y);
            ASSERT_TRUE(shot.rect().contains(at));
            const int grey = qGray(shot.pixel(at));
            ASSERT_LT(grey, 90) << "a light pixel at x " << x << ", y " << y << " of the text area";
        }
        ++rows;
    }
    EXPECT_GT(rows, 100);
}

namespace {

// How strongly a highlight over the cell rect stands out from the text's background: the
// median distance from background of the pixels one row inside its top and bottom edges,
// where an outline runs and a fill shows, and glyphs hardly reach.
double highlightStrength(const QImage& image, const QRect& rect, const QColor& background)
{
    std::vector<double> distances;
    for (const int y : {rect.top() + 1, rect.bottom() - 1})
        for (int x = rect.left() + 2; x <= rect.right() - 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            const double r = c.red() - background.red();
            const double g = c.green() - background.green();
            const double b = c.blue() - background.blue();
            distances.push_back(std::sqrt(r * r + g * g + b * b));
        }
    if (distances.empty())
        return 0;
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    return distances[distances.size() / 2];
}

} // namespace

// After Find, the match found is drawn stronger than the other matches of the pattern, in
// both themes, while the find field has the focus and once the text has it.
TEST_F(DarkThemeWindowTest, TheMatchFoundStandsOutFromTheOtherMatchesInBothThemes)
{
    ASSERT_NE(openView(QStringLiteral("words.txt"), "alpha beta alpha gamma alpha\n\nend\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const qlonglong starts[] = {0, 11, 23};
    const qlonglong wordLength = 5;
    for (const char* theme : {"Default", "Dark"}) {
        SCOPED_TRACE(theme);
        app()->setTheme(QString::fromLatin1(theme));
        settle();
        view()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return view()->editor()->hasFocus(); }, 5000));
        view()->setSelection(wordLength, 0); // the first "alpha" selected, the caret before it
        QTest::keyClick(view()->editor(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([this] { return kit->isPaneVisible(QStringLiteral("FindPane")); }, 5000));
        LineEdit* find = kit->searchPane()->editor(SearchPane::FindField);
        ASSERT_TRUE(QTest::qWaitFor([&] { return find->hasFocus(); }, 5000));
        ASSERT_EQ(find->text(), QStringLiteral("alpha"));
        QTest::keyClick(find, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([this] { return view()->selectionStartP(-1) == 11; }, 5000));

        EngineQt* engine = view()->editor()->engine();
        QWidget* area = view()->editor()->viewport();
        const int height = int(engine->LineHeight());
        auto rectOf = [&](qlonglong start) {
            const QPointF left = engine->LocationFromPosition(SelectionPosition(start));
            const QPointF right = engine->LocationFromPosition(SelectionPosition(start + wordLength));
            return QRect(QPoint(int(left.x()) - 1, int(left.y())), QPoint(int(right.x()) + 1, int(left.y()) + height - 1));
        };
        for (const bool textFocused : {false, true}) {
            SCOPED_TRACE(textFocused ? "the text has the focus" : "the find field has the focus");
            if (textFocused) {
                view()->setFocus();
                ASSERT_TRUE(QTest::qWaitFor([this] { return view()->editor()->hasFocus(); }, 5000));
            }
            settle();
            QWidget* top = area->window();
            const QImage shot = top->screen()->grabWindow(top->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage text = shot.copy(QRect(area->mapTo(top, QPoint()), area->size()));
            // The background of the text, far right on the empty line.
            const QPointF emptyLine = engine->LocationFromPosition(SelectionPosition(view()->lineStart(1)));
            const QColor background = text.pixelColor(text.width() - 30, int(emptyLine.y()) + height / 2);
            const double current = highlightStrength(text, rectOf(starts[1]), background);
            for (const qlonglong other : {starts[0], starts[2]}) {
                const double strength = highlightStrength(text, rectOf(other), background);
                EXPECT_GT(strength, 20) << "the other match at " << other << " is not highlighted";
                EXPECT_GT(current, strength * 1.3)
                    << "the match found (" << current << ") against the match at " << other << " (" << strength << ")";
            }
        }
        kit->setPaneVisible(QStringLiteral("FindPane"), false);
    }
}
