/*
 * Turns web channel messages into text frames and back: outgoing objects go out on the socket as
 * compact JSON, incoming text is parsed and passed on through messageReceived. The constructor
 * connects nothing, so incoming text must be routed to textMessageReceived from outside.
 */
#include "services/WebSocketTransport.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QWebSocket>

WebSocketTransport::WebSocketTransport(QWebSocket* socket)
    : m_socket(socket)
{
}

WebSocketTransport::~WebSocketTransport()
{
    // Null when the socket was destroyed first. The deletion is deferred because the transport may
    // be going away inside one of the socket's own signals.
    if (m_socket)
        m_socket->deleteLater();
}

void WebSocketTransport::sendMessage(const QJsonObject& message)
{
    if (!m_socket)
        return;
    const QJsonDocument document(message);
    m_socket->sendTextMessage(QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
}

void WebSocketTransport::textMessageReceived(const QString& message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "Failed to parse text message as JSON object:" << message
                   << "Error is:" << error.errorString();
        return;
    }
    if (!document.isObject()) {
        qWarning() << "Received JSON message that is not an object: " << message;
        return;
    }
    emit messageReceived(document.object(), this);
}
