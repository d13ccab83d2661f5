#include "app/core/real_time_monitor.h"
#include "text/messages.h"

#include "app/core/station.h"
#include "text/lang_text.h"
#include "text/resources.h"
#include "link/command_codes.h"
#include "session/batch_run.h"
#include "session/operator_surface.h"
#include "records/att_flag.h"
#include "records/record_batches.h"
#include "records/record_download.h"
#include "records/record_store.h"
#include "records/record_workers.h"
#include "store/device_family.h"

#include <QFile>
#include <QSqlQuery>

#include <map>

namespace velora {

namespace {
constexpr int kTickReadTimeoutMs = 3000;
// Worker threads for network terminals: enough that a few silent terminals,
// each holding its worker for the read time-out, leave the others on time.
constexpr int kMaxPollThreads = 16;

// After the read of a terminal's records: command 0x2F where the model has it,
// and the list's icon by its answer.
void markByStatusPoll(TerminalSession &s)
{
    if (!ModelHasCapability(s.current.model, CapStatusQuery))
        return;
    switch (PollStatus(s)) {
    case 0:
        s.list().markReachable(s.current.row, false);
        break;
    case 1:
        s.list().markReachable(s.current.row, true);
        break;
    default:
        s.list().markReachable(s.current.row, true);
        s.list().setIcon(s.current.row, TerminalRow::ReachableWithStatus);
        break;
    }
}

// One poll as a quiet batch step does it, on a worker's session: open, model
// and firmware, the new records, the mark, the status poll, close.
void pollTerminal(TerminalSession &s, RecordStore &store, bool autoDelRec)
{
    TerminalList &list = s.list();
    const int row = s.current.row;
    if (!s.open() || !PrepareRecordRead(s)) {
        list.markReachable(row, false);
        s.close();
        return;
    }
    const bool ok = ReadTerminalRecords(s, store, RecordRead::New, autoDelRec);
    list.markReachable(row, ok || s.stopAsked());
    markByStatusPoll(s);
    s.close();
}
} // namespace

int PollStatus(TerminalSession &session)
{
    ResponseBuffer r;
    if (!session.request(Cmd::PollStatus, {}, r) || !r.isSuccessfulReplyTo(Cmd::PollStatus) || r.dataLength() < 1)
        return 0;
    return (r.data()[0] & 1) ? 2 : 1;
}

RealTimeMonitor::RealTimeMonitor(Station &station, RecordStore &store)
    : m_station(station), m_store(store), m_context(std::make_unique<QObject>())
{
    m_store.setMonitoringHook([this](const StoredRecord &record, int asked) {
        const TerminalSession::Current &terminal = m_station.session.current;
        stored(record, asked, {terminal.numberText, QString::number(terminal.terminalId), terminal.name});
    });
}

RealTimeMonitor::~RealTimeMonitor()
{
    m_store.setMonitoringHook({});
    // The workers end their polls before the next page; what they stored stays.
    m_workers.reset();
    m_station.session.setBackgroundJobs(0);
}

bool RealTimeMonitor::isOn() const
{
    return m_station.session.monitoring;
}

bool RealTimeMonitor::start()
{
    return start(m_station.clock.now());
}

bool RealTimeMonitor::start(const QDateTime &now)
{
    TerminalSession &session = m_station.session;
    if (session.commandRunning()) {
        session.surface().infoLog(MessageText(Msg::OtherOperationRunning));
        return false;
    }
    m_counters = Counters{};
    m_counters.start = now;
    m_reachable.clear();
    // Polls of an earlier run that are still on their way keep their turns.
    for (auto turn = m_turns.begin(); turn != m_turns.end(); ++turn)
        turn->dueMs = 0;
    if (m_workers)
        m_workers->resume();
    QSqlQuery q = m_station.tdm.run(QStringLiteral("select count(*) as Usercount from Userinfo"));
    if (q.next())
        m_counters.persons = q.value(0).toInt();
    session.monitoring = true;
    return true;
}

void RealTimeMonitor::stop()
{
    stop(m_station.clock.now());
}

void RealTimeMonitor::stop(const QDateTime &now)
{
    if (!m_station.session.monitoring)
        return;
    m_station.session.monitoring = false;
    m_counters.end = now;
    // Polls on their way end before their next page; nothing is marked read
    // for what they did not finish.
    if (m_workers)
        m_workers->stopAll();
}

void RealTimeMonitor::tick()
{
    TerminalSession &session = m_station.session;
    // A command that holds the station (a batch, or one terminal's command
    // waiting for its answer) keeps it; the turns come again meanwhile.
    if (!session.monitoring || session.commandRunning())
        return;
    const qint64 nowMs = m_station.clock.monotonicMs();
    TerminalList &list = m_station.list;
    QList<int> here;
    std::map<QString, QList<int>> onPorts;  // RS485 terminals due, by port
    bool usbSerialWaits = false;
    for (int row : list.tickedRows()) {
        const TerminalRow &terminal = list.row(row);
        const Turn &turn = m_turns[terminal.clientNumber];
        if (turn.inFlight || nowMs < turn.dueMs)
            continue;
        if (terminal.onNetwork()) {
            pollOnWorker(row);
        } else if (terminal.linkMode == QLatin1String("2")) {
            // One poll at a time per port: the others of a busy port wait for the next tick.
            const QString port = terminal.address.trimmed();
            if (!m_portsInFlight.contains(port))
                onPorts[port] << row;
        } else if (terminal.linkMode == QLatin1String("0") && !m_portsInFlight.isEmpty()) {
            // A USB-serial terminal is looked for on every port: not while an
            // RS485 poll holds one, and no new one starts until it has had its turn.
            usbSerialWaits = true;
        } else {
            here << row;
        }
    }
    if (!here.isEmpty())
        pollHere(here);
    if (usbSerialWaits)
        return;
    for (const auto &[port, rows] : onPorts)
        pollPortOnWorker(port, rows);
}

void RealTimeMonitor::setInFlight(int count)
{
    m_inFlight = count;
    m_station.session.setBackgroundJobs(count);
}

RecordWorkers &RealTimeMonitor::workers()
{
    if (!m_workers) {
        m_workers = std::make_unique<RecordWorkers>(m_station.recordWorkerSetup(), kMaxPollThreads,
                                                    m_station.session.surface());
    }
    return *m_workers;
}

void RealTimeMonitor::pollSelected(TerminalSession &s, RecordStore *store, const QString &storeError, bool autoDelRec)
{
    if (!store) {
        s.log(MessageText(Msg::ReadRecordsFailed));
        s.log(storeError);
        s.list().markReachable(s.current.row, false);
        return;
    }
    QObject *context = m_context.get();
    const Source source{s.current.numberText, QString::number(s.current.terminalId), s.current.name};
    store->setMonitoringHook([this, context, source](const StoredRecord &record, int asked) {
        QMetaObject::invokeMethod(
            context, [this, record, asked, source] { stored(record, asked, source); }, Qt::QueuedConnection);
    });
    pollTerminal(s, *store, autoDelRec);
    store->setMonitoringHook({});
}

void RealTimeMonitor::pollOnWorker(int row)
{
    const TerminalRow &terminal = m_station.list.row(row);
    const QString number = terminal.clientNumber;
    m_turns[number].inFlight = true;
    setInFlight(m_inFlight + 1);
    QObject *context = m_context.get();
    const bool autoDelRec = m_station.settings.AutoDelRec;
    // On the worker's thread: `this` is used only by what is posted back, and
    // by pollSelected, which reads nothing of this thread's.
    workers().submit(terminal, [this, context, number, autoDelRec](TerminalSession &s, RecordStore *store,
                                                                   const QString &storeError) {
        s.monitoring = true;
        s.setReadTimeoutOverride(kTickReadTimeoutMs);
        pollSelected(s, store, storeError, autoDelRec);
        const TerminalRow after = s.list().row(0);
        QMetaObject::invokeMethod(
            context, [this, number, after] { polledOnWorker(number, after); }, Qt::QueuedConnection);
    });
}

void RealTimeMonitor::pollPortOnWorker(const QString &port, const QList<int> &rows)
{
    QList<TerminalRow> terminals;
    QStringList numbers;
    for (int row : rows) {
        terminals << m_station.list.row(row);
        numbers << terminals.last().clientNumber;
        m_turns[numbers.last()].inFlight = true;
    }
    m_portsInFlight.insert(port);
    setInFlight(m_inFlight + static_cast<int>(rows.size()));
    QObject *context = m_context.get();
    const bool autoDelRec = m_station.settings.AutoDelRec;
    // The port's terminals one after the other on one worker; each one's end
    // is posted as it comes, the port's after the last.
    workers().submit(terminals, [this, context, numbers, port, autoDelRec](TerminalSession &s, RecordStore *store,
                                                                          const QString &storeError) {
        s.monitoring = true;
        s.setReadTimeoutOverride(kTickReadTimeoutMs);
        for (int i = 0; i < numbers.size(); ++i) {
            s.select(i);
            // After Stop the rest are not polled; their turns still end.
            if (!s.stopAsked())
                pollSelected(s, store, storeError, autoDelRec);
            const TerminalRow after = s.list().row(i);
            const QString number = numbers[i];
            QMetaObject::invokeMethod(
                context, [this, number, after] { polledOnWorker(number, after); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            context, [this, port] { m_portsInFlight.remove(port); }, Qt::QueuedConnection);
    });
}

void RealTimeMonitor::polledOnWorker(const QString &number, const TerminalRow &after)
{
    Turn &turn = m_turns[number];
    turn.inFlight = false;
    turn.dueMs = m_station.clock.monotonicMs() + PollEveryMs;
    setInFlight(m_inFlight - 1);
    TerminalList &list = m_station.list;
    const int row = list.learnFrom(after);
    if (row < 0)
        return;
    if (after.icon == TerminalRow::ReachableWithStatus)
        list.setIcon(row, after.icon);
    // Told also when monitoring ended meanwhile: the poll did find it so.
    tellReachability(row);
}

void RealTimeMonitor::pollHere(const QList<int> &rows)
{
    TerminalSession &session = m_station.session;
    session.setReadTimeoutOverride(kTickReadTimeoutMs);
    {
        BatchPlan plan = ReadNewRecordsBatch(m_store, m_station.settings.AutoDelRec);
        plan.askConfirmation = false;
        plan.quiet = true;
        plan.startText = MessageText(Msg::ReadingRecords);
        plan.besideBackgroundJobs = true;
        plan.rows = rows;
        plan.afterStep = [](TerminalSession &s, bool) { markByStatusPoll(s); };
        BatchRun(session, plan);
    }
    session.setReadTimeoutOverride(0);
    const qint64 dueMs = m_station.clock.monotonicMs() + PollEveryMs;
    for (int row : rows) {
        if (row >= m_station.list.rowCount())
            continue;
        m_turns[m_station.list.row(row).clientNumber].dueMs = dueMs;
        tellReachability(row);
    }
}

// The polls themselves are quiet, but a terminal that stops answering, or
// answers again, gets one line each time that changes (and one at its first
// poll when it cannot be reached).
void RealTimeMonitor::tellReachability(int row)
{
    const TerminalRow &r = m_station.list.row(row);
    const bool reachable = r.connected == QLatin1String("1");
    const auto known = m_reachable.constFind(r.clientNumber);
    if (known == m_reachable.constEnd() ? !reachable : *known != reachable)
        m_station.session.surface().infoLog(r.caption() + MessageText(reachable ? Msg::TerminalBack : Msg::CannotConnect));
    m_reachable.insert(r.clientNumber, reachable);
}

void RealTimeMonitor::stored(const StoredRecord &stored, int asked, const Source &source)
{
    const QString personId = QString::number(stored.record.personId);
    QSqlQuery q = m_station.tdm.run(
        QStringLiteral("SELECT Userinfo.Userid, Userinfo.Name, Userinfo.Deptid, Userinfo.Duty, Userinfo.IDCard, "
                       "Userinfo.Cardnum, Userinfo.Picture, Dept.DeptName "
                       "FROM Userinfo LEFT JOIN Dept ON Userinfo.Deptid=Dept.Deptid where Userid=?"),
        {personId});
    QString name, dept, duty;
    QByteArray picture;
    if (q.next()) {
        name = q.value(1).toString();
        duty = q.value(3).toString();
        picture = q.value(6).toByteArray();
        dept = q.value(7).toString();
    }
    const int status = stored.status;
    const StatusEntry *entry = m_station.statusCache.find(status);
    QVariantMap row;
    row.insert(QStringLiteral("Ucode"), personId);
    row.insert(QStringLiteral("Uname"), name);
    row.insert(QStringLiteral("Udept"), dept);
    row.insert(QStringLiteral("Uduty"), duty);
    row.insert(QStringLiteral("Udate"), stored.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    row.insert(QStringLiteral("UStatusChar"), entry ? entry->StatusChar : QString());
    row.insert(QStringLiteral("UStatusText"), m_station.statusCache.description(status));
    row.insert(QStringLiteral("UAttFlag"), int(stored.record.attFlag));
    row.insert(QStringLiteral("UAttFlagName"), AttFlagName(stored.record.attFlag));
    row.insert(QStringLiteral("UWorktype"), int(stored.record.workCode));
    row.insert(QStringLiteral("Sensorid"), source.number);
    row.insert(QStringLiteral("SensorNumber"), source.terminalId);
    row.insert(QStringLiteral("SensorName"), source.name);
    if (m_station.tdm.MemRecord().append(row) < 0)
        return;
    if (recorded)
        recorded(row);
    if (status == 0)
        ++m_counters.in;
    else if (status == 1)
        ++m_counters.out;
    else
        ++m_counters.other;
    if (asked >= AnnounceBelow || !announce)
        return;

    Announcement a;
    a.personId = personId;
    a.name = name;
    a.department = dept;
    a.duty = duty;
    a.popupText = QStringList{ResourceText(Res::StaffId) + personId,
                              ResourceText(Res::StaffName) + name,
                              ResourceText(Res::StaffDept) + dept,
                              ResourceText(Res::StaffDuty) + duty,
                              MessageText(Msg::PopupStatus) + m_station.statusCache.description(status) + QLatin1Char(' ') +
                                  stored.time.toString(QStringLiteral("HH:mm:ss"))}
                      .join(QStringLiteral("\r\n"));
    // The photo goes through a file, as the popup takes pictures from files.
    const QString temp = m_station.appDir.filePath(QStringLiteral("TempPic.bmp"));
    if (!picture.isEmpty()) {
        QFile file(temp);
        if (file.open(QIODevice::WriteOnly) && file.write(picture) == picture.size())
            a.picturePath = temp;
    } else if (QFile::exists(m_station.appDir.filePath(QStringLiteral("NoPhoto.bmp")))) {
        a.picturePath = m_station.appDir.filePath(QStringLiteral("NoPhoto.bmp"));
    }
    if (m_station.settings.EnableTTS)
        a.voiceText = dept + QLatin1Char(' ') + name;
    announce(a);
    QFile::remove(temp);
}

} // namespace velora
