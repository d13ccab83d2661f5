/*
 * Resolves a Msg constant to the current language's text from the [Message] section, with its
 * built-in text as the default.
 */
#include "text/messages.h"

#include "text/lang_text.h"

namespace velora {

QString MessageText(const MessageKey &message)
{
    return LangText(QStringLiteral("Message"), QString::fromLatin1(message.key), QString::fromUtf16(message.builtIn));
}

} // namespace velora
