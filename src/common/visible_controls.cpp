/*
 * Makes control characters visible, either in a whole QString (VisibleControls) or in UTF-8 bytes
 * that arrive in pieces (VisibleControlsWriter). Both write \xHH through appendEscape and keep a
 * carriage return only when a line feed follows it. Between feed calls the writer holds one byte
 * in m_pending: a CR, or the 0xC2 lead byte of a possible C1 character. finish then writes out
 * whatever is still held.
 */
#include "common/visible_controls.h"

namespace velora {

namespace {

// Only the low eight bits of code are used, as two lower-case hex digits, so 27 gives \x1b.
void appendEscape(QByteArray *out, unsigned code)
{
    static const char hex[] = "0123456789abcdef";
    const char escape[4] = {'\\', 'x', hex[(code >> 4) & 15], hex[code & 15]};
    out->append(escape, 4);
}

void appendEscape(QString *out, unsigned code)
{
    QByteArray escape;
    appendEscape(&escape, code);
    out->append(QLatin1String(escape));
}

// Whether the character at i is shown as an escape.
bool hidden(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (c == u'\t' || c == u'\n')
        return false;
    if (c == u'\r')
        return i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('\n');
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString VisibleControls(const QString &text)
{
    qsizetype i = 0;
    // The scan for the first hidden character lets text without any be returned unchanged.
    // Otherwise the clean prefix is copied in one step.
    while (i < text.size() && !hidden(text, i))
        ++i;
    if (i == text.size())
        return text;
    QString shown = text.left(i);
    for (; i < text.size(); ++i) {
        if (hidden(text, i))
            appendEscape(&shown, text.at(i).unicode());
        else
            shown += text.at(i);
    }
    return shown;
}

// Copies runs of plain bytes with a single append each. 0xC2 is held back as well, because only
// the next byte tells whether it starts a C1 character (0xC2 0x9B becomes \x9b) or an ordinary one
// (0xC2 0xA0 is copied). Bytes 0x80-0x9F that do not follow 0xC2 are UTF-8 continuation bytes and
// pass unchanged.
void VisibleControlsWriter::feed(const char *data, qsizetype size, QByteArray *out)
{
    qsizetype i = 0;
    // The byte held from the previous piece is judged against the first byte of this one. When
    // they form a C1 character that first byte is used up, hence i = 1.
    if (m_pending != 0 && size > 0) {
        const auto next = static_cast<unsigned char>(data[0]);
        if (m_pending == '\r') {
            if (next == '\n')
                out->append('\r');
            else
                appendEscape(out, 0x0D);
        } else if (next >= 0x80 && next <= 0x9F) {
            appendEscape(out, next);
            i = 1;
        } else {
            out->append(m_pending);
        }
        m_pending = 0;
    }
    qsizetype run = i;
    for (; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if ((b >= 0x20 && b != 0x7F && b != 0xC2) || b == '\t' || b == '\n')
            continue;
        out->append(data + run, i - run);
        run = i + 1;
        if (b != '\r' && b != 0xC2) {
            appendEscape(out, b);
            continue;
        }
        if (i + 1 == size) {
            m_pending = static_cast<char>(b);
            return;
        }
        const auto next = static_cast<unsigned char>(data[i + 1]);
        if (b == '\r') {
            if (next == '\n')
                out->append('\r');
            else
                appendEscape(out, 0x0D);
        } else if (next >= 0x80 && next <= 0x9F) {
            // U+0080-U+009F travel as 0xC2 and the code itself.
            appendEscape(out, next);
            ++i;
            run = i + 1;
        } else {
            out->append(static_cast<char>(b));
        }
    }
    out->append(data + run, size - run);
}

void VisibleControlsWriter::finish(QByteArray *out)
{
    if (m_pending == '\r')
        appendEscape(out, 0x0D);
    else if (m_pending != 0)
        out->append(m_pending);
    m_pending = 0;
}

} // namespace velora
