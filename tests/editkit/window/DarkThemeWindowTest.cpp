// The dark theme as a person sees it, in a real window: the marks drawn on its dark bars (a
// tab's close cross, the toolbar's icons) stand out from the bars, also when the window was
// open before the switch and its icons were drawn for the light theme.
#include "editkit/ShippedKeysFixture.h"
#include "kit/KitGroup.h"
#include "support/ShippedThemes.h"
#include "theme/GuiTheme.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QAction>
#include <QImage>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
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
