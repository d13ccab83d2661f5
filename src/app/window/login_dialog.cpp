/*
 * A frameless start-up password dialog. submit checks the typed text against the stored password,
 * counts the failures, and either accepts the dialog or rejects it after the third wrong try. The
 * legacy scrambler must be set before submit for a stored password still in the older form. With
 * no frame, a left-button drag in a band at the top moves the window.
 */
#include "app/window/login_dialog.h"

#include "text/lang_text.h"
#include "text/resources.h"
#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"
#include "store/admin_password.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace velora {

namespace {
// Wrong passwords allowed before the dialog gives up and rejects.
constexpr int kTries = 3;
// Height in pixels, from the dialog's top edge, of the band where a left press starts a drag.
constexpr int kDragBand = 30;
} // namespace

LoginDialog::LoginDialog(QString storedPassword, const QColor &background, const QColor &text, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_stored(std::move(storedPassword))
{
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(QStringLiteral("系统登录"));
    setFixedSize(360, 190);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, text);
    setPalette(pal);

    m_title = new QLabel(QStringLiteral("系统登录"), this);
    m_title->setObjectName(QStringLiteral("LabTitle"));
    m_title->setAlignment(Qt::AlignHCenter);
    QFont big = m_title->font();
    big.setPointSize(big.pointSize() + 5);
    big.setBold(true);
    m_title->setFont(big);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("E_Pwd"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(AdminPassword::MaxLength);
    auto *label = new QLabel(QStringLiteral("管理密码："), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setBuddy(m_password);
    const DialogButtons buttons = MakeDialogButtons(this, QStringLiteral("确定(&O)"), QStringLiteral("取消(&C)"));
    connect(buttons.ok, &QPushButton::clicked, this, [this] { submit(m_password->text()); });

    auto *field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(m_password, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(m_title);
    layout->addStretch(1);
    layout->addLayout(field);
    layout->addStretch(1);
    layout->addLayout(buttons.row);
}

void LoginDialog::showEvent(QShowEvent *event)
{
    // Texts are localized at show time, so the language in force when the dialog appears is used.
    // The dialog is centred on the primary screen's available area; with no screen it keeps its
    // position.
    LocalizeForm(this);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_password->setFocus();
    QDialog::showEvent(event);
}

LoginDialog::Outcome LoginDialog::submit(const QString &typed)
{
    // m_legacy goes along so a password stored in the older scrambled form can still be verified.
    if (AdminPassword::verify(m_stored, typed, m_legacy)) {
        m_success = true;
        m_typed = typed;
        accept();
        return Outcome::Success;
    }
    ++m_failures;
    // The notice gives the tries left as kTries - m_failures % kTries: 2 after the first failure
    // and 1 after the second. On the third failure the remainder is 0, so control falls through to
    // the exit notice.
    if (m_failures % kTries != 0) {
        ShowNotice(this, ResourceText(Res::ErrorPassword)
                             .replace(QStringLiteral("%d"), QString::number(kTries - m_failures % kTries)));
        // Selecting the wrong entry lets the next typing replace it outright.
        m_password->selectAll();
        m_password->setFocus();
        return Outcome::TryAgain;
    }
    ShowNotice(this, ResourceText(Res::AutoExitSystem));
    reject();
    return Outcome::Exhausted;
}

void LoginDialog::mousePressEvent(QMouseEvent *event)
{
    // The window has no frame: the title band moves it.
    if (event->button() == Qt::LeftButton && event->position().y() < kDragBand) {
        m_dragging = true;
        // The cursor's offset from the window's top-left, in global coordinates, is kept so the
        // window follows the cursor without jumping.
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void LoginDialog::mouseMoveEvent(QMouseEvent *event)
{
    // Any move without the left button held ends the drag, so a release needs no handler of its
    // own.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    else
        m_dragging = false;
    QDialog::mouseMoveEvent(event);
}

} // namespace velora
