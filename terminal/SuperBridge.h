#pragma once
// The transport of a terminal session: opens and closes it, moves raw bytes and reports what
// happens. Lives on the session's thread, as a child of the session.

#include "services/Orsk.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

class SuperBridge : public QObject
{
    Q_OBJECT
public:
    // Where an attempt to connect waits, reported while it waits (see stepReached).
    enum ConnectStep {
        TcpConnecting,    // the TCP connection is not up yet
        AwaitingGreeting, // connected; the server has not sent its greeting
        ExchangingKeys,   // the greeting came; keys are being agreed
    };

    explicit SuperBridge(QObject* owner) : QObject(owner) {}

    Orsk::SessionState state() const { return m_state; }

    // Stores and reports a state; the same state twice in a row is reported once.
    void setState(Orsk::SessionState state, const QVariant& info = QVariant());

public slots:
    virtual void open(const QString& target, quint16 port) = 0;
    virtual void close() = 0;
    virtual QString peerAddress() = 0;
    virtual QString peerName() = 0;
    virtual int errorCode() = 0;
    virtual QByteArray errorString() = 0;
    virtual QByteArray readAll() = 0;
    virtual void setOption(const QByteArray& name, const QVariant& value) = 0;
    virtual qint64 write(const QByteArray& bytes) = 0;

signals:
    void attached();
    void detached();
    void error(int code, QString info);
    void readyRead();
    void stateChanged(Orsk::SessionState state, QVariant info);
    // A ConnectStep reached. Emitted from inside a step that keeps the session's thread busy, so
    // a receiver on that thread must be connected directly: a queued call would arrive only
    // after the step has ended.
    void stepReached(int step);

private:
    Orsk::SessionState m_state = Orsk::Unconnected;
};
