/*
 * Drives the TCP and serial bridges over real local connections: a loopback server for one, a
 * pseudo-terminal pair for the other. Signal spies are attached before a bridge is opened, so its
 * state changes are counted from the first one. Socket and port traffic is delivered by this
 * thread's event loop, so the tests wait with processEventsUntil rather than a sleeping wait.
 */
#include "support/LoopbackSession.h"
#include "support/PtyPair.h"
#include "support/WaitUntil.h"

#include "terminal/SerialBridge.h"
#include "terminal/TcpBridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QFileInfo>

TEST(TcpBridge, ConnectsCarriesBytesAndReportsCloseOnce)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject owner;
    auto* bridge = new TcpBridge(&owner);
    QSignalSpy states(bridge, &SuperBridge::stateChanged);
    QSignalSpy attached(bridge, &SuperBridge::attached);
    QSignalSpy detached(bridge, &SuperBridge::detached);
    QSignalSpy ready(bridge, &SuperBridge::readyRead);
    bridge->setOption("no.such.option", 1); // ignored
    bridge->open("127.0.0.1", server.serverPort());
    // The two ends finish separately; without waiting for the server's side too,
    // nextPendingConnection could return null.
    ASSERT_TRUE(processEventsUntil([&] { return attached.count() == 1 && server.hasPendingConnections(); }));
    EXPECT_EQ(bridge->state(), Orsk::Connected);
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write("from host");
    ASSERT_TRUE(processEventsUntil([&] { return ready.count() > 0; }));
    EXPECT_EQ(bridge->readAll(), QByteArray("from host"));
    EXPECT_EQ(bridge->peerAddress(), QStringLiteral("127.0.0.1"));

    bridge->close();
    bridge->close();
    // Running the loop until the peer sees the disconnect also gives a late second report time to
    // arrive and upset the counts below.
    processEventsUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; });
    EXPECT_EQ(detached.count(), 1);
    ASSERT_EQ(states.count(), 3); // Connecting, Connected, Unconnected
    EXPECT_EQ(states[2][0].value<Orsk::SessionState>(), Orsk::Unconnected);
}

TEST(SerialBridge, PortThatCannotOpenStaysUnconnectedAndReportsARealError)
{
    QObject owner;
    auto* bridge = new SerialBridge(&owner);
    QSignalSpy errors(bridge, &SuperBridge::error);
    QSignalSpy attached(bridge, &SuperBridge::attached);
    bridge->open("/nonexistent/ttyNONE", 0);
    // Checked with no event loop run in between: a failed open must have settled by the time it
    // returns.
    EXPECT_EQ(bridge->state(), Orsk::Unconnected);
    EXPECT_EQ(attached.count(), 0);
    ASSERT_GE(errors.count(), 1);
    for (const auto& report : errors)
        EXPECT_NE(report[0].toInt(), 0) << "a no-error report is no error";
}

TEST(SerialBridge, ConfiguresAndCarriesBytesOverAPtyPair)
{
    PtyPair pair;
    if (!pair.start())
        GTEST_SKIP() << "socat is not installed";
    QObject owner;
    auto* bridge = new SerialBridge(&owner);
    const QVariantMap settings = {{"serial.baudRate", "19200"}, {"serial.dataBits", "9"},
                                  {"serial.parity", "even"}, {"serial.stopBits", 2},
                                  {"serial.flowControl", "xon/xoff"}};
    // A key absent from the map yields an invalid QVariant, so configure has to cope with settings
    // that have no value.
    bridge->configure([&](const char* key) { return settings.value(key); });
    EXPECT_EQ(bridge->port()->dataBits(), QSerialPort::Data8); // 9 is no setting
    EXPECT_EQ(bridge->port()->parity(), QSerialPort::EvenParity);
    EXPECT_EQ(bridge->port()->stopBits(), QSerialPort::TwoStop);
    EXPECT_EQ(bridge->port()->flowControl(), QSerialPort::SoftwareControl);

    QSignalSpy states(bridge, &SuperBridge::stateChanged);
    QSignalSpy detached(bridge, &SuperBridge::detached);
    bridge->open(pair.a, 0);
    ASSERT_EQ(bridge->state(), Orsk::Connected);
    EXPECT_EQ(bridge->port()->baudRate(), 19200);

    QSerialPort other(pair.b);
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    QSignalSpy ready(bridge, &SuperBridge::readyRead);
    other.write("ping");
    QByteArray got;
    // Serial bytes may arrive in pieces, so each poll appends what is there: "pi" and then "ng"
    // still ends as "ping".
    ASSERT_TRUE(processEventsUntil([&] { got += bridge->readAll(); return got == "ping"; }));

    // Opening the open port again closes it first.
    bridge->open(pair.a, 0);
    EXPECT_EQ(bridge->state(), Orsk::Connected);
    EXPECT_GE(detached.count(), 1);
    // The first open gives two changes and the second three, its implied close included: 2 + 3 =
    // 5.
    ASSERT_EQ(states.count(), 5); // Connecting, Connected, Unconnected, Connecting, Connected
    bridge->close();
    EXPECT_EQ(bridge->state(), Orsk::Unconnected);
}
