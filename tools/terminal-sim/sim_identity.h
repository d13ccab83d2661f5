#pragma once

#include "sim_command_group.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <array>
#include <optional>

namespace velora::sim {

// The terminal's identity, network settings, short messages, attendance
// photos and operation logs (commands 0x24, 0x3A/0x3B, 0x46/0x47, 0x74/0x75,
// 0x56-0x59, 0x2A-0x2D, 0x13), each with the state it keeps.
class SimIdentity final : public SimCommandGroup {
public:
    struct Photo {
        std::uint64_t person = 0;
        std::uint32_t seconds = 0;  // from 2000-01-02 00:00:00
        QByteArray image;
    };
    struct LogEntry {
        std::uint64_t operatorNumber = 0;
        std::uint32_t seconds = 0;
        QByteArray text;  // UTF-8, cut to 64 bytes on the wire
    };

    SimIdentity();

    bool answer(SimTerminal &terminal, std::uint8_t command, const QByteArray &data, QByteArray &out,
                std::uint8_t &returnCode) override;

    std::uint32_t machineNumber = 1;     // 0x74/0x75
    std::uint32_t machineNumberOld = 1;  // 0x46/0x47
    QByteArray serialNumber = "SIM0000000000001";
    QByteArray network;                  // 27 bytes, as the terminal keeps them
    int networkWrites = 0;

    // Message slots 0-49 as the terminal was sent them (59 or 107 bytes); empty: free.
    std::array<QByteArray, 50> messages;
    QList<int> deletedMessages;          // every number of a 0x59, 255 included

    QList<Photo> photos;
    int photoBlockSize = 400;            // image bytes per 0x2C block
    QList<QByteArray> deletedPhotoKeys;  // every key of a 0x2D, nine 0xFF included
    QList<LogEntry> logs;

    // Adds count photos of persons 1, 2, ... one minute apart from start, each
    // a small JPEG-shaped file of `size` bytes.
    void generatePhotos(int count, const QDateTime &start, int size = 1000);
    // Adds count log entries one minute apart from start.
    void generateLogs(int count, const QDateTime &start);
    static std::uint32_t secondsOf(const QDateTime &wallClock);
    static QByteArray keyOf(std::uint64_t person, std::uint32_t seconds);

private:
    QByteArray photoListPage(std::uint8_t mode, int asked, std::uint8_t &returnCode);
    QByteArray photoBlock(std::uint8_t mode, const QByteArray &key, std::uint8_t &returnCode);
    QByteArray logPage(std::uint8_t mode, int asked, std::uint8_t &returnCode);

    int m_photoCursor = 0, m_photoPageLength = 0;
    QByteArray m_blockKey;
    int m_block = -1;
    int m_logCursor = 0, m_logPageLength = 0;
};

} // namespace velora::sim
