#include "records/att_flag.h"

#include "text/lang_text.h"

namespace velora {

namespace {

QString resourceText(const char *key, const char *defaultText)
{
    return LangText(QStringLiteral("Resource"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

} // namespace

AttFlagNames::AttFlagNames()
{
    const QString finger1 = resourceText("AttFlag1", "指纹1");
    const QString finger2 = resourceText("AttFlag2", "指纹2");
    const QString password = resourceText("AttFlag3", "密码");
    const QString card = resourceText("AttFlag4", "卡");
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

const QString &AttFlagNames::name(int attFlag) const
{
    if (attFlag < 0 || attFlag >= static_cast<int>(m_names.size()))
        return m_none;
    return m_names[static_cast<size_t>(attFlag)];
}

QString AttFlagName(int attFlag)
{
    return AttFlagNames().name(attFlag);
}

} // namespace velora
