/*
 * Builds the basic parameters dialog from a copy of BaseParameters: four digit-only fields for the
 * serial and network time-outs, the network port and the number of terminals read at once, plus
 * three check boxes. Nothing changes until confirm. confirm parses the fields through
 * BaseParameters, stops at the first parse error, copies the check boxes and calls the store
 * function. The dialog stays open only on a parse error and closes whether or not storing
 * succeeded.
 */
#include "store/widgets/base_parameters_dialog.h"

#include "text/messages.h"
#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace velora {

namespace {
// The validator lets through at most digits characters, all digits. With 2, a third digit or a
// minus sign is refused while typing, so range checks are left to BaseParameters.
QLineEdit *numberField(const char *name, int digits, const QString &value, QWidget *parent)
{
    auto *e = new QLineEdit(value, parent);
    e->setObjectName(QString::fromLatin1(name));
    // Digits only, as many as the field holds; backspace works as always.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), e));
    e->setMaxLength(digits);
    e->setMaximumWidth(90);
    return e;
}

QLabel *label(const char *name, const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setBuddy(buddy);
    return l;
}
} // namespace

BaseParametersDialog::BaseParametersDialog(const BaseParameters &current, Store store, QWidget *parent)
    : QDialog(parent), m_current(current), m_store(std::move(store))
{
    setObjectName(QStringLiteral("FrmBaseSet"));
    setWindowTitle(QStringLiteral("基本参数设置"));
    // A stored value longer than the field (a hand-edited file) is shown as it is.
    m_com = numberField("E_ComOut", 2, QString::number(current.comRespTimeout), this);
    m_net = numberField("E_NetOut", 2, QString::number(current.netRespTimeout), this);
    m_port = numberField("E_Port", 5, QString::number(current.netPort), this);
    m_terminalsAtOnce = numberField("E_TerminalsAtOnce", 2, QString::number(current.terminalsAtOnce), this);

    auto *fields = new QFormLayout;
    fields->addRow(label("Label1", QStringLiteral("串口通讯超时时间(1-10)秒："), m_com, this), m_com);
    fields->addRow(label("Label2", QStringLiteral("网络通讯超时时间(1-20)秒："), m_net, this), m_net);
    fields->addRow(label("Label3", QStringLiteral("网络通讯端口："), m_port, this), m_port);
    fields->addRow(label("Label4", QStringLiteral("下载记录时同时通讯的考勤机数(1-64)："), m_terminalsAtOnce, this),
                   m_terminalsAtOnce);

    // The three arrays are indexed alike, and their order fixes what m_switches[0..2] mean in the
    // accessors and in confirm.
    const char *names[3] = {"CB1", "CB2", "CB3"};
    const QString captions[3] = {QStringLiteral("通讯失败时，自动退出当前通讯操作"),
                                 QStringLiteral("实时监控时，语音提示\"部门 姓名\""),
                                 QStringLiteral("下载记录完成后自动清除")};
    const bool values[3] = {current.autoDisconnect, current.enableTTS, current.autoDelRec};
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    for (int i = 0; i < 3; ++i) {
        m_switches[i] = new QCheckBox(captions[i], this);
        m_switches[i]->setObjectName(QString::fromLatin1(names[i]));
        m_switches[i]->setChecked(values[i]);
        layout->addWidget(m_switches[i]);
    }
    const DialogButtons footer = MakeDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"));
    connect(footer.ok, &QPushButton::clicked, this, &BaseParametersDialog::confirm);
    layout->addLayout(footer.row);
}

// LocalizeForm runs on every show, before the base handler, so the texts follow a language changed
// while the dialog was hidden.
void BaseParametersDialog::showEvent(QShowEvent *event)
{
    LocalizeForm(this);
    QDialog::showEvent(event);
}

void BaseParametersDialog::confirm()
{
    // Starts from the current values so that anything this dialog does not show is stored
    // unchanged.
    BaseParameters wanted = m_current;
    QString error;
    // Any error from readFields puts the focus on the port field, whichever of the three values it
    // concerned.
    if (!wanted.readFields(m_com->text(), m_net->text(), m_port->text(), &error)) {
        ShowNotice(this, error);
        m_port->setFocus();
        return;
    }
    if (!wanted.readTerminalsAtOnce(m_terminalsAtOnce->text(), &error)) {
        ShowNotice(this, error);
        m_terminalsAtOnce->setFocus();
        return;
    }
    wanted.autoDisconnect = m_switches[0]->isChecked();
    wanted.enableTTS = m_switches[1]->isChecked();
    wanted.autoDelRec = m_switches[2]->isChecked();
    // Without a store function nothing is written, yet the saved message still appears.
    if (m_store && !m_store(wanted, &error)) {
        // The station already works with the new values; only the file kept the old ones.
        ShowNotice(this, error);
        accept();
        return;
    }
    ShowNotice(this, MessageText(Msg::BaseParametersSaved));
    accept();
}

} // namespace velora
