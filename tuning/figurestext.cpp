// SPDX-License-Identifier: GPL-3.0-or-later
#include "figurestext.h"
#include "spectrumtext.h"

#include "checktext.h"
#include "texttable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace tuning {

// Writes a configuration in the command line's own option form, so the report's "replayed with"
// line can be given back as options. It reads differences[0] to differences[keys - 1], so keys
// must not exceed the entries that array holds. Two keys with differences 30 and 35 give "--dif
// 30,35".
QString describeConfig(const TuneConfig &config)
{
    QStringList difs;
    for (int k = 0; k < config.keys; ++k)
        difs << QString::number(config.differences[k]);
    // Each arg() fills the lowest-numbered marker still left, so the calls must stay in the order
    // of the markers. Mode, key count, the four references, the joined differences and the
    // debounce follow one another here.
    QString s = QStringLiteral("--mode %1 --keys %2 --ths %3,%4,%5,%6 --dif %7 --debounce %8")
                    .arg(config.reliability ? QStringLiteral("reliability") : QStringLiteral("sensitivity"))
                    .arg(config.keys)
                    .arg(config.references[0])
                    .arg(config.references[1])
                    .arg(config.references[2])
                    .arg(config.references[3])
                    .arg(difs.join(QLatin1Char(',')))
                    .arg(config.debounce);
    // The frequency is shown for sensitivity mode alone. configJson() writes it in either mode, so
    // the two outputs differ on this point.
    if (!config.reliability)
        s += QStringLiteral(" --tkfs %1").arg(config.frequency);
    return s;
}

// Says how fast frames come and how far that figure can be relied on. give is the caller's wording
// for the option that sets the rate and goes into the given and assumed texts. secondsPerFrame
// must not be zero, as the rate is its reciprocal: 0.02 becomes 50 frames a second.
QString rateText(const Truth &t, const QString &give)
{
    const double fps = 1 / t.secondsPerFrame;
    // A rate from the stamps wins over rateFrom, whatever that holds, and then no stamp fault is
    // shown. rateFromName() tests in the same order, so the table and the JSON name the same
    // source.
    if (t.fromStamps)
        return QStringLiteral("%1 frames a second by the time stamps").arg(fps, 0, 'f', 1);
    // Stamps that are there but give no rate are named, never taken for none.
    const QString stamps = t.stampFault.isEmpty() ? QString() : QStringLiteral("; ") + t.stampFault;
    switch (t.rateFrom) {
    case TruthOptions::Given:
        // give and stamps go in with one arg() call, which fills both markers in a single pass, so
        // a percent sign in give is not taken for a marker. A given rate is shown with up to six
        // significant digits and no padding: 50 stays "50", where a measured one reads "50.0".
        return QStringLiteral("%1 frames a second (%2%3)").arg(fps, 0, 'g', 6).arg(give, stamps);
    case TruthOptions::Measured:
        return QStringLiteral("%1 frames a second measured while capturing%2").arg(fps, 0, 'f', 1).arg(stamps);
    // Leaves the switch for the return below it, which therefore also serves a value that matches
    // none of the cases.
    case TruthOptions::Assumed:
        break;
    }
    return QStringLiteral("%1 frames a second assumed (%2; give the rate with %3)")
        .arg(fps, 0, 'g', 6)
        .arg(t.stampFault.isEmpty() ? QStringLiteral("no time stamps") : t.stampFault, give);
}

// The short, fixed names of the rate's source for the JSON, where rateText() writes a sentence.
// Readers of the JSON may compare against these words, so changing one changes the output format.
QString rateFromName(const Truth &t)
{
    if (t.fromStamps)
        return QStringLiteral("time stamps");
    switch (t.rateFrom) {
    case TruthOptions::Given:
        return QStringLiteral("--rate");
    case TruthOptions::Measured:
        return QStringLiteral("measured");
    case TruthOptions::Assumed:
        break;
    }
    return QStringLiteral("assumed");
}

// One line about the jumps in the time stamps, empty when there are none. The count at its start
// covers them all, but only the first five are spelled out: seven jumps give five entries and "and
// 2 more".
QString gapsText(const Analysis &a)
{
    constexpr size_t kListed = 5;
    const std::vector<TimeGap> &gaps = a.truth.gaps;
    if (gaps.empty())
        return QString();
    QStringList each;
    // The sign is written by hand because durationText() gets the absolute length. Dividing by
    // 1000.0 keeps the fraction: a jump of -1500 ms becomes "-" followed by the text for 1.5
    // seconds.
    for (size_t i = 0; i < gaps.size() && i < kListed; ++i)
        each << QStringLiteral("frame %1 %2%3")
                    .arg(gaps[i].frame)
                    .arg(gaps[i].ms < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                    .arg(durationText(std::abs(gaps[i].ms) / 1000.0));
    if (gaps.size() > kListed)
        each << QStringLiteral("and %1 more").arg(gaps.size() - kListed);
    return QStringLiteral("%1 %2 in the time stamps, left out of the rate: %3")
        .arg(gaps.size())
        .arg(gaps.size() == 1 ? QStringLiteral("jump") : QStringLiteral("jumps"))
        .arg(each.join(QStringLiteral(", ")));
}

// Turns a key's drift figures into one sentence, with NAN in a field standing for "not known". The
// tests run from the least knowledge to the most: a limit without a drift, neither, a drift that
// does not lead to the trigger, and last one that does. Each test relies on the ones before it
// having returned, so their order matters.
QString driftText(const KeyStats &ks)
{
    // The marker %2 stands three times in this text and one arg() fills all three with the limit.
    // A fit of 0.12 with a limit of 0.5 begins "drift 0.12 ± 0.50 counts a minute" and later says
    // "at -0.50", the minus being part of the text because down is towards the trigger. Minutes
    // are multiplied by 60 since durationText() takes seconds.
    if (!std::isfinite(ks.driftPerMinute) && std::isfinite(ks.driftLimitPerMinute))
        return QStringLiteral("drift %1 ± %2 counts a minute: %3 cannot tell less than %2; at -%2 the quiet values "
                              "would reach the trigger level in %4")
            .arg(ks.driftFitPerMinute, 0, 'f', 2)
            .arg(ks.driftLimitPerMinute, 0, 'f', 2)
            .arg(durationText(ks.capturedMinutes * 60))
            .arg(durationText(ks.worstMarginMinutes * 60));
    if (!std::isfinite(ks.driftPerMinute))
        return QStringLiteral("no drift measured");
    // Number formatting writes a minus but no plus, so the plus is added here to make the
    // direction plain: 1.5 reads "+1.50" and -1.5 reads "-1.50".
    const QString drift = QStringLiteral("drift %1%2 counts a minute")
                              .arg(ks.driftPerMinute > 0 ? QStringLiteral("+") : QString())
                              .arg(ks.driftPerMinute, 0, 'f', 2);
    // A drift was measured but has no time to the trigger, which is how the figures mark a drift
    // that does not lead towards it.
    if (!std::isfinite(ks.marginMinutes))
        return drift + QStringLiteral(", away from the trigger");
    // Stays empty when no false press is foretold, so both endings below can append it without a
    // test of their own.
    const QString press = std::isfinite(ks.falsePressMinutes)
                              ? QStringLiteral(", the module would first report a press outside the touches in %1")
                                    .arg(durationText(ks.falsePressMinutes * 60))
                              : QString();
    // Zero minutes means the quiet values are at the trigger already, so this is said in words
    // rather than as a duration of nothing.
    if (ks.marginMinutes <= 0)
        return drift + QStringLiteral(", the quiet values already reach the trigger level") + press;
    return drift + QStringLiteral(", the quiet values reach the trigger level in %1")
                       .arg(durationText(ks.marginMinutes * 60))
           + press;
}

// "33-37", or every clean interval where they are several: "33-37, 39,
// 41-46".
QString safeText(const SafeRange &safe)
{
    if (!safe.found())
        return QStringLiteral("-");
    // With fewer than two sets the text comes from lo and hi, so sets is not indexed and may even
    // be empty. From two sets on, each is written in turn, and one whose ends are equal shrinks to
    // a single number.
    if (safe.sets.size() < 2)
        return QStringLiteral("%1-%2").arg(safe.lo).arg(safe.hi);
    QStringList each;
    for (const auto &set : safe.sets)
        each << (set.first == set.second ? QString::number(set.first)
                                          : QStringLiteral("%1-%2").arg(set.first).arg(set.second));
    return each.join(QStringLiteral(", "));
}

namespace {

using texttable::fixed;
using texttable::number;

QString margin(double counts, double sd)
{
    // A margin that could not be worked out shows as a dash, and its sd figure is then dropped as
    // well. Otherwise 12.3 counts at 4.1 standard deviations read "12.3 (4.1 sd)".
    if (!std::isfinite(counts))
        return QStringLiteral("-");
    return QString::number(counts, 'f', 1) + QStringLiteral(" (") + fixed(sd, 1) + QStringLiteral(" sd)");
}

QString alignedTable(const QVector<QStringList> &rows, int left = 1)
{
    // A trailing note ("no touch found") reads from the left.
    return texttable::aligned(rows, left, texttable::Note::FromLeft);
}

// How a suggestion found by replaying every difference was found; "" for
// the midway level.
QString searchedText(const KeyStats &ks)
{
    if (!ks.searched)
        return QString();
    // Relies on tried holding the midway level whenever searched is set. suggestionJson() reads
    // the same field as "midway_dif" under the same condition.
    return QStringLiteral("searched: the midway level %1 did not replay cleanly beside the other keys' first "
                          "suggestions; of the differences that do, the one with the widest margins")
        .arg(ks.tried);
}

// Why a key has no suggestion, and which option helps where one does.
QString noSuggestionText(const KeyStats &ks)
{
    // Both the suggestions table and the JSON take their reason from here, so the two agree. The
    // hint about the options is added only when touched frames were wanting, since naming touches
    // would not help with other reasons.
    return ks.wantsTouchRanges ? ks.noSuggestion + QStringLiteral(" (name them with --touches or --touch)") : ks.noSuggestion;
}

} // namespace

namespace {

QString channelsTable(const Analysis &a)
{
    QVector<QStringList> rows;
    rows << QStringList{QStringLiteral("channel"), QStringLiteral("count"), QStringLiteral("mean"),
                        QStringLiteral("sd"), QStringLiteral("min"), QStringLiteral("max")};
    for (size_t c = 0; c < a.channels.size(); ++c) {
        const ChannelSummary &s = a.channels[c];
        // Channels are counted from 0 in memory and from 1 in the output. min and max start at -1
        // and mean something only once a frame was counted, hence the dash at a count of 0.
        rows << QStringList{QStringLiteral("ch%1").arg(c + 1), QString::number(s.count), fixed(s.mean, 2),
                            fixed(s.sd, 2), s.count ? QString::number(s.min) : QStringLiteral("-"),
                            s.count ? QString::number(s.max) : QStringLiteral("-")};
    }
    return alignedTable(rows);
}

QString keysTable(const Analysis &a)
{
    QVector<QStringList> rows;
    rows << QStringList{QStringLiteral("key"),       QStringLiteral("channel"),   QStringLiteral("quiet"),
                        QStringLiteral("touched"),   QStringLiteral("baseline"),  QStringLiteral("noise sd"),
                        QStringLiteral("noise p-p"), QStringLiteral("signal"),    QStringLiteral("SNR"),
                        QStringLiteral("trigger"),   QStringLiteral("quiet margin"), QStringLiteral("touch margin")};
    // One row for each channel of each key, so a key's number repeats down the first column. Key
    // numbers are printed as stored, from 0, while channels get 1 added: channel 0 of key 0 stands
    // in the row "0", "ch1". A peak-to-peak noise of -1 means not measured and shows as a dash.
    for (const KeyStats &ks : a.keys)
        for (const KeyChannelStats &cs : ks.channels)
            rows << QStringList{QString::number(ks.key),
                                QStringLiteral("ch%1 %2%3")
                                    .arg(cs.channel + 1)
                                    .arg(frequencyName(cs.frequency))
                                    .arg(cs.decision ? QStringLiteral("*") : QString()),
                                QString::number(cs.quietFrames),
                                QString::number(cs.touchedFrames),
                                fixed(cs.baseline, 1),
                                fixed(cs.noiseSd, 2),
                                cs.noiseP2p >= 0 ? QString::number(cs.noiseP2p) : QStringLiteral("-"),
                                fixed(cs.signal, 1),
                                fixed(cs.snr, 1),
                                QString::number(cs.trigger),
                                margin(cs.quietMargin, cs.quietMarginSd),
                                margin(cs.touchMargin, cs.touchMarginSd)};
    // This table passes 2 for left where the others keep the default of 1, because its second
    // column is text too: channel, frequency and the star.
    return alignedTable(rows, 2);
}

// The replay checked against the touches, per key.
QString checkTable(const std::vector<KeyStats> &keys, bool suggested)
{
    QVector<QStringList> rows;
    rows << QStringList{QStringLiteral("key"),     QStringLiteral("touches"),  QStringLiteral("presses"),
                        QStringLiteral("outside"), QStringLiteral("repeated"), QStringLiteral("missed"),
                        QStringLiteral("missed, other key held"), QStringLiteral("short"),
                        QStringLiteral("joint, none reported"), QStringLiteral("stuck"),
                        QStringLiteral("missed, alone"), QStringLiteral("broke other")};
    for (const KeyStats &ks : keys) {
        // The same columns serve either replay, the one with the given configuration or the one
        // with the suggested differences. The cells below have to keep the order of the head, as
        // nothing else ties a number to its name.
        const KeyCheck &c = suggested ? ks.suggestedCheck : ks.check;
        rows << QStringList{QString::number(ks.key),         QString::number(c.touches),
                            QString::number(c.presses),      QString::number(c.outside),
                            QString::number(c.repeated),     QString::number(c.missed),
                            QString::number(c.missedJoint),  QString::number(c.shortPresses),
                            QString::number(c.jointNone),    QString::number(c.stuck),
                            QString::number(c.missedAlone),  QString::number(c.brokeOther)};
    }
    return alignedTable(rows);
}

// The drops of a key neither clearly touched nor quiet, with their frames.
QString unclearLines(const Analysis &a, const tuning::KeyTruth &kt)
{
    QString out;
    // Frame numbers count from 1 and times from 0, so a drop that starts at frame 251 takes its
    // clock time from times[250]. Without stamps times is empty and must not be indexed, so the
    // bracket is left out. The reason goes in last, where a percent sign in it can do no harm.
    for (const tuning::UnclearDrop &u : kt.unclear)
        out += QStringLiteral("    unclear drop, frames %1-%2%3: %4\n")
                   .arg(u.frames.first)
                   .arg(u.frames.last)
                   .arg(a.times.empty() ? QString()
                                        : QStringLiteral(" (%1)").arg(clockText(a.times[size_t(u.frames.first - 1)])))
                   .arg(u.why);
    return out;
}

// The touches found (or named) per key, as spans.
QString touchesTable(const Analysis &a)
{
    // Limits the rows per key, not the count in the key's heading: 35 touches are announced as 35,
    // then 20 are listed, followed by "... and 15 more".
    constexpr int kListed = 20;
    QString out;
    for (int k = 0; k < int(a.truth.keys.size()); ++k) {
        const tuning::KeyTruth &kt = a.truth.keys[size_t(k)];
        // What follows the count tells where the touches come from: "(named)" for touches named or
        // listed, nothing when the key's values split into quiet and touched, and otherwise the
        // reason why they did not.
        out += QStringLiteral("  key %1: %2 touches%3\n")
                   .arg(k)
                   .arg(kt.spans.size())
                   .arg(kt.named || kt.listed ? QStringLiteral(" (named)")
                                 : kt.split ? QString() : QStringLiteral(" (%1)").arg(kt.noSplit));
        QVector<QStringList> rows;
        rows << QStringList{QStringLiteral("first"), QStringLiteral("last"), QStringLiteral("time"),
                            QStringLiteral("seconds"), QStringLiteral("depth")};
        for (size_t i = 0; i < kt.spans.size() && i < size_t(kListed); ++i) {
            const tuning::TouchSpan &sp = kt.spans[i];
            // Both ends of a span belong to it, hence the 1 added for the seconds: frames 101 to
            // 150 are 50 frames, which at 0.02 seconds each last 1.00. The depth is a dash for
            // named touches but is still shown for listed ones.
            rows << QStringList{QString::number(sp.first), QString::number(sp.last),
                                a.times.empty() ? QStringLiteral("-") : clockText(a.times[size_t(sp.first - 1)]),
                                QString::number((sp.last - sp.first + 1) * a.truth.secondsPerFrame, 'f', 2),
                                kt.named ? QStringLiteral("-") : QString::number(sp.depth, 'f', 1)};
        }
        // Without spans only the head would be left, so the table is skipped. It is cut into lines
        // to indent each one further, and dropping empty parts keeps a closing line break from
        // turning into a line of two spaces.
        if (!kt.spans.empty())
            for (const QString &line : alignedTable(rows).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                out += QStringLiteral("  ") + line + QLatin1Char('\n');
        if (kt.spans.size() > size_t(kListed))
            out += QStringLiteral("    ... and %1 more\n").arg(kt.spans.size() - kListed);
        // Outside the tests above, so a key without a single touch still shows its unclear drops,
        // which may explain why it has none.
        out += unclearLines(a, kt);
    }
    return out;
}

// Per debounce, each key's presses outside touches, touches reported more
// than once and touches missed, for the keys whose presses were wrong.
QString debounceTable(const Analysis &a)
{
    // Only keys with presses outside touches or with repeated touches get columns. These are the
    // same two faults that cause the what-if to be worked out at all, so a key that merely missed
    // touches is not shown here.
    std::vector<int> keys;
    for (const KeyStats &ks : a.keys)
        if (ks.check.outside || ks.check.repeated)
            keys.push_back(ks.key);
    QVector<QStringList> rows;
    QStringList head{QStringLiteral("debounce")};
    for (int k : keys)
        head << QStringLiteral("key %1: outside").arg(k) << QStringLiteral("repeated") << QStringLiteral("missed");
    rows << head;
    // Entry d holds the replay at debounce d + 1, so with a given debounce of 3 the entry at index
    // 2 is marked "(given)". Inside an entry the checks are indexed by key number, so each entry
    // needs one for every key picked above.
    for (size_t d = 0; d < a.debounce.checks.size(); ++d) {
        QStringList row{QString::number(d + 1) + (int(d + 1) == a.config.debounce ? QStringLiteral(" (given)") : QString())};
        for (int k : keys) {
            const KeyCheck &c = a.debounce.checks[d][size_t(k)];
            // Both kinds of miss are added up here, while checkTable() keeps them apart: 2 missed
            // plus 1 missed with another key held shows as 3.
            row << QString::number(c.outside) << QString::number(c.repeated) << QString::number(c.missed + c.missedJoint);
        }
        rows << row;
    }
    return alignedTable(rows);
}

// The suggestions per key, and the --dif option that gives them all.
QString suggestionsTable(const Analysis &a)
{
    QVector<QStringList> rows;
    rows << QStringList{QStringLiteral("key"),          QStringLiteral("presses"),      QStringLiteral("dif"),
                        QStringLiteral("suggested"),    QStringLiteral("quiet margin"), QStringLiteral("touch margin"),
                        QStringLiteral("then presses"), QStringLiteral("outside touches"), QStringLiteral("safe"),
                        QString()};
    QStringList difs;
    for (const KeyStats &ks : a.keys) {
        // Taken from suggestedConfig and not from ks.suggested, because the option needs a number
        // for each key, including one without a suggestion. The numbers are joined in the order of
        // a.keys, which therefore has to be the order of the key numbers.
        difs << QString::number(a.suggestedConfig.differences[ks.key]);
        // The columns "then presses" and "outside touches" are filled even for a key without a
        // suggestion, since suggestedCheck comes from replaying all keys together. The last cell
        // belongs to the nameless column and holds the note: how the suggestion was found, or why
        // there is none.
        rows << QStringList{QString::number(ks.key),
                            QString::number(ks.presses),
                            QString::number(ks.difference),
                            ks.hasSuggestion ? QString::number(ks.suggested) : QStringLiteral("-"),
                            ks.hasSuggestion ? margin(ks.suggestedQuietMargin, ks.suggestedQuietMarginSd) : QStringLiteral("-"),
                            ks.hasSuggestion ? margin(ks.suggestedTouchMargin, ks.suggestedTouchMarginSd) : QStringLiteral("-"),
                            QString::number(ks.suggestedCheck.presses),
                            QString::number(ks.suggestedCheck.outside),
                            safeText(ks.safe),
                            ks.hasSuggestion ? searchedText(ks)
                                             : QStringLiteral("no suggestion: ") + noSuggestionText(ks)};
    }
    return alignedTable(rows) + QStringLiteral("  --dif %1\n").arg(difs.join(QLatin1Char(',')));
}

} // namespace

// Builds the whole text report in reading order: capture and configuration, channels, touches,
// keys, drift, spectrum, the check of the replay and the suggestions. It only formats, so the
// analysis must have been finished before. The touches come ahead of the keys because quiet and
// touched frames, and every margin drawn from them, depend on them.
QString analysisTable(const Analysis &a)
{
    QString out;
    // The name outside the placeholders: a "%2" in it stays as it is.
    out += QStringLiteral("capture ") + a.name
        + QStringLiteral(": %1 frames of %2 channels, %3\n").arg(a.frames).arg(a.channels.size()).arg(rateText(a.truth));
    if (!a.truth.gaps.empty())
        out += gapsText(a) + QLatin1Char('\n');
    out += QStringLiteral("replayed with %1\n").arg(describeConfig(a.config));
    for (const QString &note : configurationLines(a))
        out += QStringLiteral("configuration: ") + note + QLatin1Char('\n');
    out += QLatin1Char('\n');
    out += QStringLiteral("Channels\n") + channelsTable(a) + QLatin1Char('\n');
    out += QStringLiteral("Touches (found from each key's decision channels, whatever --dif says)\n") + touchesTable(a)
        + QLatin1Char('\n');
    // The heading says where the quiet frames come from, since the baseline and noise below rest
    // on them: ranges named by the user, or whatever lies away from the touches.
    out += QStringLiteral("Keys (quiet frames: %1; * = channel the press decision reads; margins in counts and "
                          "in noise standard deviations)\n")
               .arg(a.truth.userQuiet ? QStringLiteral("as named by --quiet or --quiet-time")
                                      : QStringLiteral("away from every touch"));
    out += keysTable(a) + QLatin1Char('\n');
    out += QStringLiteral("Drift (the rest level's trend over the quiet frames; noise is measured around it)\n");
    for (const KeyStats &ks : a.keys)
        out += QStringLiteral("  key %1: %2\n").arg(ks.key).arg(driftText(ks));
    out += QLatin1Char('\n');
    out += spectrumSection(a) + QLatin1Char('\n');
    out += QStringLiteral("The replay against the touches (presses outside them, touches reported more than once or "
                          "not at all, short presses, frames with two keys triggered and none reported)\n");
    // Shows the given configuration. Of the replay with the suggestions the text report gives just
    // the presses and those outside, in the next table; the JSON has its full check for each key.
    out += checkTable(a.keys, false) + QLatin1Char('\n');
    out += QStringLiteral("Suggested touch differences (trigger level midway between the lowest quiet value and the "
                          "highest touched value on the * channels)\n"
                          "given only where the replay with them reports every touch once and nothing else\n");
    out += suggestionsTable(a);
    out += QStringLiteral("safe: the differences whose replay reports every touch once and nothing else, the other "
                          "keys at their suggestions, each replayed; where they are not one interval, every "
                          "interval\n");
    // checks stays empty unless the what-if was worked out, and then the section is left out
    // together with its heading.
    if (!a.debounce.checks.empty()) {
        out += QStringLiteral("\nDebounce what-if (the given levels replayed with each debounce). The module debounces "
                              "the press but not the release: a longer debounce cannot cure chatter at the lift.\n");
        out += debounceTable(a);
    }
    return out;
}

namespace {

// The member names are those of the command line options without the dashes, so a reader can turn
// the object back into options. Unlike describeConfig() it writes "tkfs" in reliability mode too.
QJsonObject configJson(const TuneConfig &config)
{
    QJsonObject cfg;
    cfg[QStringLiteral("mode")] = config.reliability ? QStringLiteral("reliability") : QStringLiteral("sensitivity");
    cfg[QStringLiteral("keys")] = config.keys;
    QJsonArray ths;
    for (int f = 0; f < 4; ++f)
        ths.append(config.references[f]);
    cfg[QStringLiteral("ths")] = ths;
    QJsonArray difs;
    for (int k = 0; k < config.keys; ++k)
        difs.append(config.differences[k]);
    cfg[QStringLiteral("dif")] = difs;
    cfg[QStringLiteral("tkfs")] = config.frequency;
    cfg[QStringLiteral("debounce")] = config.debounce;
    return cfg;
}

QJsonArray channelsJson(const std::vector<ChannelSummary> &summaries)
{
    QJsonArray channels;
    for (size_t c = 0; c < summaries.size(); ++c) {
        const ChannelSummary &s = summaries[c];
        QJsonObject o;
        o[QStringLiteral("channel")] = int(c + 1);
        // The cast is needed because a size_t converts equally well to several of the types
        // QJsonValue can be built from, which would not compile.
        o[QStringLiteral("count")] = double(s.count);
        // JSON has no NaN, so figures that may be NAN go through number() instead of being
        // assigned directly.
        o[QStringLiteral("mean")] = number(s.mean);
        o[QStringLiteral("sd")] = number(s.sd);
        // A default QJsonValue is null, so the member stays in the object with no value. Readers
        // find the same members for each channel, with or without frames.
        o[QStringLiteral("min")] = s.count ? QJsonValue(s.min) : QJsonValue();
        o[QStringLiteral("max")] = s.count ? QJsonValue(s.max) : QJsonValue();
        channels.append(o);
    }
    return channels;
}

// The margins on either side of a trigger level, in counts and in noise
// standard deviations.
void putMargins(QJsonObject *o, double quiet, double quietSd, double touch, double touchSd)
{
    (*o)[QStringLiteral("quiet_margin")] = number(quiet);
    (*o)[QStringLiteral("quiet_margin_sd")] = number(quietSd);
    (*o)[QStringLiteral("touch_margin")] = number(touch);
    (*o)[QStringLiteral("touch_margin_sd")] = number(touchSd);
}

// One channel of a key, with channels counted from 1 as in the tables. The margins go through
// putMargins(), which gives them the same four names here and in the suggestion, where they are
// the worst over the decision channels.
QJsonObject keyChannelJson(const KeyChannelStats &cs)
{
    QJsonObject c;
    c[QStringLiteral("channel")] = cs.channel + 1;
    c[QStringLiteral("frequency")] = frequencyName(cs.frequency);
    c[QStringLiteral("decision")] = cs.decision;
    c[QStringLiteral("baseline")] = number(cs.baseline);
    c[QStringLiteral("drift_per_minute")] = number(cs.driftPerMinute);
    c[QStringLiteral("drift_limit_per_minute")] = number(cs.driftLimitPerMinute);
    c[QStringLiteral("noise_sd")] = number(cs.noiseSd);
    c[QStringLiteral("noise_p2p")] = cs.noiseP2p >= 0 ? QJsonValue(cs.noiseP2p) : QJsonValue();
    c[QStringLiteral("signal")] = number(cs.signal);
    c[QStringLiteral("snr")] = number(cs.snr);
    c[QStringLiteral("trigger")] = cs.trigger;
    putMargins(&c, cs.quietMargin, cs.quietMarginSd, cs.touchMargin, cs.touchMarginSd);
    return c;
}

// One shape for the replay with the given configuration, the one with the suggestions and each
// debounce of the what-if. The counts become doubles, which hold whole numbers exactly up to 2^53.
QJsonObject checkJson(const KeyCheck &c)
{
    QJsonObject o;
    o[QStringLiteral("touches")] = double(c.touches);
    o[QStringLiteral("presses")] = double(c.presses);
    o[QStringLiteral("outside")] = double(c.outside);
    o[QStringLiteral("repeated")] = double(c.repeated);
    o[QStringLiteral("missed")] = double(c.missed);
    // Kept apart from "missed", so the total that debounceTable() shows is the sum of the two.
    o[QStringLiteral("missed_other_key_held")] = double(c.missedJoint);
    o[QStringLiteral("short")] = double(c.shortPresses);
    o[QStringLiteral("joint_none")] = double(c.jointNone);
    o[QStringLiteral("stuck")] = double(c.stuck);
    o[QStringLiteral("missed_alone")] = double(c.missedAlone);
    o[QStringLiteral("broke_other")] = double(c.brokeOther);
    return o;
}

// key indexes truth.keys directly and has to be within it. Members without a value are handled in
// two ways: "reason", "time" and "unclear" are left out, while "depth" is present but null for
// named touches.
QJsonObject truthJson(const Analysis &a, int key)
{
    const tuning::KeyTruth &kt = a.truth.keys[size_t(key)];
    QJsonObject o;
    o[QStringLiteral("named")] = kt.named || kt.listed;
    o[QStringLiteral("split")] = kt.split;
    if (!kt.split)
        o[QStringLiteral("reason")] = kt.noSplit;
    QJsonArray spans;
    for (const tuning::TouchSpan &sp : kt.spans) {
        QJsonObject t;
        t[QStringLiteral("first")] = double(sp.first);
        t[QStringLiteral("last")] = double(sp.last);
        // The same step from frames counted from 1 to an index from 0 as in the tables, so first
        // must be at least 1 when there are stamps.
        if (!a.times.empty())
            t[QStringLiteral("time")] = clockText(a.times[size_t(sp.first - 1)]);
        t[QStringLiteral("depth")] = kt.named ? QJsonValue() : QJsonValue(sp.depth);
        spans.append(t);
    }
    o[QStringLiteral("spans")] = spans;
    if (!kt.unclear.empty()) {
        QJsonArray unclear;
        for (const tuning::UnclearDrop &u : kt.unclear)
            unclear.append(QJsonObject{{QStringLiteral("first"), double(u.frames.first)},
                                       {QStringLiteral("last"), double(u.frames.last)},
                                       {QStringLiteral("depth"), u.depth},
                                       {QStringLiteral("why"), u.why}});
        o[QStringLiteral("unclear")] = unclear;
    }
    return o;
}

QJsonObject suggestionJson(const KeyStats &ks)
{
    QJsonObject s;
    // "dif" is there in both cases and is null without a suggestion, so it is the member to test.
    // "reason" then takes the place of the margins, and "midway_dif" comes only with a searched
    // suggestion.
    if (ks.hasSuggestion) {
        s[QStringLiteral("dif")] = ks.suggested;
        s[QStringLiteral("searched")] = ks.searched;
        if (ks.searched)
            s[QStringLiteral("midway_dif")] = ks.tried;
        putMargins(&s, ks.suggestedQuietMargin, ks.suggestedQuietMarginSd, ks.suggestedTouchMargin,
                   ks.suggestedTouchMarginSd);
    } else {
        s[QStringLiteral("dif")] = QJsonValue();
        s[QStringLiteral("reason")] = noSuggestionText(ks);
    }
    // Written in either case, since the replay with the suggested differences covers the keys that
    // kept their given one.
    s[QStringLiteral("check")] = checkJson(ks.suggestedCheck);
    return s;
}

QJsonObject keyJson(const Analysis &a, const KeyStats &ks)
{
    QJsonObject o;
    o[QStringLiteral("key")] = ks.key;
    o[QStringLiteral("dif")] = ks.difference;
    o[QStringLiteral("presses")] = double(ks.presses);
    o[QStringLiteral("frames_held")] = double(ks.held);
    o[QStringLiteral("quiet_frames")] = double(ks.quietFrames);
    o[QStringLiteral("touched_frames")] = double(ks.touchedFrames);
    o[QStringLiteral("check")] = checkJson(ks.check);
    o[QStringLiteral("drift_per_minute")] = number(ks.driftPerMinute);
    o[QStringLiteral("margin_minutes")] = number(ks.marginMinutes);
    o[QStringLiteral("drift_limit_per_minute")] = number(ks.driftLimitPerMinute);
    o[QStringLiteral("worst_margin_minutes")] = number(ks.worstMarginMinutes);
    o[QStringLiteral("false_press_minutes")] = number(ks.falsePressMinutes);
    QJsonArray chs;
    for (const KeyChannelStats &cs : ks.channels)
        chs.append(keyChannelJson(cs));
    o[QStringLiteral("channels")] = chs;
    o[QStringLiteral("touches")] = truthJson(a, ks.key);
    o[QStringLiteral("suggested")] = suggestionJson(ks);
    // spectra is indexed by key number and may hold fewer entries than there are keys. A key
    // beyond its end simply gets no "spectrum" member.
    if (size_t(ks.key) < a.spectra.size())
        o[QStringLiteral("spectrum")] = spectrumJson(a.spectra[size_t(ks.key)]);
    o[QStringLiteral("safe_dif")] = ks.safe.found() ? QJsonValue(QJsonArray{ks.safe.lo, ks.safe.hi}) : QJsonValue();
    QJsonArray sets;
    // Each interval stays a pair even when its ends are equal: 33-37, 39 and 41-46 become [33,37],
    // [39,39] and [41,46], where safeText() shortens the middle one to "39".
    for (const auto &set : ks.safe.sets)
        sets.append(QJsonArray{set.first, set.second});
    o[QStringLiteral("safe_dif_sets")] = ks.safe.found() ? QJsonValue(sets) : QJsonValue();
    return o;
}

// Per debounce each key's check with the given levels; null when not worked
// out (no key pressed outside its touches or repeated one).
QJsonValue debounceJson(const Analysis &a)
{
    if (a.debounce.checks.empty())
        return QJsonValue();
    QJsonArray rows;
    // All keys are written here, not only the faulty ones of debounceTable(). checkJson() carries
    // no key number, so a key is known by its place in the array.
    for (size_t d = 0; d < a.debounce.checks.size(); ++d) {
        QJsonArray keys;
        for (const KeyCheck &c : a.debounce.checks[d])
            keys.append(checkJson(c));
        rows.append(QJsonObject{{QStringLiteral("debounce"), int(d + 1)}, {QStringLiteral("keys"), keys}});
    }
    return rows;
}

} // namespace

// The machine-readable counterpart of analysisTable(), from the same finished analysis.
// QJsonObject sorts its members by name, so the order of the assignments does not show in the
// output, whereas the order within the arrays does.
QByteArray analysisJson(const Analysis &a)
{
    QJsonObject root;
    root[QStringLiteral("capture")] = a.name;
    root[QStringLiteral("frames")] = double(a.frames);
    root[QStringLiteral("config")] = configJson(a.config);
    QJsonArray sdifs;
    // Like the --dif line of the text report this has a number for each key, even one without a
    // suggestion, so it can be used as a whole. Whether a number is a suggestion has to be read
    // from the key's own "suggested" object.
    for (int k = 0; k < a.config.keys; ++k)
        sdifs.append(a.suggestedConfig.differences[k]);
    root[QStringLiteral("suggested_dif")] = sdifs;
    root[QStringLiteral("quiet_from")] = a.truth.userQuiet ? QStringLiteral("ranges") : QStringLiteral("values");
    root[QStringLiteral("seconds_per_frame")] = a.truth.secondsPerFrame;
    root[QStringLiteral("rate_from")] = rateFromName(a.truth);
    QJsonArray gaps;
    // All jumps are written, not just the first five as in gapsText(), and they keep their sign:
    // -1500 ms becomes -1.5 seconds.
    for (const TimeGap &g : a.truth.gaps)
        gaps.append(QJsonObject{{QStringLiteral("frame"), double(g.frame)}, {QStringLiteral("seconds"), g.ms / 1000.0}});
    root[QStringLiteral("gaps")] = gaps;
    root[QStringLiteral("channels")] = channelsJson(a.channels);
    QJsonArray keys;
    for (const KeyStats &ks : a.keys)
        keys.append(keyJson(a, ks));
    root[QStringLiteral("keys")] = keys;
    root[QStringLiteral("debounce_whatif")] = debounceJson(a);
    QJsonArray notes;
    for (const ConfigNote &n : configurationNotes(a))
        notes.append(QJsonObject{{QStringLiteral("key"), n.key}, {QStringLiteral("text"), n.text}});
    root[QStringLiteral("configuration_notes")] = notes;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}


} // namespace tuning
