#pragma once
#include <QPointer>
#include <QWebChannelAbstractTransport>

class QJsonObject;
class QWebSocket;

// Carries web channel messages over one web socket: every message is one text frame holding a
// compact JSON object. The transport lives until its socket disconnects; destroying it schedules
// the deletion of the socket.
class WebSocketTransport : public QWebChannelAbstractTransport
{
    Q_OBJECT
public:
    // The socket is not made a Qt child; the transport deletes it later when it goes away.
    explicit WebSocketTransport(QWebSocket* socket);
    ~WebSocketTransport() override;

    void sendMessage(const QJsonObject& message) override;

public slots:
    // Parses one text frame; a frame that is no JSON object is logged and dropped.
    void textMessageReceived(const QString& message);

private:
    QPointer<QWebSocket> m_socket;
};
