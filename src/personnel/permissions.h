#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace velora {

class TDM;

// The terminal numbers of a person's UserPower rows, ordered by ClientNumber.
QStringList PersonTerminalNumbers(const TDM &dm, const QString &userid, QString *error = nullptr);

// "设置权限": each person is enrolled on exactly these terminals afterwards
// (UserPower rows with PowerFlag 0). Each person changes whole or not at all.
bool SetPermissions(const TDM &dm, const QStringList &userids, const QStringList &terminalNumbers,
                    QString *error = nullptr);

// Adds the terminals a person is not yet enrolled on (PowerFlag 0), or
// removes these terminals from the persons, leaving their other terminals.
bool GrantTerminals(const TDM &dm, const QStringList &userids, const QStringList &terminalNumbers,
                    QString *error = nullptr);
bool RevokeTerminals(const TDM &dm, const QStringList &userids, const QStringList &terminalNumbers,
                     QString *error = nullptr);

// Whether a person number is in Userinfo.
bool PersonExists(const TDM &dm, const QString &userid);

// "复制功能权限": every target but the source takes the source's Groupid,
// UserFlag and UserPower rows (with their PowerFlag). progress is called after
// each target (the source too) with the number done, and may pump events.
enum class CopyResult { Done, NoSuchSource, Failed };
CopyResult CopyPermissions(const TDM &dm, const QString &sourceId, const QStringList &targetIds,
                           const std::function<void(int done)> &progress = {}, QString *error = nullptr);

// The tree of the permission dialog: five device groups, each with its
// terminals, and their ticks. Ticking follows the operator's expectations of a
// tree of groups: a group ticks or unticks all its terminals; a ticked terminal
// ticks its group; the group is unticked with its last ticked terminal.
class PermissionTicks {
public:
    static constexpr int GroupCount = 5;
    struct Terminal {
        QString number;
        QString name;
        bool ticked = false;
    };
    struct Group {
        bool ticked = false;
        QList<Terminal> terminals;
    };

    // Every registered terminal under the group of its Floorid, by terminal number.
    static PermissionTicks load(const TDM &dm, QString *error = nullptr);

    void addTerminal(int group, const QString &number, const QString &name);
    const Group &group(int g) const { return m_groups[g]; }

    // A click on a tick box or Space on the node.
    void toggleGroup(int g);
    void toggleTerminal(int g, int t);
    // The ticks of a person's terminals (the first terminal of each number).
    void tickNumbers(const QStringList &numbers);
    // The numbers of all ticked terminals, group by group.
    QStringList tickedNumbers() const;

private:
    void setTerminal(int g, int t, bool ticked);
    Group m_groups[GroupCount];
};

} // namespace velora
