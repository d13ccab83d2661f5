#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace velora {

// The registry addresses serial ports by number (COM1 = 1). On this machine a
// number stands for a device path:
//   1. a mapping COMn=/dev/... in the section [SerialPorts] of ZADeriz.dat;
//   2. otherwise numbers 1 to 8 stand for /dev/ttyS0 to /dev/ttyS7;
//   3. ports the system lists that are neither mapped nor /dev/ttySn get the free
//      numbers from 9 upward, in the system's order.
class SerialPortMap {
public:
    struct Port {
        int number;
        QString path;
    };

    SerialPortMap() = default;
    explicit SerialPortMap(QMap<int, QString> mapped) : m_mapped(std::move(mapped)) {}

    void setMapped(int number, const QString &path) { m_mapped.insert(number, path); }
    const QMap<int, QString> &mapped() const { return m_mapped; }

    // The ports a USB terminal is searched on: the system's ports in its order,
    // then mapped ports the system did not list, by number.
    QList<Port> probeOrder(const QStringList &systemPorts) const;

    // The device path of a port number; empty when the number is not a port.
    QString pathFor(int number, const QStringList &systemPorts) const;

    // Reads "COMn=path" pairs (keys case-insensitive) from a [SerialPorts] section.
    static SerialPortMap fromSection(const QList<QPair<QString, QString>> &keyValues);

private:
    int numberFor(const QString &path, const QStringList &systemPorts) const;

    QMap<int, QString> m_mapped;
};

} // namespace velora
