#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace velora {

// One serial port, opened at a fixed speed with 8 data bits, no parity and one
// stop bit. Reads never block.
class SerialPortDevice {
public:
    virtual ~SerialPortDevice() = default;
    virtual bool open(const QString &devicePath, int baudRate) = 0;
    // The station does not examine whether the write succeeded.
    virtual void write(const QByteArray &bytes) = 0;
    // Up to maxCount bytes that have arrived; 0 when nothing has.
    virtual int readAvailable(std::uint8_t *buffer, int maxCount) = 0;
    virtual void close() = 0;
};

// Creates port objects and lists the machine's serial ports in the system's order.
class SerialPortProvider {
public:
    virtual ~SerialPortProvider() = default;
    virtual std::unique_ptr<SerialPortDevice> create() = 0;
    virtual QStringList systemPorts() const = 0;

    // The machine's own ports (QSerialPort, QSerialPortInfo).
    static SerialPortProvider &system();
};

} // namespace velora
