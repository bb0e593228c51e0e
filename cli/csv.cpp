#include "commands.h"
#include "common.h"

namespace cli {

int csv(const QStringList &)
{
    return fail(QStringLiteral("csv: not available yet"));
}

} // namespace cli
