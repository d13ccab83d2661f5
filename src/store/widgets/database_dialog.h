#pragma once

#include "store/db/connection_check.h"
#include "store/db_connection.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace velora {

// "设置数据库连接": the station's database, a SQLite file or a PostgreSQL
// database. "测试连接" tries the connection as filled in; OK tries it again and
// hands it to the apply function, which keeps it only when it works. A
// password typed here is never part of the connection text: apply keeps it in
// the PostgreSQL password file.
class DatabaseDialog : public QDialog {
    Q_OBJECT
public:
    using Apply = std::function<DbChange(const DbConnection &wanted, const QString &password, QString *error)>;

    DatabaseDialog(const DbConnection &current, Apply apply, QWidget *parent = nullptr);

    // The connection as filled in (no password).
    DbConnection connection() const;
    QString password() const;
    void setConnection(const DbConnection &connection);
    DbChange result() const { return m_result; }

    // The two buttons' work, for tests and keys.
    bool testConnection();
    void confirm();

    QRadioButton &sqliteButton() const { return *m_sqlite; }
    QRadioButton &postgresButton() const { return *m_postgres; }
    QLineEdit &fileField() const { return *m_file; }
    QLineEdit &hostField() const { return *m_host; }
    QLineEdit &portField() const { return *m_port; }
    QLineEdit &databaseField() const { return *m_database; }
    QLineEdit &userField() const { return *m_user; }
    QLineEdit &passwordField() const { return *m_password; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void driverChanged();
    void browse();
    void showPasswordNote(const QString &text);

    Apply m_apply;
    QMap<QString, QString> m_options;  // driver options of the current connection, kept
    QString m_optionsDriver;
    DbChange m_result = DbChange::Unchanged;
    QRadioButton *m_sqlite;
    QRadioButton *m_postgres;
    QWidget *m_sqlitePanel;
    QWidget *m_postgresPanel;
    QLineEdit *m_file;
    QLineEdit *m_host;
    QLineEdit *m_port;
    QLineEdit *m_database;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_note;
    QString m_noteText;
};

} // namespace velora
