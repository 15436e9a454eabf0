/*
 * Checks a scroll bar that keeps a 64-bit range and value on top of QScrollBar, whose own range
 * and position are int. Calls qualified with QScrollBar:: look at the int side, and plain calls
 * look at the 64-bit side, so the tests can compare the two. Signals are gathered by SignalLog or
 * QSignalSpy, attached after the setup calls where those would add entries of their own. The last
 * test counts real paints and therefore needs an exposed window.
 */
#include "widgets/ScrollBar.h"

#include "support/PaintCount.h"

#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <gtest/gtest.h>

namespace {
// The largest position the int side can hold. Ranges written as multiples of it give whole ratios
// between value and position, and the 64-bit type keeps 2 * K and 3 * K from overflowing.
constexpr qint64 K = INT_MAX;

// Every signal of the bar, in emission order, as (name, first, second).
struct SignalLog
{
    // The lambdas capture this and the connections have no context object, so a log must stay at
    // one address and outlive every signal the bar sends. Declaring it after the bar, as the tests
    // do, destroys it first.
    explicit SignalLog(ScrollBar& bar)
    {
        QObject::connect(&bar, &ScrollBar::valueChanged, [this](qlonglong v, qlonglong old) {
            entries.push_back({"value", v, old});
        });
        QObject::connect(&bar, &ScrollBar::rangeChanged, [this](qlonglong lo, qlonglong hi) {
            entries.push_back({"range", lo, hi});
        });
        QObject::connect(&bar, &ScrollBar::pageChanged, [this](int page) { entries.push_back({"page", page, 0}); });
        QObject::connect(&bar, &ScrollBar::singleStepChanged,
                         [this](int step) { entries.push_back({"single", step, 0}); });
    }
    struct Entry
    {
        std::string name;
        qint64 first;
        qint64 second;
    };
    std::vector<Entry> entries;
};
} // namespace

TEST(ScrollBar, RefusesBadOrUnchangedRangesSilently)
{
    ScrollBar bar(Qt::Vertical);
    SignalLog log(bar);
    // The cases run in order on one bar, which is why 0..100 is accepted the first time and
    // refused as unchanged the second time. A range of a single value, 10..10, is valid.
    struct Case
    {
        qint64 minimum, maximum;
        bool accepted;
    } cases[] = {{-1, 10, false}, {5, 4, false}, {0, 100, true}, {0, 100, false}, {10, 10, true}};
    for (const Case& c : cases) {
        // Only entries added by this case are searched, and only for a range signal, since an
        // accepted range may also move the value and log that.
        const size_t before = log.entries.size();
        EXPECT_EQ(bar.setRange(c.minimum, c.maximum), c.accepted) << c.minimum << ".." << c.maximum;
        bool rangeSignal = false;
        for (size_t i = before; i < log.entries.size(); ++i)
            rangeSignal |= log.entries[i].name == "range";
        EXPECT_EQ(rangeSignal, c.accepted);
    }
    EXPECT_EQ(bar.minimum(), 10);
    EXPECT_EQ(bar.maximum(), 10);
}

TEST(ScrollBar, LargeRangeScalesTheSliderBothWays)
{
    ScrollBar bar(Qt::Vertical);
    ASSERT_TRUE(bar.setRange(0, 5000000000LL));
    // The range exceeds what int can count, so the int side is pinned to its full span and
    // positions become scaled values.
    EXPECT_EQ(bar.QScrollBar::minimum(), 0);
    EXPECT_EQ(bar.QScrollBar::maximum(), INT_MAX);

    // With a maximum of 2 * K the ratio is exactly 2, so value 1000 sits at position 500 and maps
    // back without rounding.
    ASSERT_TRUE(bar.setRange(0, 2 * K));
    ASSERT_TRUE(bar.setValue(1000));
    EXPECT_EQ(bar.QScrollBar::value(), 500);
    EXPECT_EQ(bar.valueForSliderPosition(500), 1000);

    // The user drags the slider: the 64-bit value follows the position.
    QSignalSpy spy(&bar, &ScrollBar::valueChanged);
    // Setting the int position stands in for the drag: position 1000 times ratio 2 gives value
    // 2000, and the signal's second argument is the previous value, 1000.
    bar.QScrollBar::setValue(1000);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(bar.value(), 2000);
    EXPECT_EQ(spy.at(0).at(1).toLongLong(), 1000);
}

TEST(ScrollBar, ValuesAreClampedAndUnchangedValuesSilent)
{
    ScrollBar bar(Qt::Horizontal);
    bar.setRange(10, 1000);
    SignalLog log(bar);
    // Each case starts from the value the one before it left: 5000 is cut to 1000, asking for 1000
    // again changes nothing, and -3 is raised to the minimum of 10.
    struct Case
    {
        qint64 requested, stored;
        bool changed;
    } cases[] = {{5000, 1000, true}, {1000, 1000, false}, {-3, 10, true}, {500, 500, true}, {500, 500, false}};
    for (const Case& c : cases) {
        const size_t before = log.entries.size();
        EXPECT_EQ(bar.setValue(c.requested), c.changed) << c.requested;
        EXPECT_EQ(bar.value(), c.stored);
        EXPECT_EQ(log.entries.size() - before, c.changed ? 1u : 0u);
    }
}

TEST(ScrollBar, StepsRefuseNonPositiveAndUnchangedValues)
{
    ScrollBar bar(Qt::Vertical);
    SignalLog log(bar);
    EXPECT_FALSE(bar.setPageStep(0));
    // Reading the current step from the bar avoids fixing Qt's default here; whatever it is,
    // setting it again must be refused.
    EXPECT_FALSE(bar.setPageStep(bar.QScrollBar::pageStep()));
    EXPECT_TRUE(bar.setPageStep(37));
    EXPECT_FALSE(bar.setPageStep(37));
    EXPECT_FALSE(bar.setSingleStep(-1));
    EXPECT_TRUE(bar.setSingleStep(3));
    // Five calls leave two entries, because refused steps send no signal.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].name, "page");
    EXPECT_EQ(log.entries[0].first, 37);
    EXPECT_EQ(log.entries[1].name, "single");
    EXPECT_EQ(bar.QScrollBar::pageStep(), 37);
}

TEST(ScrollBar, ClampingRangeChangeReportsTheValueBeforeTheRange)
{
    ScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    bar.setValue(80);
    SignalLog log(bar);
    ASSERT_TRUE(bar.setRange(0, 50));
    // The value drops from 80 to the new maximum of 50, and that signal must come first. A
    // listener to the range signal therefore already sees a value inside the new range.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].name, "value");
    EXPECT_EQ(log.entries[0].first, 50);
    EXPECT_EQ(log.entries[0].second, 80);
    EXPECT_EQ(log.entries[1].name, "range");
    EXPECT_EQ(bar.value(), 50);
}

TEST(ScrollBar, ActionsStepThe64BitValue)
{
    struct Case
    {
        const char* name;
        qint64 maximum;
        qint64 start;
        QAbstractSlider::SliderAction action;
        qint64 expected;
    } cases[] = {
        {"single add, small", 100, 10, QAbstractSlider::SliderSingleStepAdd, 11},
        {"single sub at minimum", 100, 0, QAbstractSlider::SliderSingleStepSub, 0},
        {"page add to the end", 100, 95, QAbstractSlider::SliderPageStepAdd, 100},
        {"page sub, large", 3 * K, 1000, QAbstractSlider::SliderPageStepSub, 990},
        {"to maximum, large", 3 * K, 5, QAbstractSlider::SliderToMaximum, 3 * K},
        {"to minimum, large", 3 * K, 5, QAbstractSlider::SliderToMinimum, 0},
        // The position cannot show a step of one at this ratio; the value still advances.
        {"single add, large", 3 * K, 7, QAbstractSlider::SliderSingleStepAdd, 8},
        {"single add, ratio 2.5", qint64(2.5 * double(K)), 7, QAbstractSlider::SliderSingleStepAdd, 8},
    };
    // A fresh bar for each case keeps steps and values from leaking over. The spy is attached
    // after the start value is set, so it counts the action alone.
    for (const Case& c : cases) {
        ScrollBar bar(Qt::Vertical);
        bar.setRange(0, c.maximum);
        bar.setPageStep(10);
        bar.setSingleStep(1);
        bar.setValue(c.start);
        QSignalSpy spy(&bar, &ScrollBar::valueChanged);
        bar.triggerAction(c.action);
        EXPECT_EQ(bar.value(), c.expected) << c.name;
        // Stepping down at the minimum leaves the value where it was, so no signal is expected
        // there.
        EXPECT_EQ(spy.count(), c.expected == c.start ? 0 : 1) << c.name;
        // The int position must match the new value after the action too, even where rounding
        // gives the same position as before.
        EXPECT_EQ(bar.QScrollBar::value(), bar.sliderPositionFor(bar.value())) << c.name;
    }
}

// A caret step in a long document moves the value by one: the bar repaints only when that moves
// its handle by a pixel or greys an arrow at either end.
TEST(ScrollBar, RepaintsOnlyWhenAValueChangeShowsOnTheBar)
{
    ScrollBar bar(Qt::Vertical);
    bar.resize(16, 200);
    bar.setRange(0, 1000000);
    bar.setPageStep(40);
    bar.setValue(500000);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Paints still due from showing the window are delivered before counting begins.
    QCoreApplication::processEvents();
    PaintCount count(&bar);

    // A million values share a bar 200 pixels high, so one pixel stands for at least 5000 values
    // and a step of one stays invisible in the middle. Going from 1 to 0 and back moves no handle
    // pixel either, but it switches the arrow at the top between enabled and grey.
    const struct
    {
        qint64 value;
        bool repaints;
    } steps[] = {{500001, false}, {500002, false}, {900000, true}, {900001, false}, {1, true}, {0, true}, {1, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        // Comparing against the count before the step asks whether it painted at all, since the
        // number of paints per update is not fixed.
        const int before = count.paints;
        bar.setValue(step.value);
        QCoreApplication::processEvents();
        EXPECT_EQ(count.paints > before, step.repaints);
    }
}
