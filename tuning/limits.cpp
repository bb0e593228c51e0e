// SPDX-License-Identifier: GPL-3.0-or-later
#include "limits.h"

#include "checktext.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tuning {

namespace {

// The position in this list is the figure's number, used alike by kRules, figureValue and
// KeyLimits::limits. The words also become the NAME_min and NAME_max settings of the limits file,
// so changing one makes readLimits refuse files written before.
const char *const kNames[kLimitFigures] = {"signal", "noise_p2p", "snr", "rest", "quiet_margin", "touch_margin"};

// Which end of a figure a good board keeps, and the guard band's floor: a
// fraction of the golden boards' mean and a least amount. A handful of
// golden boards tells their spread only roughly (five boards can show half
// the true standard deviation), so the band is 3 standard deviations of
// the boards but never narrower than the floor.
struct Rule {
    // Both ends may be set together, as for the rest level, which may drift neither way.
    bool low;      // a lower limit (else an upper one)
    bool high;
    // Multiplied by the absolute mean, so a negative mean still gives a positive band. It is 0 for
    // the rest level, where deriveOne uses the noise instead.
    double share;  // of the golden mean
    double least;  // counts (SNR: ratio)
    const char *what;
};

// Rows stand in the order of kNames. deriveOne also picks out the rest level by its number 3, so
// moving a row means changing that test, kNames and figureValue together.
const Rule kRules[kLimitFigures] = {
    {true, false, 0.20, 2, "signal (baseline less the touched median, counts)"},
    {false, true, 0.50, 2, "noise peak-to-peak over the quiet frames (counts)"},
    {true, false, 0.25, 0.5, "SNR (signal / noise peak-to-peak)"},
    {true, true, 0, 2, "rest level below the reference (counts)"},
    {true, false, 0.25, 2, "quiet margin: lowest quiet value above the trigger level (counts)"},
    {true, false, 0.25, 2, "touch margin: trigger level above the highest touched value (counts)"},
};

// Two decimals at most, without idle zeros: 12.50 gives "12.5" and 3.00 gives "3". The loop stops
// once the point is gone, so the zeros of 100 stay.
QString number(double v)
{
    QString t = QString::number(v, 'f', 2);
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    // A tiny negative such as -0.001 rounds to "-0.00" and is chopped to "-0".
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

// Limits are rounded outwards to what the file keeps, so every golden board
// passes its own.
double down(double v) { return std::floor(v * 100 + 1e-9) / 100; }
// The 1e-9 absorbs binary rounding before the step outwards. 1.1 * 100 comes out slightly above
// 110, and a bare ceil would make the limit 1.11; likewise 0.29 * 100 falls just below 29, which a
// bare floor in down would turn into 0.28.
double up(double v) { return std::ceil(v * 100 - 1e-9) / 100; }

// The infinities let the first value replace both ends. With no values lo stays above hi, so only
// the mean and sd of an empty Spread are usable.
struct Spread {
    double lo = INFINITY, hi = -INFINITY, mean = 0, sd = 0;
    int n = 0;
};

// Two passes, because the squared deviations need the finished mean. The values must not be NaN;
// keyLimits sorts those out beforehand.
Spread spreadOf(const std::vector<double> &v)
{
    Spread s;
    s.n = int(v.size());
    for (double x : v) {
        s.lo = std::min(s.lo, x);
        s.hi = std::max(s.hi, x);
        s.mean += x;
    }
    // Dividing by at least 1 keeps the mean of an empty list at 0 rather than NaN. keyLimits
    // relies on it when no board shows a noise figure.
    s.mean /= std::max(1, s.n);
    double ss = 0;
    for (double x : v)
        ss += (x - s.mean) * (x - s.mean);
    // The sample deviation, dividing by n - 1: for 10, 12 and 14 the mean is 12, the squares sum
    // to 8 and sd is 2. A single value has no spread and would divide by zero.
    s.sd = s.n > 1 ? std::sqrt(ss / (s.n - 1)) : 0;
    return s;
}

// Turns one figure's spread over the boards into a limit and the sentence explaining it. Signals
// of 38, 40 and 42 have mean 40 and sd 2: 3 sd is 6, the floor is max(2, 0.20 * 40) = 8, so the
// guard is 8 and the minimum 38 - 8 = 30. An end the rule does not ask for is left as Limit starts
// it.
Limit deriveOne(int figure, const Spread &s, double noiseMean)
{
    const Rule &r = kRules[figure];
    // The rest level is a median over many quiet frames, known to a fraction
    // of a count: its band is half the key's noise peak-to-peak, so a board
    // whose rest moves by more shifts its noise beyond where the golden
    // boards' reached.
    const double floorBand = figure == 3 ? std::max(r.least, noiseMean / 2) : std::max(r.least, r.share * std::abs(s.mean));
    // The guard is measured from the worst board (lo or hi), not from the mean, so it comes on top
    // of the spread already seen.
    const double guard = std::max(3 * s.sd, floorBand);
    Limit l;
    if (r.low)
        l.min = down(s.lo - guard);
    if (r.high)
        l.max = up(s.hi + guard);
    const QString band = figure == 3 ? QStringLiteral("half the key's mean noise peak-to-peak (%1)").arg(number(noiseMean))
                                     : QStringLiteral("%1 % of the mean").arg(int(std::lround(r.share * 100)));
    // Each arg call fills the lowest-numbered markers still left, so the calls must keep this
    // order: five texts, the board count, then the three parts of the guard band.
    l.derivation = QStringLiteral("%1: golden %2 to %3 (mean %4, sd %5 over %6 boards); guard band max(3 sd, %7, %8) = %9")
                       .arg(QLatin1String(r.what), number(s.lo), number(s.hi), number(s.mean), number(s.sd))
                       .arg(s.n)
                       .arg(band, number(r.least), number(guard));
    return l;
}

// Key k's limits from the boards' figures; a figure some board does not
// show is left open, its comment naming the board.
KeyLimits keyLimits(const std::vector<const Analysis *> &boards, const TuneConfig &config, int k)
{
    KeyLimits kl;
    kl.key = k;
    std::vector<KeyFigures> figures;
    for (const Analysis *a : boards)
        figures.push_back(keyFigures(a->keys[size_t(k)], config));
    // Boards without a noise figure are left out here, since a single NaN would make the mean NaN
    // and with it the rest level's band.
    std::vector<double> noise;
    for (const KeyFigures &f : figures)
        if (!std::isnan(f.noise))
            noise.push_back(f.noise);
    const double noiseMean = spreadOf(noise).mean;
    for (int fig = 0; fig < kLimitFigures; ++fig) {
        std::vector<double> v;
        // One board without the figure is enough to leave it open. If several lack it, the last of
        // them is the one named.
        QString without;
        for (size_t b = 0; b < figures.size(); ++b) {
            const double x = figureValue(figures[b], fig);
            if (std::isnan(x))
                without = boards[b]->name;
            else
                v.push_back(x);
        }
        // A limit from only some of the boards would claim a spread over all of them, so it is
        // derived only when no board is missing.
        if (without.isEmpty())
            kl.limits[fig] = deriveOne(fig, spreadOf(v), noiseMean);
        else
            kl.limits[fig].derivation = QStringLiteral("%1: not limited, %2 does not show it (no quiet or no touched frames)")
                                            .arg(QLatin1String(kRules[fig].what), without);
    }
    return kl;
}

} // namespace

// The number is not checked: it must be from 0 to kLimitFigures - 1.
const char *limitName(int figure)
{
    return kNames[figure];
}

// The cases follow the order of kNames. The default serves figure 5, and any number out of range
// would also return the touch margin.
double figureValue(const KeyFigures &f, int figure)
{
    switch (figure) {
    case 0: return f.signal;
    case 1: return f.noise;
    case 2: return f.snr;
    case 3: return f.rest;
    case 4: return f.quietMargin;
    default: return f.touchMargin;
    }
}

// Reduces a key's channels to one worst value per figure: the lowest where small is bad (signal,
// SNR, margins), the highest for noise and rest. deriveLimits and checkLimits both use it, so
// golden boards and tested boards are measured the same way.
KeyFigures keyFigures(const KeyStats &ks, const TuneConfig &config)
{
    KeyFigures f;
    // The negated comparison is also true when the target is still NaN, so the first real value is
    // taken and later ones must be lower: 40 then 35 leaves 35. NaN inputs are passed over, so a
    // figure no channel shows stays as it began.
    const auto low = [](double &to, double v) {
        if (!std::isnan(v) && !(to <= v))
            to = v;
    };
    const auto high = [](double &to, double v) {
        if (!std::isnan(v) && !(to >= v))
            to = v;
    };
    for (const KeyChannelStats &cs : ks.channels) {
        // A channel the press decision does not read cannot cause a wrong press, so its values
        // must not tighten or fail a limit.
        if (!cs.decision)
            continue;
        // Without touched frames there is no touched median to subtract, so the channel gives no
        // signal figure.
        low(f.signal, cs.touchedFrames ? cs.signal : NAN);
        // A negative peak-to-peak counts as not measured. Taken as a number it would pass for a
        // very quiet channel.
        high(f.noise, cs.noiseP2p >= 0 ? double(cs.noiseP2p) : NAN);
        low(f.snr, cs.snr);
        // Positive when the baseline lies below the reference: reference 5000 and baseline 4990
        // give 10. Of several channels the largest difference stands for the key, for the lower
        // limit as well as the upper.
        high(f.rest, config.references[cs.frequency] - cs.baseline);
        low(f.quietMargin, cs.quietMargin);
        low(f.touchMargin, cs.touchMargin);
    }
    return f;
}

// Checks the boards first and derives afterwards. On refusal it returns false with the kind and
// reason set and leaves *limits untouched.
bool deriveLimits(const std::vector<const Analysis *> &boards, Limits *limits, LimitsRefusal *refusal)
{
    // Comes before boards.front() is used, which needs a board to be there.
    if (int(boards.size()) < kMinGoldenBoards) {
        refusal->kind = LimitsRefusal::TooFew;
        refusal->reason = QStringLiteral("limits need at least %1 golden boards to tell their spread, not %2")
                              .arg(kMinGoldenBoards)
                              .arg(boards.size());
        return false;
    }
    const TuneConfig &config = boards.front()->config;
    for (const Analysis *a : boards) {
        // keyLimits indexes the keys of all boards by numbers below the first board's key count,
        // so the counts have to agree. The mode matters too, as the figures are compared across
        // boards.
        if (a->config.keys != config.keys || a->config.reliability != config.reliability) {
            refusal->kind = LimitsRefusal::Mismatch;
            refusal->reason = QStringLiteral("%1 is not replayed at the configuration of %2").arg(a->name, boards.front()->name);
            return false;
        }
        // A board that fails its own verdict would widen the limits until faults like its own
        // pass.
        if (!verdictPasses(*a)) {
            refusal->kind = LimitsRefusal::NotGolden;
            // The verdict and its first events: enough to find the fault.
            const QStringList lines = verdictLines(*a);
            // With six verdict lines the reason quotes the first four and ends in "; and 2 more".
            QString why = lines.mid(0, 4).join(QStringLiteral("; "));
            if (lines.size() > 4)
                why += QStringLiteral("; and %1 more").arg(lines.size() - 4);
            refusal->reason = QStringLiteral("%1 is not golden: %2").arg(a->name, why);
            return false;
        }
    }
    Limits out;
    out.config = config;
    for (const Analysis *a : boards)
        out.captures << a->name;
    for (int k = 0; k < config.keys; ++k)
        out.keys.push_back(keyLimits(boards, config, k));
    *limits = out;
    return true;
}

// Writes the form that readLimits reads back. The setting names here must match configSetting and
// keySetting, which refuse names they do not know.
QByteArray limitsText(const Limits &limits)
{
    const TuneConfig &c = limits.config;
    QStringList lines;
    lines << QStringLiteral("# Production limits of one touch design, from %1 golden boards.").arg(limits.captures.size())
          << QStringLiteral("# Each limit is the golden boards' worst value widened by a guard band of 3 standard")
          << QStringLiteral("# deviations of the boards' spread, never less than the floor its comment names (few")
          << QStringLiteral("# boards tell their spread only roughly). Figures are each key's worst over the")
          << QStringLiteral("# channels the press decision reads. Edit freely: a limit taken out is not checked.")
          << QStringLiteral("# Every board is also replayed through the module at [config] and must report each")
          << QStringLiteral("# touch exactly once and nothing else.")
          << QString() << QStringLiteral("[config]")
          << QStringLiteral("mode = \"%1\"").arg(c.reliability ? QStringLiteral("reliability") : QStringLiteral("sensitivity"))
          << QStringLiteral("keys = %1").arg(c.keys)
          << QStringLiteral("ths = [%1, %2, %3, %4]").arg(c.references[0]).arg(c.references[1]).arg(c.references[2]).arg(c.references[3]);
    // Exactly one difference per configured key, because the reader refuses a file where the two
    // counts differ.
    QStringList difs;
    for (int k = 0; k < c.keys; ++k)
        difs << QString::number(c.differences[k]);
    lines << QStringLiteral("dif = [%1]").arg(difs.join(QStringLiteral(", "))) << QStringLiteral("tkfs = %1").arg(c.frequency)
          << QStringLiteral("debounce = %1").arg(c.debounce) << QString() << QStringLiteral("[golden]");
    QStringList names;
    // Backslashes are doubled before quotes are escaped. The other way round, the backslash put
    // before a quote would itself be doubled and the string would end early when read.
    for (const QString &n : limits.captures)
        names << QLatin1Char('"') + QString(n).replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
    lines << QStringLiteral("captures = [%1]").arg(names.join(QStringLiteral(", ")));
    for (const KeyLimits &kl : limits.keys) {
        lines << QString() << QStringLiteral("[[key]]") << QStringLiteral("key = %1").arg(kl.key);
        for (int fig = 0; fig < kLimitFigures; ++fig) {
            const Limit &l = kl.limits[fig];
            // The derivation has to be a single line, since only its start gets the # that makes
            // the reader skip it.
            lines << QStringLiteral("# ") + l.derivation;
            // NaN marks an end without a limit. It gets no line, so it is open again when the file
            // is read.
            if (!std::isnan(l.min))
                lines << QStringLiteral("%1_min = %2").arg(QLatin1String(kNames[fig]), number(l.min));
            if (!std::isnan(l.max))
                lines << QStringLiteral("%1_max = %2").arg(QLatin1String(kNames[fig]), number(l.max));
        }
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

namespace {

// One value of the file: a number, a "string" or a [list] of either.
struct Value {
    // Tells which of the fields below holds the value; the others keep their defaults.
    enum Kind { Number, String, List } kind = Number;
    double number = 0;
    QString string;
    std::vector<Value> items;
};

// The text of a value up to a comment; false when it is none of the forms.
bool parseValue(const QString &text, int *at, Value *v)
{
    // *at is the reading position, shared with the recursive calls for list items. On success it
    // stands just past the value, which lets setting check what follows.
    const auto skip = [&] {
        while (*at < text.size() && text[*at].isSpace())
            ++*at;
    };
    skip();
    if (*at >= text.size())
        return false;
    if (text[*at] == QLatin1Char('"')) {
        v->kind = Value::String;
        // A backslash makes the next character stand for itself, undoing the escapes of
        // limitsText; \n therefore reads as a plain n. Reaching the end without a closing quote
        // fails.
        for (++*at; *at < text.size(); ++*at) {
            const QChar ch = text[*at];
            if (ch == QLatin1Char('"')) {
                ++*at;
                return true;
            }
            if (ch == QLatin1Char('\\') && *at + 1 < text.size())
                ++*at;
            v->string += text[*at];
        }
        return false;
    }
    if (text[*at] == QLatin1Char('[')) {
        v->kind = Value::List;
        ++*at;
        for (;;) {
            // Looking for the bracket at the start of each round admits an empty list and a comma
            // before the bracket, as in [1, 2, ].
            skip();
            if (*at < text.size() && text[*at] == QLatin1Char(']')) {
                ++*at;
                return true;
            }
            Value item;
            // Items go through the same parser, but a list within a list is refused, so items are
            // only numbers or strings.
            if (!parseValue(text, at, &item) || item.kind == Value::List)
                return false;
            v->items.push_back(item);
            skip();
            if (*at < text.size() && text[*at] == QLatin1Char(','))
                ++*at;
            else if (!(*at < text.size() && text[*at] == QLatin1Char(']')))
                return false;
        }
    }
    int end = *at;
    while (end < text.size() && !text[end].isSpace() && text[end] != QLatin1Char(',') && text[end] != QLatin1Char(']')
           && text[end] != QLatin1Char('#'))
        ++end;
    bool ok = false;
    v->number = text.mid(*at, end - *at).toDouble(&ok);
    *at = end;
    return ok && std::isfinite(v->number);
}

// The range is tested on the double, before the cast, so a huge number cannot overflow the int.
// 4.0 passes and 4.5 does not; *out is written only on success.
bool whole(const Value &v, int lo, int hi, int *out)
{
    if (v.kind != Value::Number || v.number != std::floor(v.number) || v.number < lo || v.number > hi)
        return false;
    *out = int(v.number);
    return true;
}

} // namespace

namespace {

// One setting of [config] into c; the reason it is wrong, empty when right.
QString configSetting(const QString &name, const Value &v, TuneConfig *c, int *difCount)
{
    if (name == QLatin1String("mode")) {
        if (v.kind != Value::String || (v.string != QLatin1String("reliability") && v.string != QLatin1String("sensitivity")))
            return QStringLiteral("mode: expected \"reliability\" or \"sensitivity\"");
        c->reliability = v.string == QLatin1String("reliability");
    } else if (name == QLatin1String("keys")) {
        if (!whole(v, 1, 8, &c->keys))
            return QStringLiteral("keys: expected 1 to 8");
    } else if (name == QLatin1String("ths")) {
        // The size is tested first, so the loop never indexes past the list. Levels before a bad
        // one are already stored, which does no harm as a failed read is not handed out.
        bool ok = v.kind == Value::List && v.items.size() == 4;
        for (int f = 0; ok && f < 4; ++f)
            ok = whole(v.items[size_t(f)], 0, 65535, &c->references[f]);
        if (!ok)
            return QStringLiteral("ths: expected four levels 0 to 65535 [1M, 3M, 7M, 11M]");
    } else if (name == QLatin1String("dif")) {
        // The upper bound of 8 also bounds the index into differences. The count is not compared
        // with keys here, since keys may come later in the table; whole() does it at the end.
        bool ok = v.kind == Value::List && !v.items.empty() && v.items.size() <= 8;
        for (size_t k = 0; ok && k < v.items.size(); ++k)
            ok = whole(v.items[k], 0, 255, &c->differences[k]);
        if (!ok)
            return QStringLiteral("dif: expected one difference 0 to 255 a key, [D0, D1, ...]");
        *difCount = int(v.items.size());
    } else if (name == QLatin1String("tkfs")) {
        if (!whole(v, 0, 3, &c->frequency))
            return QStringLiteral("tkfs: expected 0 to 3");
    } else if (name == QLatin1String("debounce")) {
        if (!whole(v, 0, 255, &c->debounce))
            return QStringLiteral("debounce: expected 0 to 255");
    } else {
        return QStringLiteral("unknown setting '%1' in [config] (mode, keys, ths, dif, tkfs, debounce)").arg(name);
    }
    return QString();
}

// One line of a [[key]] table into kl; the reason it is wrong, empty when
// right. keysSeen: the keys of the tables before.
QString keySetting(const QString &name, const Value &v, const QString &file, KeyLimits *kl, QSet<int> *keysSeen)
{
    if (name == QLatin1String("key")) {
        if (!whole(v, 0, 7, &kl->key))
            return QStringLiteral("key: expected a key 0 to 7");
        // checkLimits applies each table whose key matches, so a second table for the same key
        // would be checked on top of the first.
        if (keysSeen->contains(kl->key))
            return QStringLiteral("key %1 has two [[key]] tables").arg(kl->key);
        keysSeen->insert(kl->key);
        return QString();
    }
    // Tries each figure's two names in turn. The number itself is not judged here; whole()
    // compares minimum and maximum once both may have been read.
    for (int f = 0; f < kLimitFigures; ++f) {
        const bool isMin = name == QLatin1String(kNames[f]) + QStringLiteral("_min");
        if (!isMin && name != QLatin1String(kNames[f]) + QStringLiteral("_max"))
            continue;
        if (v.kind != Value::Number)
            return QStringLiteral("%1: expected a number").arg(name);
        (isMin ? kl->limits[f].min : kl->limits[f].max) = v.number;
        // The comments of the file are not kept, so the derivation now only tells which file the
        // limit came from.
        kl->limits[f].derivation = QStringLiteral("from %1").arg(file);
        return QString();
    }
    QStringList known;
    for (int f = 0; f < kLimitFigures; ++f)
        known << QLatin1String(kNames[f]) + QStringLiteral("_min/_max");
    return QStringLiteral("unknown limit '%1' (key, %2)").arg(name, known.join(QStringLiteral(", ")));
}

// The limits file line by line: each step returns the reason a line is
// wrong, empty when it is right.
class LimitsReader
{
public:
    // Settings that [config] leaves out keep the module's defaults, except dif, which whole()
    // insists on.
    explicit LimitsReader(const QString &file) : m_file(file) { m_out.config = TuneConfig::moduleDefaults(); }

    // Call this for the lines in order, then lastKey() and whole(); limits() holds a complete
    // result only when all of them returned an empty text.
    QString line(const QString &text)
    {
        const QString line = text.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            return QString();
        // A header must be the whole trimmed line. With a comment behind it, it falls through to
        // the assignment pattern and is refused.
        if (line == QLatin1String("[config]") || line == QLatin1String("[golden]") || line == QLatin1String("[[key]]"))
            return table(line);
        static const QRegularExpression assignment(QStringLiteral("^([A-Za-z_0-9]+)\\s*=(.*)$"));
        const QRegularExpressionMatch m = assignment.match(line);
        if (!m.hasMatch())
            return QStringLiteral("expected [config], [golden], [[key]] or name = value, not '%1'").arg(line);
        return setting(m.captured(1), m.captured(2));
    }

    // After the last line: the last table's key, then what the whole file
    // must hold.
    QString lastKey() const
    {
        return m_table == Key && m_out.keys.back().key < 0 ? QStringLiteral("the last [[key]] table has no key = N")
                                                           : QString();
    }
    QString whole() const
    {
        // configSetting refuses an empty list, so a count of 0 can only mean that no dif was
        // given.
        if (!m_sawConfig || !m_difCount)
            return QStringLiteral("no [config] table with the module's configuration (mode, keys, ths, dif, tkfs, debounce)");
        if (m_difCount != m_out.config.keys)
            return QStringLiteral("[config] has %1 differences for %2 keys").arg(m_difCount).arg(m_out.config.keys);
        for (const KeyLimits &kl : m_out.keys) {
            // Keys count from 0: with four keys, 3 is the highest that may be limited.
            if (kl.key >= m_out.config.keys)
                return QStringLiteral("key %1 is limited, but [config] has %2 keys").arg(kl.key).arg(m_out.config.keys);
            // With one end open the comparison is against NaN and false, so a one-sided limit is
            // accepted.
            for (int f = 0; f < kLimitFigures; ++f)
                if (kl.limits[f].min > kl.limits[f].max)
                    return QStringLiteral("key %1: %2_min is above %2_max").arg(kl.key).arg(QLatin1String(kNames[f]));
        }
        return QString();
    }
    const Limits &limits() const { return m_out; }

private:
    enum Table { None, Config, Golden, Key };

    QString table(const QString &line)
    {
        // A new header closes the table before it. lastKey makes the same test for the final
        // table, which no header follows.
        if (m_table == Key && m_out.keys.back().key < 0)
            return QStringLiteral("the [[key]] table before has no key = N");
        // Names must be unique within a table only, so the next [[key]] may use them again.
        m_seen.clear();
        if (line == QLatin1String("[[key]]")) {
            m_table = Key;
            m_out.keys.push_back(KeyLimits());
            // -1 marks a table whose key has not been read; keySetting stores only 0 to 7.
            m_out.keys.back().key = -1;
            return QString();
        }
        m_table = line == QLatin1String("[config]") ? Config : Golden;
        // [[key]] has returned above, so only [config] and [golden] are held to one appearance.
        if (m_tables.contains(line))
            return line + QStringLiteral(" appears twice");
        m_tables.insert(line);
        m_sawConfig = m_sawConfig || m_table == Config;
        return QString();
    }

    // Parses the value before looking at the table, then hands it to the table's own function.
    // Only a comment may stand after the value.
    QString setting(const QString &name, const QString &rest)
    {
        Value v;
        int at = 0;
        if (!parseValue(rest, &at, &v))
            return QStringLiteral("%1: expected a number, a \"text\" or a [list], not '%2'").arg(name, rest.trimmed());
        const QString after = rest.mid(at).trimmed();
        if (!after.isEmpty() && !after.startsWith(QLatin1Char('#')))
            return QStringLiteral("%1: unexpected '%2' after the value").arg(name, after);
        if (m_table == None)
            return QStringLiteral("%1 outside any table ([config], [golden] or [[key]])").arg(name);
        if (m_seen.contains(name))
            return QStringLiteral("%1 given twice in its table").arg(name);
        m_seen.insert(name);
        if (m_table == Config)
            return configSetting(name, v, &m_out.config, &m_difCount);
        if (m_table == Key)
            return keySetting(name, v, m_file, &m_out.keys.back(), &m_keysSeen);
        if (name != QLatin1String("captures") || v.kind != Value::List)
            return QStringLiteral("[golden] holds captures = [\"FILE\", ...], not '%1'").arg(name);
        // Captures are only names, so a bare number is accepted and kept as its text.
        for (const Value &item : v.items)
            m_out.captures << (item.kind == Value::String ? item.string : QString::number(item.number));
        return QString();
    }

    QString m_file;
    Limits m_out;
    Table m_table = None;
    bool m_sawConfig = false;
    int m_difCount = 0;
    QSet<QString> m_tables, m_seen; // tables met; names met in the current one
    QSet<int> m_keysSeen;
};

} // namespace

// *limits is written only after the lines and the final checks have passed; until then the
// caller's value stays. Reading stops at the first wrong line, named as FILE:LINE with lines
// counted from 1.
Result<QString> readLimits(const QByteArray &bytes, const QString &file, Limits *limits)
{
    // Splitting at \n leaves a \r on files with Windows line ends; the trimming in
    // LimitsReader::line removes it.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    LimitsReader reader(file);
    for (int i = 0; i < lines.size(); ++i)
        if (const QString why = reader.line(lines[i]); !why.isEmpty())
            return Result<QString>::failure(QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(why));
    if (const QString why = reader.lastKey(); !why.isEmpty())
        return Result<QString>::failure(QStringLiteral("%1:%2: %3").arg(file).arg(lines.size()).arg(why));
    // Has to follow lastKey: a key still at -1 would slip through the range test in whole().
    if (const QString why = reader.whole(); !why.isEmpty())
        return Result<QString>::failure(file + QStringLiteral(": ") + why);
    *limits = reader.limits();
    return Result<QString>::success();
}

// True when there are no checks at all; checkLimits puts at least the replay check in.
bool KeyVerdict::pass() const
{
    return std::all_of(checks.begin(), checks.end(), [](const LimitCheck &c) { return c.pass; });
}

// The failure text must be tested too: a board without frames has no keys, and all_of over an
// empty list is true.
bool BoardVerdict::pass() const
{
    return failure.isEmpty() && std::all_of(keys.begin(), keys.end(), [](const KeyVerdict &k) { return k.pass(); });
}

// Gives each key its replay check, the hold check if asked for, then its limited figures. Nothing
// stops at the first failed check, so the verdict shows them all.
BoardVerdict checkLimits(const Analysis &a, const Limits &limits)
{
    BoardVerdict v;
    v.board = a.name;
    v.capture = a.name;
    if (a.frames == 0) {
        v.failure = QStringLiteral("no frames");
        return v;
    }
    for (const KeyStats &ks : a.keys) {
        KeyVerdict kv;
        kv.key = ks.key;
        // Made for each key, even one without a limits table. The value adds up the wrong events
        // for display, while pass comes from clean().
        LimitCheck replay;
        replay.name = QStringLiteral("replay");
        const KeyCheck &c = ks.check;
        replay.value = double(c.outside + c.repeated + c.missed + c.missedJoint + c.missedAlone + c.shortPresses
                              + c.jointNone + c.brokeOther + c.unclear);
        replay.max = 0;
        replay.pass = c.clean();
        kv.checks.push_back(replay);
        if (a.holdMinutes > 0) {
            // --hold: the minutes the quiet values stay off the trigger at
            // the key's drift (none measured: they do not drift towards it).
            LimitCheck hold;
            hold.name = QStringLiteral("hold");
            hold.value = ks.marginMinutes;
            hold.min = a.holdMinutes;
            // Written as a negation so that NaN passes; a plain >= would fail it.
            hold.pass = !(ks.marginMinutes < a.holdMinutes);
            kv.checks.push_back(hold);
        }
        // Uses the configuration the board was replayed with, so the rest level is measured
        // against those references.
        const KeyFigures f = keyFigures(ks, a.config);
        for (const KeyLimits &kl : limits.keys) {
            if (kl.key != ks.key)
                continue;
            for (int fig = 0; fig < kLimitFigures; ++fig) {
                const Limit &l = kl.limits[fig];
                // A figure without a limit adds no entry, so it cannot fail the key even when its
                // value is missing.
                if (!l.checked())
                    continue;
                LimitCheck lc;
                lc.name = QLatin1String(kNames[fig]);
                lc.value = figureValue(f, fig);
                lc.min = l.min;
                lc.max = l.max;
                // A limited figure that could not be measured fails. An open end is NaN, and
                // comparing with it is false, so it never fails a value: with a minimum of 30 and
                // no maximum, 30 passes, 29.9 and NaN fail.
                lc.pass = !std::isnan(lc.value) && !(lc.value < l.min) && !(lc.value > l.max);
                kv.checks.push_back(lc);
            }
        }
        v.keys.push_back(kv);
    }
    return v;
}

} // namespace tuning
