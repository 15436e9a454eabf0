// Insert File as a person uses it, in a real window: the path is typed through the X server, the
// completer's list of the folder opens under it, and one Return inserts the file.
#include "editkit/InsertFileDialog.h"
#include "editkit/ReaderTesting.h"
#include "editkit/ShippedKeysFixture.h"
#include "support/ModalDialogCloser.h"
#include "support/XdoKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace {

class InsertFileWindowTest : public ShippedKeysFixture
{
protected:
    ~InsertFileWindowTest() override
    {
        ModalDialogCloser closer;
        closeAllWindows();
    }

    // Runs steps once the Insert File dialog is shown, and sets done after them: the dialog
    // runs its own event loop, so whatever a person does in it happens from inside that loop.
    static void whenTheDialogShows(QTimer& poll, bool& done, const std::function<void(InsertFileDialog*)>& steps)
    {
        QObject::connect(&poll, &QTimer::timeout, [&poll, &done, steps] {
            auto* dialog = qobject_cast<InsertFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            steps(dialog);
            // A step that failed leaves the dialog open; the test goes on to its own checks.
            if (dialog->isVisible())
                dialog->reject();
            done = true;
        });
        poll.start(10);
    }
};

} // namespace

TEST_F(InsertFileWindowTest, OneReturnInsertsTheFileWhileTheCompletersListIsOpen)
{
    ASSERT_NE(openView(QStringLiteral("doc.txt"), "doc\n"), nullptr);
    const QString folder = dir.filePath(QStringLiteral("parts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString part = folder + QStringLiteral("/part.txt");
    writeFile(part, "PART\n");
    writeFile(folder + QStringLiteral("/other.txt"), "OTHER\n");

    // Two ways to the name with the list open: typing it out, and picking it with Down.
    const struct
    {
        const char* name;
        QStringList typedBeforeTheList; // after the folder; the list opens on these keys
        QStringList keysWithTheListOpen;
        QByteArray text;
    } cases[] = {
        {"typed out", {QStringLiteral("p"), QStringLiteral("a")},
         {QStringLiteral("r"), QStringLiteral("t"), QStringLiteral("period"), QStringLiteral("t"), QStringLiteral("x"),
          QStringLiteral("t")},
         "PART\ndoc\n"},
        {"picked with Down", {QStringLiteral("p")}, {QStringLiteral("Down")}, "PART\nPART\ndoc\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view()->setSelection(0, 0);
        bool listShown = false;
        bool listOpenAtReturn = false;
        bool done = false;
        QTimer poll;
        whenTheDialogShows(poll, done, [&](InsertFileDialog* dialog) {
            QLineEdit* edit = dialog->fileEdit();
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isActiveWindow() && edit->hasFocus(); }, 10000));
            // The folder listed in the background first, so the list can open on the next key.
            auto* files = qobject_cast<QFileSystemModel*>(edit->completer()->model());
            ASSERT_NE(files, nullptr);
            const QModelIndex listed = files->index(folder);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                if (files->canFetchMore(listed))
                    files->fetchMore(listed);
                return files->rowCount(listed) == 2;
            }, 10000));
            // The folder pasted, the start of the name typed: the list opens on a key. (Typing
            // the whole path would open and close the list on every "/", and keys that need
            // Shift race the list's keyboard grab at the X server.)
            edit->setText(folder + QLatin1Char('/'));
            ASSERT_TRUE(xdoKeys(c.typedBeforeTheList));
            QAbstractItemView* list = edit->completer()->popup();
            listShown = QTest::qWaitFor([&] { return list->isVisible(); }, 10000);
            ASSERT_TRUE(listShown) << "the completer's list did not open on " << edit->text().toStdString();
            ASSERT_TRUE(xdoKeys(c.keysWithTheListOpen));
            ASSERT_TRUE(QTest::qWaitFor([&] { return edit->text() == part; }, 10000)) << edit->text().toStdString();
            listOpenAtReturn = list->isVisible();
            // One Return: the dialog closes with the file; a second one would go to the view.
            ASSERT_TRUE(xdoKeys({QStringLiteral("Return")}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 10000)) << "one Return left the dialog open";
        });
        // The test's X server has no window manager to give the window the focus back when
        // the dialog of the case before closes.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 10000));
        ASSERT_TRUE(xdoKeys({QStringLiteral("ctrl+shift+i")}));
        // The key may arrive after xdotool has ended; the dialog's steps then run inside this wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000)) << "no Insert File dialog";
        EXPECT_TRUE(listShown);
        EXPECT_TRUE(listOpenAtReturn) << "the list had closed before the Return";
        EXPECT_TRUE(QTest::qWaitFor([&] { return view()->subData(0, view()->length()) == c.text; }, 10000))
            << view()->subData(0, view()->length()).toStdString();
    }
}
