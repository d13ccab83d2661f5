#include "app/window/command_shortcuts.h"

#include "text/lang_text.h"
#include "ui/localize_kind.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

namespace velora {

namespace {

const QString kFrmMain = QStringLiteral("FrmMain");

// The key of a command, when it has one.
QKeySequence keysOf(const QString &command)
{
    for (const CommandShortcut &s : CommandShortcuts()) {
        if (s.command == command)
            return s.keys;
        if (s.perTab.contains(command))
            return s.keys;
    }
    return {};
}

QString withKeys(const QString &hint, const QString &command)
{
    const QKeySequence keys = keysOf(command);
    return keys.isEmpty() ? hint : hint + QStringLiteral("  (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

// Runs a command by its object name: a ribbon button as a click (nothing when
// it is disabled, as during an operation, or hidden for the family), or a menu
// action. While an operation runs the ribbon is disabled, and so is its menu:
// only "关于" and "退出系统" (which asks first) still answer their keys.
void run(QMainWindow *window, QTabWidget *ribbon, const QString &command)
{
    if (!ribbon->isEnabled() && command != QLatin1String("S_About") && command != QLatin1String("S_Exit"))
        return;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>(command)) {
        if (button->isEnabled() && !button->isHidden()) {
            button->click();
            return;
        }
    }
    for (QAction *action : window->findChildren<QAction *>(command)) {
        if (action->isEnabled() && action->isVisible()) {
            action->trigger();
            return;
        }
    }
}

// A field's caption: the label that names it, else its accessible name.
QString fieldCaption(QWidget *field)
{
    for (QLabel *label : field->window()->findChildren<QLabel *>())
        if (label->buddy() == field)
            return label->text();
    return field->accessibleName();
}

} // namespace

const QList<CommandShortcut> &CommandShortcuts()
{
    static const QList<CommandShortcut> shortcuts{
        // The current tab's query: persons, records, the flash disks.
        {QString(), QKeySequence(Qt::Key_F5),
         {QString(), QString(), QStringLiteral("S_SearchU"), QStringLiteral("S_Search"), QStringLiteral("U_Refresh")}},
        {QStringLiteral("S_ReadNewRec"), QKeySequence(Qt::CTRL | Qt::Key_D)},
        {QStringLiteral("S_SyncTime"), QKeySequence(Qt::CTRL | Qt::Key_T)},
        {QStringLiteral("S_Export"), QKeySequence(Qt::CTRL | Qt::Key_E)},
        {QStringLiteral("S_BaseSet"), QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {QStringLiteral("S_About"), QKeySequence(Qt::Key_F1)},
        {QStringLiteral("S_Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    return shortcuts;
}

void InstallCommandShortcuts(QMainWindow *window, QTabWidget *ribbon)
{
    for (const CommandShortcut &s : CommandShortcuts()) {
        auto *action = new QAction(window);
        action->setObjectName(QStringLiteral("Key_") + s.keys.toString(QKeySequence::PortableText));
        action->setShortcut(s.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, window, [window, ribbon, s] {
            const QString command = s.command.isEmpty() ? s.perTab.value(ribbon->currentIndex()) : s.command;
            if (!command.isEmpty())
                run(window, ribbon, command);
        });
        window->addAction(action);
        // A menu entry shows its key; inside the open menu the key runs it too.
        if (!s.command.isEmpty())
            for (QAction *entry : window->findChildren<QAction *>(s.command))
                if (qobject_cast<QMenu *>(entry->parent())) {
                    entry->setShortcut(s.keys);
                    entry->setShortcutContext(Qt::WidgetShortcut);
                }
    }
    for (int page = 0; page < 5; ++page) {
        auto *action = new QAction(window);
        const QKeySequence keys(Qt::CTRL | (Qt::Key_1 + page));
        action->setObjectName(QStringLiteral("Key_") + keys.toString(QKeySequence::PortableText));
        action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, ribbon, [ribbon, page] {
            // A tab hidden for the family stays hidden.
            if (ribbon->isTabVisible(page) && ribbon->isEnabled())
                ribbon->setCurrentIndex(page);
        });
        window->addAction(action);
    }
}

void ApplyCommandToolTips(QWidget *ribbon)
{
    for (QToolButton *button : ribbon->findChildren<QToolButton *>()) {
        // The commands, and buttons that say what their hint is without a caption (the menu button).
        const QString name = button->objectName();
        const LocalizeKind kind = LocalizeKindOf(button);
        const QVariant hintDefault = button->property("hintDefault");
        if (kind != LocalizeKind::LargeButton && kind != LocalizeKind::SmallButton && !hintDefault.isValid())
            continue;
        const QString caption = hintDefault.isValid() ? hintDefault.toString() : button->text().simplified();
        button->setToolTip(withKeys(LangText(kFrmMain, name + QStringLiteral(".Hint"), caption), name));
    }
    for (QWidget *field : ribbon->findChildren<QWidget *>()) {
        const LocalizeKind kind = LocalizeKindOf(field);
        if (kind != LocalizeKind::EditField && kind != LocalizeKind::DropDown && kind != LocalizeKind::DatePicker)
            continue;
        const QString caption = fieldCaption(field).simplified();
        field->setToolTip(LangText(kFrmMain, field->objectName() + QStringLiteral(".Hint"), caption));
    }
    for (QMenu *menu : ribbon->findChildren<QMenu *>()) {
        menu->setToolTipsVisible(true);
        for (QAction *action : menu->actions())
            if (!action->objectName().isEmpty() && !action->isSeparator())
                action->setToolTip(withKeys(LangText(kFrmMain, action->objectName() + QStringLiteral(".Hint"),
                                                     action->text().remove(QLatin1Char('&'))),
                                            action->objectName()));
    }
}

} // namespace velora
