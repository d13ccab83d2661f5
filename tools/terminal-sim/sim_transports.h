#pragma once

#include "sim_terminal.h"

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QSocketNotifier;

namespace velora::sim {

// Collects request frames from a byte stream: bytes before 0xA5 are skipped,
// the length comes from the header. A frame announcing more than maxData bytes
// is dropped.
class RequestParser {
public:
    static constexpr int MaxData = 1024;
    QList<QByteArray> feed(const QByteArray &bytes);

private:
    QByteArray m_buf;
};

// One line to the station: parses requests, asks the terminal, plays the
// replies in order with their pauses.
class SimEndpoint : public QObject {
public:
    SimEndpoint(SimTerminal &terminal, std::function<void(const QByteArray &)> write,
                std::function<void()> hangUp, QObject *parent = nullptr);
    void received(const QByteArray &bytes);

private:
    void playNext();

    SimTerminal &m_terminal;
    std::function<void(const QByteArray &)> m_write;
    std::function<void()> m_hangUp;
    RequestParser m_parser;
    QQueue<SimReply::Chunk> m_pending;
    bool m_closeAfter = false;
    bool m_playing = false;
};

// The terminal as a TCP server (the station connects to it: link mode 1).
class SimTcpServer : public QObject {
public:
    explicit SimTcpServer(SimTerminal &terminal, QObject *parent = nullptr);
    bool listen(quint16 port, const QString &address = QStringLiteral("127.0.0.1"));
    // Stops listening; the terminal is gone from the network.
    void close();
    quint16 port() const;
    int connectionCount() const { return m_connections; }

private:
    SimTerminal &m_terminal;
    QTcpServer *m_server;
    int m_connections = 0;
};

// The terminal dialing into the station's server (link mode 4).
class SimDialer : public QObject {
public:
    explicit SimDialer(SimTerminal &terminal, QObject *parent = nullptr);
    void connectTo(const QString &host, quint16 port);
    void disconnect();
    bool isConnected() const;
    // Dials again this many ms after the connection was lost, or after a dial
    // that found no station listening; 0: never.
    void setReconnectMs(int ms) { m_reconnectMs = ms; }

private:
    void attach();

    SimTerminal &m_terminal;
    QTcpSocket *m_socket = nullptr;
    SimEndpoint *m_endpoint = nullptr;
    QString m_host;
    quint16 m_port = 0;
    int m_reconnectMs = 0;
    bool m_everConnected = false;  // the current socket's connection stood once
};

// The terminal on a serial line: a pseudo-terminal whose other end the station
// opens as a serial port (link modes 0 and 2).
class SimPty : public QObject {
public:
    explicit SimPty(SimTerminal &terminal, QObject *parent = nullptr);
    ~SimPty() override;
    bool open();
    // The device path the station opens, for example /dev/pts/3.
    QString devicePath() const { return m_path; }

private:
    SimTerminal &m_terminal;
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QSocketNotifier *m_notifier = nullptr;
    SimEndpoint *m_endpoint = nullptr;
};

} // namespace velora::sim
