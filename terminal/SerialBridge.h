#pragma once
// A serial line.

#include "terminal/SuperBridge.h"

#include <functional>

class QSerialPort;

class SerialBridge : public SuperBridge
{
    Q_OBJECT
public:
    explicit SerialBridge(QObject* owner);
    ~SerialBridge() override;

    void open(const QString& target, quint16 port) override;
    void close() override;
    QString peerAddress() override;
    QString peerName() override;
    int errorCode() override;
    QByteArray errorString() override;
    QByteArray readAll() override;
    void setOption(const QByteArray& name, const QVariant& value) override;
    qint64 write(const QByteArray& bytes) override;

    // Applies the session's "serial.*" options; option reads one (invalid when unset).
    void configure(const std::function<QVariant(const char*)>& option);
    QSerialPort* port() const { return serial; }

private:
    QSerialPort* serial;
};
