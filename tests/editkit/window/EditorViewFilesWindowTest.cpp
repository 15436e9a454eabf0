// The file behind a view, reached with the keys in a real window: F5 reads it again whatever
// the document's state, and a name that names no file yet opens an empty view that saving
// creates; Ctrl+/, the language menu and the Encoding menu as a person sees them.
#include "editkit/ShippedKeysFixture.h"
#include "services/SuperAction.h"
#include "support/ModalDialogCloser.h"
#include "widgets/MessageBar.h"
#include "widgets/StatusBar.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

namespace {

// Another program writes the file.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class EditorViewFilesWindowTest : public ShippedKeysFixture
{
protected:
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view()->editor(), key, modifiers);
        QCoreApplication::processEvents();
    }

    // Answers every question box with answer, clicking its button as a person does, and keeps
    // what was asked.
    void answerQuestions(QMessageBox::StandardButton answer)
    {
        m_answer = answer;
        if (m_driver.isActive())
            return;
        m_driver.setInterval(20);
        QObject::connect(&m_driver, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->button(m_answer))
                return;
            asked << box->text();
            QTest::mouseClick(box->button(m_answer), Qt::LeftButton);
        });
        m_driver.start();
    }

    bool showsBar(const QString& id) const
    {
        for (MessageBar* bar : view()->findChildren<MessageBar*>()) {
            if (bar->id() == id && bar->isVisible())
                return true;
        }
        return false;
    }

    QStringList asked;

private:
    QTimer m_driver;
    QMessageBox::StandardButton m_answer = QMessageBox::No;
};

} // namespace

TEST_F(EditorViewFilesWindowTest, F5ReadsTheFileAgainWhateverItsStateAndAsksFirstWhenModified)
{
    ASSERT_NE(openView(QStringLiteral("notes.txt"), "one\n"), nullptr);
    EditorView* editor = view();

    // Unmodified and unchanged on disk: read again all the same, as one undo step.
    ASSERT_FALSE(editor->canUndo());
    press(Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isLoaded() && editor->canUndo(); }, 5000));
    EXPECT_EQ(text(), "one\n");
    EXPECT_FALSE(editor->isModified());

    // Modified, then changed by another program: F5 asks, and No keeps the typed text.
    QTest::keyClicks(editor->editor(), QStringLiteral("X"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->state() == "Changed"; }, 5000));
    writeBytes(path, "two\n");
    answerQuestions(QMessageBox::No);
    press(Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 5000));
    EXPECT_TRUE(asked.front().contains("lose the changes")) << asked.front().toStdString();
    EXPECT_EQ(text(), "Xone\n");

    // Yes reads the file as it now is.
    answerQuestions(QMessageBox::Yes);
    press(Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isLoaded() && text() == "two\n"; }, 5000)) << text().toStdString();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(editor->isModified());
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_FALSE(showsBar(QStringLiteral("FileReloadMessage")));
}

TEST_F(EditorViewFilesWindowTest, AMissingPathOpensAnEmptyEditableViewThatSavingCreates)
{
    ASSERT_NE(openView(QStringLiteral("first.txt"), "first\n"), nullptr);
    const QString typedInto = dir.filePath(QStringLiteral("fresh.cpp"));
    const QString savedEmpty = dir.filePath(QStringLiteral("empty.txt"));

    kit->openUrl(typedInto, nullptr, true, QStringLiteral("Last"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() && view()->url() == typedInto && view()->isLoaded(); }, 5000));
    EditorView* editor = view();
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_EQ(editor->state(), "Normal");
    EXPECT_EQ(editor->length(), 0);
    EXPECT_FALSE(showsBar(QStringLiteral("FileErrorMessage")));
    // The name chooses the language, as a saved file's name would.
    EXPECT_FALSE(editor->scheme().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(typedInto));

    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->editor()->hasFocus(); }, 5000));
    QTest::keyClicks(editor->editor(), QStringLiteral("int x;"));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->state() == "Changed"; }, 5000));
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestProfile::read(typedInto) == "int x;\n"; }, 5000))
        << TestProfile::read(typedInto).constData();
    EXPECT_EQ(editor->state(), "Saved");

    // Saving a new name as it is, untouched, still creates the (empty) file.
    kit->openUrl(savedEmpty, nullptr, true, QStringLiteral("Last"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() && view()->url() == savedEmpty && view()->isLoaded(); }, 5000));
    view()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->editor()->hasFocus(); }, 5000));
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(savedEmpty); }, 5000));
    EXPECT_EQ(QFileInfo(savedEmpty).size(), 0);
}

TEST_F(EditorViewFilesWindowTest, AnExistingFileThatCannotBeReadStaysGuarded)
{
    ASSERT_NE(openView(QStringLiteral("first.txt"), "first\n"), nullptr);
    const QString locked = dir.filePath(QStringLiteral("locked.txt"));
    writeBytes(locked, "secret\n");
    ASSERT_EQ(::chmod(locked.toLocal8Bit().constData(), 0), 0);
    if (::access(locked.toLocal8Bit().constData(), R_OK) == 0)
        GTEST_SKIP() << "this user reads every file";

    kit->openUrl(locked, nullptr, true, QStringLiteral("Last"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() && view()->url() == locked && view()->isLoaded(); }, 5000));
    EXPECT_TRUE(view()->isReadOnly());
    EXPECT_EQ(view()->state(), "Error");
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsBar(QStringLiteral("FileErrorMessage")); }, 5000));
}

// The entries of the menu bar's menu path ("&View", "&Encoding") while it is open, as a person
// sees them: their texts with their keys, and the texts of those with a check mark.
struct MenuShown
{
    QStringList texts;
    QStringList checked;
};

static MenuShown menuEntries(QMenuBar* bar, const QStringList& path)
{
    MenuShown shown;
    QList<QAction*> actions = bar->actions();
    for (const QString& title : path) {
        QMenu* menu = nullptr;
        for (QAction* action : actions) {
            if (action->text() == title && action->menu())
                menu = action->menu();
        }
        if (!menu)
            return shown;
        emit menu->aboutToShow();
        actions = menu->actions();
    }
    for (QAction* action : actions) {
        shown.texts << action->text();
        if (action->isChecked())
            shown.checked << action->text();
    }
    return shown;
}

TEST_F(EditorViewFilesWindowTest, CtrlSlashTogglesCommentsAndMenusShowKeysAndChecks)
{
    ASSERT_NE(openView(QStringLiteral("t.c"), "int a;\nint b;\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->scheme() != "Plain Text"; }, 5000));
    press(Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(text(), "//int a;\nint b;\n");
    press(Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(text(), "int a;\nint b;\n");

    // The uncomment key is written as it is pressed, with the slash key.
    auto* bar = kit->findChild<QMenuBar*>(QStringLiteral("MenuBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(menuEntries(bar, {"&Edit"}).texts.contains(QStringLiteral("U&ncomment\tCtrl+Shift+/")));

    // The Encoding menu checks Hexadecimal for a hex view, and lists each encoding once.
    view()->reload(QStringLiteral("Hexadecimal"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->isLoaded() && view()->isBinary(); }, 5000));
    const MenuShown encodings = menuEntries(bar, {"&View", "&Encoding", "&Reopen with Encoding"});
    EXPECT_EQ(encodings.checked, QStringList{"Hexadecimal"});
    const MenuShown chinese = menuEntries(bar, {"&View", "&Encoding", "&Reopen with Encoding", "Chinese Simplified"});
    EXPECT_EQ(chinese.texts.count(QStringLiteral("GBK")), 1) << chinese.texts.join(' ').toStdString();

    // Plain Text has no markers: the key changes nothing and says why.
    ASSERT_NE(openView(QStringLiteral("notes.txt"), "plain\n"), nullptr);
    EXPECT_EQ(view()->scheme(), "Plain Text");
    press(Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(text(), "plain\n");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return kit->kitStatusBar()->message() == QLatin1String("Plain Text has no comment markers"); }, 5000))
        << kit->kitStatusBar()->message().toStdString();
}

TEST_F(EditorViewFilesWindowTest, TheLanguageIsChosenFromTheViewMenuAndTheStatusBar)
{
    ASSERT_NE(openView(QStringLiteral("t.c"), "int a;\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->scheme() == "C/C++"; }, 5000)) << view()->scheme().toStdString();
    auto* bar = kit->findChild<QMenuBar*>(QStringLiteral("MenuBar"));
    ASSERT_NE(bar, nullptr);
    const MenuShown languages = menuEntries(bar, {"&View", "&Language"});
    EXPECT_EQ(languages.texts.value(0), "Plain Text");
    EXPECT_TRUE(languages.texts.contains(QStringLiteral("Markdown")));
    EXPECT_FALSE(languages.texts.contains(QStringLiteral("::grep")));
    EXPECT_EQ(languages.checked, QStringList{"C/C++"});

    // A click on the language in the status bar offers the same list; a choice sets it.
    QToolButton* item = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto* button : kit->kitStatusBar()->findChildren<QToolButton*>()) {
            if (button->text() == QLatin1String("C/C++"))
                item = button;
        }
        return item != nullptr;
    }, 5000));
    QTest::mouseClick(item, Qt::LeftButton);
    QMenu* popup = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
    QAction* markdown = nullptr;
    for (QAction* entry : popup->actions()) {
        if (entry->text() == QLatin1String("Markdown"))
            markdown = entry;
    }
    ASSERT_NE(markdown, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(markdown).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view()->scheme() == "Markdown" && item->text() == "Markdown"; }, 5000))
        << view()->scheme().toStdString();

    // Plain Text takes the language away.
    kit->popupMenu(QStringLiteral("Language Popup"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
    popup->actions().value(0)->trigger();
    popup->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view()->scheme() == "Plain Text"; }, 5000));
}

// Each save key opens a dialog whose title says what it writes; cancelled, nothing is written
// and the view keeps its file.
TEST_F(EditorViewFilesWindowTest, EachSaveDialogIsTitledForWhatItWrites)
{
    ASSERT_NE(openView(QStringLiteral("notes.txt"), "one two\n"), nullptr);
    view()->setSelection(0, 3);
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        const char* title;
    } keys[] = {
        {Qt::ControlModifier | Qt::ShiftModifier, "Save As"},
        {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, "Save a Copy"},
        {Qt::AltModifier | Qt::ShiftModifier, "Save Selection As"},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.title);
        ModalDialogCloser closer;
        press(Qt::Key_S, key.modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closer.count() > 0; }, 5000)) << "no dialog was shown";
        EXPECT_EQ(closer.lastTitle(), QString::fromLatin1(key.title));
        EXPECT_EQ(view()->url(), path);
        EXPECT_EQ(fileBytes(), "one two\n");
    }
}

// A file that mixes line ends says so in the status bar, beside the kind new lines get, until
// its line ends are made one kind.
TEST_F(EditorViewFilesWindowTest, TheStatusBarShowsMixedLineEndsUntilTheyAreUnified)
{
    ASSERT_NE(openView(QStringLiteral("mixed.txt"), "one\r\ntwo\nthree\r\nfour\r\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return statusItemText(4) == QLatin1String("CRLF (mixed)"); }, 5000))
        << statusItemText(4).toStdString();

    QAction* unify = window->actions()->actionFor("velm::unifyEol");
    ASSERT_NE(unify, nullptr);
    unify->trigger();
    EXPECT_TRUE(QTest::qWaitFor([this] { return statusItemText(4) == QLatin1String("CRLF"); }, 5000))
        << statusItemText(4).toStdString();
    EXPECT_EQ(text(), QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\n"));

    // Read again from the file, which still mixes them.
    ASSERT_TRUE(view()->close(true));
    kit->openUrl(path, nullptr, true, QStringLiteral("Last"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return view() && view()->isLoaded(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return statusItemText(4) == QLatin1String("CRLF (mixed)"); }, 5000))
        << statusItemText(4).toStdString();
}

namespace {

// The status bar's button that shows text, once it shows it.
QToolButton* statusButton(EditorWindow* kit, const QString& text)
{
    QToolButton* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (auto* button : kit->kitStatusBar()->findChildren<QToolButton*>()) {
            if (button->text() == text)
                found = button;
        }
        return found != nullptr;
    }, 5000);
    return found;
}

// The menu a click on button opened, checked to sit at the button: its bottom edge on the
// button's top (the status bar is low in the window) and its left edge at the button's.
QMenu* menuOpenedAt(QToolButton* button)
{
    QMenu* popup = nullptr;
    if (!QTest::qWaitFor([&] { return (popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000))
        return nullptr;
    const QPoint buttonTop = button->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(popup->geometry().bottom() + 1, buttonTop.y()) << "the menu does not open at its button";
    // Unless the screen ends first: then the menu ends with the screen.
    const int screenRight = button->screen()->availableGeometry().right();
    EXPECT_TRUE(popup->x() == buttonTop.x() || popup->geometry().right() == screenRight)
        << "the menu at " << popup->x() << " to " << popup->geometry().right() << ", the button at " << buttonTop.x();
    return popup;
}

QAction* entryNamed(QMenu* menu, const QString& text)
{
    for (QAction* entry : menu->actions()) {
        if (entry->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0) == text)
            return entry;
    }
    return nullptr;
}

} // namespace

// A click on the line-end button opens, at the button, the three kinds with the file's own
// marked; the one chosen becomes every line's end, and saving writes it.
TEST_F(EditorViewFilesWindowTest, TheLineEndButtonConvertsEveryLineAndTheFileSavesThem)
{
    ASSERT_NE(openView(QStringLiteral("lines.txt"), "one\ntwo\r\nthree\nfour"), nullptr);
    QToolButton* button = statusButton(kit, QStringLiteral("LF (mixed)"));
    ASSERT_NE(button, nullptr) << statusItemText(4).toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu* popup = menuOpenedAt(button);
    ASSERT_NE(popup, nullptr);
    QStringList texts;
    QStringList checked;
    for (QAction* entry : popup->actions()) {
        if (!entry->isVisible())
            continue;
        texts << entry->text();
        if (entry->isChecked())
            checked << entry->text();
    }
    EXPECT_EQ(texts, QStringList({"CRLF (Windows)", "LF (Unix)", "CR (classic Mac)"}));
    EXPECT_TRUE(checked.isEmpty()) << "a mixed file has no one kind: " << checked.join(' ').toStdString();
    QAction* crlf = entryNamed(popup, QStringLiteral("CRLF (Windows)"));
    ASSERT_NE(crlf, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(crlf).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->text() == QLatin1String("CRLF"); }, 5000))
        << button->text().toStdString();
    EXPECT_EQ(text(), QStringLiteral("one\r\ntwo\r\nthree\r\nfour"));

    QTest::keyClick(view()->editor(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view()->isModified(); }, 5000));
    EXPECT_EQ(fileBytes(), QByteArray("one\r\ntwo\r\nthree\r\nfour"));

    // Opened again, the button marks the file's kind.
    QTest::mouseClick(button, Qt::LeftButton);
    popup = menuOpenedAt(button);
    ASSERT_NE(popup, nullptr);
    QAction* marked = entryNamed(popup, QStringLiteral("CRLF (Windows)"));
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->isChecked());
    popup->close();
}

// The encoding button opens, at itself, a menu to read the file again in an encoding or to
// write it in one, the encodings in the submenus of their groups. Writing keeps the text and
// gives the file the chosen encoding's bytes; a text the encoding cannot hold is not written.
TEST_F(EditorViewFilesWindowTest, TheEncodingButtonSavesInAnEncodingFromItsGroup)
{
    const struct
    {
        const char* name;
        QByteArray utf8;
        const char* group;
        const char* codec;
        QByteArray written; // empty: refused, the file keeps its bytes
    } cases[] = {
        {"latin.txt", "caf\xc3\xa9\n", "Western European", "ISO-8859-1", "caf\xe9\n"},
        {"greek.txt", "\xce\xb1\xce\xb2\n", "Greek", "ISO-8859-7", "\xe1\xe2\n"},
        {"mixed.txt", "caf\xc3\xa9 \xce\xb1\n", "Western European", "ISO-8859-1", ""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_NE(openView(QString::fromLatin1(item.name), item.utf8), nullptr);
        QToolButton* button = statusButton(kit, QStringLiteral("UTF-8"));
        ASSERT_NE(button, nullptr);

        // Through the menus as a person goes: Save with Encoding, the group, the codec.
        QTest::mouseClick(button, Qt::LeftButton);
        QMenu* popup = menuOpenedAt(button);
        ASSERT_NE(popup, nullptr);
        EXPECT_NE(entryNamed(popup, QStringLiteral("Reopen with Encoding")), nullptr);
        QAction* save = entryNamed(popup, QStringLiteral("Save with Encoding"));
        ASSERT_TRUE(save && save->menu());
        popup->setActiveAction(save);
        ASSERT_TRUE(QTest::qWaitFor([&] { return save->menu()->isVisible(); }, 5000));
        QAction* group = entryNamed(save->menu(), QString::fromLatin1(item.group));
        ASSERT_TRUE(group && group->menu());
        QAction* codec = nullptr;
        for (QAction* entry : group->menu()->actions()) {
            if (entry->text().section(QLatin1Char(' '), 0, 0) == QLatin1String(item.codec))
                codec = entry;
        }
        ASSERT_NE(codec, nullptr);
        codec->trigger();
        popup->close();

        if (item.written.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return showsBar(QStringLiteral("FileErrorMessage")); }, 5000));
            EXPECT_EQ(fileBytes(), item.utf8);
            EXPECT_EQ(button->text(), QStringLiteral("UTF-8"));
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->text() == QLatin1String(item.codec) && view()->isLoaded(); }, 5000))
            << button->text().toStdString();
        EXPECT_EQ(fileBytes(), item.written);
        EXPECT_EQ(text(), QString::fromUtf8(item.utf8));
        EXPECT_FALSE(view()->isModified());
    }
}

// A status item follows the active view through window.followActiveView: it shows the view
// that becomes current, hears the view's named signal, and a script error empties it rather
// than leaving a stale text.
TEST_F(EditorViewFilesWindowTest, AStatusItemFollowsTheActiveViewAndItsSignals)
{
    ASSERT_NE(openView(QStringLiteral("a.c"), "int a;\n"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->scheme() == "C/C++"; }, 5000));
    EditorView* first = view();
    const QVariant added = kit->addStatusIndicator(
        {{"type", "label"},
         {"read", "item => window.followActiveView(item, ['schemeChanged'], v => { if (v && v.scheme() == 'Markdown') "
                  "throw new Error('no'); item.text = v ? v.scheme() + '!' : 'none'; })"}});
    auto* item = added.value<QLabel*>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "C/C++!");

    const QString second = dir.filePath(QStringLiteral("b.txt"));
    QFile file(second);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain\n");
    file.close();
    kit->openUrl(second, nullptr, true, QStringLiteral("Last"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() != first && view() && view()->isLoaded(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->text() == "Plain Text!"; }, 5000)) << item->text().toStdString();

    view()->setScheme(QStringLiteral("C/C++"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->text() == "C/C++!"; }, 5000)) << item->text().toStdString();
    view()->setScheme(QStringLiteral("Markdown"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->text().isEmpty(); }, 5000)) << item->text().toStdString();

    // Back to the first view, and its signals reach the item again.
    first->activate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->text() == "C/C++!"; }, 5000)) << item->text().toStdString();
    first->setScheme(QStringLiteral("Plain Text"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->text() == "Plain Text!"; }, 5000)) << item->text().toStdString();
}

// The address bar's properties button does what its tooltip says: a click on it shows the
// file's properties under it, and a second click takes them away.
TEST_F(EditorViewFilesWindowTest, ThePropertiesButtonShowsTheFilesProperties)
{
    ASSERT_NE(openView(QStringLiteral("props.txt"), "some text\n"), nullptr);
    QAbstractButton* button = nullptr;
    for (auto* candidate : view()->group()->findChildren<QAbstractButton*>()) {
        if (candidate->toolTip() == QLatin1String("Properties of the file") && candidate->isVisible())
            button = candidate;
    }
    ASSERT_NE(button, nullptr) << "no visible properties button";
    QTest::mouseClick(button, Qt::LeftButton);
    QWidget* popup = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        popup = button->findChild<QWidget*>(QStringLiteral("PropertyPopup"));
        return popup && popup->isVisible();
    }, 5000)) << "no properties shown";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->findChild<QWidget*>(QStringLiteral("PropertyPopup")); }, 5000))
        << "the properties stay";
}
