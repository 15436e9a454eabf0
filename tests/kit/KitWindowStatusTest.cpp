/*
 * Checks how status messages are stored, delayed, shown and expired, and how the key mode is
 * shared between windows. A message is kept on a widget as its status tip plus level and timeout
 * properties, and the kit copies text and level to its status bar. Two child timers, found by
 * object name, drive this: one delays the display, the other counts timeouts down. The countdown
 * is ticked by hand, the display delay runs in real time.
 */
#include "services/CGlobalConfig.h"
#include "services/Orsk.h"
#include "app/SuperApplication.h"
#include "kit/MainWindow.h"
#include "ShownKitFixture.h"
#include "widgets/StatusBar.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// A kit that is never shown, so nothing in it has had the focus.
class KitWindowStatusTest : public ShownKitFixture
{
protected:
    KitWindowStatusTest() : ShownKitFixture(false) {}

    // Reads the status bar itself, which can differ from the tip stored on a widget until the
    // display has caught up.
    QString shown() const { return kit->kitStatusBar()->message(); }

    // One tick of the window's one-second countdown, without waiting for it.
    void tick()
    {
        // Looked up on each tick, because the timer goes away once no message has time left.
        auto* timer = kit->findChild<QTimer*>(QStringLiteral("StatusCountdownTimer"));
        // A failed assertion leaves only this function; the calling test goes on and fails at its
        // own checks.
        ASSERT_NE(timer, nullptr);
        ASSERT_TRUE(timer->isActive());
        ASSERT_EQ(timer->interval(), 1000);
        // The timeout signal of QTimer is private to the class, so it is invoked by name instead
        // of emitted.
        QMetaObject::invokeMethod(timer, "timeout");
    }
};

} // namespace

TEST_F(KitWindowStatusTest, MessagesCountDownInSecondsAndExpire)
{
    ASSERT_NE(kit, nullptr);
    auto* edit = new QLineEdit(kit);
    // The last two arguments are the display delay and the lifetime, both in milliseconds.
    kit->showStatusMessage(edit, "Saving", Orsk::WarningMessage, 0, 2500);
    EXPECT_EQ(edit->statusTip(), "Saving");
    EXPECT_EQ(edit->property("messageLevel").toString(), "WarningMessage");
    EXPECT_EQ(edit->property("messageTimeout").toInt(), 2500);
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown() == "Saving"; }));
    EXPECT_EQ(kit->kitStatusBar()->property("messageLevel").toString(), "WarningMessage");

    // Each tick takes 1000 off: 2500 becomes 1500, then 500. The third tick uses up the rest, so a
    // lifetime that is no whole number of seconds ends at the tick after it.
    tick();
    EXPECT_EQ(edit->property("messageTimeout").toInt(), 1500);
    tick();
    EXPECT_EQ(edit->property("messageTimeout").toInt(), 500);
    EXPECT_EQ(edit->statusTip(), "Saving") << "survives two ticks";
    tick();
    EXPECT_TRUE(edit->statusTip().isEmpty()) << "cleared at the third";
    EXPECT_FALSE(edit->property("messageLevel").isValid());
    EXPECT_FALSE(edit->property("messageTimeout").isValid());
    EXPECT_EQ(shown(), "Ready");
    // Deferred deletions wait for an event loop; sending them here makes the deleted timer really
    // disappear before the lookup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(kit->findChild<QTimer*>(QStringLiteral("StatusCountdownTimer")), nullptr) << "nothing counts any more";

    // A message without a timeout starts no countdown; a level name that is none counts as normal.
    kit->showStatusMessage(edit, "Stays", Orsk::InfoMessage, 0, 0);
    EXPECT_EQ(kit->findChild<QTimer*>(QStringLiteral("StatusCountdownTimer")), nullptr);
    // No timeout means that the property is absent, not that it is 0.
    EXPECT_FALSE(edit->property("messageTimeout").isValid());
    // Without a focus widget the window's own message is the chain's; a level name that is
    // no level counts as a normal message.
    ASSERT_EQ(kit->focusWidget(), nullptr);
    kit->setStatusMessage("own", Orsk::ErrorMessage, 0);
    EXPECT_EQ(shown(), "own");
    // The bar is emptied so that the text can only return through the refresh below.
    kit->kitStatusBar()->showMessage(QString());
    // Set past the message functions, as they take a level from the enumeration and could not
    // store this name.
    kit->setProperty("messageLevel", "NoSuchLevel");
    // With an empty text the stored message is looked up again. The level shown is the normal one
    // and not the question level passed here, so the stored level decides.
    kit->refreshStatusMessage(QString(), Orsk::QuestionMessage);
    EXPECT_EQ(shown(), "own");
    EXPECT_EQ(kit->kitStatusBar()->property("messageLevel").toString(), "NormalMessage");
}

TEST_F(KitWindowStatusTest, ABurstIsShownOnceAfterTheDelayOfItsFirstCall)
{
    ASSERT_NE(kit, nullptr);
    // Counts each change of the bar's text, so a brief display of the first message would be
    // noticed too.
    QSignalSpy changed(kit->kitStatusBar(), &QStatusBar::messageChanged);
    kit->showStatusMessage(kit, "first", Orsk::InfoMessage, 250, 0);
    auto* display = kit->findChild<QTimer*>(QStringLiteral("StatusDisplayTimer"));
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->isSingleShot());
    QTest::qWait(100);
    kit->showStatusMessage(kit, "second", Orsk::WarningMessage, 250, 0);
    // About 100 of the 250 ms have passed, which leaves some 150. A restarted timer would stand
    // near 250, so 200 tells the two apart with room for a slow machine.
    EXPECT_LE(display->remainingTime(), 200) << "the later call does not restart the delay";
    EXPECT_NE(shown(), "first");
    EXPECT_NE(shown(), "second");
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown() == "second"; }));
    EXPECT_EQ(changed.count(), 1) << "only the second message was shown";
    EXPECT_EQ(kit->kitStatusBar()->property("messageLevel").toString(), "WarningMessage");
}

TEST_F(KitWindowStatusTest, KeyModeIsTheKitsOptionAndChangingItIsAnnouncedOnce)
{
    ASSERT_NE(kit, nullptr);
    // A second window with the same kind of kit shows what is shared, the option, and what is not,
    // the signal.
    MainWindow* other = app()->createMainWindow(QByteArray());
    other->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
    KitWindow* second = other->kit(QStringLiteral("Editor"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(kit->keyMode(), Orsk::NormalMode);
    // The mode reads as normal although no option has been stored yet.
    EXPECT_FALSE(kit->option("kit.keyMode").isValid());

    QSignalSpy announced(kit, &KitWindow::keyModeChanged);
    QSignalSpy elsewhere(second, &KitWindow::keyModeChanged);
    kit->setKeyMode(Orsk::CommandMode);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.first().first().toInt(), 1);
    EXPECT_EQ(elsewhere.count(), 0) << "from that window only";
    EXPECT_EQ(second->keyMode(), Orsk::CommandMode) << "one option per kit kind";
    EXPECT_EQ(kit->property("keyMode").toInt(), 1);
    // The same value under its full name: for this kit the leading "kit." stands for "editor.".
    EXPECT_EQ(CGlobalConfig::instance()->option("editor.keyMode").toInt(), 1);
    EXPECT_EQ(kit->option("kit.keyMode").toInt(), 1);
    kit->setKeyMode(Orsk::CommandMode);
    EXPECT_EQ(announced.count(), 1) << "no change, no signal";

    // Only a leading "kit." names the kit.
    app()->setOption("editor.kitchen.size", 7);
    app()->setOption("kitchen.size", 3);
    // This name begins with the letters "kit" but not with "kit.", so it is taken as it is and
    // gives 3. The next one loses its prefix, becomes "editor.kitchen.size" and gives 7.
    EXPECT_EQ(kit->option("kitchen.size").toInt(), 3);
    EXPECT_EQ(kit->option("kit.kitchen.size").toInt(), 7);
    // The option belongs to the application and not to this kit, so it is set back instead of
    // being left at 1.
    app()->setOption("editor.keyMode", 0);
}
