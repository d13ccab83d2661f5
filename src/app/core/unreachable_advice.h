#pragma once

#include <QString>

namespace velora {

class Station;
struct TerminalRow;

// What to check when a terminal could not be reached ("连接不到机器"), by its
// link mode, in the station's language: the window adds it to the message
// pane after that line.
QString UnreachableAdvice(const Station &station, const TerminalRow &row);

// The terminal-list row a message line of the form caption + text names, or -1.
int RowOfCaptionedLine(const Station &station, const QString &line, const QString &text);

} // namespace velora
