// SPDX-License-Identifier: GPL-3.0-or-later
#include "moduleheader.h"

#include <QRegularExpression>

namespace tuning {

// Turns a TuneConfig into the module's #define lines and reads such lines back into one. Writing
// goes straight from the fields to text. Reading matches the text line by line, looks each macro
// name up in a table that gives its range and the field it sets, and gathers the values in a copy.
// The caller's configuration is replaced only after every recognised value and the mode pair have
// passed.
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
    // One bool becomes two opposite macros, so the lines written here meet the reader's rule that
    // exactly one mode is enabled.
    lines << line("TSC_TKFS_SET", config.frequency)
          << line("TSC_HIGH_SENSITIVITY_MODE_EN", config.reliability ? 0 : 1)
          << line("TSC_RELIABILITY_MODE_EN", config.reliability ? 1 : 0);
    for (int k = 0; k < config.keys; ++k)
        lines << QStringLiteral("#define NW6P040_TOUCH%1_DIF %2").arg(k).arg(config.differences[k]);
    return lines;
}

namespace {

// A macro's field of the configuration and its valid range.
struct Field {
    const char *name;
    int lo, hi;
    // The field in c, or in mode[0] (sensitivity) and mode[1] (reliability):
    // the mode is two macros, of which one must be enabled.
    int *(*at)(TuneConfig *c, int *mode);
};

// Names stand without the NW6P040_ prefix, as the pattern captures them, and both bounds are
// inclusive.
const Field kFields[] = {
    {"TSC_NUM", 1, 8, [](TuneConfig *c, int *) { return &c->keys; }},
    {"TSC_REMOVE_JITTER_TIMS", 0, 255, [](TuneConfig *c, int *) { return &c->debounce; }},
    {"TSC_THS_1M", 0, 65535, [](TuneConfig *c, int *) { return &c->references[0]; }},
    {"TSC_THS_3M", 0, 65535, [](TuneConfig *c, int *) { return &c->references[1]; }},
    {"TSC_THS_7M", 0, 65535, [](TuneConfig *c, int *) { return &c->references[2]; }},
    {"TSC_THS_11M", 0, 65535, [](TuneConfig *c, int *) { return &c->references[3]; }},
    {"TSC_TKFS_SET", 0, 3, [](TuneConfig *c, int *) { return &c->frequency; }},
    {"TSC_HIGH_SENSITIVITY_MODE_EN", 0, 1, [](TuneConfig *, int *mode) { return &mode[0]; }},
    {"TSC_RELIABILITY_MODE_EN", 0, 1, [](TuneConfig *, int *mode) { return &mode[1]; }},
    {"TOUCH0_DIF", 0, 255, [](TuneConfig *c, int *) { return &c->differences[0]; }},
    {"TOUCH1_DIF", 0, 255, [](TuneConfig *c, int *) { return &c->differences[1]; }},
    {"TOUCH2_DIF", 0, 255, [](TuneConfig *c, int *) { return &c->differences[2]; }},
    {"TOUCH3_DIF", 0, 255, [](TuneConfig *c, int *) { return &c->differences[3]; }},
    {"TOUCH4_DIF", 0, 255, [](TuneConfig *c, int *) { return &c->differences[4]; }},
    {"TOUCH5_DIF", 0, 255, [](TuneConfig *c, int *) { return &c->differences[5]; }},
    {"TOUCH6_DIF", 0, 255, [](TuneConfig *c, int *) { return &c->differences[6]; }},
    {"TOUCH7_DIF", 0, 255, [](TuneConfig *c, int *) { return &c->differences[7]; }},
};

// "0x578", "1400", "4U": the numbers the header spells.
bool headerNumber(QString text, int *value)
{
    // Suffixes go first, in either case and any number, since toLongLong rejects them: "1400UL"
    // becomes "1400".
    while (text.endsWith(QLatin1Char('U'), Qt::CaseInsensitive) || text.endsWith(QLatin1Char('L'), Qt::CaseInsensitive))
        text.chop(1);
    bool ok = false;
    // Base 0 takes the base from the prefix, so "0x578" gives 1400 and "010" gives 8. The clamp
    // comes before narrowing to int: 4294967300 would otherwise wrap to 4 and pass as a key count,
    // while 1 << 30 lies above every range in the table.
    const qlonglong v = text.toLongLong(&ok, 0);
    *value = int(qBound<qlonglong>(-1, v, 1 << 30));
    return ok;
}

} // namespace

Result<QString> readModuleHeader(const QString &text, TuneConfig *config)
{
    // Anchored at the line's start, so a define behind // is passed over. The value ends at a
    // space, a closing parenthesis or a slash: "(0x578U)" gives "0x578U".
    static const QRegularExpression define(
        QStringLiteral("^\\s*#\\s*define\\s+NW6P040_(\\w+)\\s+\\(?\\s*([^\\s)/]+)"));
    TuneConfig c = *config;
    // Seeded from the current mode, so text naming neither mode macro still passes the check
    // below. Text that switches the mode must set both.
    int mode[2] = {c.reliability ? 0 : 1, c.reliability ? 1 : 0};
    int found = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = define.match(lines[i]);
        if (!m.hasMatch())
            continue;
        for (const Field &f : kFields) {
            if (m.captured(1) != QLatin1String(f.name))
                continue;
            int v = 0;
            // Conditionals are not evaluated, so a macro defined twice is checked each time and
            // the last value stays.
            if (!headerNumber(m.captured(2), &v) || v < f.lo || v > f.hi)
                return Result<QString>::failure(QStringLiteral("第%1行 NW6P040_%2 的值 %3 不在 %4 到 %5 之间")
                                                    .arg(i + 1).arg(QLatin1String(f.name), m.captured(2))
                                                    .arg(f.lo).arg(f.hi));
            *f.at(&c, mode) = v;
            ++found;
        }
    }
    if (found == 0)
        return Result<QString>::failure(QStringLiteral("没有找到模块配置宏（#define NW6P040_…），不是配置头文件"));
    if (mode[0] == mode[1])
        return Result<QString>::failure(QStringLiteral("NW6P040_TSC_RELIABILITY_MODE_EN 与 "
                                                       "NW6P040_TSC_HIGH_SENSITIVITY_MODE_EN 须恰有一个为 1"));
    c.reliability = mode[1] == 1;
    *config = c;
    return Result<QString>::success();
}

} // namespace tuning
