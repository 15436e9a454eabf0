/*
 * Drives the search pane of a shown editor window through keys, button clicks and the window's
 * signals, then checks the requests it issues, its fields, buttons and history, and the effect on
 * the view and status bar. Showing the pane can fill the find field from the current view, so the
 * view, its selection and the pane have to be set up in that order. History and request fields can
 * be read right after a click, while searches and status messages arrive later and are waited for.
 * Where a message must change, the old one is stored first and compared.
 */
#include "SearchFixture.h"

#include <QDir>
#include <QPushButton>
#include <QStandardPaths>

namespace {

class SearchPaneTest : public SearchFixture
{
protected:
    // An editor view over text, shown with the search pane in mode name.
    EditorView* viewWithPane(const QByteArray& text, const char* paneName = "FindPane")
    {
        EditorView* view = openNew(file("text.txt"), text);
        // Without a view the pane is not shown and null goes back for the caller's ASSERT_NE to
        // catch; an ASSERT cannot stand here because the method returns a value.
        if (view)
            kit->setPaneVisible(QString::fromLatin1(paneName), true);
        return view;
    }
};

} // namespace

TEST_F(SearchPaneTest, TypingSearchesOnceAfterTheQuietTimeWithoutHistory)
{
    EditorView* view = viewWithPane("one abc two abc\n");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(pane(), nullptr);
    QSignalSpy requests(pane(), &SearchPane::searchRequest);
    QSignalSpy resets(pane(), &SearchPane::searchIncrementalReset);
    // Taken before typing, to show further down that an incremental search leaves no entry behind.
    const QStringList historyBefore = history("find");

    QTest::keyClicks(findEdit(), QStringLiteral("abc"));
    // Three keys, one waiting request.
    EXPECT_EQ(requests.count(), 0);
    ASSERT_TRUE(waitFor([&] { return requests.count() == 1; }));
    Grep* request = pane()->request();
    EXPECT_EQ(request->action, SearchPane::FindNext);
    EXPECT_TRUE(request->options & Grep::Incremental);
    EXPECT_EQ(request->text, "abc");
    EXPECT_FALSE(request->state & Grep::InFiles);
    EXPECT_EQ(history("find"), historyBefore);
    // The real view found the first match.
    ASSERT_TRUE(waitFor([&] { return selected(view) == "abc"; }));
    // The first "abc" follows the four characters of "one ", so it starts at 4.
    EXPECT_EQ(view->selectionStartP(-1), 4);
    // Keeps the event loop running for a while, so that a surplus request would have a chance to
    // be counted.
    QTest::qWait(50);
    EXPECT_EQ(requests.count(), 1);

    // Emptying the field starts over and issues nothing.
    findEdit()->selectAll();
    // With all text selected, one Backspace empties the field in a single change, hence exactly
    // one reset. The stopped timer shows that no request is still waiting.
    QTest::keyClick(findEdit(), Qt::Key_Backspace);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_NE(requestTimer(), nullptr);
    EXPECT_FALSE(requestTimer()->isActive());
    EXPECT_EQ(requests.count(), 1);
}

TEST_F(SearchPaneTest, HistoryKeepsSixteenNewestFirstAndComesBackFromTheProfile)
{
    ASSERT_NE(viewWithPane("text\n"), nullptr);
    // With incremental search off, the click in searchFor is what starts each search, not the
    // change of text.
    setOption(SearchPane::IncrementalOption, false);
    auto searchFor = [this](const QString& text) {
        findEdit()->setText(text);
        pane()->button(SearchPane::FindAll)->click();
    };
    // Sixteen different texts fill the record to its limit, so each step below shows what happens
    // to a full list.
    for (int i = 1; i <= 16; ++i)
        searchFor(QStringLiteral("text%1").arg(i));
    EXPECT_EQ(history("find").size(), 16);
    EXPECT_EQ(history("find").first(), "text16");

    // A repeated text moves to the front without a second entry.
    searchFor(QStringLiteral("text3"));
    QStringList expected = history("find");
    EXPECT_EQ(expected.first(), "text3");
    EXPECT_EQ(expected.count("text3"), 1);
    EXPECT_EQ(expected.size(), 16);

    // A seventeenth text drops the oldest.
    searchFor(QStringLiteral("text17"));
    // Before this search the order was text3, text16 down to text4, text2, text1. text17 goes to
    // the front and text1 falls off the end, which leaves sixteen.
    expected = history("find");
    EXPECT_EQ(expected.size(), 16);
    EXPECT_EQ(expected.first(), "text17");
    EXPECT_FALSE(expected.contains("text1"));
    EXPECT_EQ(findEdit()->items.first(), "text17");

    // Written to the profile and read back, the pane offers the same list.
    ASSERT_TRUE(kit->kitConfig()->saveHistory());
    // Both the record and the field's own list are emptied after saving, so what is compared below
    // can only have come back from the profile.
    kit->kitConfig()->history().clear();
    findEdit()->items.clear();
    ASSERT_TRUE(kit->kitConfig()->loadHistory());
    EXPECT_TRUE(pane()->restoreState(QByteArray()));
    EXPECT_EQ(history("find"), expected);
    QStringList offered;
    for (const QByteArray& item : findEdit()->items)
        offered.append(QString::fromUtf8(item));
    EXPECT_EQ(offered, expected);
}

TEST_F(SearchPaneTest, ATextHandedInKeepsRegexOnlyWhenItMeansItsOwnLetters)
{
    ASSERT_NE(viewWithPane("text\n"), nullptr);
    // A text keeps the regex option only if it matches nothing but itself as an expression. "a.b"
    // would also match "axb", "x*" matches runs of any length, and "a(b" does not even compile.
    const struct
    {
        const char* text;
        bool regexAfter;
    } cases[] = {
        {"abc", true},
        {"a.b", false},
        {"a(b", false},
        {"x*", false},
    };
    for (const auto& c : cases) {
        // Switched on again for each case, because the case before may have turned it off.
        setOption(SearchPane::RegexOption, true);
        emit kit->setupSearch(SearchPane::FindMode, QString::fromLatin1(c.text));
        EXPECT_EQ(pane()->isOptionOn(SearchPane::RegexOption), c.regexAfter) << c.text;
        EXPECT_EQ(findEdit()->text(), c.text);
    }
}

TEST_F(SearchPaneTest, AShownPaneSwitchedToFilesKeepsItsText)
{
    ASSERT_NE(viewWithPane("text\n"), nullptr);
    findEdit()->setText(QStringLiteral("kept"));
    // The text is kept for a pane that is already shown, so the switch to files must not come
    // before the pane is visible.
    ASSERT_TRUE(waitFor([this] { return pane()->isVisible(); }));
    emit kit->setupSearch(SearchPane::FindInFilesMode, QStringLiteral("other"));
    EXPECT_EQ(pane()->mode(), SearchPane::FindInFilesMode);
    EXPECT_EQ(findEdit()->text(), "kept");
    // Find in the view always takes the text.
    emit kit->setupSearch(SearchPane::FindMode, QStringLiteral("taken"));
    EXPECT_EQ(findEdit()->text(), "taken");
}

TEST_F(SearchPaneTest, ReturnInAFieldPressesTheButtonOfTheModeAndModifier)
{
    ASSERT_NE(viewWithPane("text\n"), nullptr);
    // Keypad Enter arrives with KeypadModifier, which must not be taken for Alt or Shift; the
    // second row covers that. In the replace modes plain Return takes the careful step, one
    // replacement or a preview, and Alt+Return replaces all.
    const struct
    {
        SearchPane::SearchMode mode;
        SearchPane::Field field;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int button; // -1: none
    } cases[] = {
        {SearchPane::FindInFilesMode, SearchPane::WhereField, Qt::Key_Return, Qt::NoModifier, SearchPane::FindAll},
        {SearchPane::FindInFilesMode, SearchPane::FindField, Qt::Key_Enter, Qt::KeypadModifier, SearchPane::FindAll},
        {SearchPane::ReplaceInFilesMode, SearchPane::ReplaceField, Qt::Key_Return, Qt::AltModifier, SearchPane::ReplaceAll},
        {SearchPane::ReplaceInFilesMode, SearchPane::FindField, Qt::Key_Return, Qt::NoModifier, SearchPane::PreviewAll},
        {SearchPane::FindMode, SearchPane::FindField, Qt::Key_Return, Qt::ShiftModifier, SearchPane::FindPrevious},
        {SearchPane::FindMode, SearchPane::FindField, Qt::Key_Return, Qt::NoModifier, SearchPane::FindNext},
        {SearchPane::FindMode, SearchPane::FindField, Qt::Key_Return, Qt::AltModifier, SearchPane::FindAll},
        {SearchPane::ReplaceMode, SearchPane::ReplaceField, Qt::Key_Return, Qt::NoModifier, SearchPane::ReplaceOne},
        {SearchPane::ReplaceMode, SearchPane::ReplaceField, Qt::Key_Return, Qt::AltModifier, SearchPane::ReplaceAll},
        // Two modifiers are neither Alt nor Shift.
        {SearchPane::FindMode, SearchPane::FindField, Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier, SearchPane::FindNext},
        {SearchPane::FindMode, SearchPane::WhereField, Qt::Key_Return, Qt::NoModifier, -1},
    };
    for (const auto& c : cases) {
        emit kit->setupSearch(c.mode, QString());
        // Every button is watched, not just the expected one, so a second press by the same key is
        // noticed as well. The spies are new for each case and start from zero. With -1 no index
        // is equal, and all counts must stay 0.
        QList<QSignalSpy*> spies;
        for (int i = 0; i < SearchPane::CommandCount; ++i)
            spies.append(new QSignalSpy(pane()->button(SearchPane::Command(i)), &QPushButton::clicked));
        QTest::keyClick(pane()->editor(c.field), c.key, c.modifiers);
        for (int i = 0; i < SearchPane::CommandCount; ++i) {
            EXPECT_EQ(spies[i]->count(), i == c.button ? 1 : 0)
                << "mode " << int(c.mode) << " field " << int(c.field) << " button " << i;
        }
        // The button that Return pressed must also be the one shown as default.
        if (c.button >= 0) {
            EXPECT_TRUE(pane()->button(SearchPane::Command(c.button))->isDefault());
        }
        qDeleteAll(spies);
    }
}

TEST_F(SearchPaneTest, PaneNamesShowThePaneInTheirModeInPlaceOfTheBottomArea)
{
    EditorView* view = openNew(file("text.txt"), "alpha beta\n");
    ASSERT_NE(view, nullptr);
    // The caret goes to 10 and the anchor to 6, which selects "beta"; the pane takes this as its
    // find text when it is shown.
    view->setSelection(10, 6);
    // The bottom area is opened first, so that showing the pane has something to put away.
    kit->setDockAreaVisible(KitWindow::BottomArea, true);
    kit->setPaneVisible(QStringLiteral("FindInFilesPane"), true);
    ASSERT_TRUE(waitFor([this] { return pane()->isVisible(); }));
    EXPECT_EQ(pane()->mode(), SearchPane::FindInFilesMode);
    EXPECT_EQ(findEdit()->text(), "beta");
    EXPECT_FALSE(kit->isDockAreaShown(KitWindow::BottomArea));
    auto* splitter = qobject_cast<QSplitter*>(kit->centralWidget());
    ASSERT_NE(splitter, nullptr);
    // Index 1 is the second place in the splitter.
    EXPECT_EQ(splitter->indexOf(pane()), 1);

    // The first four names mean the pane in one certain mode, so only the current mode answers
    // true. "SearchPane" and "Search" are true in whatever mode it is shown.
    const struct
    {
        const char* name;
        bool visible;
    } names[] = {
        {"FindPane", false}, {"ReplacePane", false}, {"FindInFilesPane", true},
        {"ReplaceInFilesPane", false}, {"SearchPane", true}, {"Search", true},
    };
    for (const auto& n : names)
        EXPECT_EQ(kit->isPaneVisible(QString::fromLatin1(n.name)), n.visible) << n.name;
    // The where row shows in files, the replace row does not.
    EXPECT_TRUE(pane()->editor(SearchPane::WhereField)->isVisible());
    EXPECT_FALSE(pane()->editor(SearchPane::ReplaceField)->isVisible());
    EXPECT_FALSE(pane()->button(SearchPane::FindNext)->isVisible());

    // Revealing the bottom area puts the pane away.
    kit->setDockAreaVisible(KitWindow::BottomArea, true);
    EXPECT_FALSE(pane()->isVisible());
    EXPECT_FALSE(kit->isPaneVisible(QStringLiteral("SearchPane")));

    // Shown again, in replace mode this time.
    kit->setPaneVisible(QStringLiteral("ReplacePane"), true);
    ASSERT_TRUE(waitFor([this] { return pane()->isVisible(); }));
    EXPECT_TRUE(kit->isPaneVisible(QStringLiteral("ReplacePane")));
    EXPECT_TRUE(pane()->editor(SearchPane::ReplaceField)->isVisible());
    EXPECT_FALSE(pane()->editor(SearchPane::WhereField)->isVisible());
    EXPECT_TRUE(pane()->button(SearchPane::ReplaceOne)->isVisible());
}

TEST_F(SearchPaneTest, EscapeHidesThePaneItsHighlightAndItsMessage)
{
    EditorView* view = viewWithPane("one (two\n");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([this] { return pane()->isVisible(); }));
    setOption(SearchPane::RegexOption, true);
    findEdit()->setFocus();
    // The message before the error. Waiting for a different one avoids tying the test to the
    // wording.
    const QString idle = statusMessage();
    // An opening parenthesis alone is not a valid regular expression, so typing it brings up an
    // error message.
    QTest::keyClicks(findEdit(), QStringLiteral("("));
    ASSERT_TRUE(waitFor([&] { return statusMessage() != idle; }));
    const QString error = statusMessage();
    EXPECT_TRUE(pane()->isHighlightActive());

    QTest::keyClick(findEdit(), Qt::Key_Escape);
    EXPECT_FALSE(pane()->isVisible());
    EXPECT_FALSE(pane()->isHighlightActive());
    // The pane is hidden at once, but its message may leave the status bar a little later.
    ASSERT_TRUE(waitFor([&] { return statusMessage() != error; }));
}

TEST_F(SearchPaneTest, AnInvalidExpressionMarksTheFieldAndIssuesNothing)
{
    ASSERT_NE(viewWithPane("a(b\n"), nullptr);
    setOption(SearchPane::RegexOption, true);
    QSignalSpy requests(pane(), &SearchPane::searchRequest);
    const QString idle = statusMessage();
    findEdit()->setText(QStringLiteral("a(b"));
    pane()->button(SearchPane::FindNext)->click();
    // The "state" property carries the error mark. When the text is valid again the property is
    // removed, not set to an empty value, so the test further down asks isValid().
    EXPECT_EQ(findEdit()->property("state").toString(), "Error");
    ASSERT_TRUE(waitFor([&] { return statusMessage() != idle; }));
    const QString error = statusMessage();
    EXPECT_FALSE(error.isEmpty());
    // Gives a delayed request time to appear before the count is taken as zero.
    QTest::qWait(50);
    EXPECT_EQ(requests.count(), 0);

    // Taken literally it is fine: the mark and the message go.
    setOption(SearchPane::RegexOption, false);
    EXPECT_FALSE(findEdit()->property("state").isValid());
    pane()->button(SearchPane::FindNext)->click();
    // The refused click left nothing waiting, so this click accounts for the one request.
    ASSERT_TRUE(waitFor([&] { return requests.count() == 1; }));
    ASSERT_TRUE(waitFor([&] { return statusMessage() != error; }));
}

TEST_F(SearchPaneTest, CommandsFindAndReplaceInTheCurrentView)
{
    EditorView* view = viewWithPane("one two one two one\n", "ReplacePane");
    ASSERT_NE(view, nullptr);
    setOption(SearchPane::IncrementalOption, false);
    findEdit()->setText(QStringLiteral("one"));
    pane()->editor(SearchPane::ReplaceField)->setText(QStringLiteral("1"));
    // With the caret at the start, the first Find Next lands on the match at 0. The matches of
    // "one" are at 0, 8 and 16.
    view->setSelection(0, 0);

    // Next, next, previous.
    pane()->button(SearchPane::FindNext)->click();
    // The start is already 0 before the search, so the selected text has to be checked too; the
    // position alone would end the wait at once.
    ASSERT_TRUE(waitFor([&] { return view->selectionStartP(-1) == 0 && selected(view) == "one"; }));
    pane()->button(SearchPane::FindNext)->click();
    ASSERT_TRUE(waitFor([&] { return view->selectionStartP(-1) == 8; }));
    pane()->button(SearchPane::FindPrevious)->click();
    ASSERT_TRUE(waitFor([&] { return view->selectionStartP(-1) == 0; }));

    // The window's find next, as a text view asks for it (F3), with the pane's text.
    emit kit->doSearch(true, QString());
    // The step back left the selection at 0, so the next match is the one at 8 again.
    ASSERT_TRUE(waitFor([&] { return view->selectionStartP(-1) == 8; }));

    // Find All selects every match.
    pane()->button(SearchPane::FindAll)->click();
    ASSERT_TRUE(waitFor([&] { return view->selectionCount() == 3; }));

    // Replace All changes every match.
    view->cancelMultipleSelections();
    pane()->button(SearchPane::ReplaceAll)->click();
    ASSERT_TRUE(waitFor([&] { return text(view) == "1 two 1 two 1\n"; }));
    EXPECT_EQ(history("replace").value(0), "1");
    // The status bar says how many were replaced, also when it was none.
    EXPECT_TRUE(waitFor([&] { return statusMessage().startsWith(QLatin1String("3 Replaced")); }))
        << statusMessage().toStdString();
    // "three" does not occur in the text, which gives the count of 0 and leaves the text as it
    // was.
    findEdit()->setText(QStringLiteral("three"));
    pane()->button(SearchPane::ReplaceAll)->click();
    EXPECT_TRUE(waitFor([&] { return statusMessage().startsWith(QLatin1String("0 Replaced")); }))
        << statusMessage().toStdString();
    EXPECT_EQ(text(view), "1 two 1 two 1\n");
}

TEST_F(SearchPaneTest, FindTakesTheSelectionOrTheWordAtTheCaretAndNeverFillsReplace)
{
    EditorView* view = viewWithPane("#include <stdio.h>\n", "ReplacePane");
    ASSERT_NE(view, nullptr);
    setOption(SearchPane::IncrementalOption, false);
    findEdit()->setText(QStringLiteral("before"));
    pane()->editor(SearchPane::ReplaceField)->setText(QStringLiteral("kept"));
    // The rows build on each other, as the field keeps its text from one to the next. At 9 the
    // caret stands between a blank and "<" with no word beside it, so "include" remains from the
    // row before; moving that row would change what it expects.
    const struct
    {
        qlonglong anchor;
        qlonglong caret;
        const char* find; // what the find field holds afterwards
    } cases[] = {
        {0, 0, "before"},    // on "#": punctuation alone is nothing to search for
        {1, 1, "include"},   // the word right after it
        {8, 8, "include"},   // the word the caret ends
        {9, 9, "include"},   // on "<" alone: the field keeps what it had
        {10, 15, "stdio"},   // a selection as it is
        {15, 16, "."},       // even a selected punctuation character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.find);
        // The find text is taken when the pane is shown, so the pane has to be hidden before each
        // new selection.
        kit->setPaneVisible(QStringLiteral("SearchPane"), false);
        // setSelection takes the caret first and the anchor second, the reverse of the table's
        // order.
        view->setSelection(c.caret, c.anchor);
        kit->setPaneVisible(QStringLiteral("ReplacePane"), true);
        EXPECT_EQ(findEdit()->text(), QLatin1String(c.find));
        EXPECT_EQ(pane()->editor(SearchPane::ReplaceField)->text(), QStringLiteral("kept"));
    }
}

TEST_F(SearchPaneTest, FilesAreSearchedFromTheFolderOfTheLastFileView)
{
    ASSERT_NE(viewWithPane("text\n", "FindInFilesPane"), nullptr);
    findEdit()->setText(QStringLiteral("text"));
    pane()->editor(SearchPane::WhereField)->setText(QStringLiteral("sub;*.txt"));
    pane()->button(SearchPane::FindAll)->click();
    // Read straight after the click: folder, paths and history are set by then, without waiting
    // for the search.
    Grep* request = pane()->request();
    EXPECT_TRUE(request->state & Grep::InFiles);
    EXPECT_EQ(request->baseFolder, QFileInfo(file("text.txt")).absolutePath());
    // The where text goes into the request as typed, with folder and pattern still joined; the
    // base folder is held separately.
    EXPECT_EQ(request->paths, "sub;*.txt");
    EXPECT_EQ(history("where").value(0), "sub;*.txt");

    // From the result view the folder stays that of the last file.
    kit->open(QStringLiteral("::Find Result"), true, QStringLiteral("Last"), nullptr);
    ASSERT_TRUE(waitFor([this] { return dynamic_cast<GrepView*>(kit->currentView(false)) != nullptr; }));
    pane()->button(SearchPane::FindAll)->click();
    // This is the pointer fetched after the first click, so the check needs the pane to use the
    // same request object for the second one.
    EXPECT_EQ(request->baseFolder, QFileInfo(file("text.txt")).absolutePath());
}

TEST_F(SearchPaneTest, WithoutAFileTheBaseIsTheDesktopOrElseHome)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir fakeHome;
    // Both variables have to change. Qt looks up the desktop folder in the user-dirs.dirs file
    // under the configuration folder, so with the real one the answer could lie outside the
    // temporary home.
    qputenv("HOME", fakeHome.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", fakeHome.filePath(".config").toUtf8());
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);

    EXPECT_EQ(SearchPane::baseFolderFor(QStringLiteral("/some/folder/file.txt")), "/some/folder");
    // No desktop folder on this system: home.
    ASSERT_FALSE(QFileInfo(desktop).isDir());
    EXPECT_EQ(SearchPane::baseFolderFor(QString()), QDir::homePath());
    // Creating the folder is the only change between the two calls, so the choice between home and
    // desktop is made anew each time.
    ASSERT_TRUE(QDir().mkpath(desktop));
    EXPECT_EQ(SearchPane::baseFolderFor(QString()), desktop);

    qputenv("HOME", home);
    // qgetenv gives a null array for a variable that was not set. Such a variable is removed
    // again, since setting it to an empty value would not restore the earlier state.
    if (configHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome);
}
