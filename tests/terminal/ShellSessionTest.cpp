/*
 * Drives a local shell session from creation to exit through the general session interface: text
 * written reaches /bin/sh and its output comes back on the terminal's screen.
 */
#include "support/LoopbackSession.h"
#include "support/ScreenDump.h"
#include "support/WaitUntil.h"

#include "terminal/ShellSession.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ShellSession, CreateRunsTheShellAndBytesPassBothWays)
{
    std::unique_ptr<SuperSession> session(SuperSession::create(
        sessionRecord({{"session.protocol", "Shell"}, {"session.target", "/bin/sh"}, {"session.term", "vt100"}})));
    ASSERT_TRUE(dynamic_cast<ShellSession*>(session.get()));
    session->open();
    ASSERT_TRUE(processEventsUntil([&] { return session->state() == int(Orsk::Connected); }));
    EXPECT_EQ(session->write(QByteArray()), 0);
    // The shell works out 42 itself; the echoed command line holds only the formula, so finding
    // answer=42 proves that output came back.
    session->write("echo answer=$((6*7))\n");
    EXPECT_TRUE(processEventsUntil([&] { return usedScreenText(session->terminal().screen()).find("answer=42") != std::string::npos; }))
        << usedScreenText(session->terminal().screen());
    session->write("exit\n");
    EXPECT_TRUE(processEventsUntil([&] { return session->state() == int(Orsk::Unconnected); }));
}
