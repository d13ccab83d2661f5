/*
 * Builds a dialog that edits a database connection as either a SQLite file or a PostgreSQL server,
 * with one panel per driver enabled only while its radio button is chosen. setConnection fills the
 * fields from a DbConnection, and connection reads them back; the password is read separately and
 * only for PostgreSQL. testConnection checks the form through CheckDbConnection and only reports.
 * confirm hands form and password to the apply function and closes unless that returns Failed. The
 * password note is rebuilt on each show so the file path survives localization.
 */
#include "store/widgets/database_dialog.h"

#include "store/pg_password_file.h"
#include "text/lang_text.h"
#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace velora {

namespace {
// Section under which LangText looks up the connection messages.
const QString kResource = QStringLiteral("Resource");

QLineEdit *field(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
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

DatabaseDialog::DatabaseDialog(const DbConnection &current, Apply apply, QWidget *parent)
    : QDialog(parent), m_apply(std::move(apply))
{
    setObjectName(QStringLiteral("FrmDatabase"));
    setWindowTitle(QStringLiteral("设置数据库连接"));
    setMinimumWidth(460);

    m_sqlite = new QRadioButton(QStringLiteral("SQLite（本机数据库文件）"), this);
    m_sqlite->setObjectName(QStringLiteral("RB_Sqlite"));
    m_postgres = new QRadioButton(QStringLiteral("PostgreSQL（数据库服务器）"), this);
    m_postgres->setObjectName(QStringLiteral("RB_Postgres"));
    auto *drivers = new QButtonGroup(this);
    drivers->addButton(m_sqlite);
    drivers->addButton(m_postgres);

    m_sqlitePanel = new QWidget(this);
    auto *sqliteRow = new QHBoxLayout(m_sqlitePanel);
    sqliteRow->setContentsMargins(20, 0, 0, 0);
    m_file = field("E_File", m_sqlitePanel);
    auto *browseButton = new QPushButton(QStringLiteral("浏览..."), m_sqlitePanel);
    browseButton->setObjectName(QStringLiteral("BtnBrowse"));
    sqliteRow->addWidget(label("L_File", QStringLiteral("数据库文件："), m_file, m_sqlitePanel));
    sqliteRow->addWidget(m_file, 1);
    sqliteRow->addWidget(browseButton);
    connect(browseButton, &QPushButton::clicked, this, &DatabaseDialog::browse);

    m_postgresPanel = new QWidget(this);
    auto *server = new QFormLayout(m_postgresPanel);
    server->setContentsMargins(20, 0, 0, 0);
    m_host = field("E_Host", m_postgresPanel);
    m_host->setPlaceholderText(QStringLiteral("localhost"));
    m_port = field("E_DbPort", m_postgresPanel);
    m_port->setPlaceholderText(QStringLiteral("5432"));
    // At most five digits can be typed; an empty port reads as 0 in connection().
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_port));
    m_database = field("E_Database", m_postgresPanel);
    m_user = field("E_User", m_postgresPanel);
    m_password = field("E_Password", m_postgresPanel);
    m_password->setEchoMode(QLineEdit::Password);
    server->addRow(label("L_Host", QStringLiteral("服务器："), m_host, m_postgresPanel), m_host);
    server->addRow(label("L_DbPort", QStringLiteral("端口："), m_port, m_postgresPanel), m_port);
    server->addRow(label("L_Database", QStringLiteral("数据库："), m_database, m_postgresPanel), m_database);
    server->addRow(label("L_User", QStringLiteral("用户："), m_user, m_postgresPanel), m_user);
    server->addRow(label("L_Password", QStringLiteral("密码："), m_password, m_postgresPanel), m_password);
    m_note = new QLabel(m_postgresPanel);
    m_note->setObjectName(QStringLiteral("L_PasswordNote"));
    m_note->setWordWrap(true);
    showPasswordNote(QStringLiteral("密码不写入设置文件：填写的密码保存在 %1（只有本用户可读）；"
                                    "留空时使用该文件或 PGPASSWORD 中的密码。"));
    server->addRow(m_note);

    auto *testButton = new QPushButton(QStringLiteral("测试连接"), this);
    testButton->setObjectName(QStringLiteral("BtnTest"));
    connect(testButton, &QPushButton::clicked, this, &DatabaseDialog::testConnection);
    const DialogButtons footer = MakeDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"));
    // The test button is inserted at position 0 of the footer row, before whatever
    // MakeDialogButtons placed there.
    footer.row->insertWidget(0, testButton);
    connect(footer.ok, &QPushButton::clicked, this, &DatabaseDialog::confirm);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_sqlite);
    layout->addWidget(m_sqlitePanel);
    layout->addWidget(m_postgres);
    layout->addWidget(m_postgresPanel);
    layout->addStretch(1);
    layout->addLayout(footer.row);

    // Only the SQLite button is connected. In the exclusive group both buttons toggle together, so
    // this one signal catches every change of driver.
    connect(m_sqlite, &QRadioButton::toggled, this, &DatabaseDialog::driverChanged);
    setConnection(current);
}

// Anything other than QPSQL is shown as SQLite. The other driver's fields are cleared, the
// password field is always emptied, and a port of 0 or less leaves the field empty so the 5432
// placeholder shows.
void DatabaseDialog::setConnection(const DbConnection &c)
{
    m_options = c.options;
    m_optionsDriver = c.driver;
    const bool postgres = c.driver == QLatin1String("QPSQL");
    (postgres ? m_postgres : m_sqlite)->setChecked(true);
    m_file->setText(postgres ? QString() : c.database);
    m_host->setText(postgres ? c.host : QString());
    m_port->setText(postgres && c.port > 0 ? QString::number(c.port) : QString());
    m_database->setText(postgres ? c.database : QString());
    m_user->setText(postgres ? c.user : QString());
    m_password->clear();
    // Called directly because setChecked emits toggled only when the state changes, for example
    // when SQLite was already checked.
    driverChanged();
}

DbConnection DatabaseDialog::connection() const
{
    DbConnection c;
    if (m_sqlite->isChecked()) {
        c.driver = QStringLiteral("QSQLITE");
        c.database = m_file->text().trimmed();
    } else {
        c.driver = QStringLiteral("QPSQL");
        c.host = m_host->text().trimmed();
        c.port = m_port->text().toInt();
        c.database = m_database->text().trimmed();
        c.user = m_user->text().trimmed();
    }
    // Options stay with the driver they were loaded for: switching from QSQLITE to QPSQL drops
    // them instead of passing them to the other driver.
    if (c.driver == m_optionsDriver)
        c.options = m_options;
    return c;
}

QString DatabaseDialog::password() const
{
    // With SQLite chosen, any text left in the password field is ignored.
    return m_postgres->isChecked() ? m_password->text() : QString();
}

void DatabaseDialog::driverChanged()
{
    m_sqlitePanel->setEnabled(m_sqlite->isChecked());
    m_postgresPanel->setEnabled(m_postgres->isChecked());
}

void DatabaseDialog::browse()
{
    // A save dialog lets a file that does not exist yet be named, and DontConfirmOverwrite stops
    // the overwrite question when an existing file is picked. Cancelling returns an empty string
    // and leaves the field unchanged.
    const QString chosen = QFileDialog::getSaveFileName(this, m_sqlite->text(), m_file->text(),
                                                        QStringLiteral("SQLite (*.sqlite3 *.sqlite *.db);;* (*)"), nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty())
        m_file->setText(chosen);
}

// Returns whether the check passed. A message is shown either way; on failure the driver's error
// follows after a blank line.
bool DatabaseDialog::testConnection()
{
    QString error;
    if (!CheckDbConnection(connection(), password(), &error)) {
        ShowNotice(this, LangText(kResource, QStringLiteral("LinkDBError"), QStringLiteral("数据库连接失败，请重新配置数据库！")) +
                             QStringLiteral("\n\n") + error);
        return false;
    }
    ShowNotice(this, LangText(kResource, QStringLiteral("LinkDBTestOK"), QStringLiteral("数据库连接测试成功！")));
    return true;
}

void DatabaseDialog::confirm()
{
    QString error;
    // Without an apply function the result is Unchanged and the dialog simply closes.
    m_result = m_apply ? m_apply(connection(), password(), &error) : DbChange::Unchanged;
    if (m_result == DbChange::Failed) {
        // Nothing was kept: the station stays on its database and the operator can correct the form.
        ShowNotice(this, LangText(kResource, QStringLiteral("LinkDBError"), QStringLiteral("数据库连接失败，请重新配置数据库！")) +
                             QStringLiteral("\n\n") + error);
        return;
    }
    accept();
}

// The note names the password file, wherever PGPASSFILE puts it; the language file has "%1" in its place.
void DatabaseDialog::showPasswordNote(const QString &text)
{
    // The text with %1 is kept so that a later show starts from it and not from a text whose %1
    // was already replaced.
    m_noteText = text;
    m_note->setText(QString(text).replace(QStringLiteral("%1"), PgPassFile::defaultPath()));
}

void DatabaseDialog::showEvent(QShowEvent *event)
{
    // Resets the label to the kept text before LocalizeForm, which may replace it with the
    // language file's text. showPasswordNote then keeps whichever text is shown and fills in the
    // path.
    m_note->setText(m_noteText);
    LocalizeForm(this);
    showPasswordNote(m_note->text());
    QDialog::showEvent(event);
}

} // namespace velora
