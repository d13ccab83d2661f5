/*
 * Load tests for TerminalServer on loopback: a crowd of connections that never speak, or a thread
 * flooding identification frames, runs while a scripted terminal must still be served in time.
 * SilentCrowd forks a child that holds the silent connections, reports through one pipe how many
 * completed, and waits on a second pipe that its destructor closes before reaping the child.
 * FileLimit lowers this process's descriptor limit so the server meets the usual 1,024 files.
 * Station wires a presence record, a server and a NetClientLink in the order their constructors
 * need.
 */
#include "link/command_codes.h"
#include "link/net_client_link.h"
#include "link/terminal_server.h"
#include "scripted_terminal.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace velora;
using velora::test::RecordingPresence;
using velora::test::ScriptedTerminal;
using velora::test::waitUntil;

namespace {

// 1,100 is above the 1,024 open files FileLimit sets, so the server cannot give every silent
// connection a descriptor.
constexpr int kCrowd = 1100;

// Connections that never say a word, kept by a child process so that they do
// not count against this process's descriptors. The child uses plain system
// calls only.
class SilentCrowd {
public:
    // Returns false if either pipe cannot be made, or if the child's count is not read within
    // 60,000 ms.
    bool start(quint16 port, int count)
    {
        if (::pipe(m_ready) != 0 || ::pipe(m_quit) != 0)
            return false;
        // runChild never returns, so the lines after this run only in the parent, which closes the
        // pipe ends it does not use.
        m_pid = ::fork();
        if (m_pid == 0)
            runChild(port, count);
        ::close(m_ready[1]);
        ::close(m_quit[0]);
        // The child writes one int, its count of finished connects, to the read end polled here.
        pollfd p{m_ready[0], POLLIN, 0};
        int connected = 0;
        if (::poll(&p, 1, 60000) != 1 || ::read(m_ready[0], &connected, sizeof connected) != sizeof connected)
            return false;
        m_connected = connected;
        return true;
    }
    int connected() const { return m_connected; }

    // Nothing to tear down while m_pid is still -1. Closing the write end of m_quit ends the
    // child's blocking read, after which waitpid reaps it.
    ~SilentCrowd()
    {
        if (m_pid <= 0)
            return;
        ::close(m_quit[1]);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_ready[0]);
    }

private:
    // Runs in the child only. The child's read on m_quit returns only once every write end is
    // closed, so it closes its own and leaves the parent's as the last. fds is static, and count
    // is capped at its 4096 entries.
    [[noreturn]] void runChild(quint16 port, int count)
    {
        static pollfd fds[4096];
        ::close(m_ready[0]);
        ::close(m_quit[1]);
        // The soft limit inherited from the parent may be the lowered 1,024; raising it to the
        // hard limit lets the child hold kCrowd sockets.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int opened = 0;
        // Non-blocking connects return at once and finish in the background; a failed socket()
        // stops the loop, so opened may be below count.
        for (; opened < count && opened < 4096; ++opened) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                break;
            ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            fds[opened] = pollfd{fd, POLLOUT, 0};
        }
        // Until every handshake is through (a few seconds at most).
        int connected = 0;
        // At most 200 rounds of a 100 ms poll, about 20 s. Each round recounts from zero: a socket
        // whose poll reported writable, error or hang-up gets events 0, counts as done and is no
        // longer polled.
        for (int round = 0; round < 200 && connected < opened; ++round) {
            ::poll(fds, static_cast<nfds_t>(opened), 100);
            connected = 0;
            for (int i = 0; i < opened; ++i) {
                if (fds[i].revents & (POLLOUT | POLLERR | POLLHUP))
                    fds[i].events = 0;  // done
                connected += fds[i].events == 0;
            }
        }
        ::write(m_ready[1], &connected, sizeof connected);
        // Blocks until the parent closes its end of m_quit; _exit then ends the child without
        // running exit handlers.
        char c;
        ::read(m_quit[0], &c, 1);  // until the test is over
        ::_exit(0);
    }

    pid_t m_pid = -1;
    int m_ready[2] = {-1, -1};
    int m_quit[2] = {-1, -1};
    int m_connected = 0;
};

// Lowers the process's open-file limit for the lifetime of the object.
class FileLimit {
public:
    // The soft limit cannot exceed the hard one, hence std::min; m_saved keeps the old pair for
    // the destructor to restore.
    explicit FileLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min<rlim_t>(soft, m_saved.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

// Members are built in declaration order and this order is needed: server takes the address of
// presence, and link takes timeouts and server, so moving one above what it uses would hand over
// an unbuilt object.
struct Station {
    RecordingPresence presence;
    TerminalServer server{&presence};
    LinkTimeouts timeouts;
    NetClientLink link{nullptr, timeouts, server};

    bool open(std::uint64_t id)
    {
        TerminalEndpoint endpoint{LinkMode::NetClient, QString(), id};
        return link.open(endpoint);
    }
    // True only when the exchange with terminal 7 succeeds and the reply answers the same command.
    bool exchange(std::uint8_t command)
    {
        ResponseBuffer r;
        return link.exchange(TerminalFrame::buildRequest(7, command), r) && r.isSuccessfulReplyTo(command);
    }
};

// Takes the vector by value so sorting leaves the caller's alone; for an even size it returns the
// upper middle, e.g. 300 samples give element 150. The vector must not be empty.
qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

class TestTerminalServerLoad : public QObject {
    Q_OBJECT
private slots:
    // 1,100 connections that never answer the greeting, under the usual limit of
    // 1,024 open files: a real terminal still dials in and is served within 10 s.
    void realTerminalIsServedAmongSilentConnections_data()
    {
        // The first row caps unidentified connections at the server's own limit; the second sets
        // 100,000 so descriptors run out first.
        QTest::addColumn<int>("unidentifiedLimit");
        QTest::newRow("at the limit of unidentified connections") << int(TerminalServer::UnidentifiedLimit);
        QTest::newRow("out of descriptors") << 100000;
    }

    void realTerminalIsServedAmongSilentConnections()
    {
        QFETCH(int, unidentifiedLimit);
        // Set before the server starts, so its listening socket and every accepted connection
        // count against 1,024; the forked child inherits this and raises its own.
        FileLimit limit(1024);
        Station s;
        s.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        s.server.setUnidentifiedLimit(unidentifiedLimit);
        QVERIFY(s.server.start(0));
        // The terminal's socket is made before the crowd arrives and takes the free descriptors.
        const int reserved = ScriptedTerminal::makeSocket();  // made while descriptors are plenty
        QVERIFY(reserved >= 0);

        SilentCrowd crowd;
        QVERIFY(crowd.start(s.server.port(), kCrowd));
        // Up to ten connects may fail; the message prints the real count.
        QVERIFY2(crowd.connected() >= kCrowd - 10, qPrintable(QString::number(crowd.connected())));
        const int held = s.server.connections().size();

        QElapsedTimer served;
        served.start();
        ScriptedTerminal t(7);
        QVERIFY(t.connectTo(s.server.port(), reserved, 10000));
        // Retries the open for up to 10 s while the server works through its backlog.
        QVERIFY(waitUntil([&] { return s.open(7); }, 10000));
        QVERIFY(s.exchange(Cmd::ReadModel));
        const qint64 ms = served.elapsed();
        qInfo("server held %d connections; real terminal served after %lld ms", held, ms);
        QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
        if (unidentifiedLimit == TerminalServer::UnidentifiedLimit)
            QVERIFY(held <= TerminalServer::UnidentifiedLimit);
    }

    // Another connection sending identifications does not slow the exchanges
    // with a real terminal: at a thousand frames a second (the rate that once
    // stalled a download) by no more than half, and as fast as it can send, not
    // to failure.
    void identificationFloodDoesNotSlowExchanges()
    {
        constexpr int kExchanges = 300;
        Station s;
        s.presence.addTerminal(QStringLiteral("7"), QStringLiteral("3"));
        QVERIFY(s.server.start(0));
        ScriptedTerminal t(7);
        QVERIFY(t.connectTo(s.server.port()));
        QVERIFY(waitUntil([&] { return s.open(7); }));
        // Returns the median duration in nanoseconds of kExchanges exchanges, or -1 at the first
        // failed one.
        const auto run = [&] {
            std::vector<qint64> times;
            for (int i = 0; i < kExchanges; ++i) {
                QElapsedTimer e;
                e.start();
                if (!s.exchange(Cmd::ReadModel))
                    return qint64(-1);
                times.push_back(e.nsecsElapsed());
            }
            return median(times);
        };
        // Twenty untimed exchanges first, so start-up costs stay out of the quiet baseline.
        for (int i = 0; i < 20; ++i)
            QVERIFY(s.exchange(Cmd::ReadModel));
        const qint64 quiet = run();
        QVERIFY(quiet > 0);

        // Opens a second raw connection, floods it from a thread while run() measures, then
        // returns that median (or -1 when the connection fails) and stores the bytes sent in
        // *bytes.
        const auto flooded = [&](bool paced, qint64 *bytes) {
            const int fd = ScriptedTerminal::makeSocket();
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(s.server.port());
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
                return qint64(-1);
            std::atomic<bool> stop{false};
            std::atomic<qint64> sent{0};
            std::thread flooder([&] {
                const QByteArray frame = TerminalFrame::buildResponse(9, 0xB8, 0, QByteArray(6, '\0'));
                QByteArray burst;
                while (burst.size() < 4000)
                    burst += frame;
                // Paced sends one frame and sleeps 1 ms, about a thousand a second; unpaced
                // repeats the frame to at least 4,000 bytes per send and never sleeps.
                const QByteArray &unit = paced ? frame : burst;
                while (!stop) {
                    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; an error or
                    // zero ends the thread.
                    const auto n = ::send(fd, unit.constData(), static_cast<size_t>(unit.size()), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += n;
                    if (paced)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            // Measuring starts only once the flood is under way: above 2,000 bytes paced or
            // 1,000,000 bytes unpaced, waiting at most 10 s.
            waitUntil([&] { return sent > (paced ? 2000 : 1000000); }, 10000);
            const qint64 median = run();
            // shutdown wakes a send blocked on a full socket buffer so join cannot hang; the
            // descriptor is closed only after the thread is done with it.
            stop = true;
            ::shutdown(fd, SHUT_RDWR);
            flooder.join();
            ::close(fd);
            *bytes = sent;
            return median;
        };
        qint64 pacedBytes = 0, fullBytes = 0;
        const qint64 paced = flooded(true, &pacedBytes);
        const qint64 full = flooded(false, &fullBytes);
        QVERIFY(paced > 0);
        QVERIFY2(full > 0, "exchanges failed under a flood");
        // Example for the check below: a quiet median of 200,000 ns allows a paced median up to
        // 1,400,000 ns, twice the quiet time plus 1,000,000 ns.
        const double ratio = double(paced) / double(quiet);
        qInfo("median exchange %.3f ms quiet, %.3f ms under a thousand identifications a second (ratio %.2f), "
              "%.3f ms under a flood of %lld bytes",
              quiet / 1e6, paced / 1e6, ratio, full / 1e6, fullBytes);
        // A millisecond of leeway: the quiet exchange takes a fraction of one, below what a busy machine's
        // scheduler promises.
        QVERIFY2(paced <= 2 * quiet + 1000000, qPrintable(QString::number(ratio)));
        // The floods' identifications reached the terminal list once each.
        QCOMPARE(s.presence.count(QStringLiteral("connected")), 3);
    }
};

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestTerminalServerLoad)
#include "test_terminal_server_load.moc"
