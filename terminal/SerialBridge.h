#pragma once
// A serial line. A line whose other end goes away ends once, with the reason, and the port
// is closed: nothing reads or writes a dead descriptor.

#include "terminal/SuperBridge.h"

#include <QSerialPort>

#include <functional>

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
    void portFailed(QSerialPort::SerialPortError code);
    // Closes the port; reason: why the line ended (empty: this side ended it).
    void end(const QString& reason);

    QSerialPort* serial;
    bool m_ending = false; // the line is gone and its end is on its way
};
