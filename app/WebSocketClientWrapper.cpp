/*
 * Turns connections waiting on a web socket server into transports. The server's newConnection
 * signal leads to handleNewConnection, which takes one socket, checks where it comes from, ties a
 * transport to it and announces that with clientConnected.
 */
#include "app/WebSocketClientWrapper.h"

#include "app/WebSocketTransport.h"

#include <QWebSocket>
#include <QWebSocketServer>

WebSocketClientWrapper::WebSocketClientWrapper(QWebSocketServer* server, QObject* parent)
    : QObject(parent)
    , m_server(server)
{
    if (server)
        connect(server, &QWebSocketServer::newConnection, this,
                &WebSocketClientWrapper::handleNewConnection);
}

void WebSocketClientWrapper::handleNewConnection()
{
    // The pointer becomes null when the server's owner deletes it.
    if (!m_server)
        return;
    QWebSocket* socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    // Whatever connects gets every object the channel publishes: only this machine may.
    if (!socket->peerAddress().isLoopback()) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* transport = new WebSocketTransport(socket);
    connect(socket, &QWebSocket::textMessageReceived, transport,
            &WebSocketTransport::textMessageReceived);
    // The transport lasts as long as the connection.
    connect(socket, &QWebSocket::disconnected, transport, &QObject::deleteLater);
    emit clientConnected(transport);
}
