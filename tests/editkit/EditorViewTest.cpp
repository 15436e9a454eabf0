/*
 * Drives editor views through their kit window against real files in a temporary folder, and
 * checks the document, the file's bytes, the tab state and the message bars after each action. The
 * usual path is to write and open a file, edit it in the view or change it from outside, then
 * save, reload or undo. State notices are queued and disk changes arrive through a watcher, so
 * tests poll with a time limit or pause before checking. A pause before an outside change lets the
 * watch settle first. Refusal tests drop the thread's permission override for just the guarded
 * call.
 */
#include "EditorViewFixture.h"
#include "editkit/Encodings.h"
#include "editkit/SchemeDetection.h"
#include "lang/Language.h"
#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QFileInfo>
#include <QImage>
#include <QToolButton>
#include <QTextCodec>

namespace {

using EditorViewTest = EditorViewFixture;

} // namespace

TEST_F(EditorViewTest, OpensTypesAndSavesTheEditWithTheTabStateFollowing)
{
    const QString path = file("a.txt");
    EditorView* view = openNew(path, "hello\nworld\n");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(text(view), "hello\nworld\n");
    EXPECT_EQ(view->state(), "Normal");
    EXPECT_EQ(view->url(), path);
    EXPECT_FALSE(view->canUndo()) << "loading leaves no undo steps";

    view->insert(0, QStringLiteral("X"));
    // The state follows the edit through a queued notice, so it is polled here and after the save;
    // reading it straight after insert could still give "Normal".
    ASSERT_TRUE(waitFor([view] { return view->state() == "Changed"; }));
    EXPECT_EQ(view->save(), path);
    EXPECT_EQ(readAll(path), "Xhello\nworld\n");
    ASSERT_TRUE(waitFor([view] { return view->state() == "Saved"; }));

    // Nothing to write: the file is left alone, whatever it holds now.
    writeFile(path, "changed elsewhere\n");
    // The document is unmodified after the first save, so this one returns the path without
    // writing. The test does not wait between the outside write and this call, so a reload has no
    // pause in which to replace the text.
    EXPECT_EQ(view->save(), path);
    EXPECT_EQ(readAll(path), "changed elsewhere\n");

    // ...unless the file is gone.
    QFile::remove(path);
    EXPECT_EQ(view->save(), path);
    // The text written is still the view's own, not "changed elsewhere", so neither the skipped
    // save nor the outside write altered the document.
    EXPECT_EQ(readAll(path), "Xhello\nworld\n");
}

TEST_F(EditorViewTest, CopiesAndSelectionsLeaveUrlSavePointAndState)
{
    const QString path = file("b.txt");
    EditorView* view = openNew(path, "alpha beta\n");
    ASSERT_NE(view, nullptr);
    view->insert(0, QStringLiteral(">"));
    ASSERT_TRUE(waitFor([view] { return view->state() == "Changed"; }));

    EXPECT_EQ(view->saveCopyAs(file("copy.txt")), file("copy.txt"));
    EXPECT_EQ(readAll(file("copy.txt")), ">alpha beta\n");
    // Offset 0 is the inserted ">", so offsets 1 to 6 cover exactly the five letters of "alpha".
    view->setSelection(6, 1);
    EXPECT_EQ(view->saveSelectionAs(file("part.txt")), file("part.txt"));
    EXPECT_EQ(readAll(file("part.txt")), "alpha");
    // Lets queued state notices arrive, so that a copy that wrongly moved the save point would
    // show in the checks below.
    QTest::qWait(20);
    EXPECT_EQ(view->url(), path);
    EXPECT_TRUE(view->isModified());
    EXPECT_EQ(view->state(), "Changed");
    EXPECT_EQ(readAll(path), "alpha beta\n");
}

TEST_F(EditorViewTest, SaveAsANewNameTakesItsSchemeAndWatchesIt)
{
    const QString path = file("plain.txt");
    EditorView* view = openNew(path, "{ \"a\": 1 }\n");
    ASSERT_NE(view, nullptr);
    const QString renamed = file("data.json");
    EXPECT_EQ(view->saveAs(renamed), renamed);
    EXPECT_EQ(view->url(), renamed);
    const Lang::Language* json = languageForFileName(QStringLiteral("data.json"));
    // The expected scheme comes from the new file name, with "Plain Text" as the fallback when no
    // language claims it, so the test does not depend on JSON being known.
    EXPECT_EQ(view->scheme(), json ? QString::fromUtf8(json->name) : QStringLiteral("Plain Text"));
    EXPECT_FALSE(view->isModified());

    // The new path is watched: a change there reloads the view.
    QTest::qWait(100);
    shell(QStringLiteral("printf '[]\\n' > '%1'").arg(renamed));
    // The view is unmodified after saveAs, so the change is loaded without a question.
    ASSERT_TRUE(waitFor([view] { return text(view) == "[]\n"; }));
}

TEST_F(EditorViewTest, FailedSaveKeepsTheDocumentTheUrlAndTheFile)
{
    const QString folder = file("locked");
    QDir().mkpath(folder);
    const QString path = folder + "/x.txt";
    EditorView* view = openNew(path, "old\n");
    ASSERT_NE(view, nullptr);
    view->insert(0, QStringLiteral("new "));
    QFile::setPermissions(path, QFile::ReadOwner);
    // Both permissions matter: a read-only file can still be replaced by renaming a new one over
    // it if its folder is writable. Taking the write bit from the folder closes that way too.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // The probe does not exist yet, so opening it for writing means creating it, which tests the
    // folder's permission rather than the file's.
    if (!refused(folder + "/probe", QIODevice::WriteOnly))
        GTEST_SKIP() << "this runner cannot act as a user without write permission";
    // Declared outside the block so the result outlives it, while the thread gives up its override
    // for the save alone.
    QString written;
    {
        // As a user who cannot write there (tests may run as root).
        NoPermissionOverride user;
        written = view->save();
    }
    // The write bits come back before the checks, because the shell command below must be able to
    // write the file.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(readAll(path), "old\n");
    EXPECT_TRUE(view->isModified());
    EXPECT_EQ(view->url(), path);
    const QList<MessageBar*> shown = bars(view, "FileErrorMessage");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(barText(shown.first()).contains("Save file failed!"));
    EXPECT_TRUE(barText(shown.first()).contains(path));

    // The old path is watched again: a change there asks (the document is modified).
    shell(QStringLiteral("printf 'other\\n' > '%1'").arg(path));
    ASSERT_TRUE(waitFor([view] { return !bars(view, "FileReloadMessage").isEmpty(); }));
    // The question is still unanswered, so the unsaved edit must be in place although the file now
    // holds "other".
    EXPECT_EQ(text(view), "new old\n");
}

TEST_F(EditorViewTest, ChangeOnDiskReloadsAnUnmodifiedDocumentAsOneUndoStep)
{
    const QString path = file("c.txt");
    EditorView* view = openNew(path, "first\n");
    ASSERT_NE(view, nullptr);
    shell(QStringLiteral("printf 'second\\n' >> '%1'").arg(path));
    ASSERT_TRUE(waitFor([view] { return text(view) == "first\nsecond\n"; }));
    const QList<MessageBar*> shown = bars(view, "FileReloadMessage");
    // One change on disk gives one bar, even if the watcher reports the write more than once.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(barText(shown.first()).contains("undo is allowed"));
    EXPECT_FALSE(view->isModified());
    view->undo();
    EXPECT_EQ(text(view), "first\n");
    // One undo took back the whole reload, and loading the file left no step of its own, so
    // nothing remains to undo.
    EXPECT_FALSE(view->canUndo());

    // The bar has a close button a person can see, and it closes the bar.
    auto* close = shown.first()->findChild<QToolButton*>(QStringLiteral("CloseButton"));
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isHidden());
    EXPECT_FALSE(close->icon().isNull());
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
    close->click();
    // bars() leaves out a bar that is already closing, so this holds once closing has begun and
    // does not need the widget to be gone.
    EXPECT_TRUE(waitFor([view] { return bars(view, "FileReloadMessage").isEmpty(); }));

    // Replaced by rename (another editor's save): noticed, and still watched afterwards.
    view->redo();
    QTest::qWait(50);
    // The redo matters here: after the undo the text differed from the file, and a change on disk
    // would have asked instead of reloading. With the text back at the file's, the document counts
    // as unmodified.
    shell(QStringLiteral("printf 'third\\n' > '%1.tmp' && mv '%1.tmp' '%1'").arg(path));
    ASSERT_TRUE(waitFor([view] { return text(view) == "third\n"; }));
    QTest::qWait(100);
    // The second rename is the real proof of re-watching. After the first one the path names a
    // different file, so a watch tied to the old file would miss this change.
    shell(QStringLiteral("printf 'fourth\\n' > '%1.tmp' && mv '%1.tmp' '%1'").arg(path));
    ASSERT_TRUE(waitFor([view] { return text(view) == "fourth\n"; }));
}

TEST_F(EditorViewTest, ChangeOnDiskOfAModifiedDocumentAsksFirst)
{
    const QString path = file("d.txt");
    EditorView* view = openNew(path, "mine\n");
    ASSERT_NE(view, nullptr);
    view->insert(0, QStringLiteral("edit "));
    // The pause lets the notices of the edit arrive before the file changes, so the view is
    // settled as modified when the watcher reports.
    QTest::qWait(100);

    shell(QStringLiteral("printf 'theirs\\n' > '%1'").arg(path));
    ASSERT_TRUE(waitFor([view] { return !bars(view, "FileReloadMessage").isEmpty(); }));
    click(bars(view, "FileReloadMessage").first(), QDialogButtonBox::No);
    QTest::qWait(20);
    EXPECT_EQ(text(view), "edit mine\n");
    EXPECT_TRUE(bars(view, "FileReloadMessage").isEmpty());

    // Declined once, the next change still asks.
    shell(QStringLiteral("printf 'theirs again\\n' > '%1'").arg(path));
    ASSERT_TRUE(waitFor([view] { return !bars(view, "FileReloadMessage").isEmpty(); }));
    click(bars(view, "FileReloadMessage").first(), QDialogButtonBox::Yes);
    // No wait follows the click: the reload agreed to on the bar has finished by the time the
    // click returns.
    EXPECT_EQ(text(view), "theirs again\n");
    EXPECT_FALSE(view->isModified());
    view->undo();
    // The unsaved edit survives an accepted reload as the previous undo step, so answering Yes by
    // mistake loses nothing.
    EXPECT_EQ(text(view), "edit mine\n");
}

TEST_F(EditorViewTest, VanishedFileKeepsTheTextAndMarksTheTab)
{
    const QString path = file("e.txt");
    EditorView* view = openNew(path, "keep me\n");
    ASSERT_NE(view, nullptr);
    shell(QStringLiteral("rm '%1'").arg(path));
    ASSERT_TRUE(waitFor([view] { return view->state() == "Error"; }));
    EXPECT_EQ(text(view), "keep me\n");
    ASSERT_EQ(bars(view, "FileReloadMessage").size(), 1);
    EXPECT_TRUE(barText(bars(view, "FileReloadMessage").first()).contains("moved or deleted"));

    // Coming back is noticed too.
    shell(QStringLiteral("printf 'back\\n' > '%1'").arg(path));
    // The document was never edited, so the returning file is loaded without asking.
    ASSERT_TRUE(waitFor([view] { return text(view) == "back\n"; }));
}

// The tab of a vanished file shows it (its state button turns the error colour), and edits not
// yet saved keep their dot there: the vanish takes no mark away.
TEST_F(EditorViewTest, VanishedFileKeepsTheModifiedMarkOnItsTab)
{
    // The tab can carry two words at once, such as "Changed Error", where the view's own state()
    // gives just "Error". That is why the tab is read separately.
    const auto tabState = [](EditorView* view) {
        return view->group()->tabGroup()->tabState(view->group()->indexOf(view));
    };
    // The state button's picture: its centre (the dot) and the red in it.
    struct Picture
    {
        bool dot = false;
        bool red = false;
    };
    const auto picture = [](EditorView* view) {
        TabBar* bar = view->group()->tabGroup()->tabBar();
        const int index = view->group()->indexOf(view);
        // The button may sit on either side of the tab, so the right is tried first and then the
        // left. Without a button both marks read as false.
        auto* button = qobject_cast<QToolButton*>(bar->tabButton(index, QTabBar::RightSide));
        if (!button)
            button = qobject_cast<QToolButton*>(bar->tabButton(index, QTabBar::LeftSide));
        Picture seen;
        if (!button)
            return seen;
        const QImage image = button->icon().pixmap(16, 16).toImage();
        // The dot counts as present when the centre pixel and the one three rows below it are both
        // more than half opaque.
        seen.dot = qAlpha(image.pixel(8, 8)) > 128 && qAlpha(image.pixel(8, 11)) > 128;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // One pixel is enough. The limit on green keeps other bright colours out: yellow
                // at 255, 255, 0 has plenty of red but fails on green.
                seen.red = seen.red || (c.alpha() > 128 && c.red() > 150 && c.green() < 100);
            }
        return seen;
    };
    struct Case
    {
        const char* name;
        bool edited;
        const char* tab;
    } cases[] = {
        {"unmodified", false, "Error"},
        {"modified", true, "Changed Error"},
    };
    for (const Case& c : cases) {
        // The flag is formatted as a number, giving vanish-0.txt and vanish-1.txt, so the second
        // case does not meet the first one's view, which stays open.
        const QString path = file(QStringLiteral("vanish-%1.txt").arg(c.edited));
        EditorView* view = openNew(path, "keep me\n");
        ASSERT_NE(view, nullptr);
        if (c.edited) {
            view->insert(0, QStringLiteral("edit "));
            ASSERT_TRUE(waitFor([&] { return tabState(view) == "Changed"; })) << c.name;
            EXPECT_TRUE(picture(view).dot);
            EXPECT_FALSE(picture(view).red);
        }
        QFile::remove(path);
        // The view's state is "Error" in both cases; whether there are unsaved edits shows in
        // isModified() and on the tab.
        ASSERT_TRUE(waitFor([view] { return view->state() == "Error"; })) << c.name;
        EXPECT_EQ(tabState(view), c.tab) << c.name;
        EXPECT_EQ(view->isModified(), c.edited) << c.name;
        EXPECT_EQ(picture(view).dot, c.edited) << c.name;
        EXPECT_TRUE(picture(view).red) << c.name;
        if (c.edited) {
            // Undone back to the saved text, the dot goes and the vanished mark stays.
            view->undo();
            ASSERT_TRUE(waitFor([&] { return tabState(view) == "Error"; })) << c.name;
            EXPECT_FALSE(picture(view).dot);
            EXPECT_TRUE(picture(view).red);
        }
    }
}

TEST_F(EditorViewTest, SplitViewsShowOneBarEachAndReloadOnce)
{
    const QString path = file("f.txt");
    EditorView* view = openNew(path, "shared\n");
    ASSERT_NE(view, nullptr);
    // The clone shows the same document, not a copy of it: below, an undo in one view changes the
    // text of the other.
    auto* twin = dynamic_cast<EditorView*>(cloneKitView(view, kit));
    ASSERT_NE(twin, nullptr);
    view->group()->insertView(twin, -1, false);
    EXPECT_EQ(text(twin), "shared\n");
    QTest::qWait(100);

    shell(QStringLiteral("printf 'more\\n' >> '%1'").arg(path));
    ASSERT_TRUE(waitFor([view] { return text(view) == "shared\nmore\n"; }));
    // Leaves time for a late second notice, so that a double reload or an extra bar would be there
    // to count.
    QTest::qWait(100);
    EXPECT_EQ(bars(view, "FileReloadMessage").size(), 1);
    EXPECT_EQ(bars(twin, "FileReloadMessage").size(), 1);
    view->undo();
    EXPECT_EQ(text(twin), "shared\n");
    EXPECT_FALSE(view->canUndo()) << "reloaded more than once";

    // Saving all writes the shared document once and both views agree.
    twin->insert(0, QStringLiteral("+"));
    kit->saveAll();
    // The undo had taken the shared text back to "shared", so the save drops the "more" line that
    // the shell appended to the file.
    EXPECT_EQ(readAll(path), "+shared\n");
    QTest::qWait(20);
    // The edit was typed in the twin, yet this view reports the save as well, because the save
    // state belongs to the shared document.
    EXPECT_EQ(view->state(), "Saved");
}

TEST_F(EditorViewTest, ReloadInAnotherEncodingAndTheReloadsThatDoNothing)
{
    const QString latin = file("latin.txt");
    EditorView* view = openNew(latin, "caf\xe9 cr\xe8me\n");
    ASSERT_NE(view, nullptr);
    view->reload(QStringLiteral("Western European (ISO-8859-1)"));
    // The view was loaded before the reload too, so the encoding is what this really waits for.
    // reload() takes the display name, while encoding() answers with the short one.
    ASSERT_TRUE(waitFor([view] { return view->isLoaded() && view->encoding() == "ISO-8859-1"; }));
    // The document keeps the file's single-byte characters as they are; they are not turned into
    // UTF-8 in the buffer.
    EXPECT_EQ(text(view), "caf\xe9 cr\xe8me\n");

    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* encoding;
    } cases[] = {
        {"utf8.txt", "plain \xc3\xa9\n", "UTF-8"},
        {"bin.dat", QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\x10\x11", 12), "hexadecimal"},
    };
    for (const Case& c : cases) {
        writeFile(file(c.name), c.bytes);
        EditorView* other = open(file(c.name));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->encoding(), c.encoding) << c.name;
        const uint64_t reads = other->viewConfig()->readNumber;
        other->reload(QString::fromLatin1(c.encoding));
        // Asking for the encoding the view already has must return without reading, so the read
        // count stays where it was.
        EXPECT_EQ(other->viewConfig()->readNumber, reads) << c.name << " was read again";
    }
}

TEST_F(EditorViewTest, Utf16FileWithMarkSavedBackDiffersOnlyByTheEdit)
{
    QByteArray original("\xff\xfe", 2);
    original += utf16LECodec()->fromUnicode(QStringLiteral("line one\nline two\n")).mid(0);
    // The codec may add its own mark; keep exactly one.
    if (original.mid(2, 2) == QByteArray("\xff\xfe", 2))
        original.remove(2, 2);
    const QString path = file("wide.txt");
    EditorView* view = openNew(path, original);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->hasBom());
    EXPECT_EQ(view->encoding(), "UTF-16LE");
    EXPECT_EQ(text(view), "line one\nline two\n");
    // "line " takes five bytes in the document, so the accented letter lands just before "one".
    view->insert(5, QString::fromUtf8("\xc3\xa9"));
    EXPECT_EQ(view->save(), path);
    QByteArray expected("\xff\xfe", 2);
    expected += utf16LECodec()->fromUnicode(QString::fromUtf8("line \xc3\xa9one\nline two\n"));
    if (expected.mid(2, 2) == QByteArray("\xff\xfe", 2))
        expected.remove(2, 2);
    EXPECT_EQ(readAll(path), expected);

    // Copies, selections and new names are written in the file's encoding with its mark.
    const QByteArray mark("\xff\xfe", 2);
    EXPECT_EQ(view->saveCopyAs(file("copy.txt")), file("copy.txt"));
    EXPECT_EQ(readAll(file("copy.txt")), expected);
    view->setSelection(4, 0);
    EXPECT_EQ(view->saveSelectionAs(file("part.txt")), file("part.txt"));
    // The length 8 is needed because the literal holds zero bytes: without it the array would end
    // at the first one and hold just "l". Four letters make eight bytes, plus two for the mark.
    EXPECT_EQ(readAll(file("part.txt")), mark + QByteArray("l\0i\0n\0e\0", 8));
    EXPECT_EQ(view->saveAs(file("renamed.txt")), file("renamed.txt"));
    EXPECT_EQ(readAll(file("renamed.txt")), expected);
    EXPECT_EQ(view->encoding(), "UTF-16LE");
}

TEST_F(EditorViewTest, UnreadableFileGivesAnErrorAndAReadOnlyViewUntilReloaded)
{
    const QString path = file("secret.txt");
    writeFile(path, "hidden\n");
    QFile::setPermissions(path, QFileDevice::Permissions());
    if (!refused(path, QIODevice::ReadOnly))
        GTEST_SKIP() << "this runner cannot act as a user without read permission";
    EditorView* view = nullptr;
    {
        NoPermissionOverride user;
        // open() waits for the read to end, so the whole attempt happens while the thread is
        // without its override.
        view = open(path);
    }
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->state(), "Error");
    // A failed read still ends as loaded; otherwise everything waiting for the view would run into
    // its time limit.
    EXPECT_TRUE(view->isLoaded());
    ASSERT_EQ(bars(view, "FileErrorMessage").size(), 1);
    EXPECT_TRUE(barText(bars(view, "FileErrorMessage").first()).contains("Open file failed!"));
    EXPECT_TRUE(view->isReadOnly());
    // What was read is not the file: it is never written over it...
    EXPECT_TRUE(view->saveAs(path).isEmpty());
    // Permissions return only after the refused saveAs, and are needed for reading the file back
    // here and for the reload below.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readAll(path), "hidden\n");
    // ...but may go elsewhere.
    EXPECT_EQ(view->saveCopyAs(file("elsewhere.txt")), file("elsewhere.txt"));

    view->reload(QStringLiteral("UTF-8"), false);
    // isLoaded() is already true from the failed read, so the text is the part that shows the
    // reload has happened.
    ASSERT_TRUE(waitFor([view] { return view->isLoaded() && text(view) == "hidden\n"; }));
    EXPECT_FALSE(view->isReadOnly());
}

TEST_F(EditorViewTest, ClosingAModifiedViewAsksAndCancellingTheSaveDialogKeepsIt)
{
    auto* view = dynamic_cast<EditorView*>(kit->openUrl(QString(), nullptr, true, QStringLiteral("Last")));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([view] { return view->isLoaded(); }));
    EXPECT_EQ(view->state(), "Normal");
    EXPECT_TRUE(view->isBlank());
    view->insert(0, QStringLiteral("unsaved"));
    {
        // close() blocks in the question's own event loop, where the helper's timer clicks Save.
        // The document has no file yet, so a save dialog follows, and the helper closes it.
        MessageBoxAnswer answer(QMessageBox::Save);
        EXPECT_FALSE(view->close());
        ASSERT_EQ(answer.texts.size(), 1);
        EXPECT_TRUE(answer.texts.first().contains("Do you want to save your changes?"));
        EXPECT_EQ(answer.otherDialogs, 1) << "the save dialog";
    }
    // Cancelling the save dialog counts as not saving, so close() returned false and the view is
    // still in the kit.
    EXPECT_EQ(kit->views(QString(), false).size(), 1);
    {
        MessageBoxAnswer answer(QMessageBox::Discard);
        EXPECT_TRUE(view->close());
    }
}

// Edits made while the file is still being read are not written over it: Save says why, and
// the question at closing keeps the view when its Save wrote nothing.
TEST_F(EditorViewTest, SaveWhileTheFileIsStillReadSaysSoAndTheCloseQuestionKeepsTheView)
{
    const QString path = file("reading.txt");
    EditorView* view = openNew(path, "on disk\n");
    ASSERT_NE(view, nullptr);
    view->insert(0, QStringLiteral("typed "));
    // As while a read runs: the document is not the file's text yet.
    view->setLoaded(false);
    // A copy is refused as well as a plain save, since it would write the same unfinished text
    // under another name.
    for (const bool asCopy : {false, true}) {
        SCOPED_TRACE(asCopy);
        const QString written = asCopy ? view->saveCopyAs(file("copy.txt")) : view->save();
        EXPECT_TRUE(written.isEmpty());
        const QList<MessageBar*> shown = bars(view, "FileErrorMessage");
        // Still one bar in the second round: a repeated failure does not pile up bars.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(barText(shown.first()).contains("Save file failed!"));
        EXPECT_TRUE(barText(shown.first()).contains("still being read"));
    }
    EXPECT_EQ(readAll(path), "on disk\n");
    EXPECT_FALSE(QFile::exists(file("copy.txt")));
    {
        MessageBoxAnswer answer(QMessageBox::Save);
        EXPECT_FALSE(view->close()) << "the question closed the view though nothing was saved";
    }
    EXPECT_TRUE(view->isModified());
    // Ends the pretended read; the same edit can now be saved, which shows that the refusals lost
    // nothing.
    view->setLoaded(true);
    EXPECT_EQ(view->save(), path);
    EXPECT_EQ(readAll(path), "typed on disk\n");
}

TEST_F(EditorViewTest, LinesOfAFileReadInChunksAreIndexedWhereTheFileHasThem)
{
    // The first chunk ends between a CR and its LF.
    QByteArray bytes = "abcd\n";
    // Counts the lines that end in a line break, starting with the "abcd" one already there.
    int lines = 1;
    while (bytes.size() < 1600000) {
        // The remainder keeps the number at five digits, so every line after the first is exactly
        // 7 bytes.
        bytes += QByteArray::number(lines % 100000).rightJustified(5, '0') + "\r\n";
        ++lines;
    }
    ASSERT_EQ(bytes.at(1048575), '\r');
    EditorView* view = openNew(file("crlf.txt"), bytes);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->length(), bytes.size());
    // One more than the counted lines, for the empty line after the final break.
    EXPECT_EQ(view->lineCount(), lines + 1);
    // Checks the lines on both sides of the chunk edge: 149797 must start at 1048577, just after
    // the split pair. A CR and LF taken as two breaks would shift every later line.
    for (int line : {1, 149796, 149797, lines - 1})
        EXPECT_EQ(view->lineStart(line), 5 + qlonglong(line - 1) * 7) << line;
    // The lone LF line at the top does not decide the result; the file still counts as CRLF.
    EXPECT_EQ(view->eol(), Orsk::CRLF);
}
