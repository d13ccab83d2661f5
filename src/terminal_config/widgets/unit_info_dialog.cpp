/*
 * Shows eight read-only fields of unit information, filled by ReadUnitInfo over the session: once
 * after the first show and again whenever S_Get is clicked. The field order is fixed by the
 * parallel captions, edit and value arrays, so field(n) returns the text of entry n-1. Rows are
 * disabled by deviceFamily: the card row for 0 and 1, the fingerprint row for 4 and 7.
 */
#include "terminal_config/widgets/unit_info_dialog.h"

#include "terminal_config/unit_info.h"
#include "ui/localize_form.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velora {

UnitInfoDialog::UnitInfoDialog(TerminalSession &session, int deviceFamily, QWidget *parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("FrmUnitInfo"));
    setWindowTitle(QStringLiteral("终端信息"));
    // Index i is the field readInfo fills into m_edits[i]; entries 1 and 3 are the rows the family
    // checks below disable.
    const QString captions[8] = {QStringLiteral("员工数："),   QStringLiteral("指纹数："),   QStringLiteral("密码数："),
                                 QStringLiteral("卡数："),     QStringLiteral("新记录数："), QStringLiteral("总记录数："),
                                 QStringLiteral("固件版本："), QStringLiteral("设备序列号：")};
    auto *form = new QFormLayout;
    for (int i = 0; i < 8; ++i) {
        m_edits[i] = new QLineEdit(this);
        m_edits[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        m_edits[i]->setReadOnly(true);
        m_edits[i]->setMinimumWidth(180);
        m_labels[i] = new QLabel(captions[i], this);
        m_labels[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        m_labels[i]->setBuddy(m_edits[i]);
        form->addRow(m_labels[i], m_edits[i]);
    }
    // Families without cards, and families without fingerprints.
    if (deviceFamily == 0 || deviceFamily == 1) {
        m_labels[3]->setEnabled(false);
        m_edits[3]->setEnabled(false);
    }
    if (deviceFamily == 4 || deviceFamily == 7) {
        m_labels[1]->setEnabled(false);
        m_edits[1]->setEnabled(false);
    }
    m_get = new QPushButton(QStringLiteral("获取(&O)"), this);
    m_get->setObjectName(QStringLiteral("S_Get"));
    auto *close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("S_Exit"));
    connect(m_get, &QPushButton::clicked, this, &UnitInfoDialog::readInfo);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_get);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

// number is 1-based, as in the object names Edit1 to Edit8.
QString UnitInfoDialog::field(int number) const
{
    return m_edits[number - 1]->text();
}

void UnitInfoDialog::showEvent(QShowEvent *event)
{
    // The first read is queued with a zero-delay timer so it starts after this show has been
    // handled; m_shownOnce keeps later shows from reading again.
    QDialog::showEvent(event);
    LocalizeForm(this);
    if (!m_shownOnce) {
        m_shownOnce = true;
        QTimer::singleShot(0, this, &UnitInfoDialog::readInfo);
    }
}

void UnitInfoDialog::readInfo()
{
    m_get->setEnabled(false);
    // Fields are cleared first so older values are not left showing; whatever info holds after
    // ReadUnitInfo is then shown.
    for (QLineEdit *e : m_edits)
        e->clear();
    UnitInfo info;
    ReadUnitInfo(m_session, &info);
    const QString values[8] = {info.persons,    info.fingerprints, info.passwords, info.cards,
                               info.newRecords, info.allRecords,   info.firmware,  info.serial};
    for (int i = 0; i < 8; ++i)
        m_edits[i]->setText(values[i]);
    m_get->setEnabled(true);
}

} // namespace velora
