#pragma once

#include <QString>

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

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace velora
