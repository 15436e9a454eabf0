/*
 * Checks a status bar that shows a message, "Ready" when it has none, beside label and button
 * items added from property maps. The message tests follow the text, its level, its timeout timer
 * and the messageChanged signal. The item tests cover placement, repainting, links and shortening
 * in a narrow window. Layout and painting happen through the event loop, so tests that look at
 * them show the window and process events before they check anything.
 */
#include "widgets/StatusBar.h"

#include "support/TestFonts.h"
#include "widgets/StatusItems.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Records the links handed to the desktop instead of opening them.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by its name through the meta-object, so the name and the
    // QUrl parameter must match the setUrlHandler call.
    void open(const QUrl& url) { opened.append(url); }
};

class StatusBarTest : public ::testing::Test
{
protected:
    // The members are initialised before this body runs, so bar already exists. setStatusBar gives
    // it to the window, which deletes it.
    StatusBarTest() { window.setStatusBar(bar); }

    // Looks the timer up anew on each call, because the bar can remove it. Null means that no
    // timeout is pending.
    QTimer* timer() const { return bar->findChild<QTimer*>(); }
    QWidget* itemAt(int position) const
    {
        // Permanent widgets sit in the bar's layout in order; position 0 is the message.
        QList<QWidget*> widgets;
        // Only direct children count, so widgets nested inside an item are not taken for items.
        for (QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isVisible())
                widgets.append(w);
        }
        // Child order is order of creation, so the widgets are sorted by x to get the order seen
        // on screen.
        std::sort(widgets.begin(), widgets.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        // value() returns null for a position past the end.
        return widgets.value(position);
    }

    QMainWindow window;
    StatusBar* bar = new StatusBar;
};

} // namespace

TEST_F(StatusBarTest, EmptyOrReadyMessagesShowReadyAndDropTheLevel)
{
    EXPECT_EQ(bar->message(), "Ready");
    EXPECT_FALSE(bar->property("messageLevel").isValid());
    for (const QString& text : {QString(), QStringLiteral("Ready")}) {
        // The timeout starts a timer even though the text shown is only "Ready".
        bar->showMessage(text, 3000);
        EXPECT_EQ(bar->message(), "Ready");
        ASSERT_NE(timer(), nullptr);
        EXPECT_TRUE(timer()->isActive());
        // A level set while "Ready" shows is ignored, so the property stays unset.
        bar->setMessageLevel("WarningMessage");
        EXPECT_FALSE(bar->property("messageLevel").isValid()) << text.toStdString();
    }

    // A timeout of 0 means that the message stays, so the timer left by the loop must be gone.
    bar->showMessage("Saved", 0);
    EXPECT_EQ(timer(), nullptr);
    bar->setMessageLevel("WarningMessage");
    EXPECT_EQ(bar->property("messageLevel").toString(), "WarningMessage");
    bar->clearMessage();
    EXPECT_EQ(bar->message(), "Ready");
    // Clearing drops the level with the text, so a warning cannot colour the next message.
    EXPECT_FALSE(bar->property("messageLevel").isValid());
}

TEST_F(StatusBarTest, RepeatedMessageRestartsTheTimerButIsAnnouncedOnce)
{
    QSignalSpy changed(bar, &QStatusBar::messageChanged);
    bar->showMessage("Searching", 5000);
    // The same text again changes only the timeout, from 5000 to 400 milliseconds, so no second
    // messageChanged is sent.
    bar->showMessage("Searching", 400);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toString(), "Searching");
    ASSERT_NE(timer(), nullptr);
    EXPECT_EQ(timer()->interval(), 400);

    // Clearing is always announced, with an empty text, even when "Ready" shows already.
    EXPECT_TRUE(changed.wait(2000));
    // The wait above ended with the timeout, which is the second signal after the one for
    // "Searching".
    EXPECT_EQ(bar->message(), "Ready");
    EXPECT_EQ(changed.last().first().toString(), "");
    bar->clearMessage();
    // The third signal comes from clearing by hand, although the message shown did not change.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.last().first().toString(), "");

    // A message without timeout stops a pending one.
    bar->showMessage("Busy", 50);
    bar->showMessage("Stays");
    EXPECT_EQ(timer(), nullptr);
}

TEST_F(StatusBarTest, ItemsGoWhereTheirIndexSaysAmongTheLiveItems)
{
    // The window must be visible because itemAt() leaves out hidden widgets.
    window.resize(800, 40);
    window.show();
    const QVariant a = bar->addItem({{"type", "label"}});
    // An index beyond the items appends, and index 0 puts the item first, so the order after the
    // third call is c, a, b.
    const QVariant b = bar->addItem({{"type", "button"}}, 5);
    const QVariant c = bar->addItem({{"type", "label"}}, 0);
    EXPECT_EQ(bar->itemCount(), 3);
    // An unknown or absent type yields an invalid QVariant and adds nothing, as the unchanged
    // count shows.
    EXPECT_FALSE(bar->addItem({{"type", "slider"}}).isValid());
    EXPECT_FALSE(bar->addItem({{"type", "progressbar"}}).isValid());
    EXPECT_FALSE(bar->addItem({}).isValid());
    EXPECT_EQ(bar->itemCount(), 3);
    ASSERT_TRUE(b.value<QToolButton*>());
    EXPECT_EQ(b.value<QToolButton*>()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    // Items may be deleted from outside the bar, which then must count and place only those still
    // alive. What is left is c, b.
    delete a.value<QLabel*>();
    EXPECT_EQ(bar->itemCount(), 2);
    // Index 2 is past the two live items, so it appends.
    const QVariant d = bar->addItem({{"type", "label"}, {"write", " open "}, {"iconFile", " a.svg "}}, 2);
    // Positions are known only after the layout has run. With the message at 0, the items stand at
    // 1 to 3 as c, b, d.
    QApplication::processEvents();
    EXPECT_EQ(itemAt(1), c.value<QLabel*>());
    EXPECT_EQ(itemAt(2), b.value<QToolButton*>());
    EXPECT_EQ(itemAt(3), d.value<QLabel*>());
    // Spaces around property values are trimmed when an item is added.
    EXPECT_EQ(d.value<QLabel*>()->property("write").toString(), "open");
    EXPECT_EQ(d.value<QLabel*>()->property("iconFile").toString(), "a.svg");
    EXPECT_EQ(d.value<QLabel*>()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(d.value<QLabel*>()->font().toString(), QApplication::font("QStatusBar").toString());
}

namespace {

// Counts the paints each watched widget receives.
class PaintLog : public QObject
{
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    // Keyed by widget; value() gives 0 for one that has not painted.
    QHash<QObject*, int> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        // Returning false passes the event on, so the widgets still paint as usual.
        return false;
    }
};

} // namespace

// A caret position in a label changes with every key: only that label repaints, until a change
// of height makes the bar size itself again.
TEST_F(StatusBarTest, ALabelsNewTextRepaintsThatLabelAndAHeightChangeResizesTheBar)
{
    window.resize(800, 60);
    window.show();
    auto* caret = bar->addItem({{"type", "label"}}).value<QLabel*>();
    auto* other = bar->addItem({{"type", "label"}}).value<QLabel*>();
    auto* button = bar->addItem({{"type", "button"}}).value<QToolButton*>();
    caret->setText(QStringLiteral("Ln 1, Col 1"));
    caret->setMinimumWidth(300); // wider than either text: nothing beside it moves
    other->setText(QStringLiteral("Tab 4"));
    button->setText(QStringLiteral("UTF-8"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    PaintLog log;
    for (QWidget* widget : {static_cast<QWidget*>(caret), static_cast<QWidget*>(other), static_cast<QWidget*>(button)})
        log.watch(widget);

    QApplication::processEvents(); // paints still due from the start
    log.paints.clear();
    caret->setText(QStringLiteral("Ln 2, Col 1"));
    QApplication::processEvents();
    // The label may paint more than once for a single change, so only a lower bound is checked,
    // while its neighbours must stay at exactly zero.
    EXPECT_GE(log.paints.value(caret), 1);
    EXPECT_EQ(log.paints.value(other), 0);
    EXPECT_EQ(log.paints.value(button), 0);

    const int height = bar->height();
    // Three times the font size makes the label need more height than the bar has.
    QFont tall = caret->font();
    tall.setPointSizeF(tall.pointSizeF() * 3);
    caret->setFont(tall);
    QApplication::processEvents();
    // A second pass handles events that the first one may have posted, such as the resize and
    // paints that follow a new layout.
    QApplication::processEvents();
    EXPECT_GT(bar->height(), height);
    // The button had not painted since the log was cleared, so any paint now comes from the bar's
    // new height.
    EXPECT_GE(log.paints.value(button), 1);
}

TEST_F(StatusBarTest, LabelLinksReachTheDesktopOnlyForWebAndMail)
{
    UrlRecorder recorder;
    const QStringList schemes = {"http", "https", "mailto", "file", "velmtest", "ftp"};
    // Every scheme used below gets the recorder as its handler, so a link that is let through is
    // recorded instead of starting a program.
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    auto* label = bar->addItem({{"type", "label"}}).value<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->openExternalLinks());
    QSignalSpy activated(label, &QLabel::linkActivated);
    const QStringList links = {"file:///etc/passwd", "velmtest:run", "ftp://example.org/x",
                               "https://example.org/a", "mailto:someone@example.org", "/tmp/plain"};
    // Emitting linkActivated does what a click on the link would do. The last link has no scheme
    // at all.
    for (const QString& link : links)
        emit label->linkActivated(link);
    // Handlers are global to the application and point at the local recorder, so they are removed
    // before it is destroyed.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    // Other listeners of the signal still receive every link; the restriction applies to what is
    // passed to the desktop. Of the six links, only the https and mailto ones get there.
    EXPECT_EQ(activated.count(), links.size());
    EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl("https://example.org/a"), QUrl("mailto:someone@example.org")}));
}

// A narrow window squeezes the bar: the message yields first, then items shorten to whole words
// and "…", each drawn within its own width, its tooltip holding the whole text; wide again, every
// item shows its whole text.
TEST_F(StatusBarTest, NarrowBarShortensItemsAtWordsWithAnEllipsisAndATooltip)
{
    // Text widths decide where items are cut, so a pinned font is required for the widths below to
    // give the same result on each machine.
    ASSERT_TRUE(pinTestFonts());
    QFont font(QString::fromLatin1(PinnedMonospaceFamily));
    // A size in pixels does not depend on the screen's resolution, unlike one in points.
    font.setPixelSize(13);
    window.setFont(font);
    const struct {
        const char* type;
        const char* text;
    } items[] = {
        {"label", "Ln 1, Col 1"}, {"label", "Tab 4, Indent 4"}, {"button", "UTF-8"}, {"button", "LF"},
        {"button", "Plain Text"}, {"label", "INS"},  {"label", "NORMAL"},
    };
    QList<QWidget*> widgets;
    for (const auto& item : items) {
        const QVariant added = bar->addItem({{"type", item.type}});
        // The QVariant holds either type of pointer, and value() returns null for the wrong one,
        // so the button type is tried next.
        QWidget* widget = added.value<QLabel*>();
        if (!widget)
            widget = added.value<QToolButton*>();
        ASSERT_NE(widget, nullptr);
        // QLabel and QToolButton both have a text property, so one call serves both.
        widget->setProperty("text", QString::fromLatin1(item.text));
        widgets << widget;
    }
    // findChild returns the first match, and the label items are StatusLabels too. This relies on
    // the message label being found ahead of them.
    auto* message = bar->findChild<StatusLabel*>();
    ASSERT_NE(message, nullptr);
    // Returns the text as drawn, which can be shorter than the text property, together with its
    // tooltip.
    const auto shown = [](QWidget* w) {
        if (auto* label = qobject_cast<StatusLabel*>(w))
            return std::make_pair(label->shownText(), label->shownToolTip());
        auto* button = qobject_cast<StatusButton*>(w);
        return std::make_pair(button->shownText(), button->shownToolTip());
    };

    // At 1200 pixels everything fits; the other two widths force the items to shorten.
    for (const int width : {1200, 420, 300}) {
        window.resize(width, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        int shortened = 0;
        for (QWidget* widget : widgets) {
            const QString text = widget->property("text").toString();
            const auto [drawn, tip] = shown(widget);
            const std::string where = std::to_string(width) + " px, " + text.toStdString() + " shown as "
                + drawn.toStdString();
            // geometry() is in the bar's coordinates, so the right edges can be compared directly.
            EXPECT_LE(widget->geometry().right(), bar->contentsRect().right()) << where << ": inside the bar";
            EXPECT_LE(widget->fontMetrics().horizontalAdvance(drawn), widget->width()) << where << ": drawn whole";
            if (drawn == text)
                continue;
            ++shortened;
            // U+2026 is the single ellipsis character, so removing one character leaves the kept
            // text.
            ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << where;
            const QString kept = drawn.chopped(1);
            EXPECT_TRUE(text.startsWith(kept)) << where;
            // The first character left out must not belong to a word. "Tab 4…" passes because a
            // comma follows in the full text, but "Tab 4, Ind…" would fail on the e. An item may
            // also shrink to the ellipsis alone.
            EXPECT_TRUE(kept.isEmpty() || !text[kept.size()].isLetterOrNumber()) << where << ": cut at a word's end";
            // Only the beginning is compared, so a tooltip may carry more after the full text.
            EXPECT_TRUE(tip.startsWith(text)) << where << ": the tooltip holds the whole text";
        }
        if (width == 1200) {
            EXPECT_EQ(shortened, 0);
            EXPECT_EQ(message->shownText(), "Ready");
        } else {
            // At least one item must be cut here, or the checks inside the loop would never have
            // run.
            EXPECT_GT(shortened, 0) << width << " px";
            EXPECT_NE(message->shownText(), "Ready") << "the message yields its room first";
        }
    }
}

#include "StatusBarTest.moc"
