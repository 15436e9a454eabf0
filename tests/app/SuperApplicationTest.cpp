/*
 * Tests the application object through its window life cycle: opening windows with kits, recording
 * them as they close, writing those records to the reopen history in a temporary profile, and
 * building windows from that history again. Other tests cover changed options, reports about
 * unreadable or unwritable profile files, the application-wide event filter and sounds. Most tests
 * write profile files first, then drive app() and compare windows, signals or the bytes on disk.
 * The order matters: files must be in place before the load or restore that reads them, and a
 * filter put on the application is removed again before its test ends.
 */
#include "services/CGlobalConfig.h"
#include "services/JsonSettings.h"
#include "services/ReopenHistory.h"
#include "app/SuperApplication.h"
#include "kit/CKitConfig.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "services/SuperAction.h"
#include "services/SuperKeymap.h"
#include "support/AppWindowsFixture.h"
#include "support/FileConditions.h"
#include "support/ModalDialogCloser.h"

#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QMediaPlayer>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QStackedWidget>
#include <QScrollBar>
#include <QThread>

#include <iterator>

#include <sys/stat.h>

namespace {

// Refuses every close of the object it watches, as a kit with an unsaved document whose save
// question was cancelled does.
class CloseRefuser : public QObject
{
public:
    // Both halves are needed: ignore() makes QWidget::close() return false, and returning true
    // keeps the event from the watched kit, whose own handler could otherwise accept it.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

// Counts the events of one type that reach the object it watches.
class EventCounter : public QObject
{
public:
    explicit EventCounter(QEvent::Type type)
        : m_type(type)
    {
    }
    // Returns false for each event, so counting never changes what the watched object receives. A
    // count of zero therefore means the event was stopped before it got here.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++count;
        return false;
    }
    int count = 0;

private:
    QEvent::Type m_type;
};

class SuperApplicationTest : public AppWindowsFixture
{
protected:
    QString historyPath() const { return profile.profilePath("Global/reopen.history"); }

    void writeHistory(const QByteArray& data) const { profile.writeUser("Global/reopen.history", data); }

    // Goes through the file instead of reading windowRecords(), so a caller checks what the next
    // start would find. A history that does not parse fails the test but still returns, with
    // whatever was read by then.
    QVector<StoredWindow> savedHistory()
    {
        app()->saveReopenHistory();
        QVector<StoredWindow> windows;
        EXPECT_TRUE(readReopenHistory(TestProfile::read(historyPath()), windows));
        return windows;
    }

    // Builds the kit state of one window with `count` Editor kits, of which only the first carries
    // the state "Normal". For example, editorKits(2, 1) gives the states "Normal" and "" with the
    // second tab current, so a mix-up of the two kits shows.
    static QByteArray editorKits(int count, int current)
    {
        StoredKits kits;
        kits.current = current;
        for (int i = 0; i < count; ++i)
            kits.kits.append({"Editor", QIcon(), i == 0 ? "Normal" : "", QByteArray()});
        return writeKitState(kits);
    }
};

} // namespace

TEST_F(SuperApplicationTest, FirstStartOpensOneWindowWithOneEditorKit)
{
    QSignalSpy added(app(), &SuperApplication::windowAdded);
    app()->deferredStartup();
    ASSERT_EQ(app()->windows().size(), 1);
    EXPECT_EQ(added.count(), 1);
    MainWindow* window = app()->windows().first();
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(window->kits().size(), 1);
    EXPECT_EQ(window->kits().first()->kitName(), "Editor");
    EXPECT_EQ(window->kitGroup()->tabBar()->tabText(0), "Editor");
    // A closed window deletes itself, so a test must not use its pointer once the deferred
    // deletion has been delivered.
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
}

// Runs through four forms of nothing to restore: no file, an empty file, eight bytes of other
// content, and a well-formed history that lists no windows. Each must return false, which lets
// start-up open a fresh window instead.
TEST_F(SuperApplicationTest, MissingEmptyOrForeignHistoryRestoresNothing)
{
    EXPECT_FALSE(app()->restoreReopenHistory());
    writeHistory(QByteArray());
    EXPECT_FALSE(app()->restoreReopenHistory());
    writeHistory(QByteArray::fromHex("0000000000000001"));
    EXPECT_FALSE(app()->restoreReopenHistory());
    writeHistory(writeReopenHistory({}));
    EXPECT_FALSE(app()->restoreReopenHistory());
    EXPECT_TRUE(app()->windows().isEmpty());
}

TEST_F(SuperApplicationTest, RestoresEveryRecordedWindowWithItsKits)
{
    // The first window holds two kits with the second one current; the other has neither geometry
    // nor kit state.
    writeHistory(writeReopenHistory({{QByteArray(), editorKits(2, 1)}, {QByteArray(), QByteArray()}}));
    QSignalSpy added(app(), &SuperApplication::windowAdded);
    ASSERT_TRUE(app()->restoreReopenHistory());
    const QList<MainWindow*> windows = app()->windows();
    ASSERT_EQ(windows.size(), 2);
    ASSERT_EQ(added.count(), 2);
    // The spy keeps signal arguments as QVariants, so the window pointer has to be unwrapped
    // before it can be compared. The first signal must belong to the first window of the list.
    EXPECT_EQ(added.at(0).at(0).value<MainWindow*>(), windows[0]);
    EXPECT_TRUE(windows[0]->isVisible() && windows[1]->isVisible());

    EXPECT_EQ(windows[0]->kits().size(), 2);
    EXPECT_EQ(windows[0]->kitGroup()->tabBar()->currentIndex(), 1);
    // Saving the window again shows that each kit got its own stored state back: "Normal" stayed
    // with the first and the empty one with the second.
    const StoredKits state = readKitState(windows[0]->saveState());
    EXPECT_EQ(state.kits[0].state, "Normal");
    EXPECT_EQ(state.kits[1].state, "");
    // An empty kit state opens the default kit rather than a window without kits.
    ASSERT_EQ(windows[1]->kits().size(), 1);
    EXPECT_EQ(windows[1]->kits().first()->kitName(), "Editor");
}

TEST_F(SuperApplicationTest, RecordWithoutAKnownKitOpensTheDefaultKitAndHealsTheHistory)
{
    const auto kitsNamed = [](const QStringList& names) {
        StoredKits kits;
        kits.current = 0;
        for (const QString& name : names)
            kits.kits.append({name, QIcon(), "Normal", QByteArray()});
        return writeKitState(kits);
    };
    // Three ways to hold no usable kit: an unknown name, an empty name, and both together. The
    // last shows that two bad entries still lead to one default kit, not two.
    for (const QStringList& names : {QStringList{"NoSuchKit"}, QStringList{""}, QStringList{"", "NoSuchKit"}}) {
        SCOPED_TRACE(names.join(',').toStdString());
        writeHistory(writeReopenHistory({{QByteArray(), kitsNamed(names)}}));
        ASSERT_TRUE(app()->restoreReopenHistory());
        ASSERT_EQ(app()->windows().size(), 1);
        MainWindow* window = app()->windows().first();
        ASSERT_EQ(window->kits().size(), 1);
        EXPECT_EQ(window->kits().first()->kitName(), "Editor");
        // Closing records a window the next start can reopen with its kit.
        EXPECT_TRUE(window->close());
        const QVector<StoredWindow> history = savedHistory();
        ASSERT_EQ(history.size(), 1);
        const StoredKits stored = readKitState(history.first().kitState);
        ASSERT_EQ(stored.kits.size(), 1);
        EXPECT_EQ(stored.kits.first().name, "Editor");
        // Clears the record this round's close left behind. The next round then starts without it,
        // and the check after the loop that no record exists says something about the window
        // without kits alone.
        app()->forgetWindowStates();
    }

    // A window that has no kits is never recorded.
    MainWindow* bare = app()->createMainWindow(QByteArray());
    app()->rememberWindowState(bare, false);
    EXPECT_TRUE(app()->windowRecords().isEmpty());
    bare->close();
}

TEST_F(SuperApplicationTest, TruncatedHistoryOpensNoPhantomWindows)
{
    const QByteArray full = writeReopenHistory({{"", editorKits(1, 0)}, {"", editorKits(1, 0)}});
    // Both records are built from the same data, so the length of a history with one window is
    // also the offset at which the first record of the longer history ends.
    const int firstRecordEnds = writeReopenHistory({{"", editorKits(1, 0)}}).size();
    // Six bytes past that offset cuts into the second record: the file announces two windows but
    // holds only one whole. The restore must succeed with that one and open nothing for the
    // fragment.
    writeHistory(full.left(firstRecordEnds + 6));
    EXPECT_TRUE(app()->restoreReopenHistory());
    EXPECT_EQ(app()->windows().size(), 1);
    closeAllWindows();

    // A count with no whole record behind it is no history at all: start-up opens a fresh window.
    writeHistory(full.left(10));
    // False is the important part here: a true result with no window opened would tell the caller
    // that there was something to show.
    EXPECT_FALSE(app()->restoreReopenHistory());
    EXPECT_TRUE(app()->windows().isEmpty());
    app()->deferredStartup();
    EXPECT_EQ(app()->windows().size(), 1);
}

TEST_F(SuperApplicationTest, StoredGeometryIsRestoredAndBadGeometryCentres)
{
    MainWindow* first = app()->openWindow();
    first->setGeometry(10, 20, 300, 200);
    const QByteArray geometry = first->saveGeometry();
    closeAllWindows();

    // The size comes from the saved bytes alone, since the window they were taken from has been
    // closed.
    MainWindow* restored = app()->createMainWindow(geometry);
    EXPECT_EQ(restored->size(), QSize(300, 200));

    MainWindow* centred = app()->createMainWindow("not a geometry");
    const QRect area = centred->screen()->availableGeometry();
    // Geometry that cannot be read falls back to four fifths of the screen's available area in
    // each direction, rounded: an area of 1280 by 1000 gives 1024 by 800.
    EXPECT_EQ(centred->width(), qRound(area.width() * 0.8));
    EXPECT_EQ(centred->height(), qRound(area.height() * 0.8));
}

// Windows closed one after the other count as separate decisions, so the second close leaves one
// record and not two. Leaving through exit() differs: the next test expects a record for both
// windows.
TEST_F(SuperApplicationTest, ClosingWindowsOneByOneRemembersTheLastOnly)
{
    MainWindow* first = app()->openWindow();
    MainWindow* second = app()->openWindow();
    QSignalSpy removed(app(), &SuperApplication::windowRemoved);
    ASSERT_TRUE(first->close());
    ASSERT_TRUE(second->close());
    EXPECT_EQ(removed.count(), 2);
    EXPECT_TRUE(app()->windows().isEmpty());
    ASSERT_EQ(app()->windowRecords().size(), 1);
    EXPECT_EQ(savedHistory().size(), 1);
}

TEST_F(SuperApplicationTest, ExitRemembersEveryWindowInListOrder)
{
    MainWindow* first = app()->openWindow();
    MainWindow* second = app()->openWindow();
    second->kitGroup()->tabBar()->setCurrentIndex(0);
    // Gives the two windows different kit counts, two and one, so the checks below can tell from
    // the history which record came first.
    first->addKit("Buy", QIcon(), false, false, QByteArray());
    app()->exit();
    EXPECT_TRUE(app()->windows().isEmpty());
    const QVector<StoredWindow> history = savedHistory();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(readKitState(history[0].kitState).kits.size(), 2); // the first window had two kits
    EXPECT_EQ(readKitState(history[1].kitState).kits.size(), 1);

    // Next start reopens both, in the same order.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The deferred deletions were delivered just before this, so the windows closed by exit() are
    // really gone and the list can hold only the restored ones.
    ASSERT_TRUE(app()->restoreReopenHistory());
    ASSERT_EQ(app()->windows().size(), 2);
    EXPECT_EQ(app()->windows()[0]->kits().size(), 2);
}

TEST_F(SuperApplicationTest, KitRefusingToCloseKeepsWindowAndForgetsRecords)
{
    MainWindow* other = app()->openWindow();
    // Leaves a record behind on purpose: the refused close further down has to drop it, and
    // without it the empty list at the end would prove nothing.
    ASSERT_TRUE(other->close());
    ASSERT_EQ(app()->windowRecords().size(), 1);

    MainWindow* window = app()->openWindow();
    CloseRefuser refuser;
    // The filter sits on the kit and not on the main window, so the refusal has to travel from the
    // kit up to the result of window->close().
    window->kits().first()->installEventFilter(&refuser);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(app()->windows(), QList<MainWindow*>{window});
    // A refused close means the session goes on. The record of the window closed earlier would be
    // out of date, so neither the list nor the written history may keep it.
    EXPECT_TRUE(app()->windowRecords().isEmpty());
    EXPECT_TRUE(savedHistory().isEmpty());
    // Lets the kit accept a close again, so the window can be closed after the test.
    window->kits().first()->removeEventFilter(&refuser);
}

TEST_F(SuperApplicationTest, SetOptionReportsOnlyRealChanges)
{
    // Makes 4 the built-in value. The load that follows must come after the write, or the checks
    // below would compare against another value.
    profile.writeGlobal("velm.config", R"({ "text.tabSize" : 4 })");
    profile.load();
    QSignalSpy changed(app(), &SuperApplication::optionChanged);

    // Setting the value already in force returns false and emits nothing, so listeners are not
    // told of a change that did not happen.
    EXPECT_FALSE(app()->setOption("text.tabSize", 4));
    EXPECT_EQ(changed.count(), 0);

    EXPECT_TRUE(app()->setOption("text.tabSize", 8));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toByteArray(), "text.tabSize");
    EXPECT_EQ(changed.at(0).at(1).toInt(), 8);
    EXPECT_EQ(CGlobalConfig::instance()->option("text.tabSize").toInt(), 8);

    // Back to the built-in value: the user's file no longer holds it.
    EXPECT_TRUE(app()->setOption("text.tabSize", 4));
    // A user value equal to the built-in one is removed instead of stored: after 4, 8, 4 the
    // user's map is empty again.
    EXPECT_EQ(CGlobalConfig::instance()->settings()->userRoot().toMap(), QVariantMap());
}

TEST_F(SuperApplicationTest, QuitWritesHistoryAndOnlyChangedUserFiles)
{
    app()->openWindow()->close();
    app()->setOption("text.wrapMode", 1);
    app()->onAboutToQuit();
    // Compares the exact bytes, so indentation, the blanks around the colon and the final line
    // break are all part of what is checked. Only the option that was set may appear.
    EXPECT_EQ(TestProfile::read(profile.profilePath("user.config")), "{\n    \"text.wrapMode\" : 1\n}\n");
    // No variable was changed, so quitting must not create a file for them.
    EXPECT_FALSE(QFileInfo::exists(profile.profilePath("user.variables")));
    QVector<StoredWindow> windows;
    ASSERT_TRUE(readReopenHistory(TestProfile::read(historyPath()), windows));
    EXPECT_EQ(windows.size(), 1);
}

TEST_F(SuperApplicationTest, BrokenUserConfigurationIsReportedOnceAndKeptAtQuit)
{
    // The comma between the two entries is missing, which makes the whole file unreadable and not
    // just one of its options.
    const QByteArray broken = "{ \"application.zoom\" : 120 \"text.wrapMode\" : 1 }";
    profile.writeUser("user.config", broken);
    CGlobalConfig* config = profile.load();
    const QStringList problems = config->loadProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().startsWith(profile.profilePath("user.config") + "\n"));

    app()->reportConfigurationProblems(problems);
    // Counts only visible boxes, adding 1 or 0 for each top-level widget. The report returns while
    // its box is still open, which is why the test can look for it here.
    const auto boxes = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += widget->objectName() == QLatin1String("configurationProblems") && widget->isVisible();
        return count;
    };
    EXPECT_EQ(boxes(), 1);

    // Start-up sets the theme options, as every start does; the broken file stays as it is.
    app()->setOption("application.themeScheme", QStringLiteral("Default"));
    app()->onAboutToQuit();
    // The option set above could have been written at quit, but that would replace text the user
    // can still repair. The file must be byte for byte what it was.
    EXPECT_EQ(TestProfile::read(profile.profilePath("user.config")), broken);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("configurationProblems"))
            widget->close();
}

TEST_F(SuperApplicationTest, EveryBrokenUserFileIsNamedWithItsLineAndTheBuiltInFilesStayInUse)
{
    // Pairs each broken text with the place the parser must name, which is where the unexpected
    // token starts and not where the comma or colon was left out. In user.variables the name fills
    // columns 5 to 10 and a blank follows, so the error is at column 12, where the value begins.
    const struct
    {
        const char* name;
        QByteArray text;
        const char* reason;
    } files[] = {
        {"user.config", "{\n    \"text.tabSize\" : 2\n    \"text.wrapMode\" : 1\n}\n", "Line 3, Column 5"},
        {"user.variables", "{\n    \"name\" \"x\"\n}\n", "Line 2, Column 12"},
        {"user.tools", "[\n    { \"name\" : \"Make\" \"command\" : \"make\" }\n]\n", "Line 2, Column 23"},
        {"user.actions", "{\n    \"velm::copy\" : { \"script\" : \"a => 1\" }\n    \"user::x\" : {}\n}\n",
         "Line 3, Column 5"},
        {"user.keymaps", "[\n    { \"normal\" : \"<Ctrl+C>\", \"action\" : \"user::x\" \n]\n", "Line 3, Column 1"},
    };
    for (const auto& file : files)
        profile.writeUser(QString::fromLatin1(file.name), file.text);
    CGlobalConfig* config = profile.load();
    const QStringList problems = config->loadProblems();
    ASSERT_EQ(problems.size(), int(std::size(files))) << problems.join("\n---\n").toStdString();
    // Matches problems to files by index, so the order in which loadProblems() lists them is
    // checked too: rearranging the table alone breaks the test.
    for (int i = 0; i < problems.size(); ++i) {
        const QString path = profile.profilePath(QString::fromLatin1(files[i].name));
        EXPECT_TRUE(problems[i].startsWith(path + "\n")) << problems[i].toStdString();
        EXPECT_TRUE(problems[i].contains(QString::fromLatin1(files[i].reason))) << problems[i].toStdString();
    }

    // One dialog names them all.
    app()->reportConfigurationProblems(problems);
    QMessageBox* box = nullptr;
    // The box is found by its object name, because the report hands back no pointer to it.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("configurationProblems") && widget->isVisible())
            box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    for (const auto& file : files)
        EXPECT_TRUE(box->text().contains(profile.profilePath(QString::fromLatin1(file.name))));
    box->close();

    // The window works from the built-in files: Ctrl+C still copies, the built-in tools stay.
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    QAction* copy = window->actions()->actionFor("velm::copy");
    EXPECT_TRUE(SuperAction::hasScript(copy));
    // The broken user.actions tried to replace this script. Nothing of an unreadable file may be
    // applied, not even an entry that stands before the error.
    EXPECT_NE(window->actions()->actionFor("velm::copy")->data().toString(), "a => 1");
    EXPECT_FALSE(window->keymap()->keysForAction(copy, 0).empty());
    EXPECT_NE(config->option("text.tabSize").toInt(), 2);

    // A file that parses but holds the wrong kind of value is named as well.
    profile.writeUser("user.actions", "[]");
    profile.writeUser("user.keymaps", "{}");
    // Asked again without another profile.load(), so the answer must reflect the files as they are
    // now. The first three files are still broken, hence the search in the joined text instead of
    // a count.
    const QStringList kinds = config->loadProblems();
    EXPECT_TRUE(kinds.join("\n").contains(profile.profilePath("user.actions") + "\nThe file must hold a JSON object."));
    EXPECT_TRUE(kinds.join("\n").contains(profile.profilePath("user.keymaps") + "\nThe file must hold a JSON array."));
}

TEST_F(SuperApplicationTest, HistoriesThatCannotBeWrittenAreReportedAsTheConfigurationIs)
{
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    // Shown, as at quit: closing the first message would otherwise close the last window.
    window->show();
    KitWindow* editor = window->kit(QStringLiteral("Editor"));
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->kitConfig(), nullptr);
    const QString appHistory = historyPath();
    const QString kitHistory = profile.profilePath("Editor/reopen.history");
    // The profile's folders exist and take no new file: a read-only profile.
    for (const QString& path : {appHistory, kitHistory}) {
        const QString folder = QFileInfo(path).absolutePath();
        ASSERT_TRUE(QDir().mkpath(folder));
        // Mode 0555 allows entering and listing the folder but not creating a file in it, so the
        // save fails when it opens its file.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    }
    {
        NoPermissionOverride asUser;
        // Permission bits do not stop a privileged process. The probe finds out whether the folder
        // really refuses new files, since without that refusal no message would appear.
        QFile probe(QFileInfo(appHistory).absolutePath() + "/probe");
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            GTEST_SKIP() << "this runner writes into read-only folders";
        }
        ModalDialogCloser closer;
        app()->saveReopenHistory();
        EXPECT_EQ(closer.count(), 1);
        EXPECT_EQ(closer.lastText(), "Could not save config file: \n" + appHistory + "\n\nPermission denied");

        // The kit's own save both returns false and shows a message. The closer counts on from the
        // first one, so 2 stands for one further dialog.
        EXPECT_FALSE(editor->kitConfig()->saveHistory());
        EXPECT_EQ(closer.count(), 2);
        EXPECT_EQ(closer.lastText(), "Could not save config file: \n" + kitHistory + "\n\nPermission denied");
    }
    // Done outside the block, after the permission override has ended, so that the saves below can
    // succeed.
    for (const QString& path : {appHistory, kitHistory})
        ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755);

    // Writable again, both are written without a word.
    ModalDialogCloser closer;
    app()->saveReopenHistory();
    EXPECT_TRUE(editor->kitConfig()->saveHistory());
    EXPECT_EQ(closer.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(appHistory));
    EXPECT_TRUE(QFileInfo::exists(kitHistory));
}

// A read-only profile: quitting writes the kit's and the application's reopen histories, the
// changed options and variables, and every one fails. The user reads one message naming each
// file and why, over the window while it is still whole, and the quit that follows repeats none.
TEST_F(SuperApplicationTest, QuitWithAReadOnlyProfileNamesEveryFailedWriteInOneMessage)
{
    MainWindow* window = app()->openWindow();
    ASSERT_NE(window, nullptr);
    KitWindow* editor = window->kit(QStringLiteral("Editor"));
    ASSERT_NE(editor, nullptr);
    app()->setOption("text.wrapMode", 1);
    CGlobalConfig::instance()->variables()->setValue("velmTestName", QStringLiteral("x"));
    // One path for each kind of data written at quit: the kit's history, the application's
    // history, options and variables. The option and the variable were changed above because
    // unchanged ones are not written.
    const QStringList files = {profile.profilePath("Editor/reopen.history"), historyPath(),
                               profile.profilePath("user.config"), profile.profilePath("user.variables")};
    const QStringList folders = {profile.profilePath(""), profile.profilePath("Global"), profile.profilePath("Editor")};
    // The assertions return from this lambda only, not from the test, so a failed chmod is
    // reported while the test runs on.
    const auto setMode = [&](mode_t mode) {
        for (const QString& folder : folders) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        }
    };
    setMode(0555);
    // Results are kept in these variables and checked after the folders are writable again, so a
    // failed check cannot leave them read-only.
    QString text;
    int shown = 0;
    int repeated = 0;
    bool overWholeWindow = false;
    bool writable = false;
    {
        NoPermissionOverride asUser;
        QFile probe(profile.profilePath("probe"));
        writable = probe.open(QIODevice::WriteOnly);
        if (writable) {
            probe.remove();
        } else {
            ModalDialogCloser closer;
            // Looks at the windows while the message is still open. After exit() they are closed,
            // so whether the message came in time could no longer be seen.
            closer.setInspector([&](QWidget* dialog) {
                overWholeWindow = dialog->parentWidget() == window && window->isVisible() && editor->isVisible();
            });
            app()->exit();
            shown = closer.count();
            text = closer.lastText();
            // A real quit reaches this handler after exit(). The writes would fail here too, but
            // they have already been reported, so the difference in the count must be 0.
            app()->onAboutToQuit();
            repeated = closer.count() - shown;
        }
    }
    setMode(0755);
    // Skipping returns from the test at once, so it waits until the folder modes have been
    // restored.
    if (writable)
        GTEST_SKIP() << "this runner writes into read-only folders";

    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(overWholeWindow) << "the message came after the window or its kit had gone";
    EXPECT_EQ(repeated, 0);
    for (const QString& file : files)
        EXPECT_TRUE(text.contains(file + "\nPermission denied")) << file.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(app()->windows().isEmpty());

    // Writable again, the next quit writes them all without a word.
    ModalDialogCloser closer;
    // The failed writes must still be pending for this to work: the variable set before the
    // failure has to reach its file now.
    app()->onAboutToQuit();
    EXPECT_EQ(closer.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(historyPath()));
    EXPECT_TRUE(QFileInfo::exists(profile.profilePath("user.variables")));
}

TEST_F(SuperApplicationTest, StatusTipsAreFilteredOut)
{
    // A filter on the application object sees an event before the receiver's own filters do. The
    // counter on the widget therefore shows whether the application let the status tip through.
    app()->installEventFilter(app());
    QWidget widget;
    EventCounter counter(QEvent::StatusTip);
    widget.installEventFilter(&counter);
    QStatusTipEvent tip("hello");
    QCoreApplication::sendEvent(&widget, &tip);
    EXPECT_EQ(counter.count, 0);
    QEvent other(QEvent::User);
    QCoreApplication::sendEvent(&widget, &other);
    app()->removeEventFilter(app());
}

namespace {

// A kit window that records the input the application routes to it.
class RecordingKit : public KitWindow
{
public:
    RecordingKit() { setObjectName("RecordingWindow"); }
    // Notes the receiver and then passes the event on to KitWindow, so the recording leaves normal
    // key handling in place.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            routed.append(watched);
        return KitWindow::eventFilter(watched, event);
    }
    QList<QObject*> routed;

protected:
    void initialized() override {}
};

// sendEvent() delivers before it returns, so the caller can check the result on the next line and
// the event can live on the stack.
void pressKey(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(target, &press);
}

} // namespace

TEST_F(SuperApplicationTest, KeysReachTheirKitButNotFromModalDialogsOrMenus)
{
    app()->installEventFilter(app());
    MainWindow* window = app()->createMainWindow(QByteArray());
    auto* kit = new RecordingKit;
    window->kitGroup()->insertTab(-1, kit, "Recording", QIcon(), QString());
    // A child of the kit, so the application can find the kit to route to by going up the parents.
    auto* edit = new QLineEdit(kit);
    pressKey(edit);
    EXPECT_EQ(kit->routed, QList<QObject*>{edit});

    // The dialog is also a child of the kit, so parentage alone would lead its keys there. Being
    // modal has to stop the routing; the modality flag is enough for that, and the dialog is never
    // shown.
    QDialog dialog(kit);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* dialogEdit = new QLineEdit(&dialog);
    pressKey(dialogEdit);
    QMenu menu(kit);
    pressKey(&menu);
    // Still the one key from the line edit: neither the dialog's field nor the menu added another.
    EXPECT_EQ(kit->routed.size(), 1);
    app()->removeEventFilter(app());
}

TEST_F(SuperApplicationTest, WheelOverAListScrollsItWhereverTheEventWent)
{
    app()->installEventFilter(app());
    MainWindow* window = app()->openWindow();
    auto* list = new QListWidget(window->kits().first());
    // Two hundred rows in a list 100 pixels high give the scroll bar a range to move in; a list
    // that fits would stay at 0 whatever the wheel did.
    for (int i = 0; i < 200; ++i)
        list->addItem(QString::number(i));
    list->setGeometry(0, 0, 100, 100);
    list->show();
    list->setAttribute(Qt::WA_UnderMouse); // the pointer rests over the list
    ASSERT_EQ(list->verticalScrollBar()->value(), 0);

    QWidget* elsewhere = window->kits().first();
    // An angle of -120 is one notch towards the user, which scrolls down, so the scroll bar value
    // has to rise from 0.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the kit and not to the list: only the application's filter, going by the widget
    // under the pointer, can make the list scroll.
    QCoreApplication::sendEvent(elsewhere, &wheel);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(wheel.isAccepted());
    app()->removeEventFilter(app());
}

TEST_F(SuperApplicationTest, PlaySoundLeavesNoPlayerBehind)
{
    // An empty name and "BEEP" need no media player, so none may exist straight after the calls,
    // without any event being processed.
    app()->playSound(QString());
    app()->playSound("BEEP");
    EXPECT_TRUE(app()->findChildren<QMediaPlayer*>().isEmpty());
    app()->playSound(profile.path("no-such-sound.wav"));
    // A player for a missing file can only go away once its error has been delivered, so events
    // are run for up to 100 rounds of 10 ms, about a second. Deferred deletions are sent
    // explicitly because processEvents() may leave them queued.
    for (int i = 0; i < 100 && !app()->findChildren<QMediaPlayer*>().isEmpty(); ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(10);
    }
    EXPECT_TRUE(app()->findChildren<QMediaPlayer*>().isEmpty());
}

TEST(ThemeChangeEvent, HasItsOwnEventType)
{
    ThemeChangeEvent event;
    // The number is fixed here so that a change is noticed. It lies in the range Qt leaves to
    // applications, 1000 to 65535.
    EXPECT_EQ(int(event.type()), 11001);
}

TEST(FindWindows, NearestMainAndKitWindowAmongParents)
{
    EXPECT_EQ(findMainWindow(nullptr), nullptr);
    EXPECT_EQ(findKitWindow(nullptr), nullptr);
    MainWindow window;
    window.setup();
    window.addKit("Editor", QIcon(), true, true, QByteArray());
    KitWindow* kit = window.kits().first();
    auto* edit = new QLineEdit(kit);
    EXPECT_EQ(findMainWindow(edit), &window);
    EXPECT_EQ(findKitWindow(edit), kit);
    // The search only goes upwards: a main window contains kits but is not inside one, so the
    // answer is null and not its first kit.
    EXPECT_EQ(findKitWindow(&window), nullptr);
}
