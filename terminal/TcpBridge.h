#pragma once
// A TCP connection to a host (Telnet).

#include "terminal/SuperBridge.h"

class QTcpSocket;

class TcpBridge : public SuperBridge
{
    Q_OBJECT
public:
    explicit TcpBridge(QObject* owner);
    ~TcpBridge() override;

    void open(const QString& target, quint16 port) override;
    void close() override;
    QString peerAddress() override;
    QString peerName() override;
    int errorCode() override;
    QByteArray errorString() override;
    QByteArray readAll() override;
    void setOption(const QByteArray& name, const QVariant& value) override;
    qint64 write(const QByteArray& bytes) override;

private:
    // The connection is over; reason says why (empty when this side closed it).
    void end(const QString& reason);

    QTcpSocket* socket;
};
