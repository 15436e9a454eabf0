#include "terminal/SerialBridge.h"

#include "services/OptionNumber.h"

#include <QSerialPort>

#include <limits>

SerialBridge::SerialBridge(QObject* owner) : SuperBridge(owner), serial(new QSerialPort(this))
{
    connect(serial, &QSerialPort::readyRead, this, &SuperBridge::readyRead, Qt::QueuedConnection);
    connect(serial, &QSerialPort::errorOccurred, this, &SerialBridge::portFailed);
    connect(serial, &QSerialPort::aboutToClose, this, &SuperBridge::detached);
}

void SerialBridge::portFailed(QSerialPort::SerialPortError code)
{
    // A report of "no error" follows every successful operation: it is no error.
    if (code == QSerialPort::NoError || m_ending)
        return;
    const bool lineGone = serial->isOpen()
        && (code == QSerialPort::ReadError || code == QSerialPort::WriteError || code == QSerialPort::ResourceError);
    if (!lineGone) {
        emit error(int(code), serial->errorString());
        return;
    }
    // A line whose other end is gone stays readable for good and every read fails: left open,
    // it would report that failure as fast as the loop turns. It ends once, closed after the
    // port's own handling has returned. A read that finds nothing leaves an old errno behind,
    // so its text says nothing true: the reason is told in words of its own.
    m_ending = true;
    const QString reason = code == QSerialPort::WriteError ? tr("the line cannot be written (%1)").arg(serial->errorString())
                                                           : tr("the line was closed at the other end");
    QMetaObject::invokeMethod(this, [this, reason] { end(reason); }, Qt::QueuedConnection);
}

SerialBridge::~SerialBridge()
{
    close();
}

void SerialBridge::open(const QString& target, quint16)
{
    serial->setPortName(target);
    if (serial->isOpen()) {
        serial->close();
        setState(Orsk::Unconnected);
        emit detached();
    }
    m_ending = false;
    setState(Orsk::Connecting);
    if (!serial->open(QIODevice::ReadWrite)) {
        // The port's own error signal has told why; the attempt is over.
        setState(Orsk::Unconnected, serial->errorString());
        return;
    }
    emit attached();
    setState(Orsk::Connected);
}

void SerialBridge::close()
{
    end(QString());
}

void SerialBridge::end(const QString& reason)
{
    if (!serial->isOpen())
        return;
    serial->close();
    setState(Orsk::Unconnected, reason);
    emit detached();
}

namespace {

// A custom rate is typed as up to eight digits.
constexpr int MaxBaudRate = 99999999;
constexpr int AnyLow = std::numeric_limits<int>::min();
constexpr int AnyHigh = std::numeric_limits<int>::max();

} // namespace

void SerialBridge::configure(const std::function<QVariant(const char*)>& option)
{
    serial->setBaudRate(boundedOption(option("serial.baudRate"), 0, MaxBaudRate, 9600));
    // The choices take a number of their own; any other number keeps the port's setting.
    const int dataBits = boundedOption(option("serial.dataBits"), AnyLow, AnyHigh, 8);
    if (dataBits >= 5 && dataBits <= 8)
        serial->setDataBits(QSerialPort::DataBits(dataBits));
    const QString parity = option("serial.parity").toString();
    if (parity.compare(QLatin1String("Even"), Qt::CaseInsensitive) == 0)
        serial->setParity(QSerialPort::EvenParity);
    else if (parity.compare(QLatin1String("Odd"), Qt::CaseInsensitive) == 0)
        serial->setParity(QSerialPort::OddParity);
    else if (parity.compare(QLatin1String("Mark"), Qt::CaseInsensitive) == 0)
        serial->setParity(QSerialPort::MarkParity);
    else if (parity.compare(QLatin1String("Space"), Qt::CaseInsensitive) == 0)
        serial->setParity(QSerialPort::SpaceParity);
    else
        serial->setParity(QSerialPort::NoParity);
    switch (boundedOption(option("serial.stopBits"), AnyLow, AnyHigh, 1)) {
    case 1: serial->setStopBits(QSerialPort::OneStop); break;
    case 2: serial->setStopBits(QSerialPort::TwoStop); break;
    case 3: serial->setStopBits(QSerialPort::OneAndHalfStop); break;
    default: break;
    }
    const QString flow = option("serial.flowControl").toString();
    if (flow.compare(QLatin1String("RTS/CTS"), Qt::CaseInsensitive) == 0)
        serial->setFlowControl(QSerialPort::HardwareControl);
    else if (flow.compare(QLatin1String("XON/XOFF"), Qt::CaseInsensitive) == 0)
        serial->setFlowControl(QSerialPort::SoftwareControl);
    else
        serial->setFlowControl(QSerialPort::NoFlowControl);
}

QString SerialBridge::peerAddress() { return serial->portName(); }
QString SerialBridge::peerName() { return serial->portName(); }
int SerialBridge::errorCode() { return int(serial->error()); }
QByteArray SerialBridge::errorString() { return serial->errorString().toUtf8(); }
QByteArray SerialBridge::readAll() { return serial->readAll(); }
qint64 SerialBridge::write(const QByteArray& bytes) { return serial->isOpen() && !m_ending ? serial->write(bytes) : 0; }
void SerialBridge::setOption(const QByteArray&, const QVariant&) {}
