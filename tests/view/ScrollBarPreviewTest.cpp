// The editor widget's vertical bar: groove clicks jump, the handle still drags, and resting on
// the groove shows a preview of the text there after a delay.
#include "EditorWidgetFixture.h"
#include "editor/EngineMessages.h"

#include "editor/EngineTypes.h"
#include "support/ViewTheme.h"
#include "view/SciScrollbar.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

namespace {

// Drives the scroll bar of a real editor widget with simulated mouse events and watches both the
// messages it sends and the preview it opens. The recording editor notes two message numbers and
// still passes every message on, so scrolling and previews work as usual. BarFixture shows that
// editor with 400 lines in a small window, which leaves groove free beyond the handle. Positions
// are taken from grooveRect() at run time, and the preview test lets real time pass because the
// bar waits on a timer.
class SendRecordingEditor : public TestEditor
{
public:
    using TestEditor::TestEditor;
    using TestEditor::send;
    QVariant send(int message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant()) override
    {
        // A groove click is seen as 30008 and an opened preview as 30007; the fixture's own setup
        // messages go unrecorded.
        if (message == 30008 || message == 30007)
            sent.append({message, wParam.toDouble()});
        return TestEditor::send(message, wParam, lParam);
    }
    struct Sent
    {
        int message;
        // For a groove click, the place along the groove from 0 at the top to 1 at the bottom.
        double fraction;
    };
    QList<Sent> sent;
};

struct BarFixture
{
    BarFixture()
    {
        editor = new SendRecordingEditor(&window);
        editor->send(Message::setTheme, QVariant::fromValue(ThemeRef{theme.theme()}));
        QByteArray text;
        for (int i = 0; i < 400; ++i)
            text += "line " + QByteArray::number(i) + " of the document\n";
        editor->send(Message::clearText);
        editor->send(Message::insertBytesHere, text, qlonglong(text.size()));
        window.resize(400, 300);
        editor->resize(400, 300);
        window.show();
        // Delivers the pending show and layout events, so that the bar has its final geometry
        // before a test reads it.
        QCoreApplication::processEvents();
        bar = editor->verticalBar();
    }
    int count(int message) const
    {
        int n = 0;
        for (const auto& s : editor->sent)
            n += s.message == message;
        return n;
    }

    ViewTheme theme;
    // The window owns the editor as its child. Members are destroyed in reverse order, so the
    // window takes the editor down while the theme, declared earlier, still exists.
    QWidget window;
    SendRecordingEditor* editor;
    SciScrollbar* bar = nullptr;
};

} // namespace

TEST(ScrollBarPreview, GrooveClickJumpsAndTheHandleDrags)
{
    BarFixture fixture;
    SciScrollbar* bar = fixture.bar;
    ASSERT_TRUE(bar->isVisible());
    const QRectF groove = bar->grooveRect();
    ASSERT_GT(groove.height(), 20);
    const int x = int(groove.center().x());

    // The handle sits at the top: a press there starts a drag and sends nothing.
    const QPoint onHandle(x, int(groove.top()) + 2);
    // False over the handle: this confirms that the press will not count as a groove click.
    ASSERT_FALSE(bar->isInMarksArea(onHandle.x(), onHandle.y()));
    QTest::mousePress(bar, Qt::LeftButton, {}, onHandle);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, onHandle);
    EXPECT_EQ(fixture.count(30008), 0);

    const int y = int(groove.top() + 0.75 * groove.height());
    ASSERT_TRUE(bar->isInMarksArea(x, y));
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, y));
    ASSERT_EQ(fixture.count(30008), 1);
    // Truncating y to a whole pixel loses less than one pixel, which is 1 / height as a fraction.
    EXPECT_NEAR(fixture.editor->sent.back().fraction, 0.75, 1.0 / groove.height());
    EXPECT_GT(fixture.editor->engine()->TopLine(), 200) << "the view scrolled three quarters down";
}

TEST(ScrollBarPreview, RestingOnTheGrooveShowsTheTextAfterTheDelay)
{
    BarFixture fixture;
    SciScrollbar* bar = fixture.bar;
    const QRectF groove = bar->grooveRect();
    const QPoint point(int(groove.center().x()), int(groove.top() + 0.5 * groove.height()));
    ASSERT_TRUE(bar->isInMarksArea(point.x(), point.y()));
    QTest::mouseMove(bar, point);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar->hoverTimer());
    EXPECT_TRUE(bar->hoverTimer()->isActive());
    EXPECT_FALSE(bar->preview()) << "nothing before the delay";

    // Moving again within the area keeps the first start.
    QTest::qWait(60);
    QTest::mouseMove(bar, point + QPoint(0, 3));
    // About 60 ms have passed since the first start. A restarted timer would have nearly the full
    // delay left; the bound allows 20 ms of timer inaccuracy.
    EXPECT_LE(bar->hoverTimer()->remainingTime(), SciScrollbar::PreviewDelay - 40);
    EXPECT_FALSE(bar->preview());

    QTest::qWait(SciScrollbar::PreviewDelay + 50);
    ASSERT_TRUE(bar->preview());
    EXPECT_TRUE(bar->preview()->isVisible());
    // A single request, although the mouse moved twice.
    EXPECT_EQ(fixture.count(30007), 1);
    EXPECT_EQ(bar->preview()->objectName(), "TextPreview");

    // The picture keeps its text: the default window brush does not paint it over.
    const QImage picture = bar->preview()->pixmap().toImage();
    ASSERT_FALSE(picture.isNull());
    // Counts distinct colours on every second pixel: a plain box with a border would give two, and
    // smoothed text adds more.
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 2u) << "text, not a blank box";

    // The preview's right edge touches the bar.
    EXPECT_EQ(bar->preview()->geometry().right() + 1, bar->mapToGlobal(QPoint(0, 0)).x());

    // Leaving the bar closes it.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(bar->preview());
    // With the timer gone as well, no preview can open after the mouse has left.
    EXPECT_FALSE(bar->hoverTimer());
}
