/*
 * Tests UsbLink, which reaches a terminal that appears as a CD-ROM drive through three SCSI
 * commands: a probe (0x87), a send (0x86) and a read (0x85). Simulated drives check the command
 * blocks, the choice of the first drive that answers the probe, the refusal of faulty answers and
 * what goes into the log. SlowDrive holds each read, and optionally each probe, on a semaphore the
 * test releases, and counts running requests. With it the tests show that events keep flowing
 * during an exchange, that stopping or destroying the link leaves the request running, and that
 * the drive sees one request at a time.
 */
#include "link/command_codes.h"
#include "link/comm_log.h"
#include "link/usb_link.h"
#include "platform/scsi_device.h"
#include "sim_usb.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <scsi/sg.h>

using namespace velora;
using namespace velora::sim;
using velora::test::bytes;

namespace {
// Copies the command block into a QByteArray so QCOMPARE can check it against hex text from
// bytes().
QByteArray cdbBytes(const ScsiDevice::CommandBlock &cdb)
{
    return QByteArray(reinterpret_cast<const char *>(cdb.data()), static_cast<int>(cdb.size()));
}

// What a slow drive shares with the test: the reads it lets through, what it
// was asked, and how many requests ran on it at the same time.
struct SlowDriveState {
    QSemaphore readsAllowed;   // a read (0x85) or, with blockProbe, a probe waits for one
    bool blockProbe = false;
    // running counts requests inside execute now, mostRunning the highest value running has
    // reached, finished the requests that returned; the tests expect mostRunning to stay at 1.
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::atomic<int> finished{0};
    // commands is appended from the thread running execute and read by the test through seen(),
    // which returns a copy taken under the mutex.
    std::mutex mutex;
    QList<std::uint8_t> commands;

    QList<std::uint8_t> seen()
    {
        std::lock_guard lock(mutex);
        return commands;
    }
};

// A terminal drive whose answers wait until the test lets them through; it
// answers every request frame with the model "R16+".
class SlowDrive final : public ScsiDevice {
public:
    // The state is shared with the provider, so every SlowDrive it opens reports into the same
    // counters.
    explicit SlowDrive(std::shared_ptr<SlowDriveState> state) : m_state(std::move(state)) {}

    bool execute(const CommandBlock &cdb, Direction, std::uint8_t *data, int length) override
    {
        // Atomic maximum: on failure compare_exchange_weak reloads most, and the loop ends once
        // the stored peak is at least now. Example: with running going from 0 to 1 and mostRunning
        // at 0, one exchange stores 1.
        const int now = ++m_state->running;
        int most = m_state->mostRunning;
        while (now > most && !m_state->mostRunning.compare_exchange_weak(most, now)) {
        }
        {
            std::lock_guard lock(m_state->mutex);
            m_state->commands.append(cdb[0]);
        }
        bool ok = true;
        // A probe answers AA 55, after a permit only when blockProbe is set; a read waits for a
        // permit and returns the frame padded with zeros to length; a send is accepted; any other
        // command fails.
        if (cdb[0] == 0x87) {
            if (m_state->blockProbe)
                m_state->readsAllowed.acquire();
            data[0] = 0xAA;
            data[1] = 0x55;
        } else if (cdb[0] == 0x85) {
            m_state->readsAllowed.acquire();
            const QByteArray frame = TerminalFrame::buildResponse(1, 0xC8, 0, "R16+");
            std::memset(data, 0, static_cast<size_t>(length));
            std::memcpy(data, frame.constData(), static_cast<size_t>(frame.size()));
        } else if (cdb[0] != 0x86) {
            ok = false;
        }
        // running drops before finished rises, so once waitFinished returns, the request has also
        // left the running count.
        --m_state->running;
        ++m_state->finished;
        return ok;
    }

private:
    std::shared_ptr<SlowDriveState> m_state;
};

class SlowDriveProvider final : public ScsiDeviceProvider {
public:
    // One state for every drive this provider opens, which lets counts span a reopening.
    std::shared_ptr<SlowDriveState> state = std::make_shared<SlowDriveState>();
    QStringList cdromDrives() const override { return {QStringLiteral("/dev/sr0")}; }
    std::unique_ptr<ScsiDevice> open(const QString &) override { return std::make_unique<SlowDrive>(state); }
};

// Waits (processing events) until the drive has finished the given number of requests.
bool waitFinished(SlowDriveState &state, int count)
{
    // qWaitFor keeps processing events while it polls, for at most 5 s.
    return QTest::qWaitFor([&] { return state.finished >= count; }, 5000);
}
} // namespace

class TestUsbLink : public QObject {
    Q_OBJECT
private slots:
    void commandBlocks()
    {
        // Bytes 2 to 5 hold the transfer length, high byte first: 10 gives 00 00 00 0A and
        // 0x01020304 gives 01 02 03 04. The read asks for 02 58, which is 600.
        QCOMPARE(cdbBytes(UsbLink::probeCommand()), bytes("87 00 00 00 00 02 00 02 00 00"));
        QCOMPARE(cdbBytes(UsbLink::sendCommand(10)), bytes("86 00 00 00 00 0A 00 02 00 00"));
        QCOMPARE(cdbBytes(UsbLink::sendCommand(0x01020304)), bytes("86 00 01 02 03 04 00 02 00 00"));
        QCOMPARE(cdbBytes(UsbLink::readCommand()), bytes("85 00 00 00 02 58 00 02 00 00"));
    }

    // sr0 cannot be opened and sr1 does not answer the probe, so the link settles on sr2.
    void firstAnsweringDriveIsTheTerminal()
    {
        SimTerminal terminal;
        SimUsbProvider drives;
        drives.addUnopenable(QStringLiteral("/dev/sr0"));
        drives.addOpticalDrive(QStringLiteral("/dev/sr1"));
        drives.addTerminal(QStringLiteral("/dev/sr2"), terminal);
        QTemporaryDir dir;
        CommLog log(dir.path());
        UsbLink link(&log, drives);
        TerminalEndpoint endpoint{LinkMode::UsbDrive, QString(), 1};
        QVERIFY(link.open(endpoint));
        ResponseBuffer r;
        QVERIFY(link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
        QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadModel));
        QCOMPARE(r.length, 19);
        QVERIFY(drives.lastOpened);
        const auto &commands = drives.lastOpened->commands;
        // Probe, send and read on the chosen drive; the send's length field carries the 10-byte
        // request.
        QCOMPARE(commands.size(), 3);
        QCOMPARE(cdbBytes(commands[1]).mid(2, 4), bytes("00 00 00 0A"));
        link.close();

        QFile f(log.filePathFor(QDate::currentDate()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // The log holds the request frame followed by the reply frame.
        QVERIFY(text.contains("  A5 00 00 00 01 48 00 00 F0 4A\r\n A5 00 00 00 01 C8 00 00 08"));
        QVERIFY(text.endsWith(" 1F 3C\r\n"));  // only the frame, not the 600 bytes read
    }

    // Opening fails with no drives at all and with only a drive that does not answer the probe; an
    // exchange on a link that never opened fails too.
    void noAnsweringDrive()
    {
        SimUsbProvider drives;
        UsbLink link(nullptr, drives);
        TerminalEndpoint endpoint{LinkMode::UsbDrive, QString(), 1};
        QVERIFY(!link.open(endpoint));
        drives.addOpticalDrive(QStringLiteral("/dev/sr0"));
        QVERIFY(!link.open(endpoint));
        ResponseBuffer r;
        QVERIFY(!link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
    }

    // Each row injects one fault into the terminal's first ReadCounts answer.
    void faults_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("param");
        QTest::newRow("unsolicited frame is a failure here") << int(FaultKind::UnsolicitedFirst) << 0;
        QTest::newRow("bad checksum") << int(FaultKind::BadChecksum) << 0;
        QTest::newRow("silence") << int(FaultKind::Silence) << 0;
        QTest::newRow("oversized") << int(FaultKind::Oversized) << 700;
        QTest::newRow("never answers") << int(FaultKind::DropConnection) << 0;
        QTest::newRow("answer to another request") << int(FaultKind::WrongCode) << 0;
    }

    void faults()
    {
        QFETCH(int, kind);
        QFETCH(int, param);
        SimTerminal terminal;
        terminal.addFault({FaultKind(kind), Cmd::ReadCounts, 1, param});
        SimUsbProvider drives;
        drives.addTerminal(QStringLiteral("/dev/sr0"), terminal);
        UsbLink link(nullptr, drives);
        TerminalEndpoint endpoint{LinkMode::UsbDrive, QString(), 1};
        QVERIFY(link.open(endpoint));
        ResponseBuffer r;
        QVERIFY(!link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadCounts), r));
        // A failed exchange leaves the buffer's length at 0.
        QVERIFY(r.length == 0);
    }

    void announcedLengthMustMatchTheChecksum()
    {
        // A drive that returns a sound frame whose length field was changed.
        struct LyingDrive final : ScsiDevice {
            bool execute(const CommandBlock &cdb, Direction, std::uint8_t *data, int length) override
            {
                if (cdb[0] == 0x87) {
                    data[0] = 0xAA;
                    data[1] = 0x55;
                } else if (cdb[0] == 0x85) {
                    QByteArray frame = TerminalFrame::buildResponse(1, 0xC8, 0, "R16+");
                    // Overwrites byte 8 of an otherwise well-formed frame; the checksum stays as
                    // built.
                    frame[8] = 5;
                    std::memset(data, 0, static_cast<size_t>(length));
                    std::memcpy(data, frame.constData(), static_cast<size_t>(frame.size()));
                }
                return true;
            }
        };
        struct OneDrive final : ScsiDeviceProvider {
            QStringList cdromDrives() const override { return {QStringLiteral("/dev/sr0")}; }
            std::unique_ptr<ScsiDevice> open(const QString &) override { return std::make_unique<LyingDrive>(); }
        } drives;
        UsbLink link(nullptr, drives);
        TerminalEndpoint endpoint{LinkMode::UsbDrive, QString(), 1};
        QVERIFY(link.open(endpoint));
        ResponseBuffer r;
        QVERIFY(!link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
    }

    void eventsFlowWhileTheDriveWorks()
    {
        SlowDriveProvider drives;
        UsbLink link(nullptr, drives);
        TerminalEndpoint endpoint{LinkMode::UsbDrive, QString(), 1};
        QVERIFY(link.open(endpoint));

        // Only a timer fired during the wait lets the answer through.
        bool fired = false;
        // The only release of the read comes from this timer, so the exchange can finish only if
        // the event loop runs while it waits.
        QTimer::singleShot(30, [&] {
            fired = true;
            drives.state->readsAllowed.release();
        });
        ResponseBuffer r;
        QVERIFY(link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
        QVERIFY(fired);
        QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadModel));
        // 15 bytes: the frame SlowDrive builds for "R16+".
        QCOMPARE(r.length, 15);
        QCOMPARE(drives.state->seen(), (QList<std::uint8_t>{0x87, 0x86, 0x85}));
        QCOMPARE(drives.state->mostRunning.load(), 1);

        // Events handled during the wait that ask the same link fail at once.
        bool nestedOpen = true, nestedExchange = true;
        // These calls run inside the outer exchange's wait and must fail without reaching the
        // drive; the release comes after them, so the outer read is still pending while they run.
        QTimer::singleShot(20, [&] {
            ResponseBuffer inner;
            nestedExchange = link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadCounts), inner);
            nestedOpen = link.open(endpoint);
            drives.state->readsAllowed.release();
        });
        QVERIFY(link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
        QVERIFY(!nestedExchange);
        QVERIFY(!nestedOpen);
        // Five commands: the three of the first exchange plus the outer send and read; the nested
        // calls added none.
        QCOMPARE(drives.state->seen().size(), 5);
        QCOMPARE(drives.state->mostRunning.load(), 1);
    }

    void stopEndsTheWait()
    {
        SlowDriveProvider drives;
        QTemporaryDir dir;
        CommLog log(dir.path());
        UsbLink link(&log, drives);
        bool stop = false;
        int checks = 0;
        // The link calls this while an exchange waits; checks counts the calls.
        link.setStopCheck([&] {
            ++checks;
            return stop;
        });
        TerminalEndpoint endpoint{LinkMode::UsbDrive, QString(), 1};
        QVERIFY(link.open(endpoint));

        // stop is set 30 ms into a read that would otherwise wait for good, since no permit has
        // been given.
        QTimer::singleShot(30, [&] { stop = true; });
        QElapsedTimer clock;
        clock.start();
        ResponseBuffer r;
        QVERIFY(!link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
        // Well under a second shows the wait ended on the stop flag.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(checks > 0);
        QCOMPARE(r.length, 0);
        // The read still runs on the drive; when it ends, nothing lands in the buffer.
        QCOMPARE(drives.state->running.load(), 1);
        // Releasing lets the abandoned read end; the three finished requests are probe, send and
        // read. Equality with a fresh buffer's bytes shows the late answer was not copied into r.
        drives.state->readsAllowed.release();
        QVERIFY(waitFinished(*drives.state, 3));
        QVERIFY(r.bytes == ResponseBuffer().bytes);

        // With Stop still on, nothing more goes to the drive and nothing is logged.
        const auto logged = [&] {
            QFile f(log.filePathFor(QDate::currentDate()));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The log as it stands after the first exchange; an exchange made while stop is still set
        // must add nothing to it or to the drive.
        const QByteArray before = logged();
        QVERIFY(before.contains(" A5 00 00 00 01 48 00 00 F0 4A\r\n"));
        QVERIFY(!link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadCounts), r));
        QCOMPARE(drives.state->seen().size(), 3);
        QCOMPARE(logged(), before);

        // The next command works again.
        stop = false;
        // The permit is given ahead of time and QSemaphore keeps it, so the next read returns at
        // once.
        drives.state->readsAllowed.release();
        QVERIFY(link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
        QVERIFY(r.isSuccessfulReplyTo(Cmd::ReadModel));
        QCOMPARE(drives.state->mostRunning.load(), 1);
    }

    void nextExchangeWaitsForAnAbandonedRequest()
    {
        SlowDriveProvider drives;
        UsbLink link(nullptr, drives);
        bool stop = false;
        link.setStopCheck([&] { return stop; });
        TerminalEndpoint endpoint{LinkMode::UsbDrive, QString(), 1};
        QVERIFY(link.open(endpoint));
        // Stop at 20 ms abandons the read, which still holds the drive.
        QTimer::singleShot(20, [&] { stop = true; });
        ResponseBuffer r;
        QVERIFY(!link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
        stop = false;

        // The abandoned read is still running: the next exchange must not send
        // before it has finished, and the late answer is not taken for its own.
        QTimer::singleShot(50, [&] {
            QCOMPARE(drives.state->seen().size(), 3);
            // At 50 ms the new exchange has not sent yet. Two permits: one ends the abandoned
            // read, the other lets the new read through.
            drives.state->readsAllowed.release(2);
        });
        QVERIFY(link.exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
        // No new probe: the link stayed open, so the second exchange only sends and reads.
        QCOMPARE(drives.state->seen(), (QList<std::uint8_t>{0x87, 0x86, 0x85, 0x86, 0x85}));
        QCOMPARE(drives.state->mostRunning.load(), 1);

        // So does a reopening, after a probe that was stopped.
        drives.state->blockProbe = true;
        // Probes now wait on the semaphore as reads do, so the first open is stopped inside its
        // probe and the second must wait for that probe before sending its own.
        stop = false;
        QTimer::singleShot(20, [&] { stop = true; });
        QVERIFY(!link.open(endpoint));
        stop = false;
        QTimer::singleShot(50, [&] { drives.state->readsAllowed.release(2); });
        QVERIFY(link.open(endpoint));
        // mid(5) skips the five commands of the earlier exchanges.
        QCOMPARE(drives.state->seen().mid(5), (QList<std::uint8_t>{0x87, 0x87}));
        QCOMPARE(drives.state->mostRunning.load(), 1);
    }

    // The link is destroyed while its abandoned read still waits; releasing the read afterwards
    // must let it end, which three finished requests confirm.
    void linkMayGoWhileARequestRuns()
    {
        SlowDriveProvider drives;
        auto link = std::make_unique<UsbLink>(nullptr, drives);
        bool stop = false;
        link->setStopCheck([&] { return stop; });
        TerminalEndpoint endpoint{LinkMode::UsbDrive, QString(), 1};
        QVERIFY(link->open(endpoint));
        QTimer::singleShot(10, [&] { stop = true; });
        ResponseBuffer r;
        QVERIFY(!link->exchange(TerminalFrame::buildRequest(1, Cmd::ReadModel), r));
        link.reset();
        drives.state->readsAllowed.release();
        QVERIFY(waitFinished(*drives.state, 3));
    }

    // The SG_IO adapter: what it asks of the kernel and how it reads the answer.
    void sgIoRequests_data()
    {
        // Rows vary what the fake ioctl returns; only the row with result 0 and SG_INFO_OK
        // succeeds.
        QTest::addColumn<int>("ioctlResult");
        QTest::addColumn<int>("info");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("hostStatus");
        QTest::addColumn<bool>("ok");
        QTest::newRow("success") << 0 << int(SG_INFO_OK) << 0 << 0 << true;
        QTest::newRow("ioctl refused") << -1 << int(SG_INFO_OK) << 0 << 0 << false;
        QTest::newRow("check condition") << 0 << int(SG_INFO_CHECK) << 2 << 0 << false;
        QTest::newRow("host error (time-out)") << 0 << int(SG_INFO_CHECK) << 0 << 3 << false;
    }

    void sgIoRequests()
    {
        QFETCH(int, ioctlResult);
        QFETCH(int, info);
        QFETCH(int, status);
        QFETCH(int, hostStatus);
        QFETCH(bool, ok);
        sg_io_hdr_t seen{};
        QByteArray seenCdb;
        // The fake ioctl stands in for the kernel: it records the header and command block, writes
        // 0xAA into the buffer of an incoming transfer, and sets the row's statuses. It ignores
        // the descriptor -1.
        SgIoDevice device(-1, [&](int, sg_io_hdr *h) {
            seen = *h;
            seenCdb = QByteArray(reinterpret_cast<const char *>(h->cmdp), h->cmd_len);
            if (h->dxfer_direction == SG_DXFER_FROM_DEV)
                static_cast<std::uint8_t *>(h->dxferp)[0] = 0xAA;
            h->info = static_cast<unsigned>(info);
            h->status = static_cast<unsigned char>(status);
            h->host_status = static_cast<unsigned short>(hostStatus);
            return ioctlResult;
        });
        std::uint8_t in[2] = {};
        // The probe reads 2 bytes into in; in[0] becoming 0xAA shows the header pointed at this
        // buffer.
        QCOMPARE(device.execute(UsbLink::probeCommand(), ScsiDevice::Direction::In, in, 2), ok);
        // 'S' is the interface id that SG_IO headers carry.
        QCOMPARE(seen.interface_id, int('S'));
        QCOMPARE(seenCdb, bytes("87 00 00 00 00 02 00 02 00 00"));
        QCOMPARE(seen.dxfer_direction, SG_DXFER_FROM_DEV);
        QCOMPARE(seen.dxfer_len, 2u);
        QCOMPARE(seen.timeout, SgIoDevice::TimeoutMs);
        QCOMPARE(in[0], std::uint8_t(0xAA));

        QByteArray frame = TerminalFrame::buildRequest(1, Cmd::ReadModel);
        // Out maps to SG_DXFER_TO_DEV, with the 10-byte request frame as the data.
        device.execute(UsbLink::sendCommand(10), ScsiDevice::Direction::Out,
                       reinterpret_cast<std::uint8_t *>(frame.data()), 10);
        QCOMPARE(seen.dxfer_direction, SG_DXFER_TO_DEV);
        QCOMPARE(seen.dxfer_len, 10u);
    }

    // Only srN entries are listed, sorted by number so sr2 comes before sr10; sda and loop0 are
    // left out. A folder that does not exist gives an empty list.
    void cdromDrivesInTheSystemsOrder()
    {
        QTemporaryDir sys;
        for (const char *name : {"sr10", "sda", "sr2", "sr0", "loop0"})
            QVERIFY(QDir(sys.path()).mkdir(QString::fromLatin1(name)));
        QCOMPARE(listCdromDrives(sys.path(), QStringLiteral("/dev")),
                 (QStringList{"/dev/sr0", "/dev/sr2", "/dev/sr10"}));
        QVERIFY(listCdromDrives(sys.filePath("missing")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUsbLink)
#include "test_usb_link.moc"
