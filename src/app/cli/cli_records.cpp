#include "app/cli/cli_context.h"

namespace velora::cli {

int recordsDownload(const Context &c)
{
    return c.usage(QStringLiteral("records download: not available in this build"));
}

int recordsClear(const Context &c)
{
    return c.usage(QStringLiteral("records clear: not available in this build"));
}

int recordsQuery(const Context &c)
{
    return c.usage(QStringLiteral("records query: not available in this build"));
}

} // namespace velora::cli
