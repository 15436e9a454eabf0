/*
 * Drives a kit window's panes by name: making, showing, hiding, adding, toggling and removing
 * them. Each dock area is a splitter whose children are docks, and each dock holds panes as tabs,
 * so the tests count splitter children to tell a reused dock from a new one and read the tab order
 * by object name. Hiding or removing takes a pane out of its dock but keeps the object findable,
 * and later steps depend on getting that same object back.
 */
#include "kit/KitDock.h"
#include "kit/KitGroup.h"
#include "ShownKitFixture.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QSplitter>
#include <QStackedWidget>

namespace {

// The stub panes: probe and output prefer the bottom area, the side probe the right one.
class KitWindowPanesTest : public ShownKitFixture
{
protected:
    // The panes of a dock, by object name, in tab order.
    static QStringList paneNames(KitDock* dock)
    {
        QStringList names;
        for (int i = 0; i < dock->count(); ++i)
            names.append(dock->paneAt(i)->objectName());
        return names;
    }
};

} // namespace

TEST_F(KitWindowPanesTest, ShowingAMissingPaneMakesItInItsPreferredAreaAndRevealsTheArea)
{
    ASSERT_NE(kit, nullptr);
    struct Case
    {
        const char* name;
        KitWindow::DockArea area;
        const char* objectName;
    };
    // One case uses a short name that differs from the object name, the other uses the object name
    // itself, so both ways of naming a pane are covered.
    const Case cases[] = {
        {"probe", KitWindow::BottomArea, "ProbePane"},
        {"SideProbePane", KitWindow::RightArea, "SideProbePane"},
    };
    for (const Case& c : cases) {
        // Collapsed first, so that the check for a shown area below can only pass if showing the
        // pane opened it.
        kit->setDockAreaVisible(c.area, false);
        // An invalid variant means the pane has not been made yet.
        ASSERT_FALSE(kit->pane(c.name).isValid());
        kit->setPaneVisible(c.name, true);
        KitPane* pane = kit->findPane(c.name);
        ASSERT_NE(pane, nullptr) << c.name;
        EXPECT_EQ(pane->objectName(), c.objectName);
        EXPECT_EQ(qvariant_cast<QObject*>(kit->pane(c.name)), pane);
        KitDock* dock = findKitDock(pane);
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(dock->parentWidget(), kit->dockAreaSplitter(c.area));
        EXPECT_TRUE(kit->isDockAreaShown(c.area)) << c.name;
        EXPECT_TRUE(kit->isPaneVisible(c.name)) << c.name;
        EXPECT_EQ(dock->tabGroup()->stackedWidget()->currentWidget(), pane);
    }

    // A collapsed area hides its panes; an unknown name adds nothing anywhere.
    kit->setDockAreaVisible(KitWindow::BottomArea, false);
    // The pane still sits in its dock here; only the state of its area has changed.
    EXPECT_FALSE(kit->isPaneVisible("probe"));
    EXPECT_FALSE(kit->isPaneVisible("nothing"));
    // The unknown name goes through all three ways in: showing, adding to a dock and adding to an
    // area. The left area must not even gain an empty dock.
    kit->setPaneVisible("nothing", true);
    KitDock* dock = findKitDock(kit->findPane("probe"));
    kit->addPane("nothing", dock);
    EXPECT_EQ(paneNames(dock), QStringList{"ProbePane"});
    kit->addPaneTo("nothing", KitWindow::LeftArea, -1);
    EXPECT_EQ(kit->dockAreaSplitter(KitWindow::LeftArea)->count(), 0);
    EXPECT_EQ(kit->findPane("nothing"), nullptr);
}

TEST_F(KitWindowPanesTest, HidingAndShowingPutsTheSamePaneBackWithItsContent)
{
    ASSERT_NE(kit, nullptr);
    kit->setPaneVisible("output", true);
    auto* output = dynamic_cast<StubPane*>(kit->findPane("output"));
    ASSERT_NE(output, nullptr);
    KitDock* dock = findKitDock(output);
    // A second tab leaves the dock with something in it while the output pane is hidden, so the
    // return to this very dock can be checked.
    dock->addPane("probe", false);
    // A mark on the object itself, which a newly made pane would not carry.
    output->ownState = "kept";
    ASSERT_EQ(paneNames(dock), (QStringList{"OutputPane", "ProbePane"}));

    kit->hidePane("output");
    EXPECT_EQ(paneNames(dock), QStringList{"ProbePane"});
    EXPECT_FALSE(kit->isPaneVisible("output"));
    EXPECT_EQ(kit->findPane("output"), output) << "kept, not deleted";

    kit->showPane("output");
    EXPECT_EQ(findKitDock(output), dock) << "back into the dock it left";
    EXPECT_EQ(kit->findChildren<KitPane*>("OutputPane").size(), 1);
    EXPECT_EQ(output->ownState, "kept");
    EXPECT_EQ(output->builds, 1) << "built once";
    EXPECT_TRUE(kit->isPaneVisible("output"));

    // Showing a pane the dock holds makes it the current tab.
    dock->tabGroup()->tabBar()->setCurrentIndex(dock->indexOf("probe"));
    // The probe tab was just made current, so the output pane can only come to the front through
    // this call.
    kit->setPaneVisible("output", true);
    EXPECT_EQ(dock->tabGroup()->stackedWidget()->currentWidget(), output);
}

TEST_F(KitWindowPanesTest, AddingIntoAnAreaReusesARowDockOrAppendsOne)
{
    ASSERT_NE(kit, nullptr);
    QSplitter* bottom = kit->dockAreaSplitter(KitWindow::BottomArea);
    kit->addPaneTo("probe", KitWindow::BottomArea, -1);
    ASSERT_EQ(bottom->count(), 1);
    // Row 0 is the dock made by the call before, so the pane becomes its second tab and the area
    // still counts one dock.
    kit->addPaneTo("output", KitWindow::BottomArea, 0);
    ASSERT_EQ(bottom->count(), 1);
    auto* dock = qobject_cast<KitDock*>(bottom->widget(0));
    EXPECT_EQ(paneNames(dock), (QStringList{"ProbePane", "OutputPane"}));
    // The preferred area of this pane is the right one, and a row past the end appends a dock
    // instead of failing.
    kit->addPaneTo("sideProbe", KitWindow::PreferredArea, 5);
    EXPECT_EQ(kit->dockAreaSplitter(KitWindow::RightArea)->count(), 1) << "no such row: a new dock";

    // Toggling twice on a dock gives it back its tabs; removing keeps the pane.
    kit->togglePane("probe", dock);
    EXPECT_EQ(paneNames(dock), QStringList{"OutputPane"});
    // The pane comes back at the end: it was the first tab before the two toggles and is the
    // second after them.
    kit->togglePane("probe", dock);
    EXPECT_EQ(paneNames(dock), (QStringList{"OutputPane", "ProbePane"}));
    kit->removePane("output", dock);
    EXPECT_EQ(paneNames(dock), QStringList{"ProbePane"});
    EXPECT_NE(kit->findPane("output"), nullptr);
    kit->addPane("output", dock);
    EXPECT_EQ(paneNames(dock), (QStringList{"ProbePane", "OutputPane"}));
}
