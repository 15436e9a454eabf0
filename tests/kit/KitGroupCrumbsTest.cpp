#include "EditorKitFixture.h"
#include "kit/CKitConfig.h"
#include "widgets/AddressBar.h"
#include "widgets/BreadButton.h"
#include "widgets/BreadEdit.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A kit of another kind than the editor: its address bar switches open menus on hover only.
class CommanderWindow : public KitWindow
{
public:
    explicit CommanderWindow(QWidget* parent) : KitWindow(parent) { setObjectName(QStringLiteral("CommanderWindow")); }

protected:
    void initialized() override {}
};

class KitGroupCrumbsTest : public EditorKitFixture
{
protected:
    KitGroupCrumbsTest()
    {
        for (const char* kitName : {"Editor", "Commander"})
            profile.write(QStringLiteral("%1/Configs/ToolBar.config").arg(kitName), R"({"Kit": [{"AddressBar": true}]})");
        QDir root(dir.path());
        root.mkpath("tree/beta");
        root.mkpath("tree/alpha");
        touch("tree/zed.txt");
        touch("tree/apple.txt");
        tree = QDir(dir.filePath("tree")).canonicalPath() + "/";

        setUpWindow();
        bar = group ? group->findChildren<AddressBar*>().value(0) : nullptr;
        if (kit)
            kit->openUrl(tree + "zed.txt", group, true, QStringLiteral("Last"));
    }
    ~KitGroupCrumbsTest() override { BreadEdit::closeCurrentMenu(); }

    void touch(const QString& name)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
    }

    // The crumb of that type whose path is text, once the bar has laid out its crumbs.
    BreadButton* crumb(AddressBar* on, int type, const QString& text)
    {
        BreadButton* found = nullptr;
        const bool laidOut = QTest::qWaitFor([&] {
            for (BreadButton* b : on->edit()->buttons()) {
                if (b->type() == type && on->edit()->text().left(b->endPosition()) == text)
                    found = b;
            }
            return found != nullptr;
        });
        EXPECT_TRUE(laidOut) << "no crumb for " << text.toStdString();
        return found;
    }

    static void click(AddressBar* on, BreadButton* button)
    {
        emit on->edit()->buttonClicked(button, BreadCrumb::ButtonType(button->type()),
                                       on->edit()->text().left(button->endPosition()));
    }
    static void hover(AddressBar* on, BreadButton* button)
    {
        emit on->edit()->buttonHovered(button, BreadCrumb::ButtonType(button->type()),
                                       on->edit()->text().left(button->endPosition()));
    }
    static QStringList texts(const QMenu* menu)
    {
        QStringList list;
        for (QAction* action : menu->actions())
            list << action->text();
        return list;
    }

    QTemporaryDir dir;
    QString tree;
    AddressBar* bar = nullptr;
};

} // namespace

// A crumb's menu lists the folder; an entry chosen in it opens as a new tab after the current.
TEST_F(KitGroupCrumbsTest, ChosenEntryOpensAsAnAddress)
{
    ASSERT_NE(bar, nullptr);
    BreadButton* folder = crumb(bar, BreadCrumb::TextButton, tree);
    ASSERT_NE(folder, nullptr);
    click(bar, folder);
    BreadMenu* menu = BreadEdit::currentMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(BreadEdit::currentMenuButton(), folder);
    EXPECT_EQ(texts(menu), (QStringList{"apple.txt", "zed.txt"}));

    menu->actions().first()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return group->count() == 2; }));
    EXPECT_EQ(group->viewAt(1)->url(), tree + "apple.txt");
    EXPECT_EQ(group->currentView(false), group->viewAt(1));

    // An entry in a folder's submenu opens the same way; texts without a path open nothing.
    BreadButton* arrow = crumb(bar, BreadCrumb::ArrowButton, tree);
    ASSERT_NE(arrow, nullptr);
    click(bar, arrow);
    ASSERT_NE(BreadEdit::currentMenu(), nullptr);
    QMenu* beta = BreadEdit::currentMenu()->actions().at(1)->menu();
    ASSERT_NE(beta, nullptr);
    emit beta->aboutToShow();
    ASSERT_EQ(texts(beta), QStringList{"Empty"});
    beta->actions().first()->trigger();
    QTest::qWait(20);
    EXPECT_EQ(group->count(), 2);
}

// A second click on the crumb of the open menu closes it; the next click opens it again.
TEST_F(KitGroupCrumbsTest, ClickOnTheOpenCrumbClosesItsMenu)
{
    ASSERT_NE(bar, nullptr);
    BreadButton* arrow = crumb(bar, BreadCrumb::ArrowButton, tree);
    ASSERT_NE(arrow, nullptr);
    click(bar, arrow);
    QPointer<BreadMenu> first = BreadEdit::currentMenu();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(texts(first), (QStringList{"alpha", "beta"}));

    click(bar, arrow);
    EXPECT_EQ(BreadEdit::currentMenu(), nullptr);
    EXPECT_EQ(BreadEdit::currentMenuButton(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));

    click(bar, arrow);
    ASSERT_NE(BreadEdit::currentMenu(), nullptr);
    EXPECT_TRUE(BreadEdit::currentMenu()->isVisible());
    EXPECT_EQ(BreadEdit::currentMenuButton(), arrow);
}

// While a menu is open, moving over another crumb switches to that crumb's menu; without an
// open menu, or over the crumb already open, hovering changes nothing.
TEST_F(KitGroupCrumbsTest, HoverSwitchesAnOpenMenu)
{
    ASSERT_NE(bar, nullptr);
    BreadButton* folder = crumb(bar, BreadCrumb::TextButton, tree);
    BreadButton* arrow = crumb(bar, BreadCrumb::ArrowButton, tree);
    ASSERT_TRUE(folder && arrow);

    hover(bar, arrow);
    EXPECT_EQ(BreadEdit::currentMenu(), nullptr);

    click(bar, folder);
    QPointer<BreadMenu> first = BreadEdit::currentMenu();
    ASSERT_FALSE(first.isNull());
    hover(bar, folder);
    EXPECT_EQ(BreadEdit::currentMenu(), first.data());

    hover(bar, arrow);
    BreadMenu* second = BreadEdit::currentMenu();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(BreadEdit::currentMenuButton(), arrow);
    EXPECT_EQ(texts(second), (QStringList{"alpha", "beta"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    // The old menu's release delay does not forget the crumb of the menu now open.
    QTest::qWait(QApplication::doubleClickInterval() + 300);
    EXPECT_EQ(BreadEdit::currentMenuButton(), arrow);
}

// Other kits open no crumb menus on click; a "Commander" kit still switches an open menu.
TEST_F(KitGroupCrumbsTest, OtherKitsOnlySwitchOnHover)
{
    // Its toolbars come from the main window's actions, so it lives in the main window.
    auto* commander = new CommanderWindow(window);
    commander->initialize();
    ASSERT_EQ(commander->kitConfig()->kitName(), "Commander");
    KitGroup* other = commander->groups().value(0);
    ASSERT_NE(other, nullptr);
    AddressBar* otherBar = other->findChildren<AddressBar*>().value(0);
    ASSERT_NE(otherBar, nullptr);
    otherBar->edit()->setPath(tree + "zed.txt", QRegularExpression("[:/\\\\]+"));
    BreadButton* folder = crumb(otherBar, BreadCrumb::TextButton, tree);
    BreadButton* arrow = crumb(otherBar, BreadCrumb::ArrowButton, tree);
    ASSERT_TRUE(folder && arrow);

    click(otherBar, folder);
    EXPECT_EQ(BreadEdit::currentMenu(), nullptr);

    otherBar->buildButtonMenu(folder, tree);
    otherBar->showMenu();
    hover(otherBar, arrow);
    ASSERT_NE(BreadEdit::currentMenu(), nullptr);
    EXPECT_EQ(BreadEdit::currentMenuButton(), arrow);
}
