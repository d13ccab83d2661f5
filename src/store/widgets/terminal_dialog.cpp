/*
 * Builds the add or modify dialog for one terminal, working on a TerminalRegistry it references
 * but does not own. setForm loads a TerminalForm into the widgets and form reads them back. Five
 * radio buttons with ids 0 to 4 pick the link mode, and linkModeChanged enables the address field
 * or the COM list and updates the port note. confirm passes the form to add or modify and turns
 * each Result into a message and a focused field, closing only on Saved or DatabaseError. The
 * station port from setNetPort fills the port note and the address error messages.
 */
#include "store/widgets/terminal_dialog.h"
#include "text/messages.h"

#include "link/network_address.h"

#include "text/lang_text.h"
#include "text/language_state.h"
#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace velora {

namespace {
// Default captions, which localizeItems replaces from the language file; the item index, not the
// text, is what is stored as group and status.
const QStringList kGroups{QStringLiteral("第1组"), QStringLiteral("第2组"), QStringLiteral("第3组"),
                          QStringLiteral("第4组"), QStringLiteral("第5组")};
const QStringList kStatuses{QStringLiteral("实际状态"), QStringLiteral("上班"), QStringLiteral("下班")};

QLabel *label(const char *name, const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setBuddy(buddy);
    return l;
}

QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}
} // namespace

TerminalDialog::TerminalDialog(Mode mode, TerminalRegistry &registry, QWidget *parent)
    : QDialog(parent), m_mode(mode), m_registry(registry)
{
    setObjectName(QStringLiteral("FrmNew"));
    setWindowTitle(QStringLiteral("终端管理"));

    m_number = edit("E_ID", this);
    m_id = edit("E_SID", this);
    m_name = edit("E_Name", this);
    // One validator serves both number and id, allowing up to eight digits, so text with letters
    // is refused.
    const auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), this);
    m_number->setValidator(digits);
    m_id->setValidator(digits);
    m_name->setMaxLength(50);
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("E_Group"));
    m_group->addItems(kGroups);
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("E_ZT"));
    m_status->addItems(kStatuses);
    // In modify mode the number cannot be edited, since modify finds the row by it.
    m_number->setEnabled(mode == Mode::Add);

    m_note = new QLabel(QStringLiteral("(机器号必须和设备中的机器号相同)"), this);
    m_note->setObjectName(QStringLiteral("Label6"));
    m_note->setStyleSheet(QStringLiteral("color: red"));

    auto *fields = new QFormLayout;
    fields->addRow(label("Label1", QStringLiteral("编号"), m_number, this), m_number);
    fields->addRow(label("Label2", QStringLiteral("机器号"), m_id, this), m_id);
    fields->addRow(QString(), m_note);
    fields->addRow(label("Label3", QStringLiteral("机器名称"), m_name, this), m_name);
    fields->addRow(label("Label4", QStringLiteral("设备组"), m_group, this), m_group);
    fields->addRow(label("Label5", QStringLiteral("考勤状态"), m_status, this), m_status);

    auto *linkBox = new QGroupBox(QStringLiteral("连接方式"), this);
    linkBox->setObjectName(QStringLiteral("GroupBox1"));
    auto *linkLayout = new QFormLayout(linkBox);
    auto *buttons = new QButtonGroup(this);
    const char *names[5] = {"RB1", "RB2", "RB3", "RB4", "RB5"};
    const QString captions[5] = {QStringLiteral("USB(有驱)"), QStringLiteral("网络"), QStringLiteral("RS485"),
                                 QStringLiteral("USB(无驱)"), QStringLiteral("网络（客户端）")};
    m_ip = edit("E_IP", linkBox);
    m_ip->setPlaceholderText(QStringLiteral("192.168.1.20"));
    m_portNote = new QLabel(linkBox);
    m_portNote->setObjectName(QStringLiteral("L_PortNote"));
    m_portNote->setProperty("localizeKind", QStringLiteral("none"));
    m_portNote->setWordWrap(true);
    m_com = new QComboBox(linkBox);
    m_com->setObjectName(QStringLiteral("E_Com2"));
    // COM1 to COM8 are listed at first; setForm appends higher ports when a stored terminal uses
    // one.
    for (int i = 1; i <= 8; ++i)
        m_com->addItem(QStringLiteral("COM%1").arg(i));
    for (int i = 0; i < 5; ++i) {
        m_links[i] = new QRadioButton(captions[i], linkBox);
        m_links[i]->setObjectName(QString::fromLatin1(names[i]));
        // Button ids equal the link mode values, so m_links[i] is link mode i.
        buttons->addButton(m_links[i], i);
        if (i == 1)
            linkLayout->addRow(m_links[i], m_ip);
        else if (i == 2)
            linkLayout->addRow(m_links[i], m_com);
        else
            linkLayout->addRow(m_links[i]);
    }
    linkLayout->addRow(m_portNote);
    // The USB (no driver) button starts checked, matching TerminalForm's default link mode 3.
    m_links[3]->setChecked(true);
    // idToggled fires for the button turned off and for the one turned on; reacting only to "on"
    // runs linkModeChanged once per change.
    connect(buttons, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            linkModeChanged();
    });

    const DialogButtons footer = MakeDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"));
    m_ok = footer.ok;
    connect(m_ok, &QPushButton::clicked, this, &TerminalDialog::confirm);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(linkBox);
    layout->addLayout(footer.row);
    linkModeChanged();
    localizeItems();
}

void TerminalDialog::localizeItems()
{
    // The indexes are saved before the lists are refilled, because clear resets them, and restored
    // afterwards; -1 from an empty list becomes 0.
    const int group = m_group->currentIndex();
    const int status = m_status->currentIndex();
    const QStringList groups = LangItems(QStringLiteral("FrmNew"), QStringLiteral("E_Group"), kGroups);
    const QStringList statuses = LangItems(QStringLiteral("FrmNew"), QStringLiteral("E_ZT"), kStatuses);
    m_group->clear();
    m_group->addItems(groups);
    m_status->clear();
    m_status->addItems(statuses);
    m_group->setCurrentIndex(std::max(0, group));
    m_status->setCurrentIndex(std::max(0, status));
}

void TerminalDialog::showEvent(QShowEvent *event)
{
    LocalizeForm(this);
    // An empty font name or a size of 0 keeps the note's current family or size.
    const LanguageState language = CurrentLanguage();
    QFont noteFont = m_note->font();
    if (!language.fontName.isEmpty())
        noteFont.setFamily(language.fontName);
    if (language.fontSize > 0)
        noteFont.setPointSize(language.fontSize);
    m_note->setFont(noteFont);
    QDialog::showEvent(event);
}

void TerminalDialog::setNetPort(int port)
{
    m_netPort = port;
    showPortNote();
}

// Where the port of a network terminal comes from is easy to miss: it is said
// beside the address, with the port of this station.
void TerminalDialog::showPortNote()
{
    QString text;
    if (m_links[1]->isChecked())
        text = MessageText(Msg::TcpPortNote);
    else if (m_links[4]->isChecked())
        text = MessageText(Msg::DialInPortNote);
    // With link mode 1 or 4, the station's port replaces %d in the note. Other modes leave the
    // text empty, and the label is hidden.
    m_portNote->setText(text.replace(QStringLiteral("%d"), QString::number(m_netPort)));
    m_portNote->setVisible(!text.isEmpty());
}

void TerminalDialog::setForm(const TerminalForm &form)
{
    m_number->setText(form.number);
    m_id->setText(form.id);
    m_name->setText(form.name);
    // Values are clamped to the lists' ranges, so group 7 shows the fifth group and a negative
    // status shows the first.
    m_group->setCurrentIndex(std::clamp(form.group, 0, m_group->count() - 1));
    m_status->setCurrentIndex(std::clamp(form.recStatus, 0, m_status->count() - 1));
    m_links[std::clamp(form.linkMode, 0, 4)]->setChecked(true);
    m_ip->setText(form.ip);
    // A port above COM8 (a USB adapter) registered elsewhere stays what it is.
    for (int i = m_com->count(); i <= std::min(form.comIndex, MaxSerialPortNumber - 1); ++i)
        m_com->addItem(QStringLiteral("COM%1").arg(i + 1));
    // Example: comIndex 11 makes the loop above add COM9 to COM12, when MaxSerialPortNumber
    // allows, so index 11 selects COM12; an index past the list's end is clamped to the last item.
    m_com->setCurrentIndex(std::clamp(form.comIndex, 0, m_com->count() - 1));
    // Runs after the fields are set, so with link mode 1 the address just set may be replaced by
    // the one stored for this number.
    linkModeChanged();
}

TerminalForm TerminalDialog::form() const
{
    TerminalForm f;
    f.number = m_number->text().trimmed();
    f.id = m_id->text().trimmed();
    // The name is not trimmed here; only the registry's emptiness check trims it.
    f.name = m_name->text();
    f.group = std::max(0, m_group->currentIndex());
    f.recStatus = std::max(0, m_status->currentIndex());
    // If no button were checked, the default link mode 3 would stay.
    for (int i = 0; i < 5; ++i)
        if (m_links[i]->isChecked())
            f.linkMode = i;
    f.ip = m_ip->text().trimmed();
    f.comIndex = std::max(0, m_com->currentIndex());
    return f;
}

void TerminalDialog::linkModeChanged()
{
    m_ip->setEnabled(m_links[1]->isChecked());
    m_com->setEnabled(m_links[2]->isChecked());
    showPortNote();
    // A terminal reached over the network before shows where it was.
    if (m_links[1]->isChecked() && !m_number->text().isEmpty()) {
        const QString stored = m_registry.storedIpAddress(m_number->text().trimmed());
        if (!stored.isEmpty())
            m_ip->setText(stored);
    }
}

void TerminalDialog::confirm()
{
    const TerminalForm f = form();
    const auto result = m_mode == Mode::Add ? m_registry.add(f) : m_registry.modify(f);
    switch (result) {
    case TerminalRegistry::Result::Incomplete: {
        // The message names the first empty field by its label, and the focus goes there.
        QLineEdit *missing = m_number;
        for (QLineEdit *field : {m_number, m_id, m_name})
            if (field->text().trimmed().isEmpty()) {
                missing = field;
                break;
            }
        // The caption is found by object name, so the message uses the label's current, possibly
        // localized, text; without the label the brackets stay empty.
        const auto *caption = qobject_cast<QLabel *>(findChild<QLabel *>(
            missing == m_number ? QStringLiteral("Label1") : missing == m_id ? QStringLiteral("Label2") : QStringLiteral("Label3")));
        ShowNotice(this, MessageText(Msg::TerminalIncomplete) + QStringLiteral("（") + (caption ? caption->text() : QString()) +
                             QStringLiteral("）"));
        missing->setFocus();
        return;
    }
    case TerminalRegistry::Result::BadAddress: {
        // The address is checked again only to choose the message. A bad port gets its own text,
        // where %s becomes the typed address and %d the station's port.
        const bool badPort = CheckNetworkAddress(f.ip) == AddressProblem::BadPort;
        QString text = MessageText(badPort ? Msg::BadAddressPort : Msg::BadAddress);
        ShowNotice(this, text.replace(QStringLiteral("%s"), f.ip).replace(QStringLiteral("%d"), QString::number(m_netPort)));
        m_ip->setFocus();
        return;
    }
    // An out-of-range COM port is reported only by moving the focus, with no message.
    case TerminalRegistry::Result::BadComPort:
        m_com->setFocus();
        return;
    case TerminalRegistry::Result::ControlCharacters:
        ShowNotice(this, MessageText(Msg::NameHasControlCharacters));
        m_name->setFocus();
        return;
    case TerminalRegistry::Result::Duplicate:
        // When modifying, the number field is disabled, so the focus goes to the id, the other key
        // that was checked.
        ShowNotice(this, MessageText(Msg::TerminalExists));
        (m_mode == Mode::Add ? m_number : m_id)->setFocus();
        return;
    case TerminalRegistry::Result::DatabaseError:
        // Nothing was saved; say so rather than close as if it had been.
        ShowNotice(this, m_registry.lastError());
        reject();
        return;
    case TerminalRegistry::Result::Saved:
        m_saved = f;
        // OK is disabled before accept so that a second click cannot run add again for the same
        // form.
        m_ok->setEnabled(false);
        accept();
        return;
    }
}

} // namespace velora
