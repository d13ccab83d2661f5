#pragma once

#include <QString>

namespace velora {

class WindowFrame;

// The window's Save dialog for an export: it opens in the folder the operator
// last saved into (else the documents folder), and the folder chosen is kept in
// the settings for the next one. Empty when the operator cancelled.
QString AskSaveFileName(WindowFrame &frame, const QString &filter);

// The window's Open dialog for a file to import: it opens in the same folder
// as the Save dialog, and the folder chosen is kept for both. Empty when the
// operator cancelled.
QString AskOpenFileName(WindowFrame &frame, const QString &filter);

} // namespace velora
