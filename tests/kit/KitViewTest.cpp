/*
 * Checks the naming rules for popup menus, panes, internal addresses and paths, and then how views
 * in an editor kit load, share a document and pass on messages and tab state. The fixture
 * registers stub views before it creates the kit, so the tests can count loads and restored states
 * through stubOf. Views start lazy, and ensureLoaded either reads the document or joins a view
 * that has already read it.
 */
#include "KitStubs.h"
#include "editkit/EditorWindow.h"
#include "kit/KitGroup.h"
#include "kit/MainWindow.h"
#include "platform/PathIdentity.h"
#include "support/AppWindowsFixture.h"
#include "app/SuperApplication.h"
#include "widgets/TabGroup.h"

namespace {

class KitViewTest : public AppWindowsFixture
{
protected:
    // The stubs have to be registered before the kit makes its first view. The group stays null if
    // the kit did not come up, which the tests assert on.
    KitViewTest()
    {
        registerKitStubs();
        MainWindow* window = app()->createMainWindow(QByteArray());
        window->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
        kit = window->kit(QStringLiteral("Editor"));
        group = kit ? kit->groups().value(0) : nullptr;
    }

    KitWindow* kit = nullptr;
    KitGroup* group = nullptr;
};

} // namespace

TEST(KitNames, MenuPaneAndPathNamesFollowTheirRules)
{
    // A single modifier picks the menu, while Shift with Ctrl falls back to the plain one. The
    // keypad flag is ignored, so keypad with Ctrl still gives "View Ctrl Popup".
    struct PopupCase
    {
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } popups[] = {
        {Qt::NoModifier, "View Popup"},
        {Qt::ShiftModifier, "View Shift Popup"},
        {Qt::ControlModifier, "View Ctrl Popup"},
        {Qt::AltModifier, "View Alt Popup"},
        {Qt::MetaModifier, "View Meta Popup"},
        {Qt::ShiftModifier | Qt::ControlModifier, "View Popup"},
        {Qt::KeypadModifier | Qt::ControlModifier, "View Ctrl Popup"},
    };
    for (const PopupCase& c : popups)
        EXPECT_EQ(popupMenuName(QStringLiteral("View "), c.modifiers), c.name);
    EXPECT_EQ(popupMenuName(QStringLiteral("Search "), Qt::ControlModifier), "Search Ctrl Popup");

    // The first letter is raised and "Pane" is added unless it is already there, so all four
    // spellings meet in one name.
    for (const char* name : {"search", "Search", "SearchPane", "searchPane"})
        EXPECT_EQ(paneObjectName(name), "SearchPane") << name;
    EXPECT_TRUE(isInternalViewUrl("::Find Result"));
    EXPECT_FALSE(isInternalViewUrl(":x"));

    // Paths are compared after cleaning: "/tmp//x/../a.txt" becomes "/tmp/a.txt". Case counts, and
    // an empty path equals only another empty one.
    struct PathCase
    {
        const char* a;
        const char* b;
        bool same;
    } paths[] = {
        {"/tmp/A.txt", "/tmp/a.txt", false},
        {"/tmp//x/../a.txt", "/tmp/a.txt", true},
        {"", "", true},
        {"", "/tmp", false},
    };
    for (const PathCase& c : paths)
        EXPECT_EQ(samePath(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(KitViewTest, LazyViewsLoadOnFirstUseAndShareLoadedDocuments)
{
    ASSERT_NE(group, nullptr);
    KitView* never = createKitView("Editor", kit);
    group->insertView(never, -1, false);
    never->ensureLoaded();
    EXPECT_TRUE(never->isLazy()); // no "Url" at all

    // An empty url still counts as a url: the view is an untitled document and does load, unlike
    // the one above.
    KitView* untitled = kit->addView(QString(), group, false);
    untitled->ensureLoaded();
    EXPECT_FALSE(untitled->isLazy());
    EXPECT_EQ(stubOf(untitled)->loads, 1);

    // The last argument makes this view load at once; the views added with false wait for
    // ensureLoaded.
    KitView* first = kit->addView("/tmp/A.txt", group, true);
    ASSERT_FALSE(first->isLazy());
    KitView* sameCase = kit->addView("/tmp/A.txt", group, false);
    KitView* otherCase = kit->addView("/tmp/a.txt", group, false);
    KitView* noShare = kit->addView("/tmp/A.txt", group, false);
    // Opting out has to happen before loading, since that is when a view looks for a document to
    // share.
    noShare->setMayShare(false);
    EXPECT_TRUE(sameCase->setHistory("state", false)); // lazy: accepted, nothing done
    sameCase->ensureLoaded();
    otherCase->ensureLoaded();
    noShare->ensureLoaded();
    // Nothing is read a second time: the view takes over the document and config of the first.
    EXPECT_EQ(stubOf(sameCase)->loads, 0);
    EXPECT_EQ(sameCase->config(), first->config());
    EXPECT_EQ(stubOf(otherCase)->loads, 1); // another file on this system
    EXPECT_EQ(stubOf(noShare)->loads, 1);
    EXPECT_EQ(first->sharedViews(), (QList<KitView*>{first, sameCase}));

    // The pending history is applied when the content arrives.
    KitView* restored = kit->addView("/tmp/r.txt", group, false);
    // While the view is lazy, this property holds the state to restore, and history() answers from
    // it.
    restored->viewWidget()->setProperty("History", QByteArray("sel"));
    EXPECT_EQ(restored->history(), "sel");
    restored->ensureLoaded();
    EXPECT_EQ(stubOf(restored)->restored, (QList<QByteArray>{"sel"}));
}

TEST_F(KitViewTest, MessageBarsReachEverySplitViewOnce)
{
    ASSERT_NE(group, nullptr);
    KitView* view = kit->addView("/tmp/m.txt", group, true);
    KitView* split = cloneKitView(view, kit);
    group->insertView(split, -1, false);
    const QList<MessageBar*> bars = view->showMessageBar({{"id", "FileErrorMessage"}, {"text", "one"}});
    ASSERT_EQ(bars.size(), 2);
    EXPECT_NE(bars[0]->parent(), bars[1]->parent());
    // The same id from the other split view must not pile up bars: each view still has one
    // afterwards.
    const QList<MessageBar*> again = split->showMessageBar({{"id", "FileErrorMessage"}, {"text", "two"}});
    EXPECT_EQ(again.size(), 2);
    EXPECT_EQ(view->viewWidget()->findChildren<MessageBar*>().size(), 1);
    EXPECT_EQ(split->viewWidget()->findChildren<MessageBar*>().size(), 1);

    // Tab state and title follow the shared values.
    view->setState("Changed");
    EXPECT_EQ(group->tabGroup()->tabState(group->indexOf(split)), "Changed");
    EXPECT_EQ(group->tabGroup()->tabState(group->indexOf(view)), "Changed");
}
