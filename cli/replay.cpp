#include "commands.h"
#include "common.h"

namespace cli {

int replay(const QStringList &)
{
    return fail(QStringLiteral("replay: not available yet"));
}

} // namespace cli
