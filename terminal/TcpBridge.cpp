#include "terminal/TcpBridge.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

TcpBridge::TcpBridge(QObject* owner) : SuperBridge(owner), socket(new QTcpSocket(this))
{
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QTcpSocket::readyRead, this, &SuperBridge::readyRead, Qt::QueuedConnection);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError code) {
        // A host that closes the connection ends the session in order; that is no error.
        if (code != QAbstractSocket::RemoteHostClosedError)
            emit error(int(code), socket->errorString());
        // A connection that never came up (refused, no such host) sends no disconnected signal:
        // the attempt ends here, with the reason.
        if (state() == Orsk::Connecting && socket->state() == QAbstractSocket::UnconnectedState)
            end(socket->errorString());
    });
    connect(socket, &QTcpSocket::connected, this, [this] {
        setState(Orsk::Connected);
        emit attached();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        end(socket->error() == QAbstractSocket::RemoteHostClosedError || socket->error() == QAbstractSocket::UnknownSocketError
                ? tr("the host closed the connection")
                : socket->errorString());
    });
}

TcpBridge::~TcpBridge()
{
    close();
}

void TcpBridge::open(const QString& target, quint16 port)
{
    setState(Orsk::Connecting);
    socket->connectToHost(target, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TcpBridge::close()
{
    end(QString());
}

void TcpBridge::end(const QString& reason)
{
    if (state() == Orsk::Unconnected)
        return;
    // Reported before the socket goes, so that its own disconnected signal finds us closed.
    setState(Orsk::Unconnected, reason);
    socket->disconnectFromHost();
    emit detached();
}

QString TcpBridge::peerAddress() { return socket->peerAddress().toString(); }
QString TcpBridge::peerName() { return socket->peerName(); }
int TcpBridge::errorCode() { return int(socket->error()); }
QByteArray TcpBridge::errorString() { return socket->errorString().toUtf8(); }
QByteArray TcpBridge::readAll() { return socket->readAll(); }
qint64 TcpBridge::write(const QByteArray& bytes)
{
    // A socket that is not connected would only buffer the bytes for nobody.
    return socket->state() == QAbstractSocket::ConnectedState ? socket->write(bytes) : 0;
}

void TcpBridge::setOption(const QByteArray& name, const QVariant& value)
{
    if (name == "session.tcpLowDelay")
        socket->setSocketOption(QAbstractSocket::LowDelayOption, value.toInt());
    else if (name == "session.tcpKeepAlive")
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, value.toInt());
}
