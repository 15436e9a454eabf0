/*
 * Feeds an address bar with paths, widths, mouse events and keys, and checks the crumbs, their
 * shortening and hiding, the signals and the button properties that result. The fixture's
 * setPath() and resizeBar() lay the crumbs out at once, after which crumbs() copies them into
 * comparable values and centreOf() gives points to click. The side widget test lets the event loop
 * do the layout instead, since the refit itself is what it checks. Clicks on crumbs are reported
 * only after the double click interval, so the click tests wait in real time.
 */
#include "widgets/AddressBar.h"
#include "widgets/BreadButton.h"
#include "widgets/BreadEdit.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A run of colons, slashes and backslashes counts as one separator: in "C:\x\" the two characters
// after the C end its crumb at 3.
const QRegularExpression kPathSeparators(QStringLiteral("[:/\\\\]+"));

// A plain copy of what a button shows, so that whole lists compare with == against a table.
struct Crumb {
    int type;
    QString label;
    // Number of characters of the path up to and including the separator behind the crumb. In
    // "/usr/bin" the crumb "usr" ends at 5 and "bin" at 8. An arrow repeats the end of the text
    // before it, and the chevron has 0.
    int end;
    bool operator==(const Crumb& o) const { return type == o.type && label == o.label && end == o.end; }
};

// GoogleTest finds this operator through the namespace of Crumb and uses it to print a mismatch as
// type, label and end instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Crumb& c)
{
    return out << "(" << c.type << " " << c.label.toStdString() << " " << c.end << ")";
}

const int C = BreadCrumb::ChevronButton;
const int T = BreadCrumb::TextButton;
const int A = BreadCrumb::ArrowButton;
const QString kChevron(QChar(0x00AB));
const QString kArrow(QChar(0x25B8));

class BreadCrumbTest : public ::testing::Test
{
protected:
    BreadCrumbTest()
    {
        // Wider than the offscreen screen, which nothing here reads: no menu pops up at a crumb.
        bar.resize(1000, 30);
        bar.show();
    }

    // The crumbs are laid out from the event loop; the test lays them out now, so that what it
    // reads follows the path (or the width) it just gave, however busy the machine is.
    void setPath(const QString& path, const QRegularExpression& separator = kPathSeparators)
    {
        edit()->setPath(path, separator);
        edit()->relayout();
    }
    void resizeBar(int width)
    {
        bar.resize(width, 30);
        edit()->relayout();
    }

    // Const, yet it hands out a modifiable edit, so the const helpers below can use it.
    BreadEdit* edit() const { return bar.edit(); }

    std::vector<Crumb> crumbs() const
    {
        std::vector<Crumb> list;
        for (BreadButton* b : edit()->buttons())
            list.push_back({b->type(), b->label(), b->endPosition()});
        return list;
    }

    // The point is in the coordinates of the edit and depends on the crumb's present width, so
    // take it after the path or the width was set, and not for a hidden crumb.
    QPoint centreOf(int index) const
    {
        BreadButton* button = edit()->buttons().at(index);
        return QPoint(edit()->buttonPosition(button).x() + button->currentWidth() / 2, edit()->height() / 2);
    }

    AddressBar bar;
};

TEST_F(BreadCrumbTest, PathsSplitIntoCrumbsArrowsAndARootCrumb)
{
    struct Case { QString path; QRegularExpression separator; std::vector<Crumb> expected; };
    // The chevron is there even for an empty path. Blanks are trimmed from a label but still
    // counted in its end: "  notes " gives "notes" and 8. An arrow stands only between two text
    // crumbs, so a trailing separator adds none. Empty pieces make no crumb: "a//b" split at
    // single slashes still gives "a", ending at 3 behind both of them.
    const Case cases[] = {
        {"", kPathSeparators, {{C, kChevron, 0}}},
        {"  notes ", kPathSeparators, {{C, kChevron, 0}, {T, "notes", 8}}},
        {"/usr/bin", kPathSeparators, {{C, kChevron, 0}, {T, "/", 1}, {A, kArrow, 1}, {T, "usr", 5}, {A, kArrow, 5}, {T, "bin", 8}}},
        {"/usr/bin", QRegularExpression("/+"), {{C, kChevron, 0}, {T, "/", 1}, {A, kArrow, 1}, {T, "usr", 5}, {A, kArrow, 5}, {T, "bin", 8}}},
        {"/", QRegularExpression("/+"), {{C, kChevron, 0}, {T, "/", 1}}},
        {"C:\\x\\", kPathSeparators, {{C, kChevron, 0}, {T, "C", 3}, {A, kArrow, 3}, {T, "x", 5}}},
        {"/home/x/", QRegularExpression("/+"), {{C, kChevron, 0}, {T, "/", 1}, {A, kArrow, 1}, {T, "home", 6}, {A, kArrow, 6}, {T, "x", 8}}},
        {"a//b", QRegularExpression("/"), {{C, kChevron, 0}, {T, "a", 3}, {A, kArrow, 3}, {T, "b", 4}}},
    };
    for (const Case& c : cases) {
        setPath(c.path, c.separator);
        EXPECT_EQ(crumbs(), c.expected) << c.path.toStdString();
    }
}

// Lower groups give up characters earlier. The middle folders have 0, the root and the parent of
// the last crumb 1, the last crumb 2, and the chevron and the arrows 3.
TEST_F(BreadCrumbTest, ShrinkGroupsFavourTheEnds)
{
    setPath("/one/two/three/four/five", QRegularExpression("/+"));
    QList<int> groups;
    for (BreadButton* b : edit()->buttons())
        groups << b->shrinkGroup;
    // chevron, "/", one, two, three, four (parent of the last), five (the last)
    EXPECT_EQ(groups, (QList<int>{3, 1, 3, 0, 3, 0, 3, 0, 3, 1, 3, 2}));
    setPath("single");
    // A lone crumb is both the first and the last; it gets the group of the first.
    EXPECT_EQ(edit()->buttons().at(1)->shrinkGroup, 1);
}

// The text stays the same, so an edit that compared only the path would keep the old split. With
// "/" alone there are the chevron, "a.b", an arrow and "c"; with the dot as well, "a.b" falls
// apart and six crumbs result.
TEST_F(BreadCrumbTest, SamePathWithAnotherSeparatorIsSplitAgain)
{
    setPath("a.b/c", QRegularExpression("/"));
    EXPECT_EQ(crumbs().size(), 4u);
    setPath("a.b/c", QRegularExpression("[./]"));
    EXPECT_EQ(crumbs(), (std::vector<Crumb>{{C, kChevron, 0}, {T, "a", 2}, {A, kArrow, 2}, {T, "b", 4}, {A, kArrow, 4}, {T, "c", 5}}));
}

TEST_F(BreadCrumbTest, WidthTablesCoverEveryShownLength)
{
    setPath("/ab/abcdef", QRegularExpression("/+"));
    BreadButton* longest = edit()->buttons().at(5);
    ASSERT_EQ(longest->label(), "abcdef");
    // A label of n characters has n - 1 widths, one for each length from two up: five for
    // "abcdef", one for "ab" and none for "/". Asserted, since the loop below would pass without a
    // single comparison if the table were empty.
    ASSERT_EQ(longest->widths().size(), 5);
    for (int k = 1; k < longest->widths().size(); ++k)
        EXPECT_GT(longest->widths().at(k), longest->widths().at(k - 1));
    EXPECT_TRUE(edit()->buttons().at(1)->widths().isEmpty()); // "/"
    EXPECT_EQ(edit()->buttons().at(3)->widths().size(), 1);  // "ab"
}

TEST_F(BreadCrumbTest, NarrowBarsShortenMiddleCrumbsFirstAndNeverBelowTwo)
{
    const QString path = "/alphabetical/bookkeeping/catastrophe/dimensional/eventually";
    setPath(path, QRegularExpression("/+"));
    // Shown lengths of the text crumbs only, so index 0 is "/", 1 to 3 are the middle folders, 4
    // is the parent of the last crumb and 5 the last.
    auto lengths = [this] {
        QList<int> list;
        for (BreadButton* b : edit()->buttons()) {
            if (b->type() == T)
                list << b->displayLength();
        }
        return list;
    };
    const QList<int> full = lengths();
    EXPECT_EQ(full, (QList<int>{1, 12, 11, 11, 11, 10}));
    EXPECT_EQ(edit()->hiddenCount(), 0);

    // Narrow the text area to 30 pixels less than the crumbs need.
    int needed = 2 * edit()->fontMetrics().averageCharWidth();
    for (BreadButton* b : edit()->buttons())
        needed += b->currentWidth();
    // The bar is wider than its text area, so it shrinks by the difference. With a bar of 1000, a
    // text area of 900 and 600 needed, it becomes 1000 - 300 - 30 = 670, which leaves 570 for the
    // text. The step is repeated in case the margins change with the width.
    for (int attempt = 0; attempt < 3 && edit()->textRect().width() != needed - 30; ++attempt) {
        resizeBar(bar.width() - (edit()->textRect().width() - needed) - 30);
    }
    ASSERT_EQ(edit()->textRect().width(), needed - 30);
    const QList<int> shrunk = lengths();
    EXPECT_EQ(shrunk.at(0), 1);
    EXPECT_EQ(shrunk.at(4), 11) << "the parent of the last crumb waits for the middle ones";
    EXPECT_EQ(shrunk.at(5), 10) << "the last crumb goes last";
    // The three middle labels have 12 + 11 + 11 = 34 characters in full. At least one must go, and
    // at most six for the 30 missing pixels.
    EXPECT_LT(shrunk.at(1) + shrunk.at(2) + shrunk.at(3), 34);
    EXPECT_GE(shrunk.at(1) + shrunk.at(2) + shrunk.at(3), 28);
    EXPECT_LE(*std::max_element(shrunk.begin() + 1, shrunk.begin() + 4)
                  - *std::min_element(shrunk.begin() + 1, shrunk.begin() + 4), 1)
        << "the longest labels lose a character each in turn";
    // Shortening was enough, so nothing may be hidden yet: hiding starts when labels can shrink no
    // further.
    EXPECT_EQ(edit()->hiddenCount(), 0);
    for (BreadButton* b : edit()->buttons())
        EXPECT_EQ(b->property("partial").toBool(), b->isPartial());

    resizeBar(400);
    for (BreadButton* b : edit()->buttons()) {
        // The root "/" has a single character and is exempt from the minimum of two.
        if (b->type() == T && b->label().size() >= 2) {
            EXPECT_GE(b->displayLength(), 2);
        }
    }
    // The hidden crumbs are those directly behind the chevron, so index hidden is the last of them
    // and hidden + 1 the first visible one. The two assertions keep both indexes within the list.
    const int hidden = edit()->hiddenCount();
    ASSERT_GT(hidden, 0);
    ASSERT_LT(hidden, edit()->buttons().size() - 1);
    EXPECT_EQ(edit()->buttons().at(hidden)->type(), A) << "a crumb hides with its arrow";
    // Hidden crumbs take no room: the chevron is followed by the first visible crumb.
    BreadButton* firstVisible = edit()->buttons().at(hidden + 1);
    EXPECT_EQ(edit()->buttonPosition(firstVisible).x(),
              edit()->textRect().left() + edit()->buttons().at(0)->currentWidth());

    // When nothing suffices every crumb but the chevron is hidden.
    resizeBar(60);
    EXPECT_EQ(edit()->hiddenCount(), edit()->buttons().size() - 1);
}

// The side widgets can take more or less room without the bar changing size (an icon settles
// after a delay): the crumbs refit to the text area they are left, whatever came first.
TEST_F(BreadCrumbTest, CrumbsRefitWhenTheSideWidgetsChangeWidth)
{
    // The magic button's icon settles on a timer; out of the way, only the side widget added
    // here changes the room.
    edit()->magicButton()->hide();
    auto* side = new QLabel(QStringLiteral("a side widget"));
    edit()->addSideWidget(side, true);
    setPath("/alpha/beta/gamma/delta/epsilon/zeta", QRegularExpression("/+"));
    // The side widget takes its room through the right text margin, which is updated from the
    // event loop. Measuring earlier would use a text area that is still too wide.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit()->textMargins().right() >= side->sizeHint().width(); }));
    // Hidden count and shown lengths together: the value changes whether crumbs are hidden or only
    // shortened.
    auto fit = [this] {
        std::vector<int> shown{edit()->hiddenCount()};
        for (BreadButton* b : edit()->buttons())
            shown.push_back(b->displayLength());
        return shown;
    };
    const std::vector<int> whole = fit();
    int needed = 2 * edit()->fontMetrics().averageCharWidth();
    for (BreadButton* b : edit()->buttons())
        needed += b->currentWidth();
    // A bar 20 pixels short of the room all crumbs need while the side widget shows.
    bar.resize(bar.width() - (edit()->textRect().width() - needed) - 20, 30);
    // The bar was resized directly, without relayout(), so this waits for the edit to refit by
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fit() != whole; }));

    // The bar keeps its width from here on; only the visibility of the side widget changes the
    // room.
    side->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fit() == whole; })) << "the room the hidden widget left was not used";
    side->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fit() != whole; })) << "the crumbs kept room the widget takes again";
}

TEST_F(BreadCrumbTest, ADelayedClickReportsTheCrumbAndItsPath)
{
    setPath("/usr/bin", QRegularExpression("/+"));
    QSignalSpy clicked(&bar, &BreadCrumb::buttonClicked);
    // Index 3 is "usr", behind the chevron, "/" and an arrow. The crumb stays the pressed one
    // after the release, until the click is reported.
    QTest::mouseClick(edit(), Qt::LeftButton, Qt::NoModifier, centreOf(3));
    EXPECT_EQ(edit()->pressedButton(), edit()->buttons().at(3));
    EXPECT_EQ(clicked.count(), 0) << "the click waits for a possible double click";
    // Asserted, because the lines below read the first recorded signal. The extra second is slack
    // for a busy machine.
    ASSERT_TRUE(clicked.wait(QApplication::doubleClickInterval() + 1000));
    EXPECT_EQ(clicked.at(0).at(1).value<BreadCrumb::ButtonType>(), BreadCrumb::TextButton);
    // The path runs from the start of the text to the end of the crumb, separator included.
    EXPECT_EQ(clicked.at(0).at(2).toString(), "/usr/");
    EXPECT_EQ(edit()->pressedButton(), nullptr);

    // Pressing one crumb and releasing over another is no click.
    QTest::mousePress(edit(), Qt::LeftButton, Qt::NoModifier, centreOf(3));
    QTest::mouseRelease(edit(), Qt::LeftButton, Qt::NoModifier, centreOf(5));
    // The wait has to outlast the double click interval, or a wrongly reported click would arrive
    // too late to be noticed.
    EXPECT_FALSE(clicked.wait(QApplication::doubleClickInterval() + 200));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(BreadCrumbTest, DoubleClickOnACrumbEditsFromItsStart)
{
    setPath("/usr/share/doc", QRegularExpression("/+"));
    QSignalSpy clicked(&bar, &BreadCrumb::buttonClicked);
    const QPoint at = centreOf(5);
    // The first click leaves a report pending, which the double click then has to cancel.
    QTest::mousePress(edit(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(edit(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(edit(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(edit()->isEditMode());
    // The selection starts at the clicked crumb and runs to the end of the text, so typing
    // replaces that folder and everything below it.
    EXPECT_EQ(edit()->selectedText(), "share/doc");
    // Long enough for the pending click to have been reported if it had not been dropped.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(BreadCrumbTest, ClickBesideTheCrumbsEntersEditModeAndSetPathLeavesIt)
{
    setPath("/usr", QRegularExpression("/+"));
    EXPECT_EQ(edit()->cursor().shape(), Qt::ArrowCursor);
    // At this width the short path leaves the right end of the text area free of crumbs.
    QTest::mouseClick(edit(), Qt::LeftButton, Qt::NoModifier, QPoint(edit()->textRect().right() - 5, 10));
    EXPECT_TRUE(edit()->isEditMode());
    EXPECT_EQ(edit()->cursor().shape(), Qt::IBeamCursor);
    // Mouse tracking delivers moves without a pressed button, which hovering over crumbs needs and
    // text editing does not.
    EXPECT_FALSE(edit()->hasMouseTracking());
    // The path is the one already set; setting it must leave edit mode all the same.
    setPath("/usr", QRegularExpression("/+"));
    EXPECT_FALSE(edit()->isEditMode());
    EXPECT_TRUE(edit()->hasMouseTracking());
}

TEST_F(BreadCrumbTest, HoveringReportsTheCrumbUnderThePointer)
{
    setPath("/usr/bin", QRegularExpression("/+"));
    QSignalSpy hovered(&bar, &BreadCrumb::buttonHovered);
    // Two moves, one pixel apart, over the same arrow: the crumb is reported when the pointer
    // enters it, not again for each move.
    for (const QPoint& at : {centreOf(4), centreOf(4) + QPoint(1, 0)}) {
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(edit(), &move);
    }
    ASSERT_EQ(hovered.count(), 1);
    EXPECT_EQ(hovered.at(0).at(1).value<BreadCrumb::ButtonType>(), BreadCrumb::ArrowButton);
    // An arrow reports the path of the text crumb before it.
    EXPECT_EQ(hovered.at(0).at(2).toString(), "/usr/");
    EXPECT_EQ(edit()->hoveredButton(), edit()->buttons().at(4));
    // The column is right but the point lies far below the edit, so the height counts as well.
    EXPECT_EQ(edit()->buttonAt(QPoint(centreOf(4).x(), 500)), nullptr);
}

TEST_F(BreadCrumbTest, MagicButtonStateFollowsAtOnceAndItsIconSettles)
{
    QAbstractButton* magic = edit()->magicButton();
    EXPECT_EQ(magic->property("state").toString(), "ReloadState");
    EXPECT_EQ(magic->property("type").toString(), "MagicButton");
    // Lets the icon timer started with the bar run out first; otherwise it could set the icon
    // again after the next line has removed it.
    QTest::qWait(300);
    // Setting an invalid QVariant removes the dynamic property, so its return shows that an icon
    // was set anew.
    magic->setProperty("iconFile", QVariant());
    edit()->setMagicButtonState(BreadCrumb::StopState);
    EXPECT_EQ(magic->property("state").toString(), "StopState");
    edit()->setMagicButtonState(BreadCrumb::ReloadState);
    EXPECT_EQ(edit()->magicButtonState(), BreadCrumb::ReloadState);
    // The state has changed twice by now and still no icon is set. It follows once the state has
    // settled, and is then the one for the last state.
    EXPECT_FALSE(magic->property("iconFile").isValid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return magic->property("iconFile").isValid(); }));
    EXPECT_EQ(magic->property("iconFile").toString(), "velm::reload");
}

TEST_F(BreadCrumbTest, KitAndMagicButtonsReportThemselves)
{
    setPath("/usr/bin", QRegularExpression("/+"));
    QSignalSpy clicked(&bar, &BreadCrumb::buttonClicked);
    QSignalSpy committed(&bar, &BreadCrumb::committed);
    bar.showKitButton(BreadCrumb::TerminalButton, true);
    QAbstractButton* terminal = nullptr;
    // The button is looked up by its "type" property, the same key that arrives as the type in the
    // signal.
    for (auto* b : edit()->findChildren<QAbstractButton*>()) {
        if (b->property("type").toString() == "TerminalButton")
            terminal = b;
    }
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->property("iconFile").toString(), "velm::gotoTerminal");
    terminal->click();
    // No waiting here: unlike a crumb, this button reports its click at once, and with the whole
    // text as the path.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(1).value<BreadCrumb::ButtonType>(), BreadCrumb::TerminalButton);
    EXPECT_EQ(clicked.at(0).at(2).toString(), "/usr/bin");

    edit()->magicButton()->click();
    EXPECT_EQ(clicked.count(), 2) << "reload is the owner's";
    // In this state the button commits the text itself, so the click count stays at 2 while one
    // commit arrives.
    edit()->setMagicButtonState(BreadCrumb::GotoState);
    edit()->magicButton()->click();
    EXPECT_EQ(clicked.count(), 2);
    ASSERT_EQ(committed.count(), 1);
    EXPECT_EQ(committed.at(0).at(0).toString(), "/usr/bin");
    EXPECT_TRUE(edit()->propertyButton()->isCheckable());
}

TEST_F(BreadCrumbTest, ButtonTypesAndStatesReadBackFromTheirKeys)
{
    QObject object;
    // -1 stands for both a missing and an unknown key, so callers need only one check.
    EXPECT_EQ(BreadCrumb::buttonType(&object), -1);
    object.setProperty("type", "FilerButton");
    EXPECT_EQ(BreadCrumb::buttonType(&object), BreadCrumb::FilerButton);
    object.setProperty("type", "Nonsense");
    EXPECT_EQ(BreadCrumb::buttonType(&object), -1);
    object.setProperty("state", "StopState");
    EXPECT_EQ(BreadCrumb::magicState(&object), BreadCrumb::StopState);
}

TEST_F(BreadCrumbTest, ReturnCommitsAndTypingIsReported)
{
    QSignalSpy committed(&bar, &BreadCrumb::committed);
    QSignalSpy edited(&bar, &BreadCrumb::textEdited);
    // The keys are to go into the text, so edit mode and the focus must be in place before typing.
    edit()->setEditMode(true);
    edit()->setFocus();
    QTest::keyClicks(edit(), "/tmp");
    QTest::keyClick(edit(), Qt::Key_Return);
    // One report for each of the four characters; Return commits and is not reported as an edit.
    EXPECT_EQ(edited.count(), 4);
    ASSERT_EQ(committed.count(), 1);
    EXPECT_EQ(committed.at(0).at(0).toString(), "/tmp");
}

} // namespace
