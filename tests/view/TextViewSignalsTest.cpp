// The text widget's signals and the engine's notification mask, its highlight and completion
// timers, and the search status it shows in its kit window.
#include "TextViewFixture.h"
#include "editor/EngineMessages.h"

#include "support/CompilePattern.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "view/EngineQt.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

uint64_t maskOf(TextView& view)
{
    return view.editor()->engine()->notificationMask();
}

// Disconnects are looked at on the next turn of the event loop.
void settle(TextView& view)
{
    // Only the calls queued to this view are delivered, so timers and painting do not run in
    // between. Without this step the mask would still show the state before the disconnect.
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
}

// The view's own timers, in the order they were made.
QList<QTimer*> viewTimers(TextView& view)
{
    // Timers that belong to child widgets are left out, so the tests can count the ones the view
    // makes for itself.
    return view.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

TEST(TextViewSignals, ConnectingSetsTheSignalsBitAndTheLastDisconnectClearsIt)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, because a lambda without captures converts to one.
        QMetaObject::Connection (*connect)(TextView&, QObject&);
        uint64_t bit;
    };
    // Each signal is paired with the mask bit it needs from the engine. The last two have 0, so
    // connecting them must leave the mask as it was.
    const Case cases[] = {
        {"marginMarkerAdded",
         [](TextView& v, QObject& r) { return QObject::connect(&v, &TextView::marginMarkerAdded, &r, [] {}); },
         0x400000},
        {"callTipClicked", [](TextView& v, QObject& r) { return QObject::connect(&v, &TextView::callTipClicked, &r, [] {}); },
         0x1},
        {"textChanged", [](TextView& v, QObject& r) { return QObject::connect(&v, &TextView::textChanged, &r, [] {}); },
         uint64_t(1) << 40},
        {"zoomed", [](TextView& v, QObject& r) { return QObject::connect(&v, &TextView::zoomed, &r, [] {}); },
         uint64_t(1) << 43},
        {"caretPositionChanged",
         [](TextView& v, QObject& r) { return QObject::connect(&v, &TextView::caretPositionChanged, &r, [] {}); }, 0},
        {"eolChanged", [](TextView& v, QObject& r) { return QObject::connect(&v, &TextView::eolChanged, &r, [] {}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEdit view;
        // The mask is compared with its starting value and not with zero, so bits that a new view
        // already has do not matter.
        const uint64_t before = maskOf(view);
        QObject first;
        QObject second;
        const auto a = c.connect(view, first);
        const auto b = c.connect(view, second);
        EXPECT_EQ(maskOf(view), before | c.bit);
        QObject::disconnect(a);
        settle(view);
        EXPECT_EQ(maskOf(view), before | c.bit) << "a receiver is left";
        QObject::disconnect(b);
        settle(view);
        EXPECT_EQ(maskOf(view), before) << "the last receiver is gone";
    }
}

TEST(TextViewSignals, SharedBitsStayWhileAPartnerListens)
{
    TextEdit view;
    QObject receiver;
    const uint64_t selected = uint64_t(1) << 4;
    const auto completer = QObject::connect(&view, &TextView::completerSelected, &receiver, [] {});
    // A spy is a connected receiver like any other, so bit 4 now has two signals that need it.
    // Disconnecting only the completer must not clear it.
    QSignalSpy userList(&view, &TextView::userListSelected);
    ASSERT_TRUE(maskOf(view) & selected);

    QObject::disconnect(completer);
    settle(view);
    EXPECT_TRUE(maskOf(view) & selected) << "userListSelected still has a receiver";
    view.onUserListSelected(1, 4, "word");
    EXPECT_EQ(userList.count(), 1);

    {
        // This receiver is destroyed at the end of the block and Qt drops its connection then,
        // with no call to disconnect() in the test.
        QObject gone;
        QObject::connect(&view, &TextView::userListCancelled, &gone, [] {});
        EXPECT_TRUE(maskOf(view) & (uint64_t(1) << 2));
    }
    settle(view);
    EXPECT_FALSE(maskOf(view) & (uint64_t(1) << 2)) << "a destroyed receiver clears its bit";
}

TEST(TextViewSignals, EngineEventsReachConnectedSignals)
{
    TextEdit view;
    setEditText(&view, "one\ntwo\nthree\n");
    QSignalSpy text(&view, &TextView::textChanged);
    QSignalSpy container(&view, &TextView::containerChanged);
    QSignalSpy saved(&view, &TextView::saveStateChanged);
    // The save point and the drain settle everything the setup caused, and the spies are emptied
    // only after that. In the other order, late notifications from the setup would be counted
    // below.
    view.setSavePoint();
    drainEvents(&view);
    text.clear();
    saved.clear();
    container.clear();

    view.send(Message::insertBytesHere, QByteArray("x"), 1);
    drainEvents(&view);
    ASSERT_EQ(text.count(), 1);
    EXPECT_EQ(text.at(0).at(1).toLongLong(), 1);
    // The number of container notifications is left open, since changes are collected until a
    // paint. What matters is that the last one has the content flag.
    ASSERT_GE(container.count(), 1);
    EXPECT_TRUE(container.last().at(0).toInt() & Orsk::ContentChanged);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(saved.at(0).at(0).toBool());
}

TEST(TextViewSignals, MacroRecordsCarryPlainValues)
{
    TextEdit view;
    QSignalSpy recorded(&view, &TextView::macroRecorded);
    // The handler is called directly with engine types. The std::string comes out as a QByteArray
    // and the document reference as an invalid variant, while the plain number in the next call
    // passes unchanged.
    view.onMacroRecorded(2170, QVariant::fromValue(std::string("abc")), QVariant::fromValue(DocumentRef()));
    view.onMacroRecorded(30079, qlonglong(7), QVariant());
    ASSERT_EQ(recorded.count(), 2);
    EXPECT_EQ(recorded.at(0).at(1), QVariant(QByteArray("abc")));
    EXPECT_FALSE(recorded.at(0).at(2).isValid()) << "an object never reaches a script";
    EXPECT_EQ(recorded.at(1).at(1), QVariant(qlonglong(7)));
}

TEST(TextViewSignals, HighlightTimersWaitForTheViewFocus)
{
    // KitTextEdit answers isCurrentView() from its current member, so the test can give and take
    // the focus without a real window.
    KitTextEdit view;
    setEditText(&view, "word word");
    view.setSelection(2, 2);
    (void)view.caretPosition();
    // The caret position was read just before, so there is a cached value for the next change to
    // reset. The spies start after that and see only what the handler emits.
    QSignalSpy moved(&view, &TextView::caretPositionChanged);
    QSignalSpy container(&view, &TextView::containerChanged);

    view.onContainerChanged(Orsk::ContentChanged);
    EXPECT_TRUE(viewTimers(view).isEmpty()) << "no focus, no highlight timer";
    EXPECT_EQ(moved.count(), 1) << "but the caret caches are reset";
    EXPECT_EQ(container.count(), 1);

    view.current = true;
    view.onContainerChanged(Orsk::ContentChanged);
    ASSERT_EQ(viewTimers(view).size(), 1);
    // The same timer serves all the calls below; only its interval changes, to 700 ms after an
    // edit and 100 ms after a mere caret move. When both flags are set, the edit decides.
    QTimer* caretWord = viewTimers(view).first();
    EXPECT_TRUE(caretWord->isActive());
    EXPECT_EQ(caretWord->interval(), 700) << "typing waits longer";
    view.onContainerChanged(Orsk::SelectionChanged);
    EXPECT_EQ(caretWord->interval(), 100) << "a caret move without an edit";
    view.onContainerChanged(Orsk::ContentChanged | Orsk::SelectionChanged);
    EXPECT_EQ(caretWord->interval(), 700);
}

TEST(TextViewSignals, CompletionIsDroppedWhenTheCaretMovedMeanwhile)
{
    CountingTextEdit view;
    setEditText(&view, "alpha al");
    // The caret stands behind "al", at the end of the eight characters, where a completion would
    // apply. Moving it to 2 before the wait is over makes the pending request out of date.
    view.setSelection(8, 8);
    view.onCompleterCharDeleted(); // arms the 100 ms wait
    view.setSelection(2, 2);
    // Clearing after the caret move leaves only what the timer sends. The 180 ms wait below gives
    // the 100 ms timer time to spare.
    view.clear();
    QTest::qWait(180);
    EXPECT_EQ(view.counts[2101], 1) << "the list is cancelled";
    EXPECT_EQ(view.counts.count(20163), 0u) << "no words are asked for";
}

TEST(TextViewSignals, SearchStatusShowsTheMatchAtTheCaretOnce)
{
    FakeKitWindow kit;
    auto* view = new KitTextEdit(&kit);
    view->current = true;
    setEditText(view, "ab xx ab xx ab");
    // This selects the second "ab", at 6 to 8, which is why the status later reads "2 of 3".
    view->setSelection(8, 6);
    view->highlightSearch(false, compilePattern("ab"));
    EXPECT_EQ(kit.statusText(view), QStringLiteral("Searching..."));
    EXPECT_EQ(kit.statusTimeout(view).toInt(), 2000);
    // The scan runs on after highlightSearch returns, so the test waits for it. The upper 32 bits
    // of the result hold the number of matches, and 3 means the whole text has been covered.
    ASSERT_TRUE(waitUntil([&] { return (view->send(Message::scanResult).toLongLong() >> 32) == 3; }));

    view->onHighlightFound();
    EXPECT_EQ(kit.statusText(view), QStringLiteral("2 of 3 Found"));
    EXPECT_EQ(kit.statusLevel(view), QStringLiteral("InfoMessage"));

    // Two changes within 200 ms start the status timer once.
    view->onContainerChanged(Orsk::SelectionChanged);
    const QList<QTimer*> timers = viewTimers(*view);
    QTimer* status = nullptr;
    for (QTimer* timer : timers) {
        // The view may have other timers as direct children, so the status timer is picked out by
        // its 200 ms interval.
        if (timer->interval() == 200)
            status = timer;
    }
    ASSERT_NE(status, nullptr);
    // After the 30 ms wait a timer left running has less time to go than this, while a restart
    // would put it back to about 200 ms.
    const int remaining = status->remainingTime();
    QTest::qWait(30);
    view->onContainerChanged(Orsk::SelectionChanged);
    EXPECT_LT(status->remainingTime(), remaining) << "a running status timer is not restarted";

    // An empty pattern handle ends the search: the engine then has no pattern, and the next report
    // clears the status text and changes its level from info to warning.
    view->highlightSearch(false, OnigRegexHandle());
    EXPECT_FALSE(view->send(Message::hasFindPattern).toBool());
    view->onHighlightFound();
    EXPECT_EQ(kit.statusText(view), QString()) << "no matches: the status empties";
    EXPECT_EQ(kit.statusLevel(view), QStringLiteral("WarningMessage"));
}
