/*
 * Checks a splitter whose side panes can be hidden and shown again at their former share of the
 * width. The fixture has three collapsible panes in 1000 pixels, with the middle one as the main
 * pane that takes up or gives back the space. Hiding stores a pane's share on its handle, and
 * showing reads that share or falls back to a default. The same toggling is then driven by double
 * clicks on the handles.
 */
#include "widgets/Splitter.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SplitterTest : public ::testing::Test
{
protected:
    SplitterTest()
    {
        // Handles without width let the pane sizes add up to exactly 1000, so shares and sizes can
        // be compared without an allowance.
        splitter.setHandleWidth(0);
        for (int i = 0; i < 3; ++i) {
            auto* pane = new QLabel(QString::number(i));
            pane->setMinimumSize(0, 0);
            // addWidget makes the splitter the parent, so it deletes the panes.
            splitter.addWidget(pane);
        }
        for (int i = 0; i < 3; ++i)
            splitter.setCollapsible(i, true);
        splitter.setMainIndex(1);
        splitter.resize(1000, 100);
        splitter.show();
        // Sizes are set last, once the splitter has its final width; a later resize would spread
        // them anew.
        splitter.setSizes({200, 600, 200});
    }

    // The share is kept as a dynamic property on the handle with the pane's index.
    float ratio(int index) const { return splitter.handle(index)->property("ratio").toFloat(); }

    Splitter splitter;
};

TEST_F(SplitterTest, CollapsedPanesComeBackWithTheirShare)
{
    ASSERT_EQ(splitter.sizes(), (QList<int>{200, 600, 200}));
    struct Case { int pane; QList<int> hidden; };
    const Case cases[] = {
        {0, {0, 800, 200}},
        {2, {200, 800, 0}},
    };
    for (const Case& c : cases) {
        splitter.setSizes({200, 600, 200});
        QSignalSpy hide(&splitter, &Splitter::hideIndexRequested);
        splitter.hideIndex(c.pane);
        EXPECT_EQ(hide.count(), 1);
        // 200 of 1000 pixels is a share of 0.2. The main pane grows from 600 to 800 meanwhile.
        EXPECT_FLOAT_EQ(ratio(c.pane), 0.2f);
        EXPECT_EQ(splitter.sizes(), c.hidden) << c.pane;
        EXPECT_FALSE(splitter.isIndexVisible(c.pane));
        splitter.hideIndex(c.pane);
        EXPECT_EQ(hide.count(), 1) << "a hidden pane is not hidden again";

        QSignalSpy show(&splitter, &Splitter::showIndexRequested);
        splitter.setIndexVisible(c.pane, true);
        EXPECT_EQ(show.count(), 1);
        EXPECT_EQ(splitter.sizes(), (QList<int>{200, 600, 200})) << c.pane;
    }
}

TEST_F(SplitterTest, APaneNeverHiddenOpensWithTheDefaultShare)
{
    // Setting sizes directly does not go through hideIndex, so no share from an earlier hide
    // exists. Pane 2 then opens at 180 of 1000 pixels, taken from the main pane, which keeps 820.
    splitter.setSizes({0, 1000, 0});
    splitter.showIndex(2);
    EXPECT_EQ(splitter.sizes(), (QList<int>{0, 820, 180}));
    splitter.showIndex(0);
    EXPECT_EQ(splitter.sizes().at(0), 180);
}

TEST_F(SplitterTest, IndexesOutsideThePanesChangeNothing)
{
    QSignalSpy show(&splitter, &Splitter::showIndexRequested);
    QSignalSpy hide(&splitter, &Splitter::hideIndexRequested);
    // The two calls differ for a bad index: showIndex still sends its request signal with the
    // index as given, while hideIndex sends nothing.
    splitter.showIndex(-1);
    ASSERT_EQ(show.count(), 1);
    EXPECT_EQ(show.at(0).at(0).toInt(), -1);
    splitter.hideIndex(-1);
    splitter.hideIndex(3);
    EXPECT_EQ(hide.count(), 0);
    EXPECT_FALSE(splitter.isIndexVisible(-1));
    EXPECT_FALSE(splitter.isIndexVisible(3));
    EXPECT_EQ(splitter.sizes(), (QList<int>{200, 600, 200}));
}

// With visible handles a pane still collapses entirely and comes back at its size.
TEST_F(SplitterTest, DoubleClickingAHandleTogglesItsPane)
{
    splitter.setHandleWidth(4);
    // Two handles of 4 pixels leave 992 for the panes: 200 + 592 + 200.
    splitter.setSizes({200, 592, 200});
    struct Case { int handle; int pane; };
    auto doubleClick = [](QWidget* handle) {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    // QSplitter puts handle i before pane i, and handle 0 is always hidden. Pane 0 is therefore
    // toggled by handle 1, and pane 2 by handle 2.
    for (const Case& c : {Case{1, 0}, Case{2, 2}}) {
        doubleClick(splitter.handle(c.handle));
        EXPECT_FALSE(splitter.isIndexVisible(c.pane)) << c.handle;
        doubleClick(splitter.handle(c.handle));
        EXPECT_TRUE(splitter.isIndexVisible(c.pane)) << c.handle;
        // Turning a share back into pixels may round, so 2 pixels of difference are allowed.
        EXPECT_NEAR(splitter.sizes().at(c.pane), 200, 2) << c.handle;
    }
}

} // namespace
