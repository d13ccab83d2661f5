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
#include "store/device_family.h"

#include <QFile>
#include <QSqlQuery>

namespace velora {

namespace {
constexpr int kTickReadTimeoutMs = 3000;
} // namespace

int PollStatus(TerminalSession &session)
{
    ResponseBuffer r;
    if (!session.request(Cmd::PollStatus, {}, r) || !r.isSuccessfulReplyTo(Cmd::PollStatus) || r.dataLength() < 1)
        return 0;
    return (r.data()[0] & 1) ? 2 : 1;
}

RealTimeMonitor::RealTimeMonitor(Station &station, RecordStore &store) : m_station(station), m_store(store)
{
    m_store.setMonitoringHook([this](const StoredRecord &record, int asked) { stored(record, asked); });
}

RealTimeMonitor::~RealTimeMonitor()
{
    m_store.setMonitoringHook({});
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
    if (session.busy()) {
        session.surface().infoLog(MessageText(Msg::OtherOperationRunning));
        return false;
    }
    m_counters = Counters{};
    m_counters.start = now;
    m_reachable.clear();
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
}

void RealTimeMonitor::tick()
{
    TerminalSession &session = m_station.session;
    // A command that holds the station (a batch, or one terminal's command
    // waiting for its answer) keeps it; the tick comes again in a few seconds.
    if (session.busy())
        return;
    session.setReadTimeoutOverride(kTickReadTimeoutMs);
    {
        BatchPlan plan = ReadNewRecordsBatch(m_store, m_station.settings.AutoDelRec);
        plan.askConfirmation = false;
        plan.quiet = true;
        plan.startText = MessageText(Msg::ReadingRecords);
        plan.afterStep = [](TerminalSession &s, bool) {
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
        };
        BatchRun(session, plan);
    }
    session.setReadTimeoutOverride(0);
    tellReachability();
}

// The tick itself is quiet, but a terminal that stops answering, or answers
// again, gets one line each time that changes (and one at the first tick when
// it cannot be reached).
void RealTimeMonitor::tellReachability()
{
    TerminalList &list = m_station.list;
    for (int row : list.tickedRows()) {
        const TerminalRow &r = list.row(row);
        const bool reachable = r.connected == QLatin1String("1");
        const auto known = m_reachable.constFind(r.clientNumber);
        if (known == m_reachable.constEnd() ? !reachable : *known != reachable)
            m_station.session.surface().infoLog(r.caption() +
                                                MessageText(reachable ? Msg::TerminalBack : Msg::CannotConnect));
        m_reachable.insert(r.clientNumber, reachable);
    }
}

void RealTimeMonitor::stored(const StoredRecord &stored, int asked)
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
    const TerminalSession::Current &terminal = m_station.session.current;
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
    row.insert(QStringLiteral("Sensorid"), terminal.numberText);
    row.insert(QStringLiteral("SensorNumber"), QString::number(terminal.terminalId));
    row.insert(QStringLiteral("SensorName"), terminal.name);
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
