#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>

class QWebSocketCorsAuthenticator;
class QWebSocketServer;
class WebSocketTransport;

// Wraps every new connection of a web socket server in a WebSocketTransport, so a web channel
// can serve it. The server stays the caller's; connections from other machines are refused, and
// so is a handshake whose Origin names a web page (any page open in a browser on this machine
// could otherwise call the published objects) unless that origin is allowed. Clients that send
// no Origin, as programs do, are accepted.
class WebSocketClientWrapper : public QObject
{
    Q_OBJECT
public:
    // The allowed origins start as the configuration option "webChannel.allowedOrigins" (a list
    // of origins such as "https://example.org:8443"; none by default).
    explicit WebSocketClientWrapper(QWebSocketServer* server, QObject* parent = nullptr);

    void setAllowedOrigins(const QStringList& origins) { m_allowedOrigins = origins; }
    QStringList allowedOrigins() const { return m_allowedOrigins; }
    // True for an empty origin and for one listed in allowed (scheme and host in any case).
    static bool isOriginAllowed(const QString& origin, const QStringList& allowed);

signals:
    void clientConnected(WebSocketTransport* client);

public slots:
    void handleNewConnection();

private:
    void checkOrigin(QWebSocketCorsAuthenticator* authenticator);

    QPointer<QWebSocketServer> m_server;
    QStringList m_allowedOrigins;
};
