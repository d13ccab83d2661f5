/*
 * Implements OperatorSurface for the command line. Log lines go to m_out stamped by the clock,
 * notices to m_err and the notices list, and status and progress share one line on m_progressLine.
 * That line is redrawn after each change, but only when progressToTerminal is true. Before a log
 * line is printed, the progress line is erased with a carriage return and erase-to-end-of-line,
 * then drawn again below it, so the two never mix on one line.
 */
#include "app/cli/cli_surface.h"

#include "common/visible_controls.h"
#include "text/messages.h"

namespace velora::cli {

CliSurface::CliSurface(QTextStream &out, QTextStream &err, QTextStream &progress, bool progressToTerminal,
                       const Clock &clock)
    : m_out(out), m_err(err), m_progressLine(progress), m_progress(progressToTerminal), m_clock(clock)
{
}

void CliSurface::infoLog(const QString &text)
{
    const QString cannotConnect = MessageText(Msg::CannotConnect);
    // For a line ending in the cannot-connect message, the text before that message is the
    // terminal's caption. Each caption is kept once, in first-seen order.
    if (text.endsWith(cannotConnect)) {
        const QString caption = text.chopped(cannotConnect.size());
        if (!caption.isEmpty() && !unreachedCaptions.contains(caption))
            unreachedCaptions << caption;
    }
    if (m_progress)
        m_progressLine << "\r\033[K" << Qt::flush;
    m_out << InfoLogLine(m_clock.now(), text) << Qt::endl;
    redraw();
}

void CliSurface::infoLogPlain(const QString &text)
{
    if (m_progress)
        m_progressLine << "\r\033[K" << Qt::flush;
    m_out << text << Qt::endl;
    redraw();
}

void CliSurface::setStatusText(const QString &text)
{
    m_status = text;
    redraw();
}

void CliSurface::setProgress(int maximum, int position)
{
    m_maximum = maximum;
    m_position = position;
    redraw();
}

bool CliSurface::confirm(const QString &, bool)
{
    return true;
}

void CliSurface::notice(const QString &text)
{
    notices << text;
    m_err << text << Qt::endl;
}

void CliSurface::redraw()
{
    if (!m_progress)
        return;
    // The status names terminals; only the line's own erase sequence drives the terminal.
    m_progressLine << "\r\033[K" << VisibleControls(m_status);
    // A maximum of 0 shows the status alone, with no position count.
    if (m_maximum > 0)
        m_progressLine << QStringLiteral("  %1/%2").arg(m_position).arg(m_maximum);
    m_progressLine << Qt::flush;
}

} // namespace velora::cli
