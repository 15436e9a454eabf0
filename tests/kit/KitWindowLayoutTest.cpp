/*
 * Builds editor kits with stub views and panes and checks their splitter layout, the saved form of
 * that layout, and what closing views, docks and the kit does. Most tests save a kit with
 * saveState and hand the blob to newKit, which restores it in a fresh main window, so the two can
 * be compared. Some blobs are taken apart or put together by hand, and these helpers must follow
 * the field order that the kit writes. Views and panes restored from a blob stay unread until
 * first used, which the stubs' counters make visible.
 */
#include "app/SuperApplication.h"
#include "editkit/EditorWindow.h"
#include "kit/CKitConfig.h"
#include "kit/KitDock.h"
#include "kit/KitGroup.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "KitStubs.h"
#include "widgets/Splitter.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDataStream>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>

namespace {

class KitWindowLayoutTest : public AppWindowsFixture
{
protected:
    // Registered before any kit exists, because a restored layout creates its views and panes
    // through these factories.
    KitWindowLayoutTest() { registerKitStubs(); }

    // A set-up editor kit in a new main window, restored from history (default layout for none).
    KitWindow* newKit(const QByteArray& history = QByteArray())
    {
        MainWindow* window = app()->createMainWindow(QByteArray());
        window->addKit(QStringLiteral("Editor"), QIcon(), true, true, history);
        return window->kit(QStringLiteral("Editor"));
    }

    // One splitter of the group tree, with the kinds of its children in order.
    struct Record
    {
        qint32 id;
        // 1 stands for a nested splitter, 2 for a group.
        QList<qint8> tags;
    };

    // The group tree records of a layout blob (the part after the outer splitters).
    static QList<Record> treeRecords(const QByteArray& blob)
    {
        // The stream version has to match the one the blob was written with.
        QDataStream in(blob);
        in.setVersion(QDataStream::Qt_5_12);
        // Each dock area comes as a count, that many dock records and a splitter state. They are
        // read only to get past them.
        for (int area = 0; area < 3; ++area) {
            qint32 n = 0;
            in >> n;
            for (int i = 0; i < n; ++i) {
                QByteArray dock;
                in >> dock;
            }
            QByteArray state;
            in >> state;
        }
        qint8 mode = 0;
        QByteArray a, b, c;
        in >> mode >> a >> b >> c;
        QList<Record> records;
        // The tree has no record count, so it runs to the end of the blob. The status check ends
        // the loop on short data.
        while (!in.atEnd() && in.status() == QDataStream::Ok) {
            Record record{};
            qint32 count = 0;
            QByteArray state;
            in >> record.id >> count >> state;
            for (int i = 0; i < count; ++i) {
                qint8 tag = 0;
                in >> tag;
                record.tags.append(tag);
                // A group's bytes follow its tag directly. A nested splitter has nothing here,
                // because its own record comes later in the list.
                if (tag == 2) {
                    QByteArray group;
                    in >> group;
                }
            }
            records.append(record);
        }
        return records;
    }
};

// A group's saved form: the current index, the number of views, then a url and a state for each.
// With no views it is 8 bytes long.
QByteArray groupRecord(qint32 current, const QList<QPair<QString, QByteArray>>& views)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    // The cast fixes the count at four bytes, whatever integer type size() returns.
    out << current << qint32(views.size());
    for (const auto& view : views)
        out << view.first << view.second;
    return bytes;
}

} // namespace

TEST_F(KitWindowLayoutTest, FirstSetUpBuildsTheSplittersMenuBarAndOneGroup)
{
    KitWindow* kit = newKit();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->menuBar()->objectName(), "MenuBar");
    // The editor kit keeps a section below the whole content: its central splitter is the
    // first section of the window's central widget.
    EXPECT_EQ(kit->centralSplitter()->parentWidget(), kit->centralWidget());
    Splitter* row = kit->middleRow();
    // From left to right: left docks, the middle column with the groups, right docks. The bottom
    // docks lie under the whole row, not just under the middle.
    ASSERT_EQ(row->count(), 3);
    EXPECT_EQ(row->mainIndex(), 1);
    EXPECT_EQ(row->widget(0), kit->dockAreaSplitter(KitWindow::LeftArea));
    EXPECT_EQ(row->widget(1), kit->middleColumn());
    EXPECT_EQ(row->widget(2), kit->dockAreaSplitter(KitWindow::RightArea));
    EXPECT_EQ(kit->middleColumn()->widget(0), kit->groupArea());
    EXPECT_EQ(kit->centralSplitter()->widget(0), row);
    EXPECT_EQ(kit->centralSplitter()->widget(1), kit->dockAreaSplitter(KitWindow::BottomArea));
    EXPECT_EQ(kit->dockAreaSplitter(KitWindow::LeftArea)->orientation(), Qt::Vertical);
    EXPECT_EQ(kit->dockAreaSplitter(KitWindow::BottomArea)->orientation(), Qt::Horizontal);
    for (int area : {0, 1, 2})
        EXPECT_EQ(kit->dockAreaOf(kit->dockAreaSplitter(area)), area);
    // A widget outside the three dock splitters belongs to no area and gets PreferredArea.
    EXPECT_EQ(kit->dockAreaOf(kit->groupArea()), KitWindow::PreferredArea);

    ASSERT_EQ(kit->groups().size(), 1);
    KitGroup* group = kit->groups().first();
    EXPECT_EQ(group->tabGroup()->objectName(), "ViewGroup");
    // The tab group is split over two places: its tabs sit in the group's menu slot and its pages
    // in the central one.
    EXPECT_EQ(group->menuWidget(), group->tabGroup());
    EXPECT_EQ(group->centralWidget(), group->tabGroup()->stackedWidget());
}

TEST_F(KitWindowLayoutTest, GroupTreeIsRecordedBreadthFirstAndRestoredWithItsSizes)
{
    KitWindow* kit = newKit();
    ASSERT_NE(kit, nullptr);
    // A group on the left; on the right a vertical splitter of two groups.
    auto* right = new QSplitter(Qt::Vertical);
    kit->groupArea()->addWidget(right);
    right->addWidget(createKitGroup(kit, true));
    right->addWidget(createKitGroup(kit, true));
    // Uneven sizes, so that a restore which merely shares the space out evenly would be noticed.
    kit->groupArea()->setSizes({300, 500});
    right->setSizes({100, 300});
    kit->groups().at(1)->insertView(kit->addView("/tmp/a.txt", kit->groups().at(1), false), -1, false);

    const QByteArray blob = kit->saveState();
    const QList<Record> records = treeRecords(blob);
    // Two splitters give two records. The root, 0, holds a group and a splitter, so its tags are 2
    // and 1; the nested one, 1, holds two groups.
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].id, 0);
    EXPECT_EQ(records[0].tags, (QList<qint8>{2, 1}));
    EXPECT_EQ(records[1].id, 1);
    EXPECT_EQ(records[1].tags, (QList<qint8>{2, 2}));

    KitWindow* again = newKit(blob);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->groupArea()->count(), 2);
    auto* nested = qobject_cast<QSplitter*>(again->groupArea()->widget(1));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->orientation(), Qt::Vertical);
    EXPECT_EQ(again->groups().size(), 3);
    // A splitter's state covers its sizes and orientation, so equal bytes mean an equal layout.
    EXPECT_EQ(again->groupArea()->saveState(), kit->groupArea()->saveState());
    EXPECT_EQ(nested->saveState(), right->saveState());
    // Saving again before the view is read must give the same bytes, so an unread view has to keep
    // its url and pending state.
    EXPECT_EQ(again->saveState(), blob);
    // The restored view waits, unread, until it is first used.
    KitView* view = again->groups().at(1)->viewAt(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->url(), "/tmp/a.txt");
    EXPECT_TRUE(view->isLazy());
    EXPECT_EQ(stubOf(view)->loads, 0);
    // Asking for the current view with true is a first use and makes it load.
    again->groups().at(1)->currentView(true);
    EXPECT_EQ(stubOf(view)->loads, 1);
}

TEST_F(KitWindowLayoutTest, DamagedBlobsGiveTheDefaultLayout)
{
    KitWindow* kit = newKit();
    ASSERT_NE(kit, nullptr);
    // A nested splitter gives the intact blob a tree worth cutting; the truncated cases below are
    // made from it.
    auto* right = new QSplitter(Qt::Vertical);
    kit->groupArea()->addWidget(right);
    right->addWidget(createKitGroup(kit, true));
    const QByteArray blob = kit->saveState();

    // The header: three empty areas with their splitter states, the mode and three states.
    QByteArray header;
    {
        QDataStream out(&header, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_12);
        for (int area = 0; area < 3; ++area)
            out << qint32(0) << QByteArray();
        out << qint8(1) << QByteArray() << QByteArray() << QByteArray();
    }
    // Each case appends its own tree to a copy of the valid header, so the damage lies in the tree
    // alone.
    auto withTree = [&header](auto write) {
        QByteArray bytes = header;
        QDataStream out(&bytes, QIODevice::Append);
        out.setVersion(QDataStream::Qt_5_12);
        write(out);
        return bytes;
    };
    struct Case
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"unknown record id", withTree([](QDataStream& out) {
             // The root record is complete and has no nested splitter, so nothing announces a
             // further record, least of all one with the id 5.
             out << qint32(0) << qint32(1) << QByteArray() << qint8(2) << QByteArray();
             out << qint32(5) << qint32(1) << QByteArray() << qint8(2) << QByteArray();
         })},
        {"child count beyond the data", withTree([](QDataStream& out) {
             // One child follows where a hundred million are promised. The count has to be refused
             // against the data at hand.
             out << qint32(0) << qint32(100000000) << QByteArray() << qint8(2) << QByteArray();
         })},
        {"unknown child tag", withTree([](QDataStream& out) {
             // Children are tagged 1 or 2; any other tag leaves the reader unable to tell what
             // follows.
             out << qint32(0) << qint32(1) << QByteArray() << qint8(7);
         })},
        {"damaged group record", withTree([](QDataStream& out) {
             // Five of the eight bytes remain: the current index and the first byte of the view
             // count.
             out << qint32(0) << qint32(1) << QByteArray() << qint8(2) << groupRecord(0, {}).left(5);
         })},
        {"group record counting more views than it holds", withTree([](QDataStream& out) {
             QByteArray group;
             QDataStream g(&group, QIODevice::WriteOnly);
             // No version is set here because plain integers are written alike in each one.
             g << qint32(0) << qint32(1000);
             out << qint32(0) << qint32(1) << QByteArray() << qint8(2) << group;
         })},
        {"no group tree", header},
        {"dock count beyond the data", QByteArray::fromHex("7fffffff")},
        {"truncated inside the tree", blob.left(blob.size() - 3)},
        {"truncated in the header", blob.left(10)},
    };
    // Each blob is tried twice: as the history of a new kit, which falls back to one group, and on
    // that finished kit, where restoreState must return false and leave the one group in place.
    for (const Case& c : cases) {
        KitWindow* restored = newKit(c.bytes);
        ASSERT_NE(restored, nullptr) << c.what;
        EXPECT_EQ(restored->groupArea()->count(), 1) << c.what;
        EXPECT_EQ(restored->groups().size(), 1) << c.what;
        EXPECT_FALSE(restored->restoreState(c.bytes)) << c.what;
        EXPECT_EQ(restored->groups().size(), 1) << c.what;
    }
    // An empty blob is refused too, while the uncut one is accepted, so the failures above come
    // from the damage and not from the way the blobs are restored.
    EXPECT_FALSE(kit->restoreState(QByteArray()));
    EXPECT_TRUE(kit->restoreState(blob));
}

TEST_F(KitWindowLayoutTest, GroupRecordsSkipUntitledAndInternalViews)
{
    KitWindow* kit = newKit();
    ASSERT_NE(kit, nullptr);
    KitGroup* group = kit->groups().first();
    for (const char* url : {"", "/tmp/a.txt", "::Find Result", "/tmp/b.txt"})
        kit->addView(url, group, false);
    ASSERT_EQ(group->count(), 4);
    struct Case
    {
        int currentTab;
        qint32 current;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    // The saved index counts the recorded views before the current tab. Tab 2, the internal view,
    // has "/tmp/a.txt" before it and gives 1; tab 0, the untitled one, gives 0.
    for (const Case& c : cases) {
        group->tabGroup()->tabBar()->setCurrentIndex(c.currentTab);
        QDataStream in(group->saveState());
        qint32 current = -1, count = -1;
        QString url;
        in >> current >> count >> url;
        EXPECT_EQ(current, c.current) << c.currentTab;
        EXPECT_EQ(count, 2);
        EXPECT_EQ(url, "/tmp/a.txt");
    }

    // A record without views gives one untitled view; a document seen twice is opened once.
    QHash<QString, KitView*> opened;
    // The opened map is passed to all three restores, which is how a later group learns that a
    // document already has a view.
    KitGroup* empty = createKitGroup(kit, true);
    kit->groupArea()->addWidget(empty);
    ASSERT_TRUE(empty->restoreState(groupRecord(0, {}), opened));
    ASSERT_EQ(empty->count(), 1);
    EXPECT_EQ(empty->viewAt(0)->url(), "");
    KitGroup* twice = createKitGroup(kit, true);
    kit->groupArea()->addWidget(twice);
    // Current index 1 selects "/tmp/d.txt", which is checked by the tab index at the end.
    ASSERT_TRUE(twice->restoreState(groupRecord(1, {{"/tmp/c.txt", "s1"}, {"/tmp/d.txt", "s2"}}), opened));
    KitGroup* third = createKitGroup(kit, true);
    kit->groupArea()->addWidget(third);
    ASSERT_TRUE(third->restoreState(groupRecord(0, {{"/tmp/c.txt", "s3"}}), opened));
    ASSERT_EQ(third->count(), 1);
    // Neither view has read the document yet: the one shown first reads it, the other shares it.
    EXPECT_EQ(third->viewAt(0)->url(), "/tmp/c.txt");
    twice->viewAt(0)->ensureLoaded();
    third->viewAt(0)->ensureLoaded();
    EXPECT_TRUE(third->viewAt(0)->isShared());
    EXPECT_EQ(third->viewAt(0)->config(), twice->viewAt(0)->config());
    // This view was never loaded, so its saved state still waits in the property.
    EXPECT_EQ(twice->viewAt(1)->viewWidget()->property("History").toByteArray(), "s2");
    EXPECT_EQ(twice->tabGroup()->tabBar()->currentIndex(), 1);
}

TEST_F(KitWindowLayoutTest, ClosingViewsKeepsRecentNewestFirstWithinItsLimit)
{
    KitWindow* kit = newKit();
    ASSERT_NE(kit, nullptr);
    CKitConfig* config = kit->kitConfig();
    // Held by reference, so the limit set here applies to the closings below.
    HistoryRecord& recent = config->historyRecord("recent");
    // Starts from an empty list, so that the exact comparisons do not depend on what the kit
    // loaded.
    recent.entries.clear();
    recent.limit = 2;
    KitGroup* group = kit->groups().first();
    // Adds the view without loading it and closes it at once; an unread view is recorded as well.
    auto closeUrl = [&](const QString& url) {
        KitView* view = kit->addView(url, group, false);
        return group->closeView(view, false);
    };
    EXPECT_TRUE(closeUrl("/tmp/a.txt"));
    EXPECT_TRUE(closeUrl("/tmp/b.txt"));
    EXPECT_TRUE(closeUrl("/tmp/a.txt"));
    // The second closing of "/tmp/a.txt" moves its entry to the front instead of adding another.
    EXPECT_EQ(config->recentUrls(), (QStringList{"/tmp/a.txt", "/tmp/b.txt"}));
    EXPECT_TRUE(closeUrl("/tmp/c.txt"));
    // A third url exceeds the limit of 2, so the oldest, "/tmp/b.txt", drops out.
    EXPECT_EQ(config->recentUrls(), (QStringList{"/tmp/c.txt", "/tmp/a.txt"}));
    EXPECT_TRUE(closeUrl("::Find Result"));
    EXPECT_EQ(config->recentUrls().size(), 2);

    // One of two split views records nothing.
    KitView* first = kit->addView("/tmp/d.txt", group, false);
    KitView* split = cloneKitView(first, kit);
    group->insertView(split, -1, false);
    EXPECT_TRUE(group->closeView(split, false));
    EXPECT_EQ(config->recentUrls(), (QStringList{"/tmp/c.txt", "/tmp/a.txt"}));

    // A view that refuses to close stays, records nothing and emits nothing.
    KitView* stubborn = kit->addView("/tmp/e.txt", group, true);
    stubOf(stubborn)->saveAnswer = false;
    // The signal is overloaded, so the variant that carries the view has to be named.
    QSignalSpy closed(kit, QOverload<KitView*>::of(&KitWindow::viewClosed));
    EXPECT_FALSE(group->closeView(stubborn, false));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_GE(group->indexOf(stubborn), 0);
    EXPECT_EQ(config->recentUrls(), (QStringList{"/tmp/c.txt", "/tmp/a.txt"}));
    // Back to the limit that loading the history gives this record.
    recent.limit = 999;
}

TEST_F(KitWindowLayoutTest, DocksKeepTheirPanesAndPaneStateAcrossARestore)
{
    KitWindow* kit = newKit();
    ASSERT_NE(kit, nullptr);
    KitDock* dock = createKitDock(kit);
    kit->dockAreaSplitter(KitWindow::BottomArea)->addWidget(dock);
    EXPECT_EQ(dock->tabGroup()->objectName(), "PaneGroup");
    // "Nothing" has no factory and is skipped, so three names give two panes.
    EXPECT_EQ(dock->addPanes({"search", "Output", "Nothing"}, -1), -1);
    EXPECT_EQ(dock->count(), 2);
    for (const char* name : {"search", "Search", "SearchPane"})
        EXPECT_EQ(dock->indexOf(name), 0) << name;
    // Both panes are already in the dock. They are not added again, and the tab at index 1 becomes
    // current, as the restored dock shows later.
    EXPECT_EQ(dock->addPanes({"Search", "Output"}, 1), 1);
    EXPECT_EQ(dock->addPane("Unknown"), -1);
    auto* search = dynamic_cast<StubPane*>(dock->paneAt(0));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isLazy());
    // A pane not yet built keeps its state in this property, and saving the kit must carry it
    // along.
    search->setProperty("History", QByteArray("pending"));
    EXPECT_EQ(search->history(), "pending");
    EXPECT_EQ(search->builds, 0);

    // An editor-only pane is made in an editor kit.
    EXPECT_NE(createKitPane(kit, "sideProbe"), nullptr);

    const QByteArray blob = kit->saveState();
    KitWindow* again = newKit(blob);
    ASSERT_NE(again, nullptr);
    QSplitter* bottom = again->dockAreaSplitter(KitWindow::BottomArea);
    ASSERT_EQ(bottom->count(), 1);
    auto* restored = qobject_cast<KitDock*>(bottom->widget(0));
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->count(), 2);
    EXPECT_EQ(restored->tabGroup()->tabBar()->currentIndex(), 1);
    auto* pane = dynamic_cast<StubPane*>(restored->paneAt(0));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->history(), "pending");
    // The window has to be on screen: a hidden pane would stay unbuilt anyway, and the check below
    // would prove nothing about tabs.
    again->window()->resize(800, 600);
    again->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again->window()));
    EXPECT_EQ(pane->builds, 0); // not the current tab
    // Becoming the current tab builds the pane once and then hands it the pending state.
    restored->tabGroup()->tabBar()->setCurrentIndex(0);
    EXPECT_EQ(pane->builds, 1);
    EXPECT_EQ(pane->restored, (QList<QByteArray>{"pending"}));
    EXPECT_EQ(pane->history(), "pending");

    // Splitting adds a dock after this one; closing the only dock of an area hides the area.
    KitDock* second = restored->split();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(bottom->indexOf(second), 1);
    second->closeDock();
    // The closed dock is deleted later through the event loop, so the deletion is forced here
    // before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(bottom->count(), 1);
    restored->closeDock();
    // The last dock stays in its splitter; the area is hidden instead.
    EXPECT_EQ(bottom->count(), 1);
    EXPECT_FALSE(again->isDockAreaShown(KitWindow::BottomArea));
}

TEST_F(KitWindowLayoutTest, ClosingAsksEachDocumentOnceAndWritesTheHistory)
{
    KitWindow* kit = newKit();
    ASSERT_NE(kit, nullptr);
    KitGroup* group = kit->groups().first();
    KitView* view = kit->addView("/tmp/a.txt", group, true);
    KitView* split = cloneKitView(view, kit);
    group->insertView(split, -1, false);
    KitView* lazy = kit->addView("/tmp/b.txt", group, false);
    const QString history = kit->kitConfig()->kitProfilePath("/reopen.history");
    // Removed first, so that a file found later can only come from closing the kit.
    QFile::remove(history);

    // Both split views refuse, because it is left open which of them is asked for their common
    // document.
    stubOf(view)->saveAnswer = false;
    stubOf(split)->saveAnswer = false;
    EXPECT_FALSE(kit->close());
    // The sum is 1: one question for the document, not one for each view.
    EXPECT_EQ(stubOf(view)->saveQuestions + stubOf(split)->saveQuestions, 1);
    // An unread view has nothing to save and is not asked.
    EXPECT_EQ(stubOf(lazy)->saveQuestions, 0);
    // A refused close must stop before the history is written.
    EXPECT_FALSE(QFile::exists(history));

    stubOf(view)->saveAnswer = true;
    stubOf(split)->saveAnswer = true;
    EXPECT_TRUE(kit->close());
    EXPECT_TRUE(QFile::exists(history));
}
