/*
 * Adapts QSerialPort to SerialPortDevice at 8 data bits, no parity, one stop bit and no flow
 * control. Writes are pushed out before returning, and reads poll without blocking.
 * SystemSerialPortProvider creates a fresh port object on each call and lists the system locations
 * Qt reports. SerialPortProvider::system() returns one shared provider.
 */
#include "platform/serial_port.h"

#include <QSerialPort>
#include <QSerialPortInfo>

namespace velora {

namespace {

class QtSerialPortDevice final : public SerialPortDevice {
public:
    bool open(const QString &devicePath, int baudRate) override
    {
        m_port.setPortName(devicePath);
        if (!m_port.open(QIODevice::ReadWrite))
            return false;
        const bool set = m_port.setBaudRate(baudRate) && m_port.setDataBits(QSerialPort::Data8) &&
                         m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop) &&
                         m_port.setFlowControl(QSerialPort::NoFlowControl);
        // If any setting fails, the port is closed again so a failed open leaves nothing open.
        if (!set) {
            m_port.close();
            return false;
        }
        // Discards whatever was buffered before or during opening, so the first read sees only new
        // data.
        m_port.clear();
        return true;
    }

    void write(const QByteArray &bytes) override
    {
        m_port.write(bytes);
        // Hand the bytes to the driver now rather than on the next event loop turn.
        m_port.waitForBytesWritten(0);
        // Keeps waiting in 50 ms steps while bytes remain; it stops once the buffer is empty or a
        // wait ends without progress.
        while (m_port.bytesToWrite() > 0 && m_port.waitForBytesWritten(50)) {
        }
    }

    int readAvailable(std::uint8_t *buffer, int maxCount) override
    {
        // A closed port reads as nothing rather than as an error.
        if (!m_port.isOpen())
            return 0;
        if (m_port.bytesAvailable() == 0)
            m_port.waitForReadyRead(0);  // collects what the driver holds, without waiting
        const qint64 n = m_port.read(reinterpret_cast<char *>(buffer), maxCount);
        // A read error (-1) is reported as 0 bytes.
        return n > 0 ? static_cast<int>(n) : 0;
    }

    void close() override
    {
        if (m_port.isOpen())
            m_port.close();
    }

private:
    QSerialPort m_port;
};

class SystemSerialPortProvider final : public SerialPortProvider {
public:
    std::unique_ptr<SerialPortDevice> create() override { return std::make_unique<QtSerialPortDevice>(); }

    QStringList systemPorts() const override
    {
        QStringList paths;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            paths << info.systemLocation();
        return paths;
    }
};

} // namespace

SerialPortProvider &SerialPortProvider::system()
{
    static SystemSerialPortProvider provider;
    return provider;
}

} // namespace velora
