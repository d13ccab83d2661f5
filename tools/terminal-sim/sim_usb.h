#pragma once

#include "platform/scsi_device.h"
#include "sim_terminal.h"

#include <QList>
#include <QQueue>

namespace velora::sim {

// The terminal as a USB drive: answers the probe with AA 55, takes each
// request frame from the send command and hands one whole response frame per
// read command. Faults of the terminal apply: silence and a dropped line fail
// the read request, an unsolicited frame is read before the answer.
class SimUsbDrive final : public ScsiDevice {
public:
    explicit SimUsbDrive(SimTerminal &terminal) : m_terminal(terminal) {}
    bool execute(const CommandBlock &cdb, Direction direction, std::uint8_t *data, int length) override;

    // Command blocks received, in order (for tests).
    QList<CommandBlock> commands;

private:
    SimTerminal &m_terminal;
    QQueue<QByteArray> m_frames;
};

// A drive that is an ordinary optical drive: every vendor command fails.
class PlainOpticalDrive final : public ScsiDevice {
public:
    bool execute(const CommandBlock &, Direction, std::uint8_t *, int) override { return false; }
};

// Lists drives for the station: simulated terminals and plain optical drives,
// in the order they were added. A drive can also refuse to open.
class SimUsbProvider final : public ScsiDeviceProvider {
public:
    void addTerminal(const QString &path, SimTerminal &terminal);
    void addOpticalDrive(const QString &path);
    void addUnopenable(const QString &path);

    QStringList cdromDrives() const override;
    std::unique_ptr<ScsiDevice> open(const QString &path) override;

    // The last drive object opened for a terminal (owned by the station's link).
    SimUsbDrive *lastOpened = nullptr;

private:
    struct Drive {
        QString path;
        SimTerminal *terminal;  // null: a plain optical drive
        bool openable;
    };
    QList<Drive> m_drives;
};

} // namespace velora::sim
