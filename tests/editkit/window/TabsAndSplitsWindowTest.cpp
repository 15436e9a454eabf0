// A person moves among tabs and splits a document with the keyboard and the tab's context menu,
// in a real window: the keys come from the X server through xdotool and take the program's whole
// path (application filter, kit window, keymap, action script).
#include "editkit/ShippedKeysFixture.h"
#include "kit/KitGroup.h"
#include "support/ModalDialogCloser.h"
#include "support/XdoKeys.h"
#include "widgets/CommandPalette.h"
#include "widgets/LineEdit.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTimer>

namespace {

class TabsAndSplitsWindowTest : public ShippedKeysFixture
{
protected:
    // A test that stopped half way leaves modified documents; their save questions are closed.
    ~TabsAndSplitsWindowTest() override
    {
        ModalDialogCloser closer;
        closeAllWindows();
    }

    // Opens another file (written with text first) as the last tab and waits for it to load.
    EditorView* openAnother(const QString& name, const QByteArray& text)
    {
        const QString file = dir.filePath(name);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            return nullptr;
        out.close();
        kit->open(file, true, QStringLiteral("Last"), nullptr);
        EditorView* opened = view();
        if (!opened || !QTest::qWaitFor([opened] { return opened->isLoaded(); }, 5000))
            return nullptr;
        return opened;
    }

    QString currentName() const { return view() ? QFileInfo(view()->url()).fileName() : QString(); }

    // The text of the tab a person sees as current in the group of the current view.
    QString currentTabText() const
    {
        KitGroup* group = view() ? view()->group() : nullptr;
        TabBar* bar = group ? group->tabGroup()->tabBar() : nullptr;
        return bar ? bar->tabText(bar->currentIndex()) : QString();
    }

    // The view a split made of from, once its text has the keys; null when none came.
    EditorView* splitOff(EditorView* from) const
    {
        EditorView* made = nullptr;
        const bool split = QTest::qWaitFor([&] {
            made = view();
            return made && made != from && window->isActiveWindow() && made->editor()->hasFocus();
        }, 10000);
        return split ? made : nullptr;
    }

    // Ctrl+K, Right: a second view of from's document in a new group to the right, with the
    // keys; null when none came.
    EditorView* splitRight(EditorView* from) const
    {
        if (!xdoKeys({QStringLiteral("ctrl+k"), QStringLiteral("Right")}))
            return nullptr;
        return splitOff(from);
    }

    // Waits until the window has the X input focus and the text of the current view the keys.
    bool keysReachTheText() const
    {
        return QTest::qWaitFor([this] { return window->isActiveWindow() && view() && view()->editor()->hasFocus(); }, 10000);
    }
};

} // namespace

TEST_F(TabsAndSplitsWindowTest, CtrlTabAndCtrlPageKeysMoveAmongTheTabsFromTheText)
{
    ASSERT_NE(openView(QStringLiteral("one.txt"), "one\n"), nullptr);
    ASSERT_NE(openAnother(QStringLiteral("two.txt"), "two\n"), nullptr);
    ASSERT_NE(openAnother(QStringLiteral("three.txt"), "three\n"), nullptr);
    kit->open(path, true, QStringLiteral("Last"), nullptr);
    ASSERT_EQ(currentName(), QStringLiteral("one.txt"));
    ASSERT_TRUE(keysReachTheText());

    const struct
    {
        const char* key;
        const char* shown;
    } steps[] = {
        {"ctrl+Tab", "two.txt"},
        {"ctrl+Next", "three.txt"},
        {"ctrl+Tab", "one.txt"}, // past the last tab to the first
        {"ctrl+shift+Tab", "three.txt"},
        {"ctrl+Prior", "two.txt"},
        {"ctrl+Prior", "one.txt"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        ASSERT_TRUE(xdoKeys({QString::fromLatin1(step.key)})) << "xdotool is needed (scripts/install-deps)";
        EXPECT_TRUE(QTest::qWaitFor([&] { return currentName() == QLatin1String(step.shown); }, 10000))
            << currentName().toStdString();
        EXPECT_EQ(currentTabText(), QLatin1String(step.shown));
        EXPECT_TRUE(keysReachTheText()) << "the text of the tab shown takes the next keys";
    }
    // The next key is typed into the tab shown, and no tab key left a character behind. It goes
    // to the window as the platform hands it over: a letter from xdotool right after modified
    // keys sometimes reaches a fresh X server's keyboard state without its text.
    QTest::keyClick(window->windowHandle(), Qt::Key_X);
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return fileBytes() == "xone\n"; }, 10000)) << text().toStdString();
}

TEST_F(TabsAndSplitsWindowTest, SplitKeysShowOneDocumentInTwoViewsAndClosingOneKeepsTheOther)
{
    ModalDialogCloser closer; // a save question would be a fault; it must not hang the test
    ASSERT_NE(openView(QStringLiteral("shared.txt"), "shared\n"), nullptr);
    QPointer<EditorView> first = view();
    ASSERT_TRUE(keysReachTheText());

    QPointer<EditorView> right = splitRight(first);
    ASSERT_TRUE(right);
    EXPECT_EQ(kit->groups().size(), 2);
    EXPECT_EQ(right->url(), path);
    EXPECT_GT(right->group()->mapTo(window, QPoint()).x(), first->group()->mapTo(window, QPoint()).x());

    // What is typed in one view shows in the other.
    ASSERT_TRUE(xdoKeys({QStringLiteral("ctrl+End"), QStringLiteral("o"), QStringLiteral("k")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->subString(0, first->length()) == QLatin1String("shared\nok"); }, 10000))
        << first->subString(0, first->length()).toStdString();
    EXPECT_EQ(right->subString(0, right->length()), QStringLiteral("shared\nok"));

    // Ctrl+K, Down: a third view below the second one.
    ASSERT_TRUE(xdoKeys({QStringLiteral("ctrl+k"), QStringLiteral("Down")}));
    QPointer<EditorView> below = splitOff(right);
    ASSERT_TRUE(below);
    EXPECT_EQ(kit->groups().size(), 3);
    EXPECT_GT(below->group()->mapTo(window, QPoint()).y(), right->group()->mapTo(window, QPoint()).y());
    EXPECT_EQ(below->subString(0, below->length()), QStringLiteral("shared\nok"));

    // Ctrl+W closes the views of the split one by one without a question; the first keeps the
    // typed text, still unsaved.
    ASSERT_TRUE(xdoKeys({QStringLiteral("ctrl+w")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return below.isNull() && kit->groups().size() == 2; }, 10000));
    ASSERT_TRUE(right);
    right->activate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow() && right->editor()->hasFocus(); }, 10000));
    ASSERT_TRUE(xdoKeys({QStringLiteral("ctrl+w")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return right.isNull() && kit->groups().size() == 1; }, 10000));
    EXPECT_EQ(closer.count(), 0) << closer.lastText().toStdString();
    ASSERT_TRUE(first);
    ASSERT_EQ(view(), first.data());
    EXPECT_EQ(text(), QStringLiteral("shared\nok"));
    EXPECT_TRUE(first->isModified());
    EXPECT_EQ(fileBytes(), "shared\n");

    // The view goes on working alone.
    ASSERT_TRUE(keysReachTheText());
    ASSERT_TRUE(xdoKeys({QStringLiteral("ctrl+s")}));
    EXPECT_TRUE(QTest::qWaitFor([this] { return fileBytes() == "shared\nok"; }, 10000));
}

TEST_F(TabsAndSplitsWindowTest, TheTabsContextMenuSplitsThatTabsDocument)
{
    ASSERT_NE(openView(QStringLiteral("left.txt"), "left\n"), nullptr);
    ASSERT_NE(openAnother(QStringLiteral("other.txt"), "other\n"), nullptr);
    ASSERT_TRUE(keysReachTheText());
    TabBar* bar = view()->group()->tabGroup()->tabBar();
    ASSERT_EQ(bar->count(), 2);

    // A right click on the first tab, then the menu's first entry (Split Right) by its keys. The
    // menu holds the event loop while it is open, so a timer sends the keys once it shows, however
    // long a busy machine takes to show it.
    bool keysSent = false;
    QTimer whenMenuShows;
    QObject::connect(&whenMenuShows, &QTimer::timeout, [&] {
        if (!qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            return;
        whenMenuShows.stop();
        keysSent = xdoKeys({QStringLiteral("Down"), QStringLiteral("Return")});
    });
    whenMenuShows.start(50);
    bar->ensureTabLayout();
    const QPoint at = bar->mapToGlobal(bar->tabRect(0).center());
    ASSERT_TRUE(xdoTool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QStringLiteral("3")}));
    // The new view, in a group of its own, has the keys.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return kit->groups().size() == 2 && view() && view()->group()->tabGroup()->tabBar() != bar && view()->editor()->hasFocus();
    }, 60000)) << (keysSent ? "the menu's keys were sent" : "the tab's menu never showed");
    EXPECT_EQ(view()->url(), path) << "the document of the tab clicked, not of the tab that was current";
}

TEST_F(TabsAndSplitsWindowTest, EscapeFromThePaletteGivesTheKeysBackToTheViewOfTheSplitThatHadThem)
{
    ASSERT_NE(openView(QStringLiteral("halves.txt"), "halves\n"), nullptr);
    QPointer<EditorView> left = view();
    ASSERT_TRUE(keysReachTheText());
    QPointer<EditorView> right = splitRight(left);
    ASSERT_TRUE(right);
    // The two carets apart, so the place a letter lands tells the view that took it.
    left->setSelection(0, 0);
    right->setSelection(right->length(), right->length());

    ASSERT_TRUE(xdoKeys({QStringLiteral("ctrl+shift+p")}));
    QPointer<CommandPalette> palette;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        palette = window->findChild<CommandPalette*>();
        return palette && palette->isVisible() && palette->edit()->hasFocus();
    }, 10000));
    // Where Qt puts the focus when the palette hides is the next input of the window's focus
    // chain; which one that is depends on the order the widgets were made in. Here it is the
    // left view, as it was when this went wrong.
    for (QWidget* inPalette : palette->findChildren<QWidget*>())
        QWidget::setTabOrder(inPalette, left->editor());
    ASSERT_TRUE(xdoKeys({QStringLiteral("Escape")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette.isNull(); }, 10000));
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow() && right->editor()->hasFocus(); }, 10000));
    EXPECT_FALSE(left->editor()->hasFocus());

    ASSERT_TRUE(xdoKeys({QStringLiteral("x")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return right->subString(0, right->length()) == QLatin1String("halves\nx"); }, 10000))
        << right->subString(0, right->length()).toStdString();
}
