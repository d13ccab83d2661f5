#include "app/cli/cli_console.h"

#include <QFileDevice>

namespace velora::cli {

ShownConsoleDevice::ShownConsoleDevice(QTextStream &console) : m_console(console)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

ShownConsoleDevice::~ShownConsoleDevice()
{
    QByteArray rest;
    m_writer.finish(&rest);
    deliver(rest);
}

qint64 ShownConsoleDevice::writeData(const char *data, qint64 size)
{
    QByteArray shown;
    shown.reserve(size + 16);
    m_writer.feed(data, size, &shown);
    deliver(shown);
    return size;
}

void ShownConsoleDevice::deliver(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    QIODevice *device = m_console.device();
    if (!device) {
        // A console on a string (the tests).
        m_console << m_decoder.decode(bytes);
        return;
    }
    // Whatever went to the console's own stream (a file on standard output) goes first.
    m_console.flush();
    device->write(bytes);
    // The lines reach the console when the command writes them, as a stream on it would flush them.
    if (auto *file = qobject_cast<QFileDevice *>(device))
        file->flush();
}

} // namespace velora::cli
