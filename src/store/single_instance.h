#pragma once

#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace velora {

// One station per station folder: an exclusive lock on a file in it, held for
// the life of the process. The system drops the lock when the process ends,
// however it ends, so a crashed station never blocks the next start.
class SingleInstance {
public:
    explicit SingleInstance(const QString &appDirPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // False when another process holds the lock.
    bool acquire();
    bool isHeld() const { return m_fd >= 0; }

    // The holder hears of every later start on its folder (to bring its window
    // to the front), for as long as this object lives; needs an event loop.
    bool listenForLaterStarts(std::function<void()> started);
    // A later start tells the holder that it came; false when nobody listens.
    bool tellHolder() const;

private:
    QString channelName() const;

    QString m_path;
    int m_fd = -1;
    std::unique_ptr<QLocalServer> m_channel;
};

} // namespace velora
