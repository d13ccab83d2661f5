/*
 * Resolves a Res constant to the current language's text from the [Resource] section, with its
 * built-in text as the default.
 */
#include "text/resources.h"

#include "text/lang_text.h"

namespace velora {

QString ResourceText(const ResourceKey &resource)
{
    return LangText(QStringLiteral("Resource"), QString::fromLatin1(resource.key), QString::fromUtf16(resource.builtIn));
}

} // namespace velora
