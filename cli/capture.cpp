#include "commands.h"
#include "common.h"

namespace cli {

int capture(const QStringList &)
{
    return fail(QStringLiteral("capture: not available yet"));
}

} // namespace cli
