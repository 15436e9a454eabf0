/*
 * Turns incoming WebSocket connections into transports and hands them out through clientConnected.
 * The origin is checked against the configured list during the handshake, and again, together with
 * the peer address, once the server has queued the connection; a socket that fails there is
 * aborted before it gets a transport.
 */
#include "services/WebSocketClientWrapper.h"

#include "services/CGlobalConfig.h"
#include "services/WebSocketTransport.h"

#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

WebSocketClientWrapper::WebSocketClientWrapper(QWebSocketServer* server, QObject* parent)
    : QObject(parent)
    , m_server(server)
{
    // The list is copied here; the checks do not read the option again.
    if (const CGlobalConfig* config = CGlobalConfig::instance())
        m_allowedOrigins = config->option("webChannel.allowedOrigins").toStringList();
    if (server) {
        connect(server, &QWebSocketServer::newConnection, this,
                &WebSocketClientWrapper::handleNewConnection);
        // The server reads the answer as soon as the signal returns: it must be direct.
        connect(server, &QWebSocketServer::originAuthenticationRequired, this,
                &WebSocketClientWrapper::checkOrigin, Qt::DirectConnection);
    }
}

bool WebSocketClientWrapper::isOriginAllowed(const QString& origin, const QStringList& allowed)
{
    if (origin.isEmpty())
        return true;
    // Origins are scheme, host and port; only the case of scheme and host may differ.
    const auto normalised = [](QString text) {
        text = text.trimmed();
        while (text.endsWith(QLatin1Char('/')))
            text.chop(1);
        return text.toLower();
    };
    const QString wanted = normalised(origin);
    for (const QString& entry : allowed) {
        // A blank entry would normalise to empty text and so match an origin made only of slashes.
        if (!entry.trimmed().isEmpty() && normalised(entry) == wanted)
            return true;
    }
    return false;
}

void WebSocketClientWrapper::checkOrigin(QWebSocketCorsAuthenticator* authenticator)
{
    if (authenticator)
        authenticator->setAllowed(isOriginAllowed(authenticator->origin(), m_allowedOrigins));
}

void WebSocketClientWrapper::handleNewConnection()
{
    if (!m_server)
        return;
    QWebSocket* socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    // Whatever connects gets every object the channel publishes: only this machine may.
    if (!socket->peerAddress().isLoopback() || !isOriginAllowed(socket->origin(), m_allowedOrigins)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* transport = new WebSocketTransport(socket);
    connect(socket, &QWebSocket::textMessageReceived, transport,
            &WebSocketTransport::textMessageReceived);
    // The transport goes away with its connection; deleteLater() waits for the event loop, so a
    // slot still running on it can finish.
    connect(socket, &QWebSocket::disconnected, transport, &QObject::deleteLater);
    // Emitted last, so the socket's messages already reach the transport when listeners get it.
    emit clientConnected(transport);
}
