#pragma once
#include <QObject>
#include <QPointer>

class QWebSocketServer;
class WebSocketTransport;

// Wraps every new connection of a web socket server in a WebSocketTransport, so a web channel
// can serve it. The server stays the caller's; connections from other machines are refused.
class WebSocketClientWrapper : public QObject
{
    Q_OBJECT
public:
    explicit WebSocketClientWrapper(QWebSocketServer* server, QObject* parent = nullptr);

signals:
    void clientConnected(WebSocketTransport* client);

public slots:
    void handleNewConnection();

private:
    QPointer<QWebSocketServer> m_server;
};
