#pragma once
// A loopback port nobody listens on right now, for a server a test starts (0 when none).

#include <QTcpServer>

inline quint16 freeLoopbackPort()
{
    QTcpServer probe; // listens and gives the port back at once
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : quint16(0);
}
