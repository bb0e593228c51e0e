#include "commands.h"
#include "common.h"

namespace cli {

int stats(const QStringList &)
{
    return fail(QStringLiteral("stats: not available yet"));
}

} // namespace cli
