// Editor views against real files that change under them: paths that are no regular file,
// files replaced or pointed elsewhere by other programs, files with several names, and the
// bars that tell of changes on disk.
#include "EditorViewFixture.h"
#include "editkit/FileReader.h"
#include "editkit/FileWatcher.h"
#include "kit/KitGroup.h"
#include "support/SpecialFiles.h"

#include <QSignalSpy>
#include <QTimer>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class EditorViewDiskTest : public EditorViewFixture
{
protected:
    // Waits until the watcher reported a change of path and the views have handled it.
    static bool waitForHandledReport(QSignalSpy& spy, const QString& path)
    {
        return waitFor(
            [&] {
                for (const QList<QVariant>& call : spy)
                    if (call.value(0).toString() == path)
                        return !FileWatcher::instance()->isReported(path);
                return false;
            },
            10000);
    }

    static struct stat statOf(const QString& path)
    {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st;
    }

    // Selects path in the Open dialog once it shows, and accepts it.
    static void chooseInOpenDialog(const QString& path)
    {
        QTimer::singleShot(0, [path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "no Open dialog shows";
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
};

// A file just above the least huge-file threshold, lines numbered so a misplaced piece shows.
QByteArray hugeText()
{
    QByteArray text;
    const int lines = int(FileReader::ProgressFloor / 32) + 64;
    text.reserve(lines * 32);
    for (int i = 0; i < lines; ++i)
        text += QByteArray::number(i).rightJustified(31, '0') + '\n';
    return text;
}

} // namespace

// A named pipe, a socket, a device and a folder, typed into the address bar or chosen in the
// Open dialog, open a view that says what the path is, while the window goes on answering; the
// tab then closes at once. Opening the pipe would wait for a writer: should anything try, the
// guard writes after a while and the test fails instead of hanging.
TEST_F(EditorViewDiskTest, NonRegularPathsOpenWithAMessageWhileTheWindowAnswers)
{
    SpecialFiles special(dir.path());
    ASSERT_EQ(special.all.size(), 4u) << "a named pipe and a socket could not be made";
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    heartbeat.start(5);
    // A view that stays keeps the group that the address bar and the dialog open into.
    ASSERT_NE(openNew(file("keep.txt"), "keep\n"), nullptr);

    // What the address bar does with a typed path: a blank current view loads it, else it opens
    // in a new tab; and the Open dialog, driven for real.
    for (const char* how : {"address bar, blank view", "address bar, new tab", "Open dialog"}) {
        for (const SpecialFile& f : special.all) {
            const QString way = QString::fromLatin1(how);
            // The dialog itself goes into a folder that is chosen: only files leave it.
            if (way == "Open dialog" && QString::fromLatin1(f.kind) == "folder")
                continue;
            SCOPED_TRACE(std::string(how) + ": " + f.kind);
            PipeUnblocker unblocker(file("pipe"));
            if (way == "address bar, blank view") {
                auto* blank = dynamic_cast<EditorView*>(kit->openUrl(QString(), nullptr, true, QStringLiteral("Last")));
                ASSERT_TRUE(blank && blank->isBlank());
                blank->load(f.path);
            } else if (way == "address bar, new tab") {
                kit->openUrl(f.path, kit->currentGroup(), true, QStringLiteral("After"));
            } else {
                chooseInOpenDialog(f.path);
                kit->openFileDialog(dir.path());
            }
            EditorView* view = nullptr;
            ASSERT_TRUE(waitFor([&] {
                view = dynamic_cast<EditorView*>(kit->currentView(false));
                return view && view->url() == QDir::toNativeSeparators(f.path) && view->isLoaded()
                    && !bars(view, "FileErrorMessage").isEmpty();
            })) << "no view with an error bar for the path";
            const int before = ticks;
            ASSERT_TRUE(waitFor([&] { return ticks > before + 2; })) << "the event loop stopped";
            EXPECT_EQ(view->state(), "Error");
            EXPECT_TRUE(barText(bars(view, "FileErrorMessage").first()).contains(QString::fromLatin1(f.kind)))
                << barText(bars(view, "FileErrorMessage").first()).toStdString();
            EXPECT_EQ(view->length(), 0);

            QPointer<EditorView> closing(view);
            EXPECT_TRUE(view->close(true));
            ASSERT_TRUE(waitFor([&] { return closing.isNull(); })) << "the tab did not go";
            EXPECT_FALSE(unblocker.neededToUnblock.load()) << "something waited in open for a writer";
        }
    }
}

// Save checks that the file at the path is still the one the text was read from. Another
// program points the link elsewhere, replaces the file by a rename, or rewrites it: the
// watcher tells (a bar), Save asks, No leaves every name's bytes alone, Yes writes the text
// where the path leads now.
TEST_F(EditorViewDiskTest, SaveOverAFileChangedOnDiskAsksFirst)
{
    struct Case
    {
        const char* name;
        const char* opened;     // the name opened, in the folder
        const char* setUp;      // run in the folder before opening
        const char* change;     // what another program does
        const char* written;    // the file Save writes
    };
    const Case cases[] = {
        {"link pointed elsewhere", "link.txt",
         "printf 'one\\n' > t1.txt && printf 'two\\n' > t2.txt && ln -s t1.txt link.txt", "ln -sfn t2.txt link.txt",
         "t2.txt"},
        {"file replaced by rename", "a.txt", "printf 'one\\n' > a.txt && printf 'two\\n' > t2.txt",
         "mv t2.txt a.txt", "a.txt"},
        {"file rewritten in place", "a.txt", "printf 'one\\n' > a.txt", "printf 'two\\n' > a.txt", "a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        shell(QStringLiteral("cd '%1' && %2").arg(folder.path(), QString::fromLatin1(c.setUp)));
        const QString path = folder.filePath(QString::fromLatin1(c.opened));
        EditorView* view = open(path);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(text(view), "one\n");
        view->insert(0, QStringLiteral("edit "));
        const auto namesNow = [&] {
            QMap<QString, QByteArray> bytes;
            for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
                bytes[name] = readAll(folder.filePath(name));
            return bytes;
        };
        QTest::qWait(100); // the watch is in place once the read finished; the change comes later
        shell(QStringLiteral("cd '%1' && %2").arg(folder.path(), QString::fromLatin1(c.change)));
        ASSERT_TRUE(waitFor([view] { return !bars(view, "FileReloadMessage").isEmpty(); }, 10000))
            << "the change was not reported";
        EXPECT_TRUE(barText(bars(view, "FileReloadMessage").first()).contains("changed"));
        const QMap<QString, QByteArray> before = namesNow();

        {
            MessageBoxAnswer no(QMessageBox::Cancel);
            EXPECT_EQ(view->save(), QString());
            ASSERT_EQ(no.texts.size(), 1);
            EXPECT_TRUE(no.texts.first().contains("has changed on disk")) << no.texts.first().toStdString();
        }
        EXPECT_EQ(namesNow(), before) << "a name's bytes changed although the save was declined";
        EXPECT_TRUE(view->isModified());

        {
            MessageBoxAnswer yes(QMessageBox::Save);
            EXPECT_EQ(view->save(), path);
            EXPECT_EQ(yes.texts.size(), 1);
        }
        QMap<QString, QByteArray> after = before;
        after[QString::fromLatin1(c.written)] = "edit one\n";
        EXPECT_EQ(namesNow(), after);
        if (QString::fromLatin1(c.opened) == "link.txt") {
            EXPECT_TRUE(QFileInfo(path).isSymLink());
        }

        // Now the file is the text's own: the next save asks nothing.
        view->insert(0, QStringLiteral("again "));
        {
            MessageBoxAnswer none(QMessageBox::Cancel);
            EXPECT_EQ(view->save(), path);
            EXPECT_TRUE(none.texts.isEmpty()) << none.texts.value(0).toStdString();
        }
        EXPECT_EQ(readAll(folder.filePath(QString::fromLatin1(c.written))), "again edit one\n");
        view->close(true);
    }
}

// Every name of a file with hard links sees what Save wrote, below the huge-file threshold and
// above it (the large-file store, which reads its text from that very file); the store goes on
// reading the right bytes afterwards.
TEST_F(EditorViewDiskTest, HardLinkedFileKeepsEveryNameAtEverySize)
{
    for (const bool huge : {false, true}) {
        SCOPED_TRACE(huge ? "huge" : "small");
        QTemporaryDir folder;
        const QString path = folder.filePath("a.txt");
        const QString other = folder.filePath("b.txt");
        const QByteArray original = huge ? hugeText() : QByteArray("one\ntwo\n");
        writeFile(path, original);
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        const ino_t inode = statOf(path).st_ino;
        EditorView* view = open(path);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->isHugeFile(), huge);

        QByteArray expected = original;
        for (int round = 0; round < 2; ++round) {
            view->insert(round == 0 ? 0 : view->length() - 4, QStringLiteral("edit "));
            expected.insert(round == 0 ? 0 : expected.size() - 4, "edit ");
            MessageBoxAnswer none(QMessageBox::Cancel);
            EXPECT_EQ(view->save(), path) << barText(bars(view, "FileErrorMessage").value(0)).toStdString();
            EXPECT_TRUE(none.texts.isEmpty()) << none.texts.value(0).toStdString();
            EXPECT_TRUE(readAll(path) == expected);
            EXPECT_TRUE(readAll(other) == expected) << "the other name kept the old text";
            EXPECT_EQ(statOf(path).st_ino, inode);
            EXPECT_EQ(statOf(path).st_nlink, 2u);
            EXPECT_TRUE(text(view) == expected) << "the document reads other bytes after the save";
            EXPECT_EQ(filesIn(folder.path()), (QStringList{"a.txt", "b.txt"}));
        }
        view->close(true);
    }
}

// Where the file cannot be written in place (the temporary folder that would keep its old bytes
// meanwhile does not exist), Save says beforehand that the other names keep the old text: Cancel
// writes nothing, Save replaces the file under the one name.
TEST_F(EditorViewDiskTest, LinkedFileThatCannotBeWrittenInPlaceAsksBeforeLeavingTheOtherNames)
{
    const QString path = file("a.txt");
    const QString other = file("b.txt");
    writeFile(path, "one\n");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    EditorView* view = open(path);
    ASSERT_NE(view, nullptr);
    view->insert(0, QStringLiteral("edit "));

    auto missing = std::make_unique<TemporaryFolderOverride>(file("no such folder"));
    QString declined;
    QStringList asked;
    {
        MessageBoxAnswer no(QMessageBox::Cancel);
        declined = view->save();
        asked = no.texts;
    }
    const QByteArray pathAfterNo = readAll(path);
    QString accepted;
    {
        MessageBoxAnswer yes(QMessageBox::Save);
        accepted = view->save();
    }
    missing.reset();

    EXPECT_EQ(declined, QString());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().contains("other names keep the old text")) << asked.first().toStdString();
    EXPECT_EQ(pathAfterNo, "one\n");
    EXPECT_EQ(accepted, path);
    EXPECT_EQ(readAll(path), "edit one\n");
    EXPECT_EQ(readAll(other), "one\n");
}

// A new mode alone (chmod 444, then back) changes no content: no bar, no reload, no question at
// Save. A bar that asks about a change is replaced once the file vanishes, also when its Yes
// comes after the file went and before the watcher told.
TEST_F(EditorViewDiskTest, ChangedOnDiskBarsSayWhatIsTrueNow)
{
    const QString path = file("a.txt");
    EditorView* view = openNew(path, "one\n");
    ASSERT_NE(view, nullptr);
    QSignalSpy reports(FileWatcher::instance(), &FileWatcher::fileChanged);

    shell(QStringLiteral("chmod 444 '%1'").arg(path));
    ASSERT_TRUE(waitForHandledReport(reports, QDir::fromNativeSeparators(path))) << "the chmod was never reported";
    QTest::qWait(50);
    EXPECT_TRUE(bars(view, "FileReloadMessage").isEmpty());
    EXPECT_FALSE(view->canUndo()) << "reloaded although only the mode changed";
    EXPECT_EQ(view->state(), "Normal");

    view->insert(0, QStringLiteral("edit "));
    reports.clear();
    shell(QStringLiteral("chmod 644 '%1'").arg(path));
    ASSERT_TRUE(waitForHandledReport(reports, QDir::fromNativeSeparators(path)));
    QTest::qWait(50);
    EXPECT_TRUE(bars(view, "FileReloadMessage").isEmpty());
    {
        MessageBoxAnswer none(QMessageBox::Cancel);
        EXPECT_EQ(view->save(), path);
        EXPECT_TRUE(none.texts.isEmpty()) << none.texts.value(0).toStdString();
    }
    EXPECT_EQ(readAll(path), "edit one\n");

    for (const bool clickYesFirst : {false, true}) {
        SCOPED_TRACE(clickYesFirst ? "Yes after the file went" : "the watcher tells");
        writeFile(path, "one\n");
        view->load(path);
        ASSERT_TRUE(waitFor([view] { return view->isLoaded(); }));
        view->insert(0, QStringLiteral("mine "));
        QTest::qWait(100);
        shell(QStringLiteral("printf 'theirs\\n' > '%1'").arg(path));
        ASSERT_TRUE(waitFor([view] { return !bars(view, "FileReloadMessage").isEmpty(); }, 10000));
        EXPECT_TRUE(barText(bars(view, "FileReloadMessage").first()).contains("Do you want to reload"));

        shell(QStringLiteral("rm '%1'").arg(path));
        if (clickYesFirst)
            click(bars(view, "FileReloadMessage").first(), QDialogButtonBox::Yes);
        ASSERT_TRUE(waitFor(
            [view] {
                const QList<MessageBar*> shown = bars(view, "FileReloadMessage");
                return shown.size() == 1 && barText(shown.first()).contains("moved or deleted");
            },
            10000))
            << "the bar still asks about a file that is gone";
        const auto* box = bars(view, "FileReloadMessage").first()->findChild<QDialogButtonBox*>();
        EXPECT_TRUE(!box || box->buttons().isEmpty()) << "the bar still offers to reload";
        EXPECT_TRUE(bars(view, "FileErrorMessage").isEmpty());
        EXPECT_EQ(text(view), "mine one\n");
        EXPECT_EQ(view->state(), "Error");
    }
}
