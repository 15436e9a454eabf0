// The dark theme as a person sees it, in a real window: the marks drawn on its dark bars (a
// tab's close cross, the toolbar's icons) stand out from the bars, also when the window was
// open before the switch and its icons were drawn for the light theme; the text area keeps no
// light line of the light theme, and the match found stands out in either theme. Every theme
// shows the toolbars, buttons and panes of the default one, and its dialogs are dark too.
#include "editkit/ShippedKeysFixture.h"
#include "kit/KitGroup.h"
#include "services/SuperAction.h"
#include "support/ShippedThemes.h"
#include "theme/GuiTheme.h"
#include "editor/Selection.h"
#include "view/EngineQt.h"
#include "view/ViewStyle.h"
#include "widgets/BreadEdit.h"
#include "widgets/LineEdit.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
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

namespace {

// What a person finds in the window's bars and docks: every shown button, edit and label of a
// toolbar or the status bar, and every shown toolbar and dock, named by its class and what it
// says. Items a toolbar has no room for are hidden behind its "more" button and not listed.
QStringList shownParts(QWidget* top)
{
    QStringList parts;
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        const bool container = qobject_cast<QToolBar*>(widget) || qobject_cast<QDockWidget*>(widget);
        bool inBar = container;
        for (QWidget* up = widget->parentWidget(); up && !inBar; up = up->parentWidget())
            inBar = qobject_cast<QToolBar*>(up) || qobject_cast<QStatusBar*>(up);
        if (!inBar)
            continue;
        QString what;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            what = button->toolTip() + QLatin1Char('|') + button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            what = label->text();
        else if (!container && !qobject_cast<QLineEdit*>(widget))
            continue;
        parts << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(widget->metaObject()->className()),
                                               widget->objectName(), what);
    }
    parts.sort();
    return parts;
}

// Whether every address bar has laid its crumbs out: each does so a moment after a change of
// style or size, through single-shot timers of its own.
bool addressBarsLaidOut(QWidget* top)
{
    for (BreadEdit* edit : top->findChildren<BreadEdit*>()) {
        for (QTimer* timer : edit->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (timer->isSingleShot() && timer->isActive())
                return false;
        }
    }
    return true;
}

} // namespace

// Each shipped theme shows what the default one shows, window width after window width, with
// one group and with two: no toolbar item moves behind the "more" button in one theme only,
// and that button, where a group needs it, stands out from the dark bar.
TEST_F(DarkThemeWindowTest, EveryThemeShowsTheToolbarsButtonsAndPanesOfTheDefaultOne)
{
    app()->setTheme(QStringLiteral("Default"));
    ASSERT_NE(openView(QStringLiteral("one.txt"), "one\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QStringList themes = app()->themes();
    ASSERT_TRUE(themes.contains(QStringLiteral("Default")));
    ASSERT_GE(themes.size(), 2);

    bool addressBarSeen = false;
    bool moreButtonSeen = false;
    for (const bool split : {false, true}) {
        if (split) {
            window->actions()->actionFor("velm::splitRight")->trigger();
            ASSERT_TRUE(QTest::qWaitFor([this] { return kit->findChildren<KitGroup*>().size() == 2; }, 5000));
        }
        for (const int width : {700, 900, 1100, 1400}) {
            window->resize(width, 600);
            QMap<QString, QStringList> shown;
            for (const QString& theme : themes) {
                app()->setTheme(theme);
                settle();
                ASSERT_TRUE(QTest::qWaitFor([this] { return addressBarsLaidOut(window); }, 5000));
                settle();
                shown[theme] = shownParts(window);
                if (theme != QLatin1String("Dark"))
                    continue;
                for (auto* more : window->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
                    if (!more->isVisible())
                        continue;
                    moreButtonSeen = true;
                    const auto [background, brightest] = backgroundAndBrightest(more);
                    EXPECT_GT(brightest - background, 100) << "the more button hides in the dark bar";
                }
            }
            addressBarSeen |= shown.value(QStringLiteral("Default")).filter(QStringLiteral("BreadEdit")).size() > 0;
            for (const QString& theme : themes) {
                SCOPED_TRACE(QStringLiteral("%1, %2 px, %3").arg(theme).arg(width).arg(split ? "split" : "one group").toStdString());
                const QStringList& reference = shown.value(QStringLiteral("Default"));
                const QStringList& parts = shown.value(theme);
                QStringList missing;
                QStringList extra;
                for (const QString& part : reference)
                    if (!parts.contains(part))
                        missing << part;
                for (const QString& part : parts)
                    if (!reference.contains(part))
                        extra << part;
                EXPECT_TRUE(missing.isEmpty() && extra.isEmpty())
                    << "missing: " << missing.join(QStringLiteral("; ")).toStdString()
                    << "\nextra: " << extra.join(QStringLiteral("; ")).toStdString();
            }
        }
    }
    // Every button of a toolbar says what it does.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        bool inToolBar = false;
        for (QWidget* up = button->parentWidget(); up && !inToolBar; up = up->parentWidget())
            inToolBar = qobject_cast<QToolBar*>(up);
        if (inToolBar && button->isVisible()) {
            EXPECT_FALSE(button->toolTip().isEmpty())
                << button->metaObject()->className() << " " << button->objectName().toStdString() << " "
                << button->text().toStdString() << " has no tooltip";
        }
    }
    EXPECT_TRUE(addressBarSeen) << "no width showed the address bar";
    EXPECT_TRUE(moreButtonSeen) << "no width needed the more button";
}

// The question before closing a modified document is drawn in the dark theme's colours, as
// every other dialog, not in the light ones.
TEST_F(DarkThemeWindowTest, TheSaveQuestionFollowsTheDarkTheme)
{
    app()->setTheme(QStringLiteral("Default"));
    ASSERT_NE(openView(QStringLiteral("one.txt"), "one\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    app()->setTheme(QStringLiteral("Dark"));
    settle();
    view()->insert(0, QStringLiteral("changed "));
    ASSERT_TRUE(view()->isModified());

    int background = -1;
    QString buttons;
    int ticksShown = 0;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A few ticks after it appears, so that the screen shows it drawn.
        if (!box || !box->isVisible() || ++ticksShown < 5)
            return;
        const QImage shot = box->screen()->grabWindow(box->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<int> levels;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                levels.push_back(qGray(shot.pixel(x, y)));
        std::sort(levels.begin(), levels.end());
        background = levels.empty() ? -1 : levels[levels.size() / 2];
        for (QAbstractButton* button : box->buttons())
            buttons += button->text() + QLatin1Char(' ');
        box->button(QMessageBox::Cancel)->click();
    });
    driver.start();
    EXPECT_FALSE(view()->maybeSave()) << "Cancel keeps the document";
    driver.stop();
    view()->undo(); // nothing left to ask about when the window closes
    ASSERT_FALSE(view()->isModified());
    ASSERT_GE(background, 0) << "no question was shown";
    EXPECT_LT(background, 110) << "the question is light in the dark theme; buttons " << buttons.toStdString();
}
