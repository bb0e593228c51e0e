#include "commands.h"
#include "common.h"

namespace cli {

int report(const QStringList &)
{
    return fail(QStringLiteral("report: not available yet"));
}

} // namespace cli
