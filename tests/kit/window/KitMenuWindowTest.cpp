/*
 * Shows the main window with the editor kit's shipped menus and checks that the Run Tool entry
 * really opens its dialog. The fixture's constructor copies the kit's files into the test's
 * application folder before the test body opens the window. Triggering the entry runs the dialog
 * modally, so a timer started beforehand has to find the dialog, note that it is visible and
 * reject it.
 */
#include "kit/RunToolDialog.h"
#include "app/SuperApplication.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

namespace {

// The program's window with the shipped editor menus, shown under a real display.
class KitMenuWindowTest : public AppWindowsFixture
{
protected:
    KitMenuWindowTest()
    {
        // The build puts each kit's folder beside "Global"; the test's application folder
        // gets a copy.
        const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/Editor");
        QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            // The relative path keeps the subfolders: shipped Editor/Configs/Menu.config lands in
            // the test's folder as Editor/Configs/Menu.config.
            const QFileInfo target(profile.path(QStringLiteral("Editor/") + QDir(shipped).relativeFilePath(source)));
            // QFile::copy does not create missing folders, so the target's folder must exist
            // first.
            QDir().mkpath(target.absolutePath());
            QFile::copy(source, target.filePath());
        }
    }
};

TEST_F(KitMenuWindowTest, MenuBarRunsTheRunToolDialogThroughItsAction)
{
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    KitWindow* kit = window->kit(QStringLiteral("Editor"));
    ASSERT_NE(kit, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QMenuBar* bar = kit->menuBar();
    ASSERT_EQ(bar->objectName(), "MenuBar");
    QStringList titles;
    QMenu* tools = nullptr;
    for (QAction* entry : bar->actions()) {
        titles << entry->menu()->title();
        if (entry->menu()->title() == "&Tools")
            tools = entry->menu();
    }
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Selection", "&Search", "&View", "&Tools", "&Help"}));
    ASSERT_NE(tools, nullptr);
    QAction* runTool = nullptr;
    for (QAction* entry : tools->actions()) {
        if (entry->text() == "&Run Tool...")
            runTool = entry;
    }
    ASSERT_NE(runTool, nullptr);

    bool dialogShown = false;
    QTimer timer;
    timer.setInterval(20);
    // The timer repeats, so a tick that comes before the dialog is up does nothing and the next
    // one looks again. Without the reject, trigger() below would not return.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<RunToolDialog*>(QApplication::activeModalWidget())) {
            dialogShown = dialog->isVisible();
            dialog->reject();
        }
    });
    timer.start();
    tools->popup(bar->mapToGlobal(QPoint(0, bar->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
    runTool->trigger();
    EXPECT_TRUE(dialogShown);
    tools->close();
}

} // namespace
