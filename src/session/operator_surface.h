#pragma once

#include <QDateTime>
#include <QString>

namespace velora {

// What terminal operations need of whoever watches them: the main window with
// its widgets, velora-cli with standard output, the tests with a recorder.
class OperatorSurface {
public:
    virtual ~OperatorSurface() = default;

    // One line of the message pane; the surface puts the time in front.
    virtual void infoLog(const QString &text) = 0;
    // A line of the message pane without the time (a progress mark).
    virtual void infoLogPlain(const QString &text) = 0;
    virtual void setStatusText(const QString &text) = 0;
    virtual void setProgress(int maximum, int position) = 0;
    // OK/Cancel with the confirmation caption; true for OK.
    virtual bool confirm(const QString &text, bool cancelIsDefault) = 0;
    // An information box with OK.
    virtual void notice(const QString &text) = 0;
    // The ribbon, the terminal list and the group tree during a batch.
    virtual void setCommandsEnabled(bool enabled) = 0;
    virtual void setStopEnabled(bool enabled) = 0;
};

// "[yyyy-MM-dd HH:mm:ss]" immediately followed by the text.
inline QString InfoLogLine(const QDateTime &at, const QString &text)
{
    return at.toString(QStringLiteral("[yyyy-MM-dd HH:mm:ss]")) + text;
}

} // namespace velora
