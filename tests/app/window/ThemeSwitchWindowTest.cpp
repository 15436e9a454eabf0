// Switching the GUI theme while a main window is open: the window's look changes on screen
// and every widget of the window is told.
#include "theme/GuiTheme.h"
#include "app/SuperApplication.h"
#include "support/AppWindowsFixture.h"
#include "support/ShippedThemes.h"

#include <QImage>
#include <QScreen>
#include <QTest>

namespace {

// Counts the theme-change events that reach the watched objects.
class ThemeEventCounter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == ThemeChangeEvent::kType)
            received.insert(watched);
        return false;
    }
    QSet<QObject*> received;
};

QImage screenshot(MainWindow* window)
{
    // Let the new style sheet reach every widget and the window repaint.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

double changedFraction(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1.0;
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            changed += left[x] != right[x];
    }
    return double(changed) / (qint64(a.width()) * a.height());
}

double meanLightness(const QImage& image)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(line[x]);
    }
    return double(sum) / (qint64(image.width()) * image.height());
}

class ThemeSwitchWindowTest : public AppWindowsFixture
{
protected:
    ThemeSwitchWindowTest()
    {
        resetGuiTheme();
        copyShippedThemes(profile);
    }
    ~ThemeSwitchWindowTest() override
    {
        closeAllWindows();
        resetGuiTheme();
        qApp->setStyleSheet(QString());
    }
};

} // namespace

TEST_F(ThemeSwitchWindowTest, SwitchingBetweenDefaultAndDarkVisiblyChangesTheWindow)
{
    app()->setTheme(QStringLiteral("Default"));
    ASSERT_EQ(app()->theme(), QStringLiteral("Default"));
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage light = screenshot(window);

    ThemeEventCounter counter;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    ASSERT_FALSE(widgets.isEmpty());
    for (QWidget* widget : widgets)
        widget->installEventFilter(&counter);
    window->installEventFilter(&counter);

    app()->setTheme(QStringLiteral("Dark"));
    ASSERT_EQ(app()->theme(), QStringLiteral("Dark"));
    const QImage dark = screenshot(window);
    EXPECT_GT(changedFraction(light, dark), 0.3);
    EXPECT_LT(meanLightness(dark) + 60, meanLightness(light));
    EXPECT_EQ(counter.received.size(), widgets.size() + 1);
    EXPECT_TRUE(counter.received.contains(window));

    // Back to the default theme: the window looks as it did.
    counter.received.clear();
    app()->setTheme(QStringLiteral("Default"));
    EXPECT_LT(changedFraction(light, screenshot(window)), 0.01);
    EXPECT_TRUE(counter.received.contains(window));

    // Asking for the current theme again changes nothing and tells nobody.
    counter.received.clear();
    app()->setTheme(QStringLiteral("Default"));
    EXPECT_TRUE(counter.received.isEmpty());
}
