/*
 * Builds a 16-entry table of verification names from resource texts. Combined values are sums of
 * single ones, so 5 = 4 + 1 gives password+finger1.
 */
#include "records/att_flag.h"

#include "text/lang_text.h"
#include "text/resources.h"

namespace velora {

AttFlagNames::AttFlagNames()
{
    const QString finger1 = ResourceText(Res::AttFlagFinger1);
    const QString finger2 = ResourceText(Res::AttFlagFinger2);
    const QString password = ResourceText(Res::AttFlagPassword);
    const QString card = ResourceText(Res::AttFlagCard);
    const QString plus = QStringLiteral("+");
    m_names[1] = finger1;
    m_names[2] = finger2;
    m_names[4] = password;
    m_names[8] = card;
    m_names[5] = password + plus + finger1;
    m_names[6] = password + plus + finger2;
    m_names[9] = card + plus + finger1;
    m_names[10] = card + plus + finger2;
    m_names[12] = card + plus + password;
}

// The returned reference lives only as long as this object.
const QString &AttFlagNames::name(int attFlag) const
{
    // Negative values, and values of 16 or more, give the empty m_none; values inside the table
    // that were never set are also empty.
    if (attFlag < 0 || attFlag >= static_cast<int>(m_names.size()))
        return m_none;
    return m_names[static_cast<size_t>(attFlag)];
}

QString AttFlagName(int attFlag)
{
    return AttFlagNames().name(attFlag);
}

} // namespace velora
