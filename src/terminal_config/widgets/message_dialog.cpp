/*
 * Builds the short-message manager: a grid bound to the messages MemTable, a form for a new
 * message, and four action buttons. Each button calls one session routine while its own button is
 * disabled and the wait cursor shows. Reading and deleting selected rows report progress into the
 * gauge through a done/total callback. Adding first runs CheckMessage; on a refusal it shows a
 * notice and focuses the field at fault, and it sends the message only when the check is Ok. The
 * text length limit is fixed once, from the model and the language current at construction.
 */
#include "terminal_config/widgets/message_dialog.h"

#include "session/terminal_session.h"
#include "store/db/mem_table.h"
#include "terminal_config/identity_messages.h"
#include "terminal_config/short_messages.h"
#include "terminal_config/widgets/record_set_grid.h"
#include "text/lang_text.h"
#include "text/language_state.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace velora {

namespace {
// Index 0 is the private type and index 1 the public one; the type handler and addMessage both
// test for index 1, so the order must stay.
const QStringList kTypes{QStringLiteral("私人消息"), QStringLiteral("公共消息")};

// The object name is what localization finds the label by, and the buddy makes the label's
// mnemonic move focus to its field.
QLabel *label(const char *name, const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setBuddy(buddy);
    return l;
}

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
} // namespace

MessageDialog::MessageDialog(TerminalSession &session, const TDM *db, MemTable &messages, QWidget *parent)
    : QDialog(parent), m_session(session), m_db(db), m_messages(messages)
{
    setObjectName(QStringLiteral("FrmMessage"));
    setWindowTitle(QStringLiteral("消息管理(适应于RK866)"));
    // Each pair maps a field of the messages table to its column caption; the row numbers selected
    // in this grid are what deleteSelected hands to DeleteMessages.
    m_grid = NewRecordSetGrid(QStringLiteral("cxGrid1DBTableView1"), &messages,
                              {{QStringLiteral("Message_id"), QStringLiteral("编号")},
                               {QStringLiteral("Message_Flag"), QStringLiteral("消息类型")},
                               {QStringLiteral("Ucode"), QStringLiteral("员工编号")},
                               {QStringLiteral("Uname"), QStringLiteral("姓名")},
                               {QStringLiteral("Udept"), QStringLiteral("部门")},
                               {QStringLiteral("Message_SDate"), QStringLiteral("开始日期")},
                               {QStringLiteral("Message_EDate"), QStringLiteral("结束日期")},
                               {QStringLiteral("Message_Text"), QStringLiteral("消息内容")}},
                              this);
    m_grid->setMinimumSize(640, 220);

    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("E_Flag"));
    // The item texts come from LangItems under FrmMessage/E_Flag, starting from kTypes; the code
    // depends only on their order.
    m_type->addItems(LangItems(QStringLiteral("FrmMessage"), QStringLiteral("E_Flag"), kTypes));
    m_type->setCurrentIndex(0);
    m_person = new QLineEdit(this);
    m_person->setObjectName(QStringLiteral("E_Userid"));
    // The cap is six digits. Empty text passes the validator, and addMessage focuses this field
    // when the check says Incomplete and the number is empty.
    m_person->setMaxLength(6);
    m_person->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), this));
    // Choosing public forces person 0 and locks the field. Switching back to private unlocks it
    // but leaves the 0 in place.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A public message is for everybody: person 0.
        if (index == 1)
            m_person->setText(QStringLiteral("0"));
        m_person->setEnabled(index != 1);
    });
    // Both dates start at today as given by the session's clock.
    const QDate today = m_session.clock().now().date();
    m_start = new QDateEdit(today, this);
    m_start->setObjectName(QStringLiteral("S_Date"));
    m_end = new QDateEdit(today, this);
    m_end->setObjectName(QStringLiteral("E_Date"));
    for (QDateEdit *d : {m_start, m_end}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        // Dates outside 2000-01-01 to 2099-12-31 cannot be picked.
        d->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
    }
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("E_Text"));
    // The limit depends on the terminal model and on the language current now; a later change of
    // language does not update it.
    m_text->setMaxLength(MessageTextLimit(session.current.model, CurrentLanguage().name));

    auto *form = new QFormLayout;
    form->addRow(label("Label1", QStringLiteral("消息类型："), m_type, this), m_type);
    form->addRow(label("Label2", QStringLiteral("员工编号："), m_person, this), m_person);
    form->addRow(label("Label3", QStringLiteral("开始日期："), m_start, this), m_start);
    form->addRow(label("Label4", QStringLiteral("结束日期："), m_end, this), m_end);
    form->addRow(label("Label5", QStringLiteral("消息内容："), m_text, this), m_text);

    m_read = button("S_Read", QStringLiteral("读取消息"), this);
    m_add = button("S_Add", QStringLiteral("增加消息"), this);
    m_deleteSelected = button("S_Delsel", QStringLiteral("删除选择的消息"), this);
    m_deleteAll = button("S_Delall", QStringLiteral("删除全部消息"), this);
    auto *close = button("S_Exit", QStringLiteral("关闭"), this);
    connect(m_read, &QPushButton::clicked, this, &MessageDialog::readMessages);
    connect(m_add, &QPushButton::clicked, this, &MessageDialog::addMessage);
    connect(m_deleteSelected, &QPushButton::clicked, this, &MessageDialog::deleteSelected);
    connect(m_deleteAll, &QPushButton::clicked, this, &MessageDialog::deleteAll);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {m_read, m_add, m_deleteSelected, m_deleteAll})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);

    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setValue(0);

    auto *lower = new QHBoxLayout;
    lower->addLayout(form, 1);
    lower->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(lower);
    layout->addWidget(m_gauge);
}

void MessageDialog::showEvent(QShowEvent *event)
{
    LocalizeForm(this);
    QDialog::showEvent(event);
}

// setOverrideCursor pushes onto Qt's cursor stack, so every busy(b, true) must be paired with
// busy(b, false), or the wait cursor stays.
void MessageDialog::busy(QPushButton *button, bool on)
{
    button->setEnabled(!on);
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Returns the row numbers of whole-row selections in the grid, in the selection model's order, or
// an empty list when nothing is selected.
QList<int> MessageDialog::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

void MessageDialog::readMessages()
{
    busy(m_read, true);
    // The maximum is set on every step, so the gauge follows whatever total the reader reports;
    // for example, done 3 of total 12 shows 25%.
    ReadMessages(m_session, m_db, m_messages, [this](int done, int total) {
        m_gauge->setMaximum(total);
        m_gauge->setValue(done);
    });
    busy(m_read, false);
}

void MessageDialog::addMessage()
{
    // A public message always goes to person 0, whatever the edit holds. A private one uses the
    // typed text as it is.
    const QString person = m_type->currentIndex() == 1 ? QStringLiteral("0") : m_person->text();
    switch (CheckMessage(m_session.current.model, m_db, person, m_text->text())) {
    case MessageCheck::Incomplete:
        ShowNotice(this, MessageText(Msg::MessageIncomplete));
        (person.isEmpty() ? m_person : m_text)->setFocus();
        return;
    case MessageCheck::TooLong:
        ShowNotice(this, MessageText(Msg::MessageTooLong));
        m_text->setFocus();
        return;
    case MessageCheck::UnknownPerson:
        ShowNotice(this, MessageText(Msg::PersonNotFound));
        m_person->setFocus();
        return;
    case MessageCheck::Ok:
        break;
    }
    busy(m_add, true);
    // person.toULongLong returns 0 for text that is not a number. The dates are taken from the
    // pickers as they stand.
    const bool ok = AddMessage(m_session, person.toULongLong(), m_start->date(), m_end->date(), m_text->text());
    busy(m_add, false);
    ShowNotice(this, MessageText(ok ? Msg::AddMessageDoneBox : Msg::AddMessageFailedBox));
}

void MessageDialog::deleteSelected()
{
    const QList<int> rows = selectedRows();
    // With nothing selected, nothing is sent and the busy state is never entered.
    if (rows.isEmpty())
        return;
    busy(m_deleteSelected, true);
    DeleteMessages(m_session, m_messages, rows, [this](int done, int total) {
        m_gauge->setMaximum(total);
        m_gauge->setValue(done);
    });
    busy(m_deleteSelected, false);
}

void MessageDialog::deleteAll()
{
    busy(m_deleteAll, true);
    // No progress callback is passed here, so the gauge keeps showing its last value.
    DeleteAllMessages(m_session, m_messages);
    busy(m_deleteAll, false);
}

} // namespace velora
