// The search pane's mnemonics in the program's window with its shipped menus: Alt and a letter
// of a control shown in the pane is the pane's while the focus is in it, also where a menu of
// the menu bar has the same letter ("Replac&e All" and "&Edit"); a letter the pane does not
// show stays the menu's.
#include "editkit/ShippedKeysFixture.h"
#include "support/ModalDialogCloser.h"
#include "support/XdoKeys.h"
#include "widgets/LineEdit.h"

#include <QApplication>
#include <QMenu>

namespace {

class SearchPaneKeysWindowTest : public ShippedKeysFixture
{
protected:
    ~SearchPaneKeysWindowTest() override
    {
        ModalDialogCloser closer;
        closeAllWindows();
    }

    // The title of the menu open as a popup, empty when none is.
    static QString openMenu()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu ? menu->title() : QString();
    }

    // Waits until the window has the X input focus and editor the keys.
    bool keysReach(QWidget* editor) const
    {
        return QTest::qWaitFor([&] { return window->isActiveWindow() && editor->hasFocus(); }, 10000);
    }
};

} // namespace

TEST_F(SearchPaneKeysWindowTest, AltAndALetterOfAShownControlIsThePanesNotTheMenus)
{
    ASSERT_NE(openView(QStringLiteral("words.txt"), "apple pear apple\n"), nullptr);
    ASSERT_TRUE(keysReach(view()->editor()));

    // Ctrl+H: the replace pane with the word at the caret to find; "kiwi" typed as replacement.
    ASSERT_TRUE(xdoKeys({QStringLiteral("ctrl+h")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kit->isPaneVisible(QStringLiteral("ReplacePane")); }, 10000));
    SearchPane* pane = kit->searchPane();
    ASSERT_NE(pane, nullptr);
    LineEdit* find = pane->editor(SearchPane::FindField);
    LineEdit* replace = pane->editor(SearchPane::ReplaceField);
    ASSERT_TRUE(keysReach(find));
    EXPECT_EQ(find->text(), QStringLiteral("apple"));
    replace->setFocus();
    ASSERT_TRUE(keysReach(replace));
    ASSERT_TRUE(xdoKeys({QStringLiteral("k"), QStringLiteral("i"), QStringLiteral("w"), QStringLiteral("i")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return replace->text() == QLatin1String("kiwi"); }, 10000)) << replace->text().toStdString();

    // Alt+E: "Replac&e All", not the Edit menu; nothing typed into the field.
    ASSERT_TRUE(xdoKeys({QStringLiteral("alt+e")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return text() == QLatin1String("kiwi pear kiwi\n"); }, 10000)) << text().toStdString();
    EXPECT_EQ(openMenu(), QString());
    EXPECT_EQ(replace->text(), QStringLiteral("kiwi"));

    // Alt+F: the label "&Find:" hands the focus to its field instead of opening the File menu.
    replace->setFocus();
    ASSERT_TRUE(keysReach(replace));
    ASSERT_TRUE(xdoKeys({QStringLiteral("alt+f")}));
    EXPECT_TRUE(keysReach(find));
    EXPECT_EQ(openMenu(), QString());

    // In find mode "Replac&e All" is not shown: Alt+E opens the Edit menu as anywhere else.
    view()->setFocus();
    ASSERT_TRUE(keysReach(view()->editor()));
    ASSERT_TRUE(xdoKeys({QStringLiteral("ctrl+f")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->mode() == SearchPane::FindMode; }, 10000));
    ASSERT_TRUE(keysReach(find));
    ASSERT_TRUE(xdoKeys({QStringLiteral("alt+e")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return openMenu() == QLatin1String("&Edit"); }, 10000)) << openMenu().toStdString();
    if (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
    EXPECT_EQ(text(), QStringLiteral("kiwi pear kiwi\n"));
}
