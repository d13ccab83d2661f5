/*
 * Builds the About dialog: icon and program name on top, then version, Qt version, station folder
 * and database, then an OK button. Labels get object names so LocalizeForm can relabel them at
 * each show, while value labels stay unnamed and keep their text.
 */
#include "app/window/about_dialog.h"

#include "app/window/station_icon.h"
#include "common/version.h"
#include "ui/localize_form.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {
QLabel *named(const char *name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // The object name is the key LocalizeForm relabels this label by.
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A value: not relabelled, selectable for a support call.
QLabel *value(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}
} // namespace

AboutDialog::AboutDialog(const QString &stationFolder, const QString &database, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAbout"));
    // Built-in title, replaced at show by the FrmAbout section's caption when the language has
    // one.
    setWindowTitle(QStringLiteral("关于"));
    auto *picture = new QLabel(this);
    picture->setPixmap(StationIcon().pixmap(64, 64));
    // Unnamed, so it keeps the application's display name in whatever language set it.
    auto *title = new QLabel(QGuiApplication::applicationDisplayName(), this);
    QFont big = title->font();
    // Scaled from the current size, so the title stays 1.4 times whatever font the dialog has.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    auto *head = new QHBoxLayout;
    head->addWidget(picture);
    head->addWidget(title, 1);

    auto *facts = new QFormLayout;
    facts->addRow(named("L_Version", QStringLiteral("版本："), this), value(QString::fromLatin1(StationVersion), this));
    facts->addRow(named("L_Qt", QStringLiteral("Qt："), this), value(QString::fromLatin1(qVersion()), this));
    facts->addRow(named("L_Folder", QStringLiteral("站点文件夹："), this), value(stationFolder, this));
    facts->addRow(named("L_Database", QStringLiteral("数据库："), this), value(database, this));

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(ok);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(facts);
    layout->addLayout(foot);
}

void AboutDialog::showEvent(QShowEvent *event)
{
    // Relabelled at each show, before Qt paints, so a language chosen after construction is used.
    LocalizeForm(this);
    QDialog::showEvent(event);
}

} // namespace velora
