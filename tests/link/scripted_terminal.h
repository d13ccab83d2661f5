#pragma once

// A dial-in terminal whose every answer the test writes: it answers the
// server's greeting with its id and every later request with what `answer`
// returns (by default the genuine answer, carrying "ANS" and the request's
// number). The connection is made with plain socket calls so that a test can
// make it even while the process is short of descriptors.

#include "link/terminal_frame.h"

#include <QByteArray>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace velora::test {

class ScriptedTerminal {
public:
    explicit ScriptedTerminal(std::uint32_t id) : m_id(id)
    {
        answer = [this](const QByteArray &request, int index) { return genuine(request, index); };
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { received(); });
    }

    // The answer a real terminal gives to request number `index`.
    QByteArray genuine(const QByteArray &request, int index) const
    {
        return TerminalFrame::buildResponse(m_id, static_cast<std::uint8_t>(request.at(5) + 0x80), 0,
                                            "ANS" + QByteArray::number(index));
    }

    // Socket made beforehand (for instance while descriptors were plenty).
    static int makeSocket() { return ::socket(AF_INET, SOCK_STREAM, 0); }

    // Connects the socket to the loopback port, waiting at most timeoutMs.
    bool connectTo(quint16 port, int fd = -1, int timeoutMs = 10000)
    {
        if (fd < 0)
            fd = makeSocket();
        if (fd < 0)
            return false;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        if (::poll(&p, 1, timeoutMs) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error) {
            ::close(fd);
            return false;
        }
        return socket.setSocketDescriptor(fd);
    }

    std::function<QByteArray(const QByteArray &request, int index)> answer;
    QTcpSocket socket;
    int requests = 0;    // requests after the greeting
    bool greeted = false;

private:
    void received()
    {
        m_in += socket.readAll();
        for (;;) {
            const int start = static_cast<int>(m_in.indexOf(static_cast<char>(TerminalFrame::StartByte)));
            if (start < 0) {
                m_in.clear();
                return;
            }
            m_in.remove(0, start);
            if (m_in.size() < TerminalFrame::RequestHeaderSize)
                return;
            const int total = TerminalFrame::RequestHeaderSize +
                              TerminalFrame::readU16(reinterpret_cast<const std::uint8_t *>(m_in.constData()) + 6) +
                              TerminalFrame::ChecksumSize;
            if (m_in.size() < total)
                return;
            const QByteArray request = m_in.left(total);
            m_in.remove(0, total);
            if (!greeted && static_cast<std::uint8_t>(request.at(5)) == 0x38) {
                greeted = true;
                socket.write(TerminalFrame::buildResponse(m_id, 0xB8, 0, QByteArray(6, '\0')));
            } else {
                socket.write(answer(request, ++requests));
            }
            socket.flush();
        }
    }

    std::uint32_t m_id;
    QByteArray m_in;
};

} // namespace velora::test
