#include "ColourCount.h"
#include "app/SuperApplication.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "widgets/CommandPalette.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"
#include "widgets/MessageBar.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

// A real main window with a message bar over a text area and the command palette open,
// captured from the screen as a person would see it.
TEST_F(AppWindowsFixture, MainWindowShowsTheMessageBarAndThePaletteOverTheView)
{
    profile.writeGlobal(QStringLiteral("velm.actions"), R"({
        "Editor.copyLineDown": {"script": "a => {}"},
        "Editor.findNext": {"script": "a => {}"},
        "Editor.gotoLine": {"script": "a => {}"},
        "velm::zoomIn": {"script": "a => {}"}
    })");
    profile.writeGlobal(QStringLiteral("velm.keymaps"), R"([
        {"normal": "<Ctrl+J>", "action": "Editor.findNext"}
    ])");
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    KitWindow* kit = window->kit(QStringLiteral("Editor"));
    ASSERT_NE(kit, nullptr);
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<MessageBar> bar = new MessageBar;
    auto* text = new QPlainTextEdit(QStringLiteral("int main()\n{\n    return 0;\n}\n"));
    layout->addWidget(bar);
    layout->addWidget(text);
    kit->setCentralWidget(view);
    window->resize(900, 560);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    text->setFocus();
    bar->showMessage({{"id", "changed"}, {"text", "<b>main.cpp</b> was changed on disk."}, {"level", 3},
                      {"buttons", 0x1 | 0x80}, {"userButtons", QStringList{"Reload"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->height() > 0 && bar->height() == bar->sizeHint().height(); }));

    window->showCommandPalette();
    QPointer<CommandPalette> palette = kit->findChild<CommandPalette*>();
    ASSERT_TRUE(palette);
    // The palette empties its edit once on the first turn of the event loop; type after that.
    auto* count = palette->findChild<QLabel*>(QStringLiteral("CountLabel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return count->text() == QLatin1String("4"); }));
    QTest::keyClicks(palette->edit(), QStringLiteral("ed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return count->text() == QLatin1String("3"); }));
    ASSERT_TRUE(palette->isVisible());
    // Let the last repaints reach the display before it is captured.
    QTest::qWait(150);

    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/main-window-palette.png")));

    const QRect paletteArea(palette->mapTo(window, QPoint(0, 0)), palette->size());
    const QRect barArea(bar->mapTo(window, QPoint(0, 0)), bar->size());
    EXPECT_GT(paletteArea.height(), palette->edit()->height());
    EXPECT_GT(colourCount(shot, paletteArea), 4);
    EXPECT_GT(colourCount(shot, barArea), 4);
    // The palette lies over the view, centred in the kit.
    EXPECT_TRUE(QRect(view->mapTo(window, QPoint(0, 0)), view->size()).intersects(paletteArea));
    const int kitCentre = kit->mapTo(window, QPoint(kit->width() / 2, 0)).x();
    EXPECT_NEAR(paletteArea.center().x(), kitCentre, 2);
}
