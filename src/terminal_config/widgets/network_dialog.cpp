/*
 * Builds the network-settings dialog from the values last read: five text fields and a work-mode
 * combo, each greyed out until its check box is ticked. edit() gathers only the ticked fields into
 * a NetworkEdit. confirm passes that, together with the read settings, to WriteNetworkCommand.
 * Depending on the result, it closes the dialog, focuses the field reported invalid, or stays
 * open.
 */
#include "terminal_config/widgets/network_dialog.h"

#include "text/lang_text.h"
#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {
const QStringList kWorkModes{QStringLiteral("服务器"), QStringLiteral("客户端")};
} // namespace

NetworkDialog::NetworkDialog(TerminalSession &session, int row, const NetworkSettings &read, const TDM *db,
                             QWidget *parent)
    : QDialog(parent), m_session(session), m_row(row), m_read(read), m_db(db)
{
    setObjectName(QStringLiteral("FrmNetinfo"));
    setWindowTitle(QStringLiteral("设置终端网络参数"));
    // Box n enables field n: IP, gateway, mask, MAC, server IP, work mode.
    const QString captions[6] = {QStringLiteral("IP地址："),   QStringLiteral("默认网关："), QStringLiteral("子网掩码："),
                                 QStringLiteral("MAC 地址："), QStringLiteral("服务器IP："), QStringLiteral("工作方式：")};
    // Entry i goes with box i and edit i. The sixth box has no text and drives the combo instead.
    const QString texts[5] = {FormatIpv4(read.ip), FormatIpv4(read.gateway), FormatIpv4(read.mask), FormatMac(read.mac),
                              FormatIpv4(read.serverIp)};
    auto *grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        m_boxes[i] = new QCheckBox(captions[i], this);
        m_boxes[i]->setObjectName(QStringLiteral("CB%1").arg(i + 1));
        grid->addWidget(m_boxes[i], i, 0);
    }
    for (int i = 0; i < 5; ++i) {
        m_edits[i] = new QLineEdit(texts[i], this);
        m_edits[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        // Index 3 is the MAC: 17 characters fit six hex pairs with five separators. 15 fit a
        // dotted address such as 255.255.255.255.
        m_edits[i]->setMaxLength(i == 3 ? 17 : 15);
        m_edits[i]->setEnabled(false);
        m_edits[i]->setMinimumWidth(170);
        grid->addWidget(m_edits[i], i, 1);
        // Each field starts disabled and follows its box, so an unticked field cannot be edited.
        connect(m_boxes[i], &QCheckBox::toggled, m_edits[i], &QWidget::setEnabled);
    }
    QLineEdit *mac = m_edits[3];
    // Upper-cases the MAC as it is typed. textEdited fires only on user edits, so the setText here
    // does not retrigger the handler, and the cursor goes back to where it was.
    connect(mac, &QLineEdit::textEdited, this, [mac](const QString &text) {
        const int at = mac->cursorPosition();
        mac->setText(text.toUpper());
        mac->setCursorPosition(at);
    });
    m_workMode = new QComboBox(this);
    m_workMode->setObjectName(QStringLiteral("CB6_Flag"));
    m_workMode->addItems(LangItems(QStringLiteral("FrmNetinfo"), QStringLiteral("CB6_Flag"), kWorkModes));
    // A work mode beyond the list leaves no item chosen instead of using an index out of range.
    m_workMode->setCurrentIndex(read.workMode < m_workMode->count() ? read.workMode : -1);
    m_workMode->setEnabled(false);
    connect(m_boxes[5], &QCheckBox::toggled, m_workMode, &QWidget::setEnabled);
    grid->addWidget(m_workMode, 5, 1);

    const DialogButtons buttons = MakeDialogButtons(this, QStringLiteral("确定(&O)"), QStringLiteral("取消(&C)"),
                                                    QStringLiteral("S_OK"), QStringLiteral("S_Exit"));
    m_ok = buttons.ok;
    connect(m_ok, &QPushButton::clicked, this, &NetworkDialog::confirm);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons.row);
}

void NetworkDialog::showEvent(QShowEvent *event)
{
    LocalizeForm(this);
    QDialog::showEvent(event);
}

NetworkEdit NetworkDialog::edit() const
{
    NetworkEdit e;
    // Fields whose boxes are not ticked stay unset in the NetworkEdit.
    std::optional<QString> *fields[5] = {&e.ip, &e.gateway, &e.mask, &e.mac, &e.serverIp};
    for (int i = 0; i < 5; ++i)
        if (m_boxes[i]->isChecked())
            *fields[i] = m_edits[i]->text();
    if (m_boxes[5]->isChecked())
        e.workMode = std::max(0, m_workMode->currentIndex());
    return e;
}

void NetworkDialog::confirm()
{
    // OK stays disabled during the write so that a second click cannot send again.
    m_ok->setEnabled(false);
    NetworkField invalid = NetworkField::Ip;
    switch (WriteNetworkCommand(m_session, m_row, m_read, edit(), m_db, &invalid)) {
    case NetworkWrite::NothingTicked:
    case NetworkWrite::Written:
        accept();
        return;
    case NetworkWrite::Invalid:
        // The fields are checked in the order of Edit1 to Edit5.
        ShowNotice(this, MessageText(InvalidFieldMessage(invalid)));
        // The NetworkField value is used directly as the index into m_edits.
        m_edits[static_cast<int>(invalid)]->setFocus();
        m_ok->setEnabled(true);
        return;
    case NetworkWrite::NotOpened:
        m_ok->setEnabled(true);
        return;
    case NetworkWrite::Failed:
        // Only cancelling is left: the terminal may hold half of what was sent.
        return;
    }
}

} // namespace velora
