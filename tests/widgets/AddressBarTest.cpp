/*
 * Checks which locations an address bar offers for a typed text, how they are scored and ordered,
 * and what its keys and completer do with them. Fake kits supply opened and recent locations, a
 * fake view group supplies the current one, and temporary folders supply disk entries. The fixture
 * types a text, collects the completion model and copies it into plain rows, which the tests
 * compare with scores worked out separately through the same matcher. The typed text has to be in
 * the edit before collecting, and a kit has to be initialized before its opened locations count.
 */
#include "widgets/AddressBar.h"
#include "widgets/AddressCompletion.h"
#include "widgets/BreadEdit.h"
#include "widgets/Completer.h"
#include "widgets/ListView.h"
#include "widgets/TabGroup.h"
#include "widgets/ViewGroupInterface.h"

#include "app/SuperApplication.h"
#include "kit/CKitConfig.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "regex/FuzzyMatcher.h"
#include "support/AppWindowsFixture.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Answers with a list held in memory, so the recent locations don't depend on stored settings.
class RecentConfig : public CKitConfig
{
public:
    using CKitConfig::CKitConfig;
    QStringList recent;
    QStringList recentUrls() const override { return recent; }
};

// A kit whose views and recent list the test chooses.
class ListedKit : public KitWindow
{
public:
    ListedKit(const QString& name, QStringList opened, QStringList recent)
        : m_opened(std::move(opened))
        , m_config(name)
    {
        // The object name is built from the kit's name: "Editor" becomes "EditorWindow".
        setObjectName(name + "Window");
        m_config.recent = std::move(recent);
    }
    QStringList openedUrls() const override { return m_opened; }
    // The configuration is a member, so the pointer is good only while the kit lives and must not
    // be deleted by the caller.
    CKitConfig* kitConfig() override { return &m_config; }

protected:
    void initialized() override {}

private:
    QStringList m_opened;
    RecentConfig m_config;
};

// A view group whose current view is at a chosen location.
class LocatedViewGroup : public QMainWindow, public ViewGroupInterface
{
    Q_OBJECT
    Q_INTERFACES(ViewGroupInterface)
public:
    QString location;
    // Keeps the argument of the latest query, so a test can tell whether the bar asked for the
    // view to be loaded.
    bool loaded = false;
    // Null in these tests, since none of them sets a central widget.
    QWidget* viewArea() const override { return centralWidget(); }
    QString currentViewUrl(bool load) override
    {
        loaded = load;
        return location;
    }
};

// Holds copies of a model row's values, so they outlive the model they came from.
struct Row {
    QString path;
    int kind;
    QString category;
    double score;
};

class AddressBarTest : public AppWindowsFixture
{
protected:
    // Leaves four entries in the folder: three empty files and the subfolder "delta". Opening a
    // file for writing creates it, and the QFile closes it at the end of each round.
    AddressBarTest()
    {
        for (const char* name : {"alpha.txt", "Beta.txt", "gamma.cpp"}) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
        }
        QDir(dir.path()).mkdir("delta");
    }
    // A parent widget may already have destroyed the bar, as the toolbar does in the completer
    // test. The QPointer is then null and deleting it does nothing.
    ~AddressBarTest() override { delete bar.data(); }

    std::vector<Row> complete(const QString& typed)
    {
        // The text goes in twice: into the edit, because the collecting call receives no text of
        // its own, and into the matcher that does the scoring.
        bar->edit()->setText(typed);
        FuzzyMatcher matcher(typed.toStdString(), FuzzyMatcher::Lists);
        // The caller owns the returned model, which is freed when this method returns.
        std::unique_ptr<AddressListModel> model(bar->collectCompletions(matcher));
        std::vector<Row> rows;
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            rows.push_back({index.data(PathRole).toString(), index.data(KindRole).toInt(),
                            index.data(CategoryRole).toString(), index.data(ScoreRole).toDouble()});
        }
        return rows;
    }

    // The result points into the given vector and dangles once that vector is reassigned. It is
    // null when the path isn't listed.
    static const Row* find(const std::vector<Row>& rows, const QString& path)
    {
        for (const Row& row : rows) {
            if (row.path == path)
                return &row;
        }
        return nullptr;
    }

    // The expected score of a file row: the match on the whole location plus the match on its last
    // part, times the weight. For "/a/Report.txt" the last part is "Report.txt". Without a slash,
    // lastIndexOf gives -1, so mid(0) scores the whole text a second time.
    static double weighted(const QString& typed, const QString& location, double weight)
    {
        FuzzyMatcher matcher(typed.toStdString(), FuzzyMatcher::Lists);
        return (matcher.score(location) + matcher.score(location.mid(location.lastIndexOf('/') + 1))) * weight;
    }

    MainWindow* windowWithKits(const QList<KitWindow*>& kits)
    {
        MainWindow* window = app()->createMainWindow(QByteArray());
        for (KitWindow* kit : kits) {
            window->kitGroup()->insertTab(-1, kit, kit->kitName(), QIcon(), QString());
            // Only a kit on the shown page would be set up by itself, so each one is initialized
            // by hand to make its locations count.
            kit->initialize();
        }
        return window;
    }

    QTemporaryDir dir;
    QPointer<AddressBar> bar = new AddressBar;
};

TEST_F(AddressBarTest, TypedFolderListsItsEntriesScoredAgainstTheWholeText)
{
    const QString typed = dir.path() + "/alp";
    const std::vector<Row> rows = complete(typed);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().path, dir.filePath("alpha.txt"));
    EXPECT_EQ(rows.front().kind, AddressBar::DiskKind);
    EXPECT_EQ(rows.front().category, "Disk");
    // Disk rows have weight 1.0. The matcher gets the full typed path, folder included, and not
    // just "alp".
    EXPECT_DOUBLE_EQ(rows.front().score, weighted(typed, dir.filePath("alpha.txt"), 1.0));
    for (const Row& row : rows)
        EXPECT_TRUE(row.path.startsWith(dir.path() + "/")) << row.path.toStdString();
}

TEST_F(AddressBarTest, UnreadableOrMissingFoldersContributeNothing)
{
    // Three ways to fail: a folder that doesn't exist, a file used as a folder, and the root link
    // of process 1, which an ordinary user may not follow.
    for (const QString& typed : {dir.path() + "/missing/al", dir.filePath("alpha.txt") + "/x", QString("/proc/1/root/x")})
        EXPECT_TRUE(complete(typed).empty()) << typed.toStdString();
    EXPECT_TRUE(folderEntries(dir.filePath("missing")).isEmpty());
}

TEST_F(AddressBarTest, WithoutATypedFolderTheVolumesAreOfferedAndAnEmptyTextWeighsTen)
{
    const std::vector<Row> rows = complete(QString());
    const Row* root = find(rows, "/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, AddressBar::DiskKind);
    FuzzyMatcher matcher(std::string(), FuzzyMatcher::Lists);
    // The last part of "/" is empty, hence the second score of "". An empty text counts as a whole
    // match, so the weight is 10 instead of the usual 1.0 for disk rows.
    EXPECT_DOUBLE_EQ(root->score, (matcher.score("/") + matcher.score("")) * 10);
    for (const Row& row : rows)
        EXPECT_TRUE(QStorageInfo(row.path).isValid());
}

TEST_F(AddressBarTest, OpenedAndRecentLocationsAreListedOnceWithTheirWeights)
{
    const QString report = dir.filePath("Report.txt");
    const QString notes = dir.filePath("recently.md");
    const QString url = "https://example.org/page";
    // The report is both opened and recent in the same kit and must appear once, as opened. The
    // Browser kit's locations are expected under the kinds for other kits.
    windowWithKits({new ListedKit("Editor", {report}, {report, notes}),
                    new ListedKit("Browser", {url}, {"https://example.org/release"})});
    const QString typed = "re";
    std::vector<Row> rows = complete(typed);
    const Row* opened = find(rows, report);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->kind, AddressBar::OpenedKind);
    EXPECT_EQ(opened->category, "Opened");
    EXPECT_DOUBLE_EQ(opened->score, weighted(typed, report, 1.5));
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const Row& r) { return r.path == report; }), 1);
    const Row* recent = find(rows, notes);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->kind, AddressBar::RecentKind);
    EXPECT_EQ(recent->category, "Recent");
    const Row* page = find(rows, url);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->kind, AddressBar::OpenedOtherKind);
    const Row* old = find(rows, "https://example.org/release");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->kind, AddressBar::RecentOtherKind);
    FuzzyMatcher matcher(typed.toStdString(), FuzzyMatcher::Lists);
    // The whole location is scored once and multiplied by 1.5, without adding a score for "page".
    EXPECT_DOUBLE_EQ(page->score, matcher.score(url) * 1.5) << "other kits' rows get no file-name bonus";

    // Typing an opened path exactly, in another case, weighs it 10.
    const QString exact = report.toUpper();
    // Replacing the rows invalidates the earlier pointers, so the report is looked up again. Its
    // weight of 10 takes the place of 1.5; the two are not multiplied.
    rows = complete(exact);
    opened = find(rows, report);
    ASSERT_NE(opened, nullptr);
    EXPECT_DOUBLE_EQ(opened->score, weighted(exact, report, 10));
}

TEST_F(AddressBarTest, KitsStillWaitingForTheirSetUpOfferNoOpenedLocations)
{
    MainWindow* window = app()->createMainWindow(QByteArray());
    auto* kit = new ListedKit("Editor", {dir.filePath("waiting.txt")}, {});
    // Only the current page is shown, and showing a kit sets it up.
    window->kitGroup()->insertTab(-1, new QWidget, "Front", QIcon(), QString());
    window->kitGroup()->insertTab(-1, kit, "Editor", QIcon(), QString());
    // The test proves something only while the kit is not set up. Its path does match "wait", so
    // its state alone keeps the row out.
    ASSERT_FALSE(kit->isInitialized());
    EXPECT_EQ(find(complete("wait"), dir.filePath("waiting.txt")), nullptr);
}

TEST_F(AddressBarTest, TheCurrentViewsFolderIsListedOnce)
{
    LocatedViewGroup group;
    group.location = dir.filePath("alpha.txt");
    // The bar finds its view group through its parents, so making it a child is enough to connect
    // the two.
    bar->setParent(&group);
    const QString typed = dir.path() + "/";
    const std::vector<Row> rows = complete(typed);
    EXPECT_TRUE(group.loaded);
    // The typed folder is also the current view's folder, so both sources offer the same four
    // entries. The current folder wins, giving 4 rows and not 8.
    ASSERT_EQ(rows.size(), 4u);
    for (const Row& row : rows) {
        EXPECT_EQ(row.kind, AddressBar::CurrentDirKind) << row.path.toStdString();
        EXPECT_EQ(row.category, "Current Dir");
    }
    EXPECT_EQ(findKitGroup(bar->edit()), &group);
    // A location without a folder gives the bar no current directory, and the same entries come
    // back as plain disk rows.
    group.location = "untitled";
    EXPECT_EQ(complete(typed).front().kind, AddressBar::DiskKind);
    // The group is a local object and would delete the bar as its child. Detaching it first also
    // lets the next line show that a bar without parents finds no group.
    bar->setParent(nullptr);
    EXPECT_EQ(findKitGroup(bar), nullptr);
}

TEST_F(AddressBarTest, TheNineBestComeFirstAndTheRestInPathOrder)
{
    QTemporaryDir many;
    const QStringList names = {"zeta", "Kappa", "kilo", "KIWI", "koala", "kumquat", "karma", "kayak",
                               "keel", "kelp", "Kettle", "keyboard"};
    for (const QString& name : names) {
        QFile file(many.filePath(name));
        file.open(QIODevice::WriteOnly);
    }
    const std::vector<Row> rows = complete(many.path() + "/k");
    // "zeta" has no k, so 11 of the 12 names match.
    ASSERT_EQ(rows.size(), 11u);
    double worstOfBest = rows.at(0).score;
    // After this loop worstOfBest holds the score of row 8, the ninth best, which none of the
    // remaining rows may exceed.
    for (int i = 1; i < 9; ++i) {
        EXPECT_LE(rows.at(i).score, rows.at(i - 1).score);
        worstOfBest = rows.at(i).score;
    }
    for (size_t i = 9; i < rows.size(); ++i) {
        EXPECT_LE(rows.at(i).score, worstOfBest);
        // Row 9 is the first in path order. Its neighbour, row 8, was placed by score, so
        // comparing paths starts with rows 9 and 10.
        if (i > 9) {
            EXPECT_LT(rows.at(i - 1).path.compare(rows.at(i).path, Qt::CaseInsensitive), 0);
        }
    }
}

// The rows as scoring every location in full and sorting them all would give: locations in the
// order of their sources, each once, the best by score (stably), at most 9999, all but the
// best nine by path.
std::vector<Row> referenceRows(const QString& typed, const std::vector<std::pair<QStringList, int>>& sources)
{
    FuzzyMatcher matcher(typed.toStdString(), FuzzyMatcher::Lists);
    QSet<QString> listed;
    std::vector<Row> rows;
    for (const auto& [locations, kind] : sources) {
        for (const QString& location : locations) {
            if (listed.contains(location))
                continue;
            // Marked before scoring, so the first source to name a location decides its kind, and
            // later sources can't bring it back even if it scored nothing.
            listed.insert(location);
            double score = matcher.score(location);
            // Read before the file name is scored, because wholeMatch() takes no location and
            // speaks for the latest one scored.
            const bool exact = matcher.wholeMatch();
            // A location that doesn't match as a whole is dropped before its last part is looked
            // at.
            if (score <= 0)
                continue;
            score += matcher.score(location.mid(location.lastIndexOf('/') + 1));
            const double weight = kind == AddressBar::OpenedKind ? 1.5 : kind == AddressBar::CurrentDirKind ? 1.3 : 1.0;
            // A whole match replaces the weight of the kind: an opened row goes from 1.5 to 10,
            // not to 15.
            rows.push_back({location, kind, QString(), score * (exact ? 10 : weight)});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.score > b.score; });
    // The cut comes before the sort by path, so the rows lost are the lowest scored and not the
    // last by name.
    if (rows.size() > 9999)
        rows.resize(9999);
    if (rows.size() > 9) {
        std::sort(rows.begin() + 9, rows.end(), [](const Row& a, const Row& b) {
            return a.path.toCaseFolded() < b.path.toCaseFolded();
        });
    }
    return rows;
}

TEST_F(AddressBarTest, KeystrokesRankAsScoringEveryLocationInFull)
{
    // More entries than rows are kept, names differing only in case, and a subfolder.
    QTemporaryDir big;
    for (int i = 0; i < 10040; ++i) {
        // Every seventh file is a "Kappa", such as Kappa0.TXT and Kappa7.TXT, and the others are
        // like file1.txt.
        const QString name = i % 7 == 0 ? QStringLiteral("Kappa%1.TXT").arg(i) : QStringLiteral("file%1.txt").arg(i);
        QFile(big.filePath(name)).open(QIODevice::WriteOnly);
    }
    QFile(big.filePath("FILE1.txt")).open(QIODevice::WriteOnly);
    QDir(big.path()).mkdir("file1");
    const QStringList bigEntries = folderEntries(big.path() + "/");
    const QStringList smallEntries = folderEntries(dir.path() + "/");
    // 10040 files, FILE1.txt and the subfolder file1. The count holds only where file names are
    // case-sensitive, as FILE1.txt would otherwise be the existing file1.txt.
    ASSERT_EQ(bigEntries.size(), 10042);

    // Opened files in other folders, some named by a folder of the typed one's.
    QStringList opened;
    // Odd numbers give paths like "file1/x1.txt" and even ones "FILE1/s/x0.txt". These files are
    // never created; the kit merely reports them as opened.
    for (int i = 0; i < 40; ++i)
        opened << big.filePath(QStringLiteral("%1/x%2.txt").arg(i % 2 ? "file1" : "FILE1/s").arg(i));
    // file12.txt is also a disk entry of the typed folder, so it must be listed once, as opened.
    opened << big.filePath("file12.txt") << dir.filePath("file1.txt");
    windowWithKits({new ListedKit("Editor", opened, {})});

    LocatedViewGroup group;
    bar->setParent(&group);
    // Typing on, typing over, deleting, and the folder alone; the current view elsewhere, then
    // in the folder typed.
    const std::vector<const char*> elsewhere = {"f", "file1", "file12", "file1", "FILE1", "", "ka"};
    const std::vector<const char*> here = {"fi", "file12", "k"};
    for (const QString& current : {dir.filePath("alpha.txt"), big.filePath("file5.txt")}) {
        group.location = current;
        const bool inBig = current.startsWith(big.path());
        const QStringList currentEntries = inBig ? bigEntries : smallEntries;
        for (const char* keystroke : inBig ? here : elsewhere) {
            const QString typed = big.path() + "/" + keystroke;
            // The order of the sources matters: opened, then the current folder, then the disk.
            // When the current view is in the typed folder, the last source adds nothing new.
            const std::vector<Row> expected
                = referenceRows(typed, {{opened, AddressBar::OpenedKind}, {currentEntries, AddressBar::CurrentDirKind},
                                        {bigEntries, AddressBar::DiskKind}});
            const std::vector<Row> rows = complete(typed);
            ASSERT_EQ(rows.size(), expected.size()) << typed.toStdString();
            for (size_t i = 0; i < rows.size(); ++i) {
                ASSERT_EQ(rows[i].path, expected[i].path) << typed.toStdString() << " row " << i;
                ASSERT_EQ(rows[i].kind, expected[i].kind) << typed.toStdString() << " row " << i;
                // Compared for exact equality, so the bar must arrive at the very same double and
                // not just a close one.
                ASSERT_EQ(rows[i].score, expected[i].score) << typed.toStdString() << " row " << i;
            }
        }
    }
    bar->setParent(nullptr);
}

TEST_F(AddressBarTest, EscapeWithoutModifiersAsksForTheView)
{
    QSignalSpy focus(bar, &AddressBar::focusViewRequest);
    struct Case { Qt::KeyboardModifiers modifiers; int expected; };
    for (const Case& c : {Case{Qt::NoModifier, 1}, Case{Qt::ShiftModifier, 0}, Case{Qt::ControlModifier, 0}}) {
        focus.clear();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, c.modifiers);
        // Sent straight to the bar and handled before the call returns, so neither focus nor
        // waiting is needed. Shift or Control with Escape must not ask for the view.
        QApplication::sendEvent(bar, &key);
        EXPECT_EQ(focus.count(), c.expected);
    }
    EXPECT_EQ(bar->objectName(), "AddressBar");
    EXPECT_EQ(bar->edit()->placeholderText(), "Search or enter address");
}

TEST_F(AddressBarTest, CompleterPreviewsCommitsAndCyclesFileSystemRows)
{
    QToolBar toolbar;
    // The toolbar becomes the bar's parent and destroys it at the end of the test, ahead of the
    // fixture's destructor.
    toolbar.addWidget(bar);
    toolbar.resize(800, 30);
    toolbar.show();
    const QString typed = dir.path() + "/";
    bar->edit()->setText(typed);
    bar->popupCompleter();
    Completer* completer = bar->completer();
    ASSERT_NE(completer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->isVisible(); }));
    ListView* list = completer->view();
    ASSERT_EQ(list->model()->rowCount(), 4);

    // Tab on a row whose path is in the edit goes one down, and from the last to the first.
    const QModelIndex last = list->model()->index(3, 0);
    // Events left from opening the popup are handled before the row is chosen, and the second
    // round lets the preview reach the edit.
    QApplication::processEvents();
    list->setCurrentIndex(last);
    QApplication::processEvents();
    EXPECT_EQ(bar->edit()->text(), last.data(PathRole).toString()) << "highlighting previews the row";
    EXPECT_TRUE(bar->edit()->isEditMode());
    // The preview has already put this row's path in the edit, so Tab moves on: from row 3, the
    // last of four, round to row 0.
    emit completer->tabPressed(last);
    EXPECT_EQ(list->currentIndex().row(), 0);

    QSignalSpy committed(bar, &BreadCrumb::committed);
    emit completer->activated(list->model()->index(1, 0));
    ASSERT_EQ(committed.count(), 1);
    EXPECT_EQ(committed.at(0).at(0).toString(), list->model()->index(1, 0).data(PathRole).toString());
}

TEST_F(AddressBarTest, RowsOfOtherKitsAreNotTakenOver)
{
    windowWithKits({new ListedKit("Terminal", {"ssh://host/tmp"}, {})});
    bar->edit()->setText("ssh");
    bar->popupCompleter();
    ASSERT_NE(bar->completer(), nullptr);
    ListView* list = bar->completer()->view();
    ASSERT_EQ(list->model()->rowCount(), 1);
    QSignalSpy committed(bar, &BreadCrumb::committed);
    // Activating the row or pressing Tab on it must neither commit it nor replace the typed "ssh",
    // unlike the file rows above.
    emit bar->completer()->activated(list->model()->index(0, 0));
    emit bar->completer()->tabPressed(list->model()->index(0, 0));
    EXPECT_EQ(committed.count(), 0);
    EXPECT_EQ(bar->edit()->text(), "ssh");
    EXPECT_EQ(list->model()->index(0, 0).data(TitleRole), QVariant());
}

TEST_F(AddressBarTest, FileRowsShowTheirPathAndAStoredIcon)
{
    const std::vector<Row> rows = complete(dir.path() + "/gam");
    ASSERT_FALSE(rows.empty());
    bar->edit()->setText(dir.path() + "/gam");
    FuzzyMatcher matcher((dir.path() + "/gam").toStdString(), FuzzyMatcher::Lists);
    // Collected anew, because the model behind the rows above is already gone and the icon check
    // needs a live one.
    std::unique_ptr<AddressListModel> model(bar->collectCompletions(matcher));
    const QModelIndex first = model->index(0, 0);
    EXPECT_EQ(first.data(TitleRole).toString(), dir.filePath("gamma.cpp"));
    // Looks at the stored value directly, without asking the model for the icon, and so shows that
    // none has been made yet.
    EXPECT_FALSE(model->rows()->value(first, IconRole).isValid());
    // The result is dropped on purpose: asking for the icon is what makes it and stores it in the
    // row.
    first.data(IconRole);
    EXPECT_TRUE(model->rows()->value(first, IconRole).isValid()) << "the icon is kept once made";
}

} // namespace

#include "AddressBarTest.moc"
