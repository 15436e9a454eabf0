/*
 * Opens, finds, splits, closes and reopens views in a kit window, using real temporary files
 * behind stub views. The results are read from the groups: the file names of their tabs in order,
 * the current tab and the list of groups. Groups sit in a splitter that can hold nested splitters,
 * and closed ones go away by deferred deletion, so the tests send those deletions before they look
 * at the layout again. Calls that also serve scripts return a variant, invalid when there is no
 * view, which is turned back into a view pointer first.
 */
#include "kit/CKitConfig.h"
#include "kit/KitGroup.h"
#include "ShownKitFixture.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QFile>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace {

// A stub view whose address must name a file that opens for reading.
class FileStubView : public StubView
{
public:
    using StubView::StubView;
    // The address is stored before it is checked, so a view whose file cannot be opened still
    // knows what it was meant to show. Empty and internal addresses need no file and always
    // succeed. The file is opened only as a test and closes again when the function returns.
    bool bindUrl(const QString& url) override
    {
        setUrl(url);
        QFile file(url);
        return url.isEmpty() || isInternalViewUrl(url) || file.open(QIODevice::ReadOnly);
    }
};

// Real files in a temporary folder, opened into stub views that check them.
class KitWindowViewsTest : public ShownKitFixture
{
protected:
    // The base fixture is constructed first, so this factory for the Editor kit is registered
    // after the base's own setup and serves the views made from here on.
    KitWindowViewsTest()
    {
        registerKitView(QStringLiteral("Editor"), [](const QString&, KitWindow* window) -> KitView* {
            return new FileStubView(window);
        });
    }

    // Makes the file and returns its full path. Calling it again with the same name rewrites the
    // same text and gives the same path, so tests use it freely just to name a file they made
    // before.
    QString file(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write("text of " + name.toUtf8());
        return path;
    }

    // An invalid variant comes out as a null pointer, which the tests use to recognise a view that
    // was not made.
    static KitView* viewOf(const QVariant& value) { return dynamic_cast<KitView*>(qvariant_cast<QObject*>(value)); }

    // The addresses of a group's tabs, in order.
    static QStringList tabUrls(KitGroup* group)
    {
        QStringList urls;
        // Only the file name is kept, so the expected lists do not depend on the temporary folder.
        for (int i = 0; i < group->count(); ++i)
            urls.append(QFileInfo(group->viewAt(i)->url()).fileName());
        return urls;
    }

    static int currentTab(KitGroup* group) { return group->tabGroup()->stackedWidget()->currentIndex(); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(KitWindowViewsTest, OpeningAPathTwiceGivesOneViewAndLetterCaseCounts)
{
    ASSERT_NE(kit, nullptr);
    // The two names differ only in case and must be two files, which needs a file system that
    // tells them apart.
    const QString upper = file("A.txt");
    const QString lower = file("a.txt");
    KitView* first = viewOf(kit->open(upper, true, "Last", nullptr));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->state(), "Normal");
    // Blanks around a name are part of it: that is another file, here a missing one.
    KitView* padded = viewOf(kit->open("  " + upper + " ", false, "Last", nullptr));
    ASSERT_NE(padded, nullptr);
    EXPECT_NE(padded, first);
    // The address keeps its blanks instead of being trimmed to the file that exists.
    EXPECT_EQ(padded->url(), "  " + upper + " ");
    KitView* other = viewOf(kit->open(lower, false, "Last", nullptr));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_FALSE(other->isCurrentView()) << "not activated";
    EXPECT_TRUE(other->isLazy()) << "an inactive view reads nothing";
    EXPECT_EQ(kit->viewsByPath("Editor", lower), QList<KitView*>{other});
    // The kit's name is matched without regard to case, while the path has just been shown to
    // depend on it.
    EXPECT_EQ(kit->viewByPath("editor", upper), first);

    // Reusing an inactive view does not activate it; asking with active does.
    EXPECT_EQ(viewOf(kit->open(lower, false, "Last", nullptr)), other);
    // The view was found and returned, but the call did not ask for it to become active.
    EXPECT_FALSE(other->isCurrentView());
    EXPECT_EQ(viewOf(kit->open(lower, true, "Last", nullptr)), other);
    EXPECT_TRUE(other->isCurrentView());

    // An address that cannot be opened still gives a view, in the error state.
    KitView* missing = viewOf(kit->open(dir.filePath("missing.txt"), false, "Last", nullptr));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->state(), "Error");
    // Untitled requests always make a new view; a name of blanks alone names no file.
    KitView* untitled = viewOf(kit->open(QString(), false, "Last", nullptr));
    EXPECT_NE(untitled, nullptr);
    KitView* blank = viewOf(kit->open(" \t", false, "Last", nullptr));
    ASSERT_NE(blank, nullptr);
    EXPECT_NE(blank, untitled);
    EXPECT_TRUE(blank->url().isEmpty());
    // Eight opens that succeeded or failed to find a file, less the two that reused a view, leave
    // six tabs.
    EXPECT_EQ(kit->groups().first()->count(), 6) << "A, padded A, a, missing and two untitled";
}

TEST_F(KitWindowViewsTest, OpeningAListInsertsAfterTheCurrentTabAndMakesTheFirstCurrent)
{
    ASSERT_NE(kit, nullptr);
    KitGroup* group = kit->groups().first();
    // x is current at tab 1 between w and y.
    kit->open(file("w.txt"), false, "Last", nullptr);
    // Each of these opens appends at the end, and only this one activates, which puts the current
    // tab in the middle of the three.
    kit->open(file("x.txt"), true, "Last", nullptr);
    kit->open(file("y.txt"), false, "Last", nullptr);
    ASSERT_EQ(currentTab(group), 1);
    ASSERT_TRUE(group->isVisible());

    // The blank entry is skipped and the second q.txt finds the view of the first, so five entries
    // give three tabs. They go in right after x, at positions 2 to 4, and y moves from 2 to 5.
    kit->open(QStringList{file("p.txt"), " ", file("q.txt"), file("r.txt"), file("q.txt")}, nullptr);
    EXPECT_EQ(tabUrls(group), (QStringList{"w.txt", "x.txt", "p.txt", "q.txt", "r.txt", "y.txt"}));
    // The first entry of the list, p, is now current.
    EXPECT_EQ(currentTab(group), 2);
    EXPECT_TRUE(group->isVisible()) << "shown again after the insertion";
    EXPECT_TRUE(group->viewAt(3)->isLazy());
    EXPECT_TRUE(group->viewAt(4)->isLazy()) << "only the current view reads its file";

    // The first entry already open is reused; the rest still go in from the second position
    // after the current tab (now p), skipping what is open.
    kit->open(QStringList{file("y.txt"), file("s.txt"), file("r.txt"), file("t.txt")}, nullptr);
    // With p current at 2, the second position after it is 4. There s goes in, followed by t at 5,
    // while q stays at 3 and r and y move on to 6 and 7.
    EXPECT_EQ(tabUrls(group), (QStringList{"w.txt", "x.txt", "p.txt", "q.txt", "s.txt", "t.txt", "r.txt", "y.txt"}));
    // The first entry becomes current even though its view was already open and has not moved.
    EXPECT_EQ(group->currentView(false)->url(), file("y.txt"));
}

TEST_F(KitWindowViewsTest, ReopenTakesRecentEntriesNewestFirst)
{
    ASSERT_NE(kit, nullptr);
    CKitConfig* config = kit->kitConfig();
    // The history is kept in the kit's configuration, so it is emptied first and holds just the
    // entries this test makes.
    config->historyRecord("recent").entries.clear();
    EXPECT_FALSE(kit->reopen(QString(), true).isValid()) << "empty history";

    const QString a = file("one.txt");
    const QString b = file("two.txt");
    KitView* viewA = viewOf(kit->open(a, true, "Last", nullptr));
    KitView* viewB = viewOf(kit->open(b, true, "Last", nullptr));
    // This mark has to travel from the closing view into the history entry and on to the reopened
    // view.
    stubOf(viewA)->ownState = "state of one";
    ASSERT_TRUE(viewA->close(false));
    ASSERT_TRUE(viewB->close(false));
    // The view closed last comes first.
    EXPECT_EQ(kit->recentUrls(), (QStringList{b, a}));
    // A named address is reopened only if the history has it; the file's absence is not what
    // decides, as a missing file would still give a view in the error state.
    EXPECT_FALSE(kit->reopen(dir.filePath("never.txt"), true).isValid());

    // An empty address takes the newest entry and removes it, so the same call made again moves on
    // to the one before it.
    KitView* again = viewOf(kit->reopen(QString(), false));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->url(), b);
    again = viewOf(kit->reopen(QString(), false));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->url(), a);
    // The reopened view is a new object; its former state reaches the widget through this
    // property.
    EXPECT_EQ(again->viewWidget()->property("History").toByteArray(), "state of one");
    EXPECT_TRUE(kit->recentUrls().isEmpty());

    // A named entry stays in the list.
    config->historyRecord("recent").addRecent(a, {{"tab", 0}});
    // Reopening by name only reads the entry, unlike the calls with an empty address above.
    ASSERT_TRUE(kit->reopen(a, false).isValid());
    EXPECT_EQ(kit->recentUrls(), QStringList{a});
    kit->clearRecentUrls();
    EXPECT_TRUE(kit->recentUrls().isEmpty());
}

TEST_F(KitWindowViewsTest, ViewsByPatternListTheKitsViewsLoaded)
{
    ASSERT_NE(kit, nullptr);
    // Opened without activation, so it is still unloaded until the listing below asks for it.
    KitView* text = viewOf(kit->open(file("notes.txt"), false, "Last", nullptr));
    kit->open(file("main.cpp"), false, "Last", nullptr);
    kit->open("::Find Result", false, "Last", nullptr);
    // The pattern is a regular expression searched in the address: the escaped dot and the end
    // anchor leave out main.cpp.
    const QVariantList texts = kit->views(QStringLiteral("\\.txt$"));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(viewOf(texts.first()), text);
    EXPECT_FALSE(text->isLazy()) << "listed views are loaded";
    // A pattern that is not a valid expression matches nothing, rather than being treated as
    // absent.
    EXPECT_TRUE(kit->views(QStringLiteral("(unbalanced")).isEmpty());
    // An empty pattern excludes no file, yet the view with an internal address is left out.
    EXPECT_EQ(kit->views(QString()).size(), 2) << "both files, not the result view";
}

TEST_F(KitWindowViewsTest, SplittingGroupsAddsSectionsOrNestsBySplitDirection)
{
    ASSERT_NE(kit, nullptr);
    QSplitter* area = kit->groupArea();
    KitGroup* first = kit->groups().first();
    // A null group stands for the current one. The last argument decides whether the new group
    // starts with an empty view or with no tab at all.
    EXPECT_EQ(kit->splitGroup(Qt::Horizontal, nullptr, true) != nullptr, true);
    ASSERT_EQ(area->count(), 2);
    auto* second = qobject_cast<KitGroup*>(area->widget(1));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->count(), 1);
    EXPECT_TRUE(second->viewAt(0)->url().isEmpty()) << "a new empty view";

    // The split is asked of the first group, but the new section goes to the end: the second group
    // is still found at index 1 below.
    KitGroup* third = kit->splitGroup(Qt::Horizontal, first, false);
    ASSERT_EQ(area->count(), 3) << "same direction: a third section, no nesting";
    EXPECT_EQ(third->count(), 0);
    const QList<int> sizes = area->sizes();
    // Two pixels of tolerance, since the available width need not divide evenly by three.
    EXPECT_LE(qAbs(sizes.at(0) - sizes.at(2)), 2) << "equal sections";

    // The second group gets a vertical splitter in its own place, and both it and the new group
    // become children of that splitter.
    KitGroup* below = kit->splitGroup(Qt::Vertical, second, true);
    auto* nested = qobject_cast<QSplitter*>(area->widget(1));
    ASSERT_NE(nested, nullptr) << "the other direction nests in the group's place";
    EXPECT_EQ(nested->orientation(), Qt::Vertical);
    EXPECT_EQ(nested->widget(0), second);
    EXPECT_EQ(nested->widget(1), below);
    // Breadth first: the group area's groups, then the nested splitter's.
    EXPECT_EQ(kit->groups(), (QList<KitGroup*>{first, third, second, below}));
    // A point just inside the group's corner, given in screen coordinates; a point outside every
    // group gives null.
    EXPECT_EQ(kit->groupAt(third->mapToGlobal(QPoint(3, 3))), third);
    EXPECT_EQ(kit->groupAt(QPoint(-5000, -5000)), nullptr);

    // Closing hands the views to the neighbour and folds the nested splitter away.
    const int below_views = below->count();
    kit->closeGroup(below);
    // A closed group stays a child of its splitter until it is really deleted, so the counts below
    // need this first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // One view of its own and one handed over from the group below.
    EXPECT_EQ(second->count(), 1 + below_views);
    kit->closeGroup(second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(area->count(), 2);
    EXPECT_EQ(kit->groups(), (QList<KitGroup*>{first, third}));
    // After this only the first group is left, so the next call has to leave it alone.
    kit->closeGroup(third);
    kit->closeGroup(first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(kit->groups().size(), 1) << "the only group stays";
    EXPECT_FALSE(kit->canCloseGroup(nullptr));
    EXPECT_EQ(kit->groups().first()->count(), 2) << "both empty views survived the closes";
}

TEST_F(KitWindowViewsTest, NextAndPreviousViewWrapAcrossGroupsAndSkipEmptyOnes)
{
    ASSERT_NE(kit, nullptr);
    KitGroup* first = kit->groups().first();
    KitView* a = viewOf(kit->open(file("a.txt"), true, "Last", first));
    // The new groups are added at the end, so the order is first, empty, last.
    KitGroup* empty = kit->splitGroup(Qt::Horizontal, first, false);
    KitGroup* last = kit->splitGroup(Qt::Horizontal, first, false);
    KitView* b = viewOf(kit->open(file("b.txt"), true, "Last", last));
    KitView* c = viewOf(kit->open(file("c.txt"), true, "Last", last));
    ASSERT_TRUE(a && b && c && empty);

    // While a refreshing group is set, the kit takes it as its current group. This lets the test
    // choose where stepping starts without moving the focus.
    kit->setRefreshingGroup(last);
    ASSERT_EQ(kit->currentView(false), c);
    // From c, the last tab of the last group.
    EXPECT_EQ(kit->adjacentView(true), a) << "wraps to the first tab of the first group";
    EXPECT_EQ(kit->adjacentView(false), b);
    kit->setRefreshingGroup(first);
    EXPECT_EQ(kit->currentView(false), a);
    EXPECT_EQ(kit->adjacentView(true), b) << "the empty group is skipped";
    EXPECT_EQ(kit->adjacentView(false), c) << "backwards it wraps to the last tab of the last group";
    // Stepping by group does count the empty group, unlike stepping by view.
    EXPECT_EQ(kit->adjacentGroup(true), empty);
    EXPECT_EQ(kit->adjacentGroup(false), last);

    // The first group is still set as current, so the view after a is b, in another group.
    kit->activateNextView();
    EXPECT_TRUE(b->isCurrentView());
    // Ends the override, so the kit finds its current group by itself again.
    kit->setRefreshingGroup(nullptr);
}

TEST_F(KitWindowViewsTest, SplitViewSharesTheDocumentInTheNeighbourGroup)
{
    ASSERT_NE(kit, nullptr);
    KitGroup* first = kit->groups().first();
    KitView* view = viewOf(kit->open(file("shared.txt"), true, "Last", first));
    KitView* clone = viewOf(kit->splitView(Qt::Horizontal, view));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(kit->groups().size(), 2);
    KitGroup* second = kit->groups().at(1);
    EXPECT_EQ(clone->group(), second);
    // Both views use the same configuration object, so the clone shares the document instead of
    // opening the file a second time.
    EXPECT_EQ(clone->config(), view->config());
    EXPECT_TRUE(clone->isCurrentView());

    // A second split in the same direction reuses the neighbour instead of splitting again.
    KitView* again = viewOf(kit->splitView(Qt::Horizontal, view));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(kit->groups().size(), 2);
    // Each split adds another clone to the neighbour; the views already there are not reused.
    EXPECT_EQ(second->count(), 2);
    // Made without a parent and never put into a group, so nothing else owns it and the test
    // deletes it itself.
    KitView* loose = new FileStubView(nullptr);
    EXPECT_FALSE(kit->splitView(Qt::Vertical, loose).isValid()) << "a view in no group";
    delete loose;
}

TEST_F(KitWindowViewsTest, ClosingViewsClosesEmptiedGroupsAndAnnouncesTheCurrentView)
{
    ASSERT_NE(kit, nullptr);
    // The signal is overloaded, so the variant that carries the view has to be picked by its
    // argument type.
    QSignalSpy activated(kit, QOverload<KitView*>::of(&KitWindow::viewActivated));
    KitGroup* first = kit->groups().first();
    KitView* a = viewOf(kit->open(file("a.txt"), true, "Last", first));
    KitGroup* second = kit->splitGroup(Qt::Horizontal, first, false);
    KitView* b = viewOf(kit->open(file("b.txt"), true, "Last", second));
    kit->checkCurrentView();
    ASSERT_GE(activated.count(), 1);
    // A further check lets the announcements settle before they are counted, so the third call
    // shows that an unchanged current view stays silent.
    kit->checkCurrentView();
    const int announced = activated.count();
    kit->checkCurrentView();
    EXPECT_EQ(activated.count(), announced) << "no change, no signal";

    // The second group held only this view, so closing the view leaves the group empty.
    kit->closeView(b, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(kit->groups(), QList<KitGroup*>{first}) << "the emptied group closed";

    // Everything but the active view; the user accepts every save question.
    kit->open(file("c.txt"), false, "Last", first);
    kit->open(file("d.txt"), false, "Last", first);
    // Made current explicitly, as this is the view that the next call has to spare.
    first->setCurrentTab(first->indexOf(a));
    kit->closeAllViewsButActive();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(first->count(), 1);
    EXPECT_EQ(first->viewAt(0), a);
    // This time the active view closes as well, and its group, being the only one, is kept without
    // tabs.
    kit->closeAllViews();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(first->count(), 0);
    EXPECT_EQ(kit->groups(), QList<KitGroup*>{first}) << "the last group stays, empty";
}
