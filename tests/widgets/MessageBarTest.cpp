/*
 * Drives a message bar through request maps and checks the buttons, icon and close button that
 * result, how clicks and timeouts are reported, and how the bar opens and slides shut. Each test
 * starts with one bar in a shown host, and the helpers look its children up afresh at each call,
 * because a new message can replace them. The bar deletes itself after closing, so it is held in a
 * QPointer and waitClosed polls for null. Signal spies must be attached before the click or timer
 * that ends the bar.
 */
#include "widgets/MessageBar.h"

#include "services/Orsk.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A bar inside a shown host widget, as a view would hold it.
class MessageBarTest : public ::testing::Test
{
protected:
    // Adding the bar to the layout makes the host its parent, so a bar still open at the end goes
    // with the host. The stretch takes up the spare height, leaving the bar at its own height
    // instead of filling the 200 pixels.
    MessageBarTest()
    {
        host.resize(600, 200);
        bar = new MessageBar;
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(bar);
        layout->addStretch(1);
        host.show();
    }

    QToolButton* closeButton() const { return bar->findChild<QToolButton*>(QStringLiteral("CloseButton")); }
    QDialogButtonBox* box() const { return bar->findChild<QDialogButtonBox*>(); }
    QLabel* iconLabel() const { return bar->findChild<QLabel*>(QStringLiteral("IconLabel")); }
    // Mnemonic ampersands are stripped and the texts sorted, because a QDialogButtonBox orders its
    // buttons by platform and the labels may carry shortcuts.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (QAbstractButton* button : box()->buttons())
            texts << button->text().remove(QLatin1Char('&'));
        texts.sort();
        return texts;
    }
    bool waitClosed() { return QTest::qWaitFor([this] { return bar.isNull(); }, 3000); }

    QWidget host;
    QPointer<MessageBar> bar;
};

} // namespace

TEST_F(MessageBarTest, ButtonsFollowTheRequestAndCancelIsTheCloseButton)
{
    struct Case
    {
        QVariant buttons;
        QStringList userButtons;
        QStringList expected;
        bool closeVisible;
    };
    // Cancel adds no button to the box; it shows the close button instead. The close button also
    // appears when no standard button is requested at all, so 0 shows it even beside "Retry now",
    // while OkButton alone hides it.
    const Case cases[] = {
        {QVariant(), {}, {}, true},
        {0, {}, {}, true},
        {Orsk::CancelButton, {}, {}, true},
        {int(Orsk::OkButton | Orsk::CancelButton), {}, {"OK"}, true},
        {Orsk::OkButton, {}, {"OK"}, false},
        {int(Orsk::YesButton | Orsk::NoButton), {}, {"No", "Yes"}, false},
        {Orsk::RestoreButton, {}, {"Restore Defaults"}, false},
        // Blank user buttons are dropped, the others trimmed; they add no close button.
        {Orsk::UserButton, {" Reload ", "  ", "", "Keep"}, {"Keep", "Reload"}, false},
        {0, {"Retry now"}, {"Retry now"}, true},
    };
    for (const Case& c : cases) {
        QVariantMap request{{"text", "Changed on disk"}, {"userButtons", c.userButtons}};
        // An invalid variant leaves the key out altogether, so a missing "buttons" entry is tested
        // apart from an explicit 0.
        if (c.buttons.isValid())
            request.insert("buttons", c.buttons);
        // One bar serves all the cases, so each message must also clear the buttons of the one
        // before: after Yes and No, only "Restore Defaults" may remain.
        bar->showMessage(request);
        EXPECT_EQ(boxTexts(), c.expected) << c.buttons.toInt();
        // isVisibleTo asks whether the button would show if the bar did, so the answer does not
        // depend on how far the bar has opened.
        EXPECT_EQ(closeButton()->isVisibleTo(bar), c.closeVisible) << c.buttons.toInt();
    }
}

TEST_F(MessageBarTest, LevelSetsTheIconStateOrRemovesIt)
{
    // Levels 1 to 4 each have a state and 5 shares "Critical" with 4. Values outside that range,
    // here 0, 6 and -1, must leave the property unset, which reads as an invalid variant.
    const std::pair<int, QVariant> cases[] = {
        {1, "Information"}, {2, "Question"}, {3, "Warning"}, {4, "Critical"},
        {5, "Critical"},    {0, QVariant()}, {6, QVariant()}, {-1, QVariant()},
    };
    for (const auto& [level, state] : cases) {
        // A warning goes first so that a state is already set; otherwise a level that merely
        // failed to remove the old state would pass unnoticed.
        bar->showMessage({{"text", "x"}, {"level", 3}});
        bar->showMessage({{"text", "x"}, {"level", level}});
        EXPECT_EQ(iconLabel()->property("state"), state) << level;
    }
}

TEST_F(MessageBarTest, BlankTextKeepsTheBarButEmptiesTheBox)
{
    bar->showMessage({{"id", "first"}, {"text", " <b>Saved</b> "}, {"level", 3}, {"buttons", Orsk::OkButton}});
    // The second label found is the text, after the icon's, so another label created ahead of it
    // would break this lookup. The blanks around the text are trimmed and the markup is kept.
    EXPECT_EQ(bar->findChildren<QLabel*>().at(1)->text(), "<b>Saved</b>");
    // A blank text still replaces the id and drops the old buttons, but the text and the icon stay
    // those of the first message. The close button stays hidden too, although this request names
    // no buttons.
    bar->showMessage({{"id", "second"}, {"text", "   "}, {"level", 1}});
    EXPECT_EQ(bar->id(), "second");
    EXPECT_EQ(bar->findChildren<QLabel*>().at(1)->text(), "<b>Saved</b>");
    EXPECT_EQ(iconLabel()->property("state").toString(), "Warning");
    EXPECT_TRUE(box()->buttons().isEmpty());
    EXPECT_FALSE(closeButton()->isVisibleTo(bar));
}

TEST_F(MessageBarTest, ClicksReportTheirButtonThenTheBarSlidesShutAndGoes)
{
    struct Case
    {
        int buttons;
        QStringList userButtons;
        QString press; // box button text, or empty for the close button
        int reported;
        QString text;
    };
    const Case cases[] = {
        {int(Orsk::YesButton | Orsk::NoButton), {}, "No", Orsk::NoButton, ""},
        {Orsk::RetryButton, {}, "Retry", Orsk::RetryButton, ""},
        {Orsk::OkButton, {"Reload"}, "Reload", Orsk::UserButton, "Reload"},
        {Orsk::CancelButton, {}, "", Orsk::CancelButton, ""},
    };
    for (const Case& c : cases) {
        // Each case ends with its bar deleted, so all but the first need a new one in the same
        // host.
        if (!bar) {
            bar = new MessageBar;
            host.layout()->addWidget(bar);
            bar->show();
        }
        bar->showMessage({{"text", "t"}, {"buttons", c.buttons}, {"userButtons", c.userButtons}});
        QSignalSpy clicked(bar.data(), &MessageBar::clicked);
        // The close button is the fallback: an empty press text matches no button in the box.
        QAbstractButton* target = closeButton();
        for (QAbstractButton* button : box()->buttons()) {
            if (button->text().remove(QLatin1Char('&')) == c.press)
                target = button;
        }
        target->click();
        ASSERT_EQ(clicked.count(), 1) << c.press.toStdString();
        // A user button is reported as UserButton together with its text, such as "Reload"; the
        // standard buttons and the close button come with an empty text.
        EXPECT_EQ(clicked.first().at(0).value<Orsk::StandardButton>(), c.reported) << c.press.toStdString();
        EXPECT_EQ(clicked.first().at(1).toString(), c.text);
        // The bar is still there while it slides shut.
        EXPECT_FALSE(bar.isNull());
        EXPECT_TRUE(waitClosed()) << c.press.toStdString();
    }
}

TEST_F(MessageBarTest, TimeoutClosesAfterAtLeastFiveSecondsAsACancel)
{
    // Pairs of requested timeout and expected timer interval, with -1 for no timer. 1000 is raised
    // to 5000, 12000 is kept, and zero or less starts nothing.
    const std::pair<int, int> cases[] = {{1000, 5000}, {5000, 5000}, {12000, 12000}, {0, -1}, {-20, -1}};
    for (const auto& [timeout, interval] : cases) {
        MessageBar probe;
        probe.showMessage({{"text", "t"}, {"timeout", timeout}});
        const QList<QTimer*> timers = probe.findChildren<QTimer*>();
        if (interval < 0) {
            EXPECT_TRUE(timers.isEmpty()) << timeout;
            continue;
        }
        ASSERT_EQ(timers.size(), 1) << timeout;
        EXPECT_EQ(timers.first()->interval(), interval);
        EXPECT_TRUE(timers.first()->isActive());
        EXPECT_TRUE(timers.first()->isSingleShot());
    }

    // When it fires it acts as the close button.
    bar->showMessage({{"text", "t"}, {"buttons", Orsk::OkButton}, {"timeout", 1000}});
    QSignalSpy clicked(bar.data(), &MessageBar::clicked);
    QTimer* timer = bar->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    // Restarting with 0 replaces the interval, so the test does not sit through the five seconds.
    // The timeout then reports Cancel, even though the request offered only OK.
    timer->start(0);
    EXPECT_TRUE(waitClosed());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.first().at(0).value<Orsk::StandardButton>(), Orsk::CancelButton);
}

TEST_F(MessageBarTest, OpensFromZeroHeightToItsSizeHint)
{
    bar->showMessage({{"text", "Opened"}});
    // Straight after the message the bar is still folded to nothing. Opening ends by lifting the
    // height limit, for which QWIDGETSIZE_MAX is Qt's value.
    EXPECT_EQ(bar->maximumHeight(), 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return bar->maximumHeight() == QWIDGETSIZE_MAX; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return bar->height() == bar->sizeHint().height(); }, 10000));
    // An owner's close slides it shut too, and only then deletes it.
    bar->close();
    EXPECT_FALSE(bar.isNull());
    EXPECT_TRUE(waitClosed());
}

TEST_F(MessageBarTest, AMessageSetAfterTheBarOpenedGetsItsWholeHeight)
{
    // The bar opens on being shown, even without a message. Waiting for that first means the
    // message arrives once the opening is over.
    ASSERT_TRUE(QTest::qWaitFor([this] { return bar->maximumHeight() == QWIDGETSIZE_MAX; }, 10000));
    const int emptyHeight = bar->height();
    bar->showMessage({{"text", "First line<br>second line<br>third line"}, {"buttons", Orsk::OkButton}});
    // Three lines and a button need more than the empty height, so the bar must grow to its new
    // size hint and not stay at the height it opened to.
    EXPECT_TRUE(QTest::qWaitFor([this] { return bar->height() == bar->sizeHint().height(); }, 10000));
    EXPECT_GT(bar->height(), emptyHeight);
}
