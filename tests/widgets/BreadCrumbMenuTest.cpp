/*
 * Exercises the crumb menus of an address bar against real folders in a temporary directory. A
 * test sets a path, picks a crumb by its type and path prefix, has the bar build that crumb's menu
 * and compares the entries, or then opens, fills, replaces or closes the menu. The bar owns its
 * menus, but the current menu and its crumb are read through static BreadEdit functions, so that
 * state is shared between tests and the fixture clears the menu after each one.
 */
#include "widgets/AddressBar.h"
#include "widgets/BreadButton.h"
#include "widgets/BreadEdit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class BreadCrumbMenuTest : public ::testing::Test
{
protected:
    // Folders and files are created out of alphabetical order, so a listing in creation order
    // would fail. mkpath() makes the parents too, and must run before touch(), because opening a
    // file does not create its folder.
    BreadCrumbMenuTest()
    {
        QDir root(dir.path());
        root.mkpath("tree/beta");
        root.mkpath("tree/Alpha/deep");
        root.mkpath("tree/empty");
        root.mkpath("nofiles/sub");
        touch("tree/zed.txt");
        touch("tree/Apple.txt");
        touch("tree/Alpha/one.txt");
        // Narrower than the 800 pixels of the offscreen screen: a menu pops up where the crumb is,
        // not where the screen's edge pushes it.
        bar.resize(780, 30);
        bar.show();
    }
    ~BreadCrumbMenuTest() override
    {
        // This body runs before the members are destroyed, so the menu goes while the bar, its
        // parent, still lives, and the bar then has no such child left to delete. Deleting null
        // does nothing.
        delete BreadEdit::currentMenu();
    }

    // Creates an empty file, or empties an existing one, at a path relative to the temporary
    // folder. The file closes when the QFile leaves scope.
    void touch(const QString& name)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
    }

    // Lays the crumbs out now rather than from the event loop, so they follow the path at once.
    void setPath(const QString& path)
    {
        bar.edit()->setPath(path, QRegularExpression("/+"));
        bar.edit()->relayout();
    }

    // The crumb of that type whose path is text.
    BreadButton* crumb(int type, const QString& text) const
    {
        for (BreadButton* b : bar.edit()->buttons()) {
            // The end position counts the separator after the crumb, so a folder's text must end
            // in "/": in "/usr/bin" the crumb "usr" ends at 5, giving "/usr/". The arrow behind it
            // has the same end, hence the check of the type. No match gives null.
            if (b->type() == type && bar.edit()->text().left(b->endPosition()) == text)
                return b;
        }
        return nullptr;
    }

    // Separators become "--", so that their position can be compared like that of an entry.
    static QStringList texts(const QMenu* menu)
    {
        QStringList list;
        for (QAction* action : menu->actions())
            list << (action->isSeparator() ? QString("--") : action->text());
        return list;
    }

    QTemporaryDir dir;
    AddressBar bar;
};

TEST_F(BreadCrumbMenuTest, ArrowsListFoldersAndCrumbsListFiles)
{
    const QString tree = dir.filePath("tree") + "/";
    // The file name gives the tree crumb its arrow: a path ending in "tree/" would end with the
    // text crumb, and crumb() would find no arrow there.
    setPath(tree + "zed.txt");
    QMenu* folders = bar.buildButtonMenu(crumb(BreadCrumb::ArrowButton, tree), tree);
    EXPECT_EQ(texts(folders), (QStringList{"Alpha", "beta", "empty"}));
    for (QAction* action : folders->actions()) {
        ASSERT_NE(action->menu(), nullptr);
        EXPECT_TRUE(action->menu()->actions().isEmpty()) << "submenus read their folder when opened";
    }
    // Entries carry canonical paths, so the expectation resolves links as well; the temporary
    // folder may itself lie behind one.
    EXPECT_EQ(folders->actions().at(0)->data().toString(), QDir(dir.filePath("tree/Alpha")).canonicalPath());

    // Building a second menu discards the first, so folders must not be used from here on.
    QMenu* files = bar.buildButtonMenu(crumb(BreadCrumb::TextButton, tree), tree);
    EXPECT_EQ(texts(files), (QStringList{"Apple.txt", "zed.txt"}));
    EXPECT_EQ(files->actions().at(1)->data().toString(), QFileInfo(dir.filePath("tree/zed.txt")).canonicalFilePath());
}

TEST_F(BreadCrumbMenuTest, EmptyListingsSayWhatIsMissing)
{
    const QString tree = dir.filePath("tree") + "/";
    const QString empty = tree + "empty/";
    setPath(empty);
    struct Case { int type; QString path; QString expected; };
    const Case cases[] = {
        {BreadCrumb::ArrowButton, tree + "empty/", "No Dirs"},
        {BreadCrumb::TextButton, empty, "No Files"},
    };
    // The "x" need not exist on disk; it is there so that the crumb of the empty folder is
    // followed by an arrow.
    setPath(tree + "empty/x");
    for (const Case& c : cases) {
        QMenu* menu = bar.buildButtonMenu(crumb(c.type, c.path), c.path);
        EXPECT_EQ(texts(menu), QStringList{c.expected}) << c.path.toStdString();
    }
    // The last crumb of a file path lists the file itself, which holds no files.
    const QString file = tree + "zed.txt";
    setPath(file);
    EXPECT_EQ(texts(bar.buildButtonMenu(crumb(BreadCrumb::TextButton, file), file)), QStringList{"No Files"});
    // Anything that is no crumb gets an empty menu.
    QObject other;
    EXPECT_TRUE(bar.buildButtonMenu(&other, tree)->actions().isEmpty());
}

TEST_F(BreadCrumbMenuTest, SubmenusFillOnceWhenOpened)
{
    const QString tree = dir.filePath("tree") + "/";
    setPath(tree + "zed.txt");
    QMenu* folders = bar.buildButtonMenu(crumb(BreadCrumb::ArrowButton, tree), tree);
    // Positions follow the sorted listing Alpha, beta, empty.
    QMenu* alpha = folders->actions().at(0)->menu();
    QMenu* empty = folders->actions().at(2)->menu();
    // Emitting the signal by hand fills the submenu without popping it up. Unlike the menu of a
    // crumb, a submenu lists folders and files together, folders first.
    emit alpha->aboutToShow();
    EXPECT_EQ(texts(alpha), (QStringList{"deep", "one.txt"}));
    EXPECT_NE(alpha->actions().at(0)->menu(), nullptr);
    emit empty->aboutToShow();
    EXPECT_EQ(texts(empty), QStringList{"Empty"});

    // The second signal must not pick up this file: the submenu keeps what it read the first time.
    touch("tree/Alpha/two.txt");
    emit alpha->aboutToShow();
    EXPECT_EQ(texts(alpha), (QStringList{"deep", "one.txt"})) << "a folder is read once per menu";
}

TEST_F(BreadCrumbMenuTest, OnlyOneCrumbMenuExists)
{
    const QString tree = dir.filePath("tree") + "/";
    setPath(tree + "zed.txt");
    // A QPointer turns null when the menu is deleted, which a plain pointer could not show.
    QPointer<QMenu> first = bar.buildButtonMenu(crumb(BreadCrumb::ArrowButton, tree), tree);
    QMenu* second = bar.buildButtonMenu(crumb(BreadCrumb::TextButton, tree), tree);
    EXPECT_EQ(BreadEdit::currentMenu(), second);
    // No event loop runs here, so a menu given up with deleteLater() would linger until its
    // deferred delete is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(second->parent(), &bar);
    EXPECT_TRUE(second->testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(BreadCrumbMenuTest, ShownMenuRecordsItsCrumbUntilShortlyAfterItCloses)
{
    // A path of a known length, whatever the temporary folder's: where the menu shows depends on it.
    const QString empty = QStringLiteral("/velmora-none/tree/empty/");
    setPath(empty + "x");
    BreadButton* arrow = crumb(BreadCrumb::ArrowButton, empty);
    ASSERT_NE(arrow, nullptr);
    auto* menu = qobject_cast<BreadMenu*>(bar.buildButtonMenu(arrow, empty));
    // Emptied first, so that the "No Dirs" found below proves that showMenu() fills the menu
    // again.
    menu->clear();
    bar.showMenu();
    EXPECT_EQ(texts(menu), QStringList{"No Dirs"});
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(BreadEdit::currentMenuButton(), arrow);
    // The menu belongs at the left edge of its crumb and at the bottom of the bar.
    const QPoint at = bar.edit()->mapToGlobal(QPoint(bar.edit()->buttonPosition(arrow).x(), bar.geometry().bottom()));
    EXPECT_EQ(menu->pos(), at);
    menu->close();
    EXPECT_EQ(BreadEdit::currentMenuButton(), arrow) << "a click closing the menu still finds its crumb";
    // The limit is generous for slow machines; the wait ends as soon as the crumb is forgotten.
    // The menu pointer is not used after closing, since menus delete themselves on close.
    EXPECT_TRUE(QTest::qWaitFor([] { return BreadEdit::currentMenuButton() == nullptr; }, 30000))
        << "the closed menu's crumb was never forgotten";
}

TEST_F(BreadCrumbMenuTest, ChevronListsHiddenFoldersTheDesktopAndTheVolumes)
{
    const QString deep = dir.filePath("tree/Alpha/deep") + "/";
    setPath(deep);
    BreadButton* chevron = bar.edit()->buttons().at(0);
    // At full width no crumb is hidden, so the list starts directly with the fixed places and the
    // volumes.
    QStringList shown = texts(bar.buildButtonMenu(chevron, QString()));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_NE(shown.first(), "--") << "nothing hidden, no leading separator";
    EXPECT_TRUE(shown.contains("/"));

    bar.resize(120, 30);
    bar.edit()->relayout();
    // Hidden crumbs are counted from index 1, arrows included. More than two means at least "/",
    // its arrow and the next folder, so there are two entries whose order can be checked.
    ASSERT_GT(bar.edit()->hiddenCount(), 2);
    shown = texts(bar.buildButtonMenu(chevron, QString()));
    // The deepest hidden folder comes first.
    int hiddenTexts = 0;
    // Arrows add no entry of their own, so only the text crumbs tell where the separator must be.
    for (int i = 1; i <= bar.edit()->hiddenCount(); ++i)
        hiddenTexts += bar.edit()->buttons().at(i)->type() == BreadCrumb::TextButton;
    ASSERT_GE(shown.size(), hiddenTexts + 1);
    EXPECT_EQ(shown.at(hiddenTexts), "--");
    EXPECT_EQ(shown.at(hiddenTexts - 1), "/") << "the root is the shallowest";
    // With "/" and one folder hidden, hiddenTexts is 2 and the first entry's path has the form
    // "/usr/", with two slashes.
    QMenu* menu = BreadEdit::currentMenu();
    // Its path is the crumb's prefix, separator included: one "/" per hidden level.
    EXPECT_EQ(menu->actions().at(0)->data().toString().count('/'), hiddenTexts);
}

} // namespace

namespace {

// An open menu grabs the mouse; moves over the bar still reach it so menus can slide.
TEST_F(BreadCrumbMenuTest, MouseMovesOverTheBarAreHandedOnFromTheMenu)
{
    const QString tree = dir.filePath("tree") + "/";
    setPath(tree + "zed.txt");
    bar.activateWindow();
    QMenu* menu = bar.buildButtonMenu(crumb(BreadCrumb::ArrowButton, tree), tree);
    BreadButton* target = crumb(BreadCrumb::TextButton, tree);
    // Two pixels inside the left edge of the crumb, at half height.
    const QPoint local(bar.edit()->buttonPosition(target).x() + 2, bar.edit()->height() / 2);
    const QPoint global = bar.edit()->mapToGlobal(local);
    if (QApplication::widgetAt(global) != bar.edit())
        GTEST_SKIP() << "the platform cannot tell which widget is under a point";
    QSignalSpy hovered(&bar, &BreadCrumb::buttonHovered);
    // The local position lies outside the menu; the global one is over the crumb and is what leads
    // to the bar.
    QMouseEvent move(QEvent::MouseMove, QPointF(-50, -50), QPointF(global), QPointF(global), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier, Qt::MouseEventNotSynthesized);
    // sendEvent() returns what the menu's event handling returned, while isAccepted() reads the
    // flag of the event itself; the two differ here.
    EXPECT_TRUE(QApplication::sendEvent(menu, &move)) << "the menu does not handle it";
    EXPECT_FALSE(move.isAccepted());
    ASSERT_EQ(hovered.count(), 1);
    EXPECT_EQ(hovered.at(0).at(2).toString(), tree);
    EXPECT_EQ(bar.edit()->hoveredButton(), target);
}

} // namespace
