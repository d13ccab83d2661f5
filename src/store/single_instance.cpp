/*
 * Makes sure only one station runs per folder by holding an exclusive flock on a lock file there,
 * and lets later starts signal the holder over a local socket. acquire must succeed before
 * listenForLaterStarts, which refuses otherwise. A start that fails to acquire calls tellHolder,
 * whose bare connect is the whole message.
 */
#include "store/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velora {

SingleInstance::SingleInstance(const QString &appDirPath)
    : m_path(QDir(appDirPath).filePath(QStringLiteral(".velora-station.lock")))
{
}

SingleInstance::~SingleInstance()
{
    // The server is closed before the lock is released, so the channel never outlives the lock.
    m_channel.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SingleInstance::acquire()
{
    // Acquiring again once the lock is held succeeds without reopening the file.
    if (m_fd >= 0)
        return true;
    // O_CLOEXEC keeps child processes from inheriting the descriptor, and with it the lock.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // LOCK_NB makes a held lock fail at once instead of blocking the start.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

// One channel per station folder; named by a digest, since a socket's path is short.
QString SingleInstance::channelName() const
{
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(m_path), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("velora-station-") + QString::fromLatin1(digest.left(20));
}

bool SingleInstance::listenForLaterStarts(std::function<void()> started)
{
    if (m_fd < 0)
        return false;
    // Only the lock's holder gets here: a channel left behind by a crashed station is its own.
    QLocalServer::removeServer(channelName());
    m_channel = std::make_unique<QLocalServer>();
    m_channel->setSocketOptions(QLocalServer::UserAccessOption);
    // Each connection is closed immediately and counts as one later start, calling started once
    // per connection.
    QObject::connect(m_channel.get(), &QLocalServer::newConnection, m_channel.get(), [this, started] {
        while (QLocalSocket *socket = m_channel->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            if (started)
                started();
        }
    });
    return m_channel->listen(channelName());
}

bool SingleInstance::tellHolder() const
{
    QLocalSocket socket;
    socket.connectToServer(channelName());
    // Waits at most one second for the holder to accept.
    if (!socket.waitForConnected(1000))
        return false;
    socket.disconnectFromServer();
    return true;
}

} // namespace velora
