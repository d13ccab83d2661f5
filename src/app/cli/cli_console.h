#pragma once

#include "common/visible_controls.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QTextStream>

namespace velora::cli {

// What commands write to standard output and error passes through here on its
// way to the console's stream: names, departments, log texts and messages come
// from terminals, files and operators, and their control characters are shown
// as \xHH (VisibleControls) instead of reaching the operator's terminal. Only
// a workbook written to standard output, an export asked for as stored
// (--raw-text) and the progress line go around it.
class ShownConsoleDevice final : public QIODevice {
public:
    explicit ShownConsoleDevice(QTextStream &console);
    ~ShownConsoleDevice() override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    void deliver(const QByteArray &bytes);

    QTextStream &m_console;
    VisibleControlsWriter m_writer;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};

} // namespace velora::cli
