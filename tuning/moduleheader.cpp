#include "moduleheader.h"

namespace tuning {

QStringList moduleHeaderLines(const TuneConfig &config)
{
    const auto line = [](const char *name, int value) {
        return QStringLiteral("#define NW6P040_%1 %2").arg(QLatin1String(name)).arg(value);
    };
    QStringList lines;
    lines << line("TSC_NUM", config.keys) << line("TSC_REMOVE_JITTER_TIMS", config.debounce);
    static const char *const refs[4] = {"TSC_THS_1M", "TSC_THS_3M", "TSC_THS_7M", "TSC_THS_11M"};
    for (int f = 0; f < 4; ++f)
        lines << line(refs[f], config.references[f]);
    lines << line("TSC_TKFS_SET", config.frequency)
          << line("TSC_HIGH_SENSITIVITY_MODE_EN", config.reliability ? 0 : 1)
          << line("TSC_RELIABILITY_MODE_EN", config.reliability ? 1 : 0);
    for (int k = 0; k < config.keys; ++k)
        lines << QStringLiteral("#define NW6P040_TOUCH%1_DIF %2").arg(k).arg(config.differences[k]);
    return lines;
}

} // namespace tuning
