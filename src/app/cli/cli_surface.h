#pragma once

#include "common/clock.h"
#include "session/operator_surface.h"

#include <QTextStream>

namespace velora::cli {

// The station's operator on the command line: message-pane lines go to
// standard output exactly as the window shows them, stamped by the clock; status and progress go to
// standard error, and only when that is a terminal; questions are answered yes
// (destructive commands have asked for --yes before they start). out and err
// show control characters as escapes; the progress line is redrawn with its
// own on progress, standard error as it is.
class CliSurface final : public OperatorSurface {
public:
    CliSurface(QTextStream &out, QTextStream &err, QTextStream &progress, bool progressToTerminal,
               const Clock &clock = Clock::system());

    void infoLog(const QString &text) override;
    void infoLogPlain(const QString &text) override;
    void setStatusText(const QString &text) override;
    void setProgress(int maximum, int position) override;
    bool confirm(const QString &text, bool cancelIsDefault) override;
    void notice(const QString &text) override;
    void setCommandsEnabled(bool) override {}
    void setStopEnabled(bool) override {}

    QStringList notices;
    // The captions ("3[仓库]") of the terminals whose link could not be opened,
    // in the order the message pane named them.
    QStringList unreachedCaptions;

private:
    void redraw();

    QTextStream &m_out;
    QTextStream &m_err;
    QTextStream &m_progressLine;
    bool m_progress;
    const Clock &m_clock;
    QString m_status;
    int m_maximum = 0;
    int m_position = 0;
};

} // namespace velora::cli
