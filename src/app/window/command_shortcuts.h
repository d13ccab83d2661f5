#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QMainWindow;
class QTabWidget;
class QWidget;

namespace velora {

// A key of the main window and what it runs: a ribbon command (the button of
// that object name, as if clicked, so a disabled or hidden command does not
// run), an application-menu entry (the action of that name), or, for the
// refresh key, the current tab's query command.
struct CommandShortcut {
    QString command;          // object name of a ribbon button or menu action; empty: see perTab
    QKeySequence keys;
    QStringList perTab = {};  // for each ribbon page (by index) the command the key runs there, or empty
};

// Every key of the window; the README lists the same ones.
const QList<CommandShortcut> &CommandShortcuts();

// Adds the keys to the window (they work whichever widget has the focus) and
// the tab keys Ctrl+1 … Ctrl+5 that bring a ribbon page to the front.
void InstallCommandShortcuts(QMainWindow *window, QTabWidget *ribbon);

// The tool tips of the ribbon's commands and fields and of the application
// menu's entries: the hint of the language file (section FrmMain, NAME.Hint)
// with the caption as default, followed by the command's key. Run again after
// every change of language.
void ApplyCommandToolTips(QWidget *ribbon);

} // namespace velora
