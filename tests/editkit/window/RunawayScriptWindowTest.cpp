// A user action that never returns, stopped as a person stops it: the window's title says to
// hold Escape, Escape held on the real keyboard of the X server stops it, and the unsaved text,
// its undo history and the title come back as they were.
#include "editkit/ShippedKeysFixture.h"
#include "services/JsEngine.h"
#include "services/ScriptWatchdog.h"
#include "support/MessageBoxes.h"
#include "support/XdoKeys.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// The title of a top-level window as the window manager reads it, asked on a connection of its
// own (the GUI thread is busy while it matters).
QByteArray titleOf(unsigned long window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QByteArray title;
    if (!xcb_connection_has_error(connection)) {
        const auto atom = [connection](const char* name) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return found;
        };
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, xcb_window_t(window), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256),
            nullptr);
        if (reply) {
            title = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return title;
}

using RunawayScriptWindowTest = ShippedKeysFixture;

} // namespace

TEST_F(RunawayScriptWindowTest, HoldingEscapeStopsALoopingActionAndTheTitleSaysSo)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs an X display and xdotool";
    profile.writeUser("user.actions",
                      R"({ "user::spin" : { "text" : "Spin", "script" : "a => { while (true) {} }" } })");
    ASSERT_NE(openView(QStringLiteral("notes.txt"), "on disk\n"), nullptr);
    view()->beginUndoAction("typing");
    view()->insert(0, QStringLiteral("typed "));
    view()->endUndoAction();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const unsigned long native = window->winId();
    const QByteArray before = titleOf(native);
    ASSERT_FALSE(before.isEmpty());

    ScriptWatchdog* watchdog = window->jsEngine()->watchdog();
    watchdog->setGrace(std::chrono::milliseconds(300));
    // The person at the keyboard: reads the title once the window stops answering, then holds
    // Escape until the script has ended.
    QByteArray whileStuck;
    std::atomic<bool> returned{false};
    std::thread person([&] {
        while (!watchdog->isRunningLong() && !returned)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (returned)
            return; // it never got stuck: the checks below say so
        for (int i = 0; i < 200 && !titleOf(native).contains("Escape"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        whileStuck = titleOf(native);
        std::system("xdotool keydown Escape");
        while (watchdog->isRunningLong())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::system("xdotool keyup Escape");
    });
    const QVariant result = window->runAction("user::spin");
    returned = true;
    person.join();

    EXPECT_FALSE(result.isValid());
    EXPECT_EQ(whileStuck, before + " - a script is running: hold Escape to stop it");
    EXPECT_TRUE(QTest::qWaitFor([&] { return titleOf(native) == before; }, 5000)) << titleOf(native).constData();
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return messageBarText(view(), QStringLiteral("ScriptFailureMessage")).contains("Spin (user::spin)"); },
        5000));
    EXPECT_EQ(text(), "typed on disk\n");
    EXPECT_TRUE(view()->isModified());
    view()->undo();
    EXPECT_EQ(text(), "on disk\n");
}
