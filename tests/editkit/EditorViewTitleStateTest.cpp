// Tab titles of editor views, their state bytes, split views, the scheme by name and the
// properties page.
#include "EditorViewFixture.h"
#include "ShippedSchemes.h"
#include "kit/KitFactories.h"

#include <QDataStream>
#include <QGridLayout>
#include <QLocale>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks what an editor view reports about itself and what it can hand on: its title, saved state
// bytes, a document shared with another view, its scheme and encoding, and its properties page.
// The tests drive real views opened through the fixture's kit and read the results back through
// the views' getters. Loading, painting and scrolling finish later in the event loop, so the tests
// poll with waitFor before relying on them. Signal spies are created before the call they watch,
// because ready can be emitted inside that call.
class EditorViewTitleStateTest : public EditorViewFixture
{
protected:
    // Opens an empty URL, which yields a view without a file. The result is null when the kit
    // returns something other than an editor view, so callers that use the view check it first.
    EditorView* untitled()
    {
        auto* view = dynamic_cast<EditorView*>(kit->openUrl(QString(), nullptr, true, QStringLiteral("Last")));
        if (view)
            waitFor([view] { return view->isLoaded(); });
        return view;
    }

    // The number N of "Untitled-N"; -1 for another title.
    static int untitledNumber(EditorView* view)
    {
        const QString title = view->title();
        if (!title.startsWith(QLatin1String("Untitled-")))
            return -1;
        // The prefix is 9 characters long, so "Untitled-12" leaves "12" and gives 12. "Untitled-"
        // or "Untitled-x" fails the conversion and gives -1.
        bool ok = false;
        const int number = title.mid(9).toInt(&ok);
        return ok ? number : -1;
    }

    // The selection as (anchor, caret).
    static std::pair<qlonglong, qlonglong> selection(EditorView* view)
    {
        return {view->selectionAnchorP(-1), view->selectionCaretP(-1)};
    }
};

// Row label -> value text of a properties page.
QMap<QString, QString> propertyRows(QWidget* page)
{
    // A page without a grid layout gives an empty map, and a row counts only when both of its
    // first two cells hold labels. Looking up a missing label therefore yields an empty string.
    QMap<QString, QString> rows;
    auto* grid = qobject_cast<QGridLayout*>(page->layout());
    if (!grid)
        return rows;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem* name = grid->itemAtPosition(row, 0);
        QLayoutItem* value = grid->itemAtPosition(row, 1);
        auto* nameLabel = name ? qobject_cast<QLabel*>(name->widget()) : nullptr;
        auto* valueLabel = value ? qobject_cast<QLabel*>(value->widget()) : nullptr;
        if (nameLabel && valueLabel)
            rows.insert(nameLabel->text(), valueLabel->text());
    }
    return rows;
}

} // namespace

TEST_F(EditorViewTitleStateTest, UntitledViewsAreNumberedAndRenamedAfterTheirFirstLine)
{
    EditorView* first = untitled();
    EditorView* second = untitled();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The first number is not assumed to be 1; later expectations are relative to n.
    const int n = untitledNumber(first);
    ASSERT_GT(n, 0) << first->title().toStdString();
    EXPECT_EQ(untitledNumber(second), n + 1);

    // The engine reports its changes as it paints: the window is shown.
    first->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first->window()));
    first->activate();
    first->insert(0, QStringLiteral("  two  words"));
    // The leading spaces are dropped and the inner double space becomes one, so "  two  words"
    // reads "two words".
    ASSERT_TRUE(waitFor([first] { return first->title() == "two words"; }));
    KitGroup* group = first->group();
    ASSERT_NE(group, nullptr);
    QTabBar* bar = group->tabGroup()->tabBar();
    EXPECT_EQ(bar->tabText(group->indexOf(first)), "two words") << "the tab follows the title";

    // The number stays with the view once taken.
    first->replace(0, first->length(), QString());
    ASSERT_TRUE(waitFor([first] { return first->title().startsWith("Untitled-"); }));
    EXPECT_EQ(untitledNumber(first), n);
    // Numbers n and n + 1 are taken by the two views above. Renaming the first view did not free
    // its number, so the third view gets n + 2.
    EXPECT_EQ(untitledNumber(untitled()), n + 2);
}

TEST_F(EditorViewTitleStateTest, FirstLineTitles)
{
    // In UTF-8 the 156 spaces fill bytes 0 to 155, the two-byte e acute bytes 156 and 157, and the
    // euro sign bytes 158 to 160. A cut after 160 bytes would split the euro sign; with the spaces
    // dropped, only the e acute is left.
    const QString cutAtByte160 = QString(156, QLatin1Char(' ')) + QStringLiteral("\u00e9\u20ac");
    // The first text is cut to 32 characters: 26 letters and "012345". In the second the 32nd
    // character is a space, which is dropped and leaves 31. A lone line feed counts as white space
    // and joins two lines, while a carriage return ends the title.
    const struct
    {
        QString text;
        QString title;
    } cases[] = {
        {QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCD"), QStringLiteral("abcdefghijklmnopqrstuvwxyz012345")},
        {QStringLiteral("abcdefghijklmnopqrstuvwxyz01234 6789"), QStringLiteral("abcdefghijklmnopqrstuvwxyz01234")},
        {QStringLiteral("one\ntwo\n"), QStringLiteral("one two")},
        {QStringLiteral("one\r\ntwo\n"), QStringLiteral("one")},
        {QStringLiteral("\t  lead\t\tand  tail  \n"), QStringLiteral("lead and tail")},
        // The euro sign's three bytes straddle byte 160: the title ends before it.
        {cutAtByte160, QStringLiteral("\u00e9")},
    };
    EditorView* view = untitled();
    ASSERT_NE(view, nullptr);
    for (const auto& c : cases) {
        view->replace(0, view->length(), c.text);
        // Called directly, so the title can be checked at once without waiting for the engine to
        // paint.
        view->updateTitle();
        EXPECT_EQ(view->title(), c.title) << c.text.toStdString();
    }
}

TEST_F(EditorViewTitleStateTest, TitledViewShowsItsFileName)
{
    EditorView* view = openNew(file("notes.txt"), "first line\n");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), "notes.txt");
    EXPECT_EQ(view->windowFilePath(), file("notes.txt"));
    view->insert(0, QStringLiteral("typed "));
    // The title must not change here, and there is no event to wait for, so the event loop gets a
    // fixed time in which a wrong rename would show up.
    QTest::qWait(300);
    EXPECT_EQ(view->title(), "notes.txt") << "only untitled views take their first line";
}

TEST_F(EditorViewTitleStateTest, StateBringsBackSelectionAndScrollOfTheSameWrapMode)
{
    QByteArray lines;
    // Lines of over 300 characters are wider than the 600 pixel view, so wrapping matters and
    // there is room to scroll sideways; 3000 of them leave room for the vertical positions used
    // below.
    for (int i = 0; i < 3000; ++i)
        lines += "line " + QByteArray::number(i) + ' ' + QByteArray(300, 'x') + '\n';
    EditorView* view = openNew(file("long.txt"), lines);
    ASSERT_NE(view, nullptr);
    view->resize(600, 400);
    view->setWrapEnabled(true);
    // The caret comes first in setSelection: (12000, 11990) reads back as anchor 11990 and caret
    // 12000. The unequal ends also show that the direction of the selection survives.
    view->setSelection(12000, 11990);
    view->setScrollTop(500);
    // The state is saved only once the view really stands at 500; saving earlier could record
    // another position.
    ASSERT_TRUE(waitFor([view] { return view->scrollTop() == 500; }));
    const QByteArray wrapped = view->saveState();

    // Another wrap mode: the selection comes back, the scroll position does not.
    view->setWrapEnabled(false);
    // Selection and scroll are moved away first, so that values found after the restore cannot be
    // left over from before.
    view->setSelection(5, 5);
    view->setScrollTop(0);
    EXPECT_TRUE(view->restoreState(wrapped, true));
    EXPECT_EQ(selection(view), std::make_pair(qlonglong(11990), qlonglong(12000)));
    EXPECT_EQ(view->scrollTop(), 0);

    // The same wrap mode: both.
    view->setScrollTop(700);
    view->setScrollLeft(30);
    // The selection is still the one just restored, so these bytes hold 11990 and 12000 together
    // with the new scroll position.
    const QByteArray unwrapped = view->saveState();
    view->setSelection(5, 5);
    view->setScrollTop(0);
    view->setScrollLeft(0);
    EXPECT_TRUE(view->restoreState(unwrapped, true));
    EXPECT_EQ(selection(view), std::make_pair(qlonglong(11990), qlonglong(12000)));
    EXPECT_EQ(view->scrollTop(), 700);
    EXPECT_EQ(view->scrollLeft(), 30);

    // Bare selection bytes of older histories still bring the selection.
    view->setSelection(40, 20);
    // These bytes carry no scroll position, and restoreState accepts them as well as those of
    // saveState.
    const QByteArray bare = view->saveSelectionState();
    view->setSelection(5, 5);
    EXPECT_TRUE(view->restoreState(bare, true));
    EXPECT_EQ(selection(view), std::make_pair(qlonglong(20), qlonglong(40)));
}

TEST_F(EditorViewTitleStateTest, StateThatCannotApplyChangesNothing)
{
    EditorView* view = openNew(file("s.txt"), QByteArray(5000, 'a').append('\n').repeated(50));
    ASSERT_NE(view, nullptr);
    view->resize(600, 400);
    view->setSelection(900, 800);
    view->setScrollTop(300);
    const QByteArray saved = view->saveState();
    view->setSelection(3, 3);
    view->setScrollTop(0);

    // A well-formed stream whose leading byte array is no selection, so it has to be turned down
    // by content and not by length. The fixed stream version keeps its layout the same under newer
    // Qt releases.
    QByteArray foreign;
    {
        QDataStream out(&foreign, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_12);
        out << QByteArray("not a selection") << quint8(0) << qint64(1) << qint64(1) << qint64(99);
    }
    // In order: a state missing its last 5 bytes, one cut to 3 bytes, the foreign stream, and 40
    // bytes of 0xff.
    const QByteArray blobs[] = {saved.left(saved.size() - 5), saved.left(3), foreign, QByteArray(40, '\xff')};
    for (const QByteArray& blob : blobs) {
        // The call returns true even when nothing is applied, so its result does not tell whether
        // the state was used; the selection and scroll position do.
        EXPECT_TRUE(view->restoreState(blob, true));
        EXPECT_EQ(selection(view), std::make_pair(qlonglong(3), qlonglong(3))) << blob.toHex().left(40).constData();
        EXPECT_EQ(view->scrollTop(), 0);
    }

    // A document with undo history keeps its own places unless forced.
    view->insert(0, QStringLiteral("x"));
    // The insertion creates the undo history, and the selection is set again afterwards so that
    // the comparison does not depend on where the edit left the caret.
    view->setSelection(3, 3);
    EXPECT_TRUE(view->restoreState(saved, false));
    EXPECT_EQ(selection(view), std::make_pair(qlonglong(3), qlonglong(3)));
}

TEST_F(EditorViewTitleStateTest, SplitViewReportsReadyAndFollowsHexMode)
{
    const QString path = file("split.txt");
    writeFile(path, "shared text\n");
    // Attached while the file is still being read: ready once the shared read ends.
    auto* reading = dynamic_cast<EditorView*>(kit->openUrl(path, nullptr, true, QStringLiteral("Last")));
    ASSERT_NE(reading, nullptr);
    // Guards the premise of this part: if the file were already read, the late view would take the
    // other path, tested further down.
    ASSERT_FALSE(reading->isLoaded());
    auto* late = dynamic_cast<EditorView*>(createKitView(QStringLiteral("Editor"), kit));
    ASSERT_NE(late, nullptr);
    QSignalSpy lateReady(late, &EditorView::ready);
    // A view made by createKitView starts lazy, and shareWith then copies only the configuration.
    // Lazy must be off before the call for the document to be shared.
    late->setLazy(false);
    late->shareWith(reading);
    EXPECT_EQ(lateReady.count(), 0);
    ASSERT_TRUE(waitFor([&] { return lateReady.count() == 1; }));
    EXPECT_EQ(text(late), "shared text\n");

    // Attached after the read: ready at once; hex mode is taken over.
    reading->setHexMode(true);
    auto* twin = dynamic_cast<EditorView*>(createKitView(QStringLiteral("Editor"), kit));
    ASSERT_NE(twin, nullptr);
    QSignalSpy twinReady(twin, &EditorView::ready);
    twin->setLazy(false);
    twin->shareWith(reading);
    // Checked without running the event loop, so the signal has to come from within shareWith.
    EXPECT_EQ(twinReady.count(), 1);
    EXPECT_TRUE(twin->isHexMode());
    EXPECT_EQ(twin->documentPointer(), reading->documentPointer());
    delete late;
    delete twin;

    // A lazy view takes the configuration only; a split of the window shares the document.
    reading->setHexMode(false);
    auto* lazy = dynamic_cast<EditorView*>(createKitView(QStringLiteral("Editor"), kit));
    QSignalSpy lazyReady(lazy, &EditorView::ready);
    lazy->shareWith(reading);
    EXPECT_NE(lazy->documentPointer(), reading->documentPointer());
    EXPECT_EQ(lazy->url(), reading->url());
    EXPECT_EQ(lazyReady.count(), 0);
    delete lazy;
    auto* clone = dynamic_cast<EditorView*>(cloneKitView(reading, kit));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->documentPointer(), reading->documentPointer());
    delete clone;

    // Only editor views are taken.
    auto* plain = new QWidget;
    EditorView* alone = untitled();
    // The document is remembered so that a refused share can be told from one that swapped it for
    // another.
    const auto document = alone->documentPointer();
    alone->shareWith(kitViewOf(plain));
    EXPECT_EQ(alone->documentPointer(), document);
    delete plain;
}

TEST_F(EditorViewTitleStateTest, SchemeByExactNameAndResetToUtf8)
{
    ASSERT_NE(ensureShippedScheme(QStringLiteral("Cpp"), QStringLiteral("C/C++")), nullptr);
    EditorView* view = openNew(file("code.txt"), "int main() { return 0; }\n");
    ASSERT_NE(view, nullptr);
    view->setScheme(QStringLiteral("C/C++"));
    EXPECT_EQ(view->scheme(), "C/C++");
    view->setScheme(QStringLiteral("c/c++"));
    // An unknown name does not keep the scheme set before; the view falls back to plain text.
    EXPECT_EQ(view->scheme(), "Plain Text") << "names compare exactly";

    // The byte 0xe9 is e acute in ISO-8859-1 but not valid UTF-8 before a line feed, so the file
    // has a real reason to be read in the other encoding.
    writeFile(file("latin.txt"), "caf\xe9\n");
    EditorView* latin = open(file("latin.txt"));
    ASSERT_NE(latin, nullptr);
    latin->reload(QStringLiteral("ISO-8859-1"));
    // Both conditions are needed: the view was already loaded before the reload, so isLoaded alone
    // could hold too early.
    ASSERT_TRUE(waitFor([latin] { return latin->isLoaded() && latin->encoding() == "ISO-8859-1"; }));
    // The spies start after the reload has ended, so they count only the signals of reset.
    QSignalSpy cleared(latin, &TextView::outlineModelCleared);
    QSignalSpy encoding(latin, &TextView::encodingChanged);
    latin->reset();
    EXPECT_EQ(latin->encoding(), "UTF-8");
    EXPECT_FALSE(latin->hasBom());
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(encoding.count(), 1);
}

TEST_F(EditorViewTitleStateTest, PropertiesDescribeTheFileAndTheDocument)
{
    const QString path = file("props.txt");
    // One block is 14 bytes with 3 line feeds. A hundred of them make 1400 bytes and 300 line
    // feeds, hence 301 lines, the last one empty.
    const QByteArray bytes = QByteArray("one\ntwo\nthree\n").repeated(100);
    writeFile(path, bytes);
    // Mode 0640 gives the owner read and write, the group read and others nothing, shown as "rw-
    // r-- ---".
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // Owned by another user when the test may give files away.
    const bool givenAway = ::geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
    EditorView* titled = open(path);
    EditorView* blank = untitled();
    ASSERT_NE(titled, nullptr);
    ASSERT_NE(blank, nullptr);
    // Sizes are formatted with the default locale, but times with the system locale; the two can
    // differ, so the expected values keep them apart.
    const QLocale locale;

    const struct
    {
        EditorView* view;
        const char* label;
        QString value;
    } cases[] = {
        {blank, "Disk Path:", QStringLiteral("None")},
        {blank, "Disk Size:", QStringLiteral("0 Bytes")},
        {blank, "Created Time:", QStringLiteral("None")},
        {blank, "Modified Time:", QStringLiteral("None")},
        {blank, "Accessed Time:", QStringLiteral("None")},
        {blank, "Owner:", QStringLiteral("Unknown")},
        {blank, "Buffer Lines:", QStringLiteral("1")},
        {blank, "Buffer Characters:", QStringLiteral("0 Bytes")},
        {titled, "Disk Path:", QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())},
        {titled, "Disk Size:", locale.toString(qlonglong(bytes.size())) + QStringLiteral(" Bytes")},
        {titled, "Modified Time:", QLocale::system().toString(QFileInfo(path).lastModified(), QLocale::LongFormat)},
        {titled, "Owner:", givenAway ? QStringLiteral("nobody") : QFileInfo(path).owner()},
        {titled, "Permissions:", QStringLiteral("rw- r-- ---")},
        {titled, "Buffer Lines:", QStringLiteral("301")},
        {titled, "Buffer Characters:", locale.toString(qlonglong(bytes.size())) + QStringLiteral(" Bytes")},
    };
    // The caller owns the page it gets, so the pointers delete both pages when the test ends.
    std::unique_ptr<QWidget> blankPage(blank->createPropertiesWidget());
    std::unique_ptr<QWidget> titledPage(titled->createPropertiesWidget());
    const QMap<QString, QString> blankRows = propertyRows(blankPage.get());
    const QMap<QString, QString> titledRows = propertyRows(titledPage.get());
    EXPECT_EQ(titledRows.size(), 9);
    for (const auto& c : cases) {
        const QMap<QString, QString>& rows = c.view == blank ? blankRows : titledRows;
        // No expected value is meant to be empty, so a missing row fails here as well as a wrong
        // one.
        EXPECT_EQ(rows.value(QString::fromLatin1(c.label)), c.value) << c.label;
    }
    // The file system may keep no creation time; then it reads "None".
    const QDateTime born = QFileInfo(path).birthTime();
    EXPECT_EQ(titledRows.value("Created Time:"),
              born.isValid() ? QLocale::system().toString(born, QLocale::LongFormat) : QStringLiteral("None"));
    // Three rows copy their value: path and two of the times at least have a button each.
    int copyButtons = 0;
    // An unset property is an invalid variant, so only tool buttons that carry a value in "data"
    // add one to the count.
    for (QToolButton* button : titledPage->findChildren<QToolButton*>())
        copyButtons += button->property("data").isValid();
    EXPECT_EQ(copyButtons, 4);
}
