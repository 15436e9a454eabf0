// Inserting a file into an editor view: the place, the conversion, big files with progress,
// cancelling, a view that goes away meanwhile, and the window's dialog.
#include "EditorViewFixture.h"
#include "Iconv.h"
#include "editkit/InsertFileDialog.h"
#include "support/TextKitView.h"
#include "support/WaitUntil.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCompleter>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

namespace {

// The chunk size the expectations below are built on: the split character, the amounts left after
// cancelling and the largest file without a dialog all follow from it.
constexpr int Chunk = 4 * 1024 * 1024;

class InsertFileTest : public EditorViewFixture
{
protected:
    // Runs action on the view's progress dialog once it shows; counts how often it was seen.
    struct OnProgress
    {
        // Polls every millisecond from the event loop, so it can act in the middle of insertFile,
        // which blocks the test but lets events run while its dialog is up. The lambda keeps this,
        // so the object has to stay in scope for the whole insertion.
        OnProgress(EditorView* view, std::function<void(QProgressDialog*)> action)
        {
            // The QPointer turns null when the view is deleted, so later ticks find no dialog
            // instead of reaching into a dead view.
            QObject::connect(&timer, &QTimer::timeout, [this, view = QPointer<EditorView>(view), action] {
                QProgressDialog* dialog = view ? view->findChild<QProgressDialog*>() : nullptr;
                if (!dialog || !dialog->isVisible() || done)
                    return;
                // Set before action runs, so that a tick arriving from inside action returns
                // early. The length is also read first, because action may delete the view.
                done = true;
                insertedWhenShown = view->length();
                action(dialog);
            });
            timer.start(1);
        }
        QTimer timer;
        bool done = false;
        qlonglong insertedWhenShown = -1;
    };
};

} // namespace

TEST_F(InsertFileTest, InsertsAtTheAskedPlace)
{
    writeFile(file("ins.txt"), "<>");
    writeFile(file("empty.txt"), "");
    const struct
    {
        const char* name;
        qlonglong position;
        qlonglong result;
        QByteArray text;
    } cases[] = {
        {"ins.txt", -1, 2, "012<>3456789"}, // the caret
        {"ins.txt", 100, 2, "0123456789<>"}, // past the end: the end
        {"ins.txt", -2, 2, "<>0123456789"}, // before the start: the start
        {"ins.txt", 5, 2, "01234<>56789"},
        {"empty.txt", 4, 0, "0123456789"},
    };
    // The caret stands at 3, which tells -1 (insert at the caret) from -2 (clamped to the start).
    // The return value is the number of bytes inserted, 0 for the empty file.
    for (const auto& c : cases) {
        // The position is part of the name, so each case works on a document of its own.
        EditorView* view = openNew(file(QStringLiteral("doc%1.txt").arg(c.position)), "0123456789");
        ASSERT_NE(view, nullptr);
        view->setSelection(3, 3);
        EXPECT_EQ(view->insertFile(file(c.name), c.position), c.result) << c.position;
        EXPECT_EQ(text(view), c.text) << c.position;
        // The empty file is left out because it inserted nothing that could be undone.
        if (c.result > 0) {
            view->undo();
            EXPECT_EQ(text(view), "0123456789") << "one undo step";
        }
        view->close(true);
    }
}

TEST_F(InsertFileTest, ConvertsToTheDocumentsEncoding)
{
    // iconv writes no mark when the byte order is named, so it is put in front by hand.
    const QByteArray utf16 = QByteArray("\xff\xfe", 2) + convertWithIconv("UTF-16LE", "d\xc3\xa9j\xc3\xa0 vu");
    ASSERT_FALSE(utf16.isEmpty());
    writeFile(file("utf16.txt"), utf16);
    // The literal is split because a hex escape takes all hex digits that follow: joined, "caf"
    // would be read as part of \xbf.
    writeFile(file("bom8.txt"), "\xef\xbb\xbf" "caf\xc3\xa9");

    EditorView* latin = openNew(file("latin.txt"), "caf\xe9 ");
    ASSERT_NE(latin, nullptr);
    latin->reload(QStringLiteral("ISO-8859-1"));
    ASSERT_TRUE(waitFor([latin] { return latin->isLoaded() && latin->encoding() == "ISO-8859-1"; }));
    // The result counts bytes in the document, not in the file: the seven characters take 16 bytes
    // on disk with the mark, but 7 in ISO-8859-1.
    EXPECT_EQ(latin->insertFile(file("utf16.txt"), 5), 7);
    EXPECT_EQ(text(latin), "caf\xe9 d\xe9j\xe0 vu") << "converted, without the mark";

    EditorView* utf8 = openNew(file("utf8.txt"), "x");
    ASSERT_NE(utf8, nullptr);
    // Three bytes of mark and five of text, as é takes two in UTF-8.
    EXPECT_EQ(utf8->insertFile(file("bom8.txt"), 0), 8);
    EXPECT_EQ(text(utf8), "\xef\xbb\xbf" "caf\xc3\xa9x") << "the same encoding: the bytes as they are";
}

TEST_F(InsertFileTest, CharacterAcrossChunksArrivesWhole)
{
    // UTF-16LE with a mark; a surrogate pair's halves on both sides of the first chunk's end.
    QByteArray units = QByteArray("\xff\xfe", 2);
    // Stops at exactly Chunk - 2 bytes, so the pair's first half fills the last two bytes of the
    // first chunk and its second half opens the next. Taking off the mark as well leaves (Chunk -
    // 4) / 2 letters.
    while (units.size() < Chunk - 2)
        units += QByteArray("a\0", 2);
    units += QByteArray("\x3d\xd8\x00\xde", 4); // U+1F600
    units += QByteArray("z\0", 2);
    ASSERT_EQ(units.mid(Chunk - 2, 2), QByteArray("\x3d\xd8", 2));
    writeFile(file("pair.txt"), units);

    EditorView* view = openNew(file("doc.txt"), "");
    ASSERT_NE(view, nullptr);
    const qlonglong inserted = view->insertFile(file("pair.txt"), 0);
    const QByteArray expected = QByteArray((Chunk - 4) / 2, 'a') + "\xf0\x9f\x98\x80" "z";
    EXPECT_EQ(inserted, expected.size());
    // Compared inside EXPECT_TRUE so that a failure prints the last eight bytes in hex and not two
    // megabytes of text.
    EXPECT_TRUE(text(view) == expected) << text(view).right(8).toHex().constData();
}

TEST_F(InsertFileTest, UnreadableFileShowsTheErrorAndInsertsNothing)
{
    EditorView* view = openNew(file("doc.txt"), "kept");
    ASSERT_NE(view, nullptr);
    // -1 stands for failure and differs from the 0 an empty file gives.
    EXPECT_EQ(view->insertFile(file("missing.txt"), 0), -1);
    EXPECT_EQ(text(view), "kept");
    ASSERT_EQ(bars(view, "FileErrorMessage").size(), 1);
    EXPECT_TRUE(barText(bars(view, "FileErrorMessage").first()).contains("missing.txt"));
    EXPECT_FALSE(view->canUndo());
}

TEST_F(InsertFileTest, BigFileShowsProgressAndCancellingKeepsWholeChunksAsOneUndoStep)
{
    writeFile(file("big.txt"), QByteArray(10 * 1024 * 1024, 'b'));
    EditorView* view = openNew(file("doc.txt"), "start");
    ASSERT_NE(view, nullptr);
    OnProgress cancel(view, [](QProgressDialog* dialog) { dialog->cancel(); });
    // The 10 MiB arrive as 4 + 4 + 2. The dialog shows once the first chunk is in, so cancelling
    // may leave one chunk or two, depending on when the tick comes, but not a part of one or the
    // whole file.
    const qlonglong inserted = view->insertFile(file("big.txt"), -1);
    ASSERT_TRUE(cancel.done) << "the progress dialog never showed";
    EXPECT_GE(cancel.insertedWhenShown, 5 + Chunk) << "shown only after the first chunk";
    EXPECT_TRUE(inserted == Chunk || inserted == 2 * Chunk) << inserted;
    EXPECT_EQ(view->length(), 5 + inserted);
    EXPECT_EQ(view->findChild<QProgressDialog*>(), nullptr);
    view->undo();
    EXPECT_EQ(text(view), "start");

    // A file of one chunk never shows the dialog.
    writeFile(file("small.txt"), QByteArray(Chunk, 's'));
    // The earlier watcher is still ticking here; its done flag keeps it from cancelling this
    // insertion too.
    OnProgress never(view, [](QProgressDialog*) {});
    EXPECT_EQ(view->insertFile(file("small.txt"), 0), Chunk);
    QTest::qWait(5);
    EXPECT_FALSE(never.done);
}

TEST_F(InsertFileTest, ViewDeletedDuringTheInsertionEndsItCleanly)
{
    writeFile(file("big.txt"), QByteArray(12 * 1024 * 1024, 'b'));
    EditorView* view = openNew(file("doc.txt"), "start");
    ASSERT_NE(view, nullptr);
    QPointer<EditorView> watched(view);
    // Deletes the view while its own insertFile is still on the stack, with chunks of the 12 MiB
    // left to insert. From here on the test may look only at watched, as view dangles.
    OnProgress closeIt(view, [view](QProgressDialog*) { delete view; });
    EXPECT_EQ(view->insertFile(file("big.txt"), 0), -1);
    EXPECT_TRUE(closeIt.done);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(InsertFileTest, WindowDialogInsertsWhereChosenAndOnlyIntoEditorViews)
{
    writeFile(file("part.txt"), "PART");
    EditorView* view = openNew(file("doc.txt"), "0123");
    ASSERT_NE(view, nullptr);
    view->activate();
    view->setSelection(1, 1);
    int dialogs = 0;
    const struct
    {
        int placement;
        QByteArray text;
    } cases[] = {{InsertFileDialog::AtEnd, "0123PART"}, {InsertFileDialog::AtStart, "PART0123PART"}};
    // The cases build on each other: the second starts from the text the first one left. The caret
    // at 1 matches neither place, so an insertion there would show.
    for (const auto& c : cases) {
        QTimer answer;
        // insertFileDialog blocks in a modal dialog, so the answer has to come from a timer
        // started beforehand. Ticks before the dialog is up do nothing, and a dialog that stayed
        // open after Ok would be counted again and break the total of 2.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<InsertFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ++dialogs;
            dialog->fileEdit()->setText(file("part.txt"));
            dialog->placementGroup()->button(c.placement)->setChecked(true);
            dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        });
        answer.start(5);
        EXPECT_EQ(kit->insertFileDialog(), 4);
        EXPECT_EQ(text(view), c.text);
    }
    EXPECT_EQ(dialogs, 2);

    // Cancelled: nothing.
    MessageBoxAnswer cancel(QMessageBox::Cancel);
    EXPECT_EQ(kit->insertFileDialog(), -1);
    EXPECT_EQ(cancel.otherDialogs, 1);

    // Another kind of view: no dialog at all.
    auto* other = new TextKitView(kit);
    other->setLazy(false);
    view->group()->insertView(other, -1, true);
    ASSERT_EQ(kit->currentView(false), other);
    MessageBoxAnswer none(QMessageBox::Cancel);
    EXPECT_EQ(kit->insertFileDialog(), -1);
    // Gives a dialog that opens late the time to appear before the count is checked.
    QTest::qWait(30);
    EXPECT_EQ(none.otherDialogs, 0);
}

// Return while the path completer lists the folder closes the list and takes the file: one key,
// as without the list.
TEST_F(InsertFileTest, OneReturnTakesTheFileWhileThePathCompleterIsOpen)
{
    writeFile(file("part.txt"), "PART");
    InsertFileDialog dialog;
    // Shown without exec, so the test keeps control and can send the keys itself.
    dialog.show();
    dialog.activateWindow();
    QLineEdit* edit = dialog.fileEdit();
    edit->setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return edit->hasFocus(); }));
    // The folder is listed in the background; once it is, the completer can show its list.
    QCompleter* completer = edit->completer();
    ASSERT_NE(completer, nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(completer->model());
    ASSERT_NE(files, nullptr);
    const QModelIndex folder = files->index(QFileInfo(file("part.txt")).absolutePath());
    // QFileSystemModel fills a folder from another thread, and only after fetchMore. The wait ends
    // when the single file written above is listed.
    ASSERT_TRUE(processEventsUntil([&] {
        if (files->canFetchMore(folder))
            files->fetchMore(folder);
        return files->rowCount(folder) == 1;
    }));
    QTest::keyClicks(edit, file("part"));
    // Asks again while the list is hidden, since one call to complete may come before the
    // completer has anything to show.
    ASSERT_TRUE(processEventsUntil([&] {
        if (!completer->popup()->isVisible())
            completer->complete();
        return completer->popup()->isVisible() && completer->completionCount() == 1;
    }));
    // Return takes the popup's current entry, so the only completion is made current first.
    completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
    // Sent once and to the popup, which holds the keyboard while open. If it merely closed the
    // list, the dialog would still be visible below.
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.file(), file("part.txt"));
}
