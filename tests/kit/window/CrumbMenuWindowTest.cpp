#include "../KitStubs.h"
#include "app/SuperApplication.h"
#include "kit/KitGroup.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "widgets/AddressBar.h"
#include "widgets/BreadButton.h"
#include "widgets/BreadEdit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

class CrumbMenuWindowTest : public AppWindowsFixture
{
protected:
    CrumbMenuWindowTest()
    {
        registerKitStubs();
        profile.write(QStringLiteral("Editor/Configs/ToolBar.config"), R"({"Kit": [{"AddressBar": true}]})");
        QDir(dir.path()).mkpath("tree/sub");
        QFile file(dir.filePath("tree/note.txt"));
        file.open(QIODevice::WriteOnly);
        tree = QDir(dir.filePath("tree")).canonicalPath() + "/";
    }
    ~CrumbMenuWindowTest() override { BreadEdit::closeCurrentMenu(); }

    BreadButton* crumb(BreadEdit* edit, int type, const QString& text) const
    {
        for (BreadButton* b : edit->buttons()) {
            if (b->type() == type && edit->text().left(b->endPosition()) == text)
                return b;
        }
        return nullptr;
    }
    static QPoint centreOf(BreadEdit* edit, BreadButton* button)
    {
        return QPoint(edit->buttonPosition(button).x() + button->currentWidth() / 2, edit->height() / 2);
    }

    QTemporaryDir dir;
    QString tree;
};

} // namespace

// With the pointer: a click on an arrow crumb drops its folder menu down; moving over the crumb
// beside it (while the menu holds the pointer) switches to that crumb's file menu, and clicking
// a file there opens it in a new tab.
TEST_F(CrumbMenuWindowTest, PointerOpensSwitchesAndChoosesFromCrumbMenus)
{
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    KitWindow* kit = window->kit(QStringLiteral("Editor"));
    KitGroup* group = kit->groups().value(0);
    ASSERT_NE(group, nullptr);
    kit->openUrl(tree + "other.txt", group, true, QStringLiteral("Last"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    AddressBar* bar = group->findChildren<AddressBar*>().value(0);
    ASSERT_NE(bar, nullptr);
    BreadEdit* edit = bar->edit();
    BreadButton* arrow = nullptr;
    BreadButton* folder = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        arrow = crumb(edit, BreadCrumb::ArrowButton, tree);
        folder = crumb(edit, BreadCrumb::TextButton, tree);
        return arrow && folder && edit->buttonPosition(arrow).x() > 0;
    }));

    QTest::mouseMove(edit, centreOf(edit, arrow));
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, centreOf(edit, arrow));
    ASSERT_TRUE(QTest::qWaitFor([] { return BreadEdit::currentMenu() && BreadEdit::currentMenu()->isVisible(); }));
    EXPECT_EQ(BreadEdit::currentMenuButton(), arrow);
    EXPECT_EQ(BreadEdit::currentMenu()->actions().size(), 1);

    // The pointer goes over the other crumb once the open menu is on screen and holds the
    // pointer; on a busy display the first move can come before that, so it is repeated.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(BreadEdit::currentMenu()));
    int nudge = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QTest::mouseMove(edit, centreOf(edit, folder) + QPoint(nudge++ % 3, 0));
        QTest::qWait(20);
        return BreadEdit::currentMenuButton() == folder;
    }));
    BreadMenu* files = BreadEdit::currentMenu();
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(files));
    ASSERT_EQ(files->actions().size(), 1);
    EXPECT_EQ(files->actions().first()->text(), "note.txt");

    QTest::mouseClick(files, Qt::LeftButton, Qt::NoModifier, files->actionGeometry(files->actions().first()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return group->count() == 2; }));
    EXPECT_EQ(group->viewAt(1)->url(), tree + "note.txt");
}
