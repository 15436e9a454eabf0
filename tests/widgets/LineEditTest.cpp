/*
 * Checks the line edit and its companions by driving them with direct calls and simulated keys,
 * then reading back texts, margins, properties and signals. Each test builds its own widgets and
 * shares no state with the others. Side widgets of a known width make the layout predictable, and
 * their object names make its order readable. The flag given to setCompleterButton picks one of
 * two modes: with false the arrow keys step through the edit's items, with true Down and the
 * button ask the owner through a signal. Queued layout requests and the filter's pause need a
 * running event loop, so those checks wait for it.
 */
#include "widgets/FilterEdit.h"
#include "widgets/LineEdit.h"
#include "widgets/SideButton.h"
#include "widgets/SwitchButton.h"

#include "app/SuperApplication.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A side widget of a known size hint.
class SizedWidget : public QWidget
{
public:
    explicit SizedWidget(int width)
        : m_width(width)
    {
    }
    // The width is what the tests count on; the height of 10 plays no part in their checks.
    QSize sizeHint() const override { return QSize(m_width, 10); }

private:
    int m_width;
};

// The widget is returned without a parent. Once it is in an edit's layout it becomes a child of
// that edit, which then deletes it.
QWidget* sideButton(const QString& name, int width)
{
    auto* widget = new SizedWidget(width);
    widget->setObjectName(name);
    return widget;
}

// The object names of the edit's side layout, the stretch as "|".
QStringList sideOrder(const LineEdit& edit)
{
    QStringList names;
    QLayout* layout = edit.layout();
    for (int i = 0; i < layout->count(); ++i) {
        // A stretch is a layout item without a widget, so the null pointer marks the border
        // between the left and the right side.
        QWidget* widget = layout->itemAt(i)->widget();
        names << (widget ? widget->objectName() : QStringLiteral("|"));
    }
    return names;
}

} // namespace

TEST(LineEditTest, SideWidgetsKeepTheCompleterButtonLastAndSwapInRightToLeft)
{
    LineEdit edit;
    edit.addSideWidget(sideButton("r1", 10), true);
    // The button is made between "r1" and "r2" on purpose: "r2" is added later and still has to
    // end up before it.
    edit.setCompleterButton(false);
    edit.addSideWidget(sideButton("r2", 10), true);
    edit.addSideWidget(sideButton("l1", 10), false);
    // A null widget must be ignored; the expected order has no entry for it.
    edit.addSideWidget(nullptr, true);
    edit.addSeparator(false);
    // The separator follows "l1" at index 1. It gets a name here so that it can be recognised in
    // the list.
    edit.layout()->itemAt(1)->widget()->setObjectName("sep");
    EXPECT_EQ(sideOrder(edit), (QStringList{"l1", "sep", "|", "r1", "r2", "CompleterButton"}));

    LineEdit rtl;
    // Set before the widget is added, because the side is turned into a layout position at that
    // time. The right-hand widget then comes before the stretch, as Qt mirrors horizontal layouts
    // and index 0 is at the right.
    rtl.setLayoutDirection(Qt::RightToLeft);
    rtl.addSideWidget(sideButton("w", 10), true);
    EXPECT_EQ(sideOrder(rtl), (QStringList{"w", "|"}));
}

TEST(LineEditTest, TextMarginsAndMinimumWidthCountOnlyVisibleSideWidgets)
{
    LineEdit edit;
    QWidget* left = sideButton("l", 20);
    QWidget* right = sideButton("r", 30);
    QWidget* hidden = sideButton("h", 40);
    // The edit is never shown, so none of its side widgets is on screen. Only this one is hidden
    // explicitly, and that is what must keep it out of the sums.
    hidden->hide();
    edit.addSideWidget(left, false);
    edit.addSideWidget(right, true);
    edit.addSideWidget(hidden, true);
    EXPECT_EQ(edit.sideWidth(false), 20);
    EXPECT_EQ(edit.sideWidth(true), 30);
    // A hidden edit takes its margins from the queued layout request.
    QTRY_COMPARE(edit.textMargins(), QMargins(20, 0, 30, 0));
    const QMargins layoutMargins = edit.layout()->contentsMargins();
    // The minimum is the two counted widgets, 20 + 30 = 50, plus room for four letters "m" and the
    // layout's own margins.
    EXPECT_GE(edit.minimumSizeHint().width(), 50 + 4 * edit.fontMetrics().horizontalAdvance('m')
                                                  + layoutMargins.left() + layoutMargins.right());
    hidden->show();
    // Showing the third widget adds its 40 to the 30 at once.
    EXPECT_EQ(edit.sideWidth(true), 70);
    // The bound uses 30 and not 70, so it holds whether or not the queued layout request has
    // already widened the margin.
    EXPECT_LE(edit.textRect().right(), edit.width() - 30);
    EXPECT_GE(edit.textRect().left(), 20);
}

TEST(LineEditTest, PlaceholderPropertyOnlyWhileThePlaceholderShows)
{
    struct Case
    {
        // Only a placeholder together with an empty text is marked; text hides the placeholder,
        // and an empty placeholder has nothing to show.
        QString placeholder;
        QString text;
        bool marked;
    };
    const Case cases[] = {
        {"Find", "", true},
        {"Find", "x", false},
        {"", "", false},
        {"", "x", false},
    };
    for (const Case& c : cases) {
        LineEdit edit;
        edit.setText(c.text);
        edit.setPlaceholderText(c.placeholder);
        // Setting a placeholder does not change the text, so the state is refreshed by hand. The
        // text changes further down need no such call.
        edit.updatePlaceHolderState();
        // An unmarked edit has no such property at all, rather than one set to false.
        EXPECT_EQ(edit.property("PlaceHolderText").isValid(), c.marked) << c.placeholder.toStdString() << "/" << c.text.toStdString();
        if (c.marked) {
            EXPECT_TRUE(edit.property("PlaceHolderText").toBool());
        }
    }
    // Typing takes the mark away, emptying brings it back.
    LineEdit edit;
    edit.setPlaceholderText("Find");
    edit.updatePlaceHolderState();
    // No refresh follows here: the edit has to notice the text change itself.
    edit.setText("a");
    EXPECT_FALSE(edit.property("PlaceHolderText").isValid());
    edit.clear();
    EXPECT_TRUE(edit.property("PlaceHolderText").toBool());
}

TEST(LineEditTest, UpAndDownWalkTheItemsInListMode)
{
    struct Case
    {
        QString text;
        Qt::Key key;
        QString expected;
    };
    // A text that is not among the items leads to the first one with either key. At both ends the
    // text stays, without wrapping around.
    const Case cases[] = {
        {"absent", Qt::Key_Down, "one"},
        {"absent", Qt::Key_Up, "one"},
        {"one", Qt::Key_Down, "two"},
        {"two", Qt::Key_Up, "one"},
        {"three", Qt::Key_Down, "three"},
        {"one", Qt::Key_Up, "one"},
    };
    for (const Case& c : cases) {
        LineEdit edit;
        edit.setCompleterButton(false);
        edit.items = {"one", "two", "three"};
        edit.setText(c.text);
        // The key goes straight to the edit, so it needs neither a window on screen nor the focus.
        QTest::keyClick(&edit, c.key);
        EXPECT_EQ(edit.text(), c.expected) << c.text.toStdString();
        // The new text is selected as a whole, so typing replaces it.
        EXPECT_EQ(edit.selectedText(), c.expected);
    }

    // Without items the keys are swallowed; without a completer button they are the edit's.
    LineEdit empty;
    empty.setCompleterButton(false);
    empty.setText("keep");
    QTest::keyClick(&empty, Qt::Key_Down);
    EXPECT_EQ(empty.text(), "keep");
    LineEdit plain;
    // Items alone do not turn on list mode; without the button the key leaves the text empty.
    plain.items = {"one"};
    QTest::keyClick(&plain, Qt::Key_Down);
    EXPECT_EQ(plain.text(), "");
}

TEST(LineEditTest, PopupModeAsksTheOwnerForCompletions)
{
    LineEdit edit;
    edit.setCompleterButton(true);
    edit.items = {"one"};
    QSignalSpy requested(&edit, &LineEdit::completerRequested);
    QTest::keyClick(&edit, Qt::Key_Up);
    // In this mode Up asks for nothing; only Down does.
    EXPECT_EQ(requested.count(), 0);
    QTest::keyClick(&edit, Qt::Key_Down);
    ASSERT_EQ(requested.count(), 1);
    EXPECT_TRUE(requested.first().first().toBool());
    // There is an item to step to, but here the text must stay untouched.
    EXPECT_EQ(edit.text(), "");

    SideButton* button = edit.completerButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isCheckable());
    EXPECT_EQ(button->property("iconFile").toString(), "velm::dropDown");
    button->click();
    // The click is the second request, carrying the same flag as the key did.
    EXPECT_EQ(requested.count(), 2);
    EXPECT_TRUE(requested.last().first().toBool());
    // The button is made once.
    edit.setCompleterButton(false);
    // The second call changes the mode and keeps the button already there.
    EXPECT_EQ(edit.findChildren<SideButton*>().size(), 1);
    EXPECT_FALSE(edit.isPopupMode());
}

TEST(LineEditTest, FilterEditAnnouncesABurstOnceWithTheFinalText)
{
    FilterEdit filter;
    EXPECT_EQ(filter.placeholderText(), "Filter");
    EXPECT_TRUE(filter.property("PlaceHolderText").toBool());
    QSignalSpy changed(&filter, &FilterEdit::filterChanged);
    // A burst: the event loop runs between the keys, as it does for a typist, and each key
    // comes well within the 300 ms pause that ends a burst.
    QElapsedTimer burst;
    burst.start();
    for (const char* key : {"a", "b", "c"}) {
        QTest::keyClicks(&filter, key);
        // Lets a pause that ended too early announce itself now, where the check for zero signals
        // would catch it.
        QCoreApplication::processEvents();
    }
    // If the three keys took 320 ms, an announcement in between would be correct, so the test is
    // skipped rather than failed.
    if (burst.elapsed() >= 300)
        GTEST_SKIP() << "the machine held the burst up longer than the pause that ends it";
    EXPECT_EQ(changed.count(), 0);
    // The long limit only matters on a slow machine; the wait ends with the first signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 60000)) << "the burst was never announced";
    QTest::qWait(350); // a second announcement would come within the pause
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toString(), "abc");
}

TEST(LineEditTest, ThemeChangeReloadsSideIconsByName)
{
    SideButton named;
    named.setProperty("iconFile", "velm::dropDown");
    SideButton unnamed;
    // This icon was set directly, with no name to reload it by, so a theme change must leave it
    // alone.
    const QIcon own(QPixmap(8, 8));
    unnamed.setIcon(own);
    ThemeChangeEvent event;
    QApplication::sendEvent(&named, &event);
    // A fresh event, so that its accepted state tells about the unnamed button only.
    ThemeChangeEvent event2;
    QApplication::sendEvent(&unnamed, &event2);
    // Copies of an icon share the cache key, while a newly loaded one would have another.
    EXPECT_EQ(unnamed.icon().cacheKey(), own.cacheKey());
    EXPECT_TRUE(event2.isAccepted());

    SwitchButton toggle("velm::dropDown");
    EXPECT_TRUE(toggle.isCheckable());
    EXPECT_TRUE(toggle.isFlat());
    EXPECT_EQ(toggle.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(toggle.property("iconFile").toString(), "velm::dropDown");
    // Checked shows the icon as it is, unchecked greyed: the two pictures differ.
    QPixmap square(32, 32);
    square.fill(Qt::red);
    toggle.updateIcon(QIcon(square));
    const QImage on = toggle.icon().pixmap(32, 32, QIcon::Normal, QIcon::On).toImage();
    const QImage off = toggle.icon().pixmap(32, 32, QIcon::Normal, QIcon::Off).toImage();
    // The middle of an evenly red square is compared, away from edges. The checked picture must
    // keep the exact red; for the unchecked one it is enough that the colour differs.
    EXPECT_EQ(on.pixelColor(16, 16), QColor(Qt::red));
    EXPECT_NE(off.pixelColor(16, 16), QColor(Qt::red));
}
