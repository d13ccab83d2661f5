#pragma once

#include <QByteArray>
#include <QString>

namespace velora {

// Names, departments, log texts and messages come from terminals, files and
// operators, and a console takes control characters in them for commands
// (ESC ] 0 ; ... BEL retitles the window, ESC [ 2 J clears the screen). Shown
// this way, every C0 control character but tab and line feed, DEL and every
// C1 control character (U+0080-U+009F) is written as \xHH with its code in two
// lower-case hexadecimal digits (ESC is \x1b, U+009B is \x9b); a carriage
// return stays only right before a line feed (a lone one would let a value
// overwrite the start of its line). A backslash stays as it is.
QString VisibleControls(const QString &text);

// The same on UTF-8 bytes as they go out, piece by piece: a carriage return or
// a C1 lead byte at the end of one piece waits for the next to be judged.
class VisibleControlsWriter {
public:
    // Appends the shown form of the bytes to out.
    void feed(const char *data, qsizetype size, QByteArray *out);
    // Appends what still waits, at the end of the output.
    void finish(QByteArray *out);

private:
    char m_pending = 0;
};

} // namespace velora
