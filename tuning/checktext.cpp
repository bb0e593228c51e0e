// SPDX-License-Identifier: GPL-3.0-or-later
#include "checktext.h"

#include "moduleheader.h"

#include <algorithm>
#include <cmath>

namespace tuning {

// The time of day as HH:MM:SS.mmm. A negative time gives an empty string.
QString clockText(qint64 ms)
{
    if (ms < 0)
        return QString();
    // Whole days are dropped, so a time past midnight starts again at 00: 90061001 ms, a day and
    // 3661001 ms, reads 01:01:01.001.
    const qint64 day = ms % 86400000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(day / 3600000, 2, 10, QLatin1Char('0'))
        .arg(day / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(day / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(day % 1000, 3, 10, QLatin1Char('0'));
}

// Hours are neither padded nor wrapped at a day, so 90000 seconds read 25:00:00. The value must be
// finite, as rounding an infinity to an integer has no defined result; callers with minutes
// multiply by 60 first.
QString durationText(double seconds)
{
    // Rounding comes before the split into parts, so 59.6 seconds become 0:01:00 and not 0:00:60.
    const qint64 s = qint64(std::llround(seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The first six counts are given even when they are 0, so the sentence has the same shape for
// every key. The rarer faults after them are added only when they occurred.
QString keyCheckText(const KeyCheck &c)
{
    QString text = QStringLiteral("%1 touches: %2 presses outside them, %3 reported more than once, %4 not reported, "
                          "%5 presses shorter than the debounce, %6 frames triggered with another key and none "
                          "reported")
        .arg(c.touches)
        .arg(c.outside)
        .arg(c.repeated)
        .arg(c.missed)
        .arg(c.shortPresses)
        .arg(c.jointNone);
    if (c.stuck)
        text += QStringLiteral(", %1 held on through quiet frames: stuck").arg(c.stuck);
    if (c.missedJoint)
        text += QStringLiteral(", %1 touches not reported while another key was held").arg(c.missedJoint);
    if (c.missedAlone)
        text += QStringLiteral(", %1 touches not reported: reported only while one of keys 0-3 is triggered")
                    .arg(c.missedAlone);
    if (c.brokeOther)
        text += QStringLiteral(", %1 reports of other keys taken away by it").arg(c.brokeOther);
    return text;
}

// One line for one event: frame, time if known, key and what happened. The analysis must be the
// one the event came from, as its times, frame count and key checks are looked up.
QString eventText(const Analysis &a, const CheckEvent &e)
{
    // Frames count from 1 and the times from 0, so frame 1 takes times[0]. An event outside the
    // recorded times, or a capture without times, is named by its frame alone.
    const QString time = a.times.empty() || e.frame < 1 || e.frame > qint64(a.times.size())
        ? QString()
        : clockText(a.times[size_t(e.frame - 1)]) + QStringLiteral(", ");
    const QString head = QStringLiteral("frame %1, %2key %3").arg(e.frame).arg(time).arg(e.key);
    QString what;
    // There is no default: a kind of event added without a case here would print nothing after the
    // colon.
    switch (e.kind) {
    case CheckEvent::Outside:
        what = QStringLiteral("press outside every touch");
        break;
    case CheckEvent::Repeated:
        // other is negative when no second key is known, and the wording then leaves the key out.
        what = e.other >= 0 ? QStringLiteral("touch reported more than once (key %1 triggered meanwhile)").arg(e.other)
                            : QStringLiteral("touch reported more than once");
        break;
    case CheckEvent::Missed:
        what = QStringLiteral("touch not reported");
        break;
    case CheckEvent::Short:
        what = QStringLiteral("press shorter than the debounce");
        break;
    case CheckEvent::JointNone:
        what = e.other >= 0 ? QStringLiteral("triggered with key %1, none reported").arg(e.other)
                            : QStringLiteral("triggered with another key, none reported");
        break;
    case CheckEvent::MissedJoint:
        what = e.other >= 0
            ? QStringLiteral("touch not reported while key %1 was held (one key at a time)").arg(e.other)
            : QStringLiteral("touch not reported while another key was held (one key at a time)");
        break;
    // Returns directly, because this text reads on from the head without a colon. A press lasting
    // to the final frame is said to go on to the end, since the capture does not show its release.
    case CheckEvent::Stuck:
        // "key 0 held from frame 3 to the end: stuck"
        return head
            + QStringLiteral(" held from frame %1 to %2: stuck")
                  .arg(e.frame)
                  .arg(e.last >= a.frames ? QStringLiteral("the end") : QStringLiteral("frame %1").arg(e.last));
    case CheckEvent::BrokeOther:
        // %1 stands twice in the text and one arg() fills both places.
        what = QStringLiteral("triggered outside its touches while key %1 was held: key %1's report taken away, "
                              "its touch reported again")
                   .arg(e.other);
        break;
    // Differs from BrokeOther in its result: the other key's press ends early, but its touch is
    // not reported a second time.
    case CheckEvent::CutOther:
        what = QStringLiteral("triggered outside its touches while key %1 was held: key %1's press cut short")
                   .arg(e.other);
        break;
    case CheckEvent::MissedAlone: {
        // This event speaks for all such touches of the key, so the number comes from the key's
        // check and not from the event. A key number outside the checks, negative ones included as
        // they turn huge in size_t, gives 0.
        const qint64 n = size_t(e.key) < a.check.keys.size() ? a.check.keys[size_t(e.key)].missedAlone : 0;
        what = QStringLiteral("%1 touches not reported: keys 4-7 are reported only while one of keys 0-3 is "
                              "triggered")
                   .arg(n);
        break;
    }
    }
    return head + QStringLiteral(": ") + what;
}

namespace {

// The worst margins of the given configuration over every key's decision
// channels: (lowest quiet value - trigger level) and (trigger level -
// highest touched value), each with its noise sd.
void worstMargins(const Analysis &a, double m[4])
{
    // m holds the quiet margin, its sd, the touch margin and its sd, in that order. Infinity means
    // that no channel had a value yet, and marginText() turns it into "no quiet values" or "no
    // touch values".
    m[0] = m[2] = INFINITY;
    m[1] = m[3] = NAN;
    for (const KeyStats &ks : a.keys)
        for (const KeyChannelStats &cs : ks.channels) {
            // Channels that the press decision does not read cannot cause a wrong press, so their
            // margins do not count.
            if (!cs.decision)
                continue;
            // The sd is taken from the channel with the smallest margin in counts and is not
            // minimised by itself. With margins of 12 counts at 6 sd and 15 counts at 2 sd, the
            // line says 12 counts and 6 sd.
            if (std::isfinite(cs.quietMargin) && cs.quietMargin < m[0]) {
                m[0] = cs.quietMargin;
                m[1] = cs.quietMarginSd;
            }
            if (std::isfinite(cs.touchMargin) && cs.touchMargin < m[2]) {
                m[2] = cs.touchMargin;
                m[3] = cs.touchMarginSd;
            }
        }
}

QString marginText(const char *side, double counts, double sd)
{
    if (!std::isfinite(counts))
        return QStringLiteral("no %1 values").arg(QLatin1String(side));
    return QStringLiteral("worst %1 margin %2 counts (%3 sd)")
        .arg(QLatin1String(side))
        .arg(counts, 0, 'f', 0)
        .arg(std::isfinite(sd) ? QString::number(sd, 'f', 1) : QStringLiteral("-"));
}

} // namespace

// The keys whose quiet values may reach the trigger level before the hold time asked is over,
// either by the measured drift or by the worst it may be. Without a hold time the list is empty. A
// time that is NAN compares false and does not list its key.
std::vector<int> keysOutOfMargin(const Analysis &a)
{
    std::vector<int> keys;
    if (a.holdMinutes > 0)
        for (const KeyStats &ks : a.keys)
            if (ks.marginMinutes < a.holdMinutes || ks.worstMarginMinutes < a.holdMinutes)
                keys.push_back(ks.key);
    return keys;
}

// Both parts must hold: a replay without faults, and no key out of margin. The notes on the
// configuration and the unclear drops do not enter into it.
bool verdictPasses(const Analysis &a)
{
    return a.check.clean() && keysOutOfMargin(a).empty();
}

namespace {

// "key 0: drift -1.02 counts a minute, the quiet values reach the trigger
// level in 0:11:20, within the 0:30:00 asked".
QStringList holdLines(const Analysis &a)
{
    // Must stay at one line a key, since faultsText() takes the number of lines as the number of
    // keys out of margin. The key numbers are used as indexes into a.keys, so a key must stand at
    // its own number there.
    QStringList lines;
    for (int k : keysOutOfMargin(a)) {
        const KeyStats &ks = a.keys[size_t(k)];
        QString line = QStringLiteral("key %1: %2, within the %3 asked")
                           .arg(k)
                           .arg(driftText(ks))
                           .arg(durationText(a.holdMinutes * 60));
        // Too short a capture to vouch for the hours asked: how long would.
        const double tell = minutesToTell(ks, (ks.worstMarginMinutes / a.holdMinutes) * ks.driftLimitPerMinute);
        // Said only where the worst case falls short and a longer capture could settle it; the
        // finite test also keeps an infinite time from durationText(). minutesToTell() is given
        // the drift limit scaled by worst time over time asked: with 15 minutes of 30 and a limit
        // of 0.4 counts a minute, it is asked about 0.2. The division is sound because a key is
        // listed only when holdMinutes is above 0.
        if (ks.worstMarginMinutes < a.holdMinutes && std::isfinite(tell))
            line += QStringLiteral(": the capture is too short to promise %1, a capture of about %2 would tell")
                        .arg(durationText(a.holdMinutes * 60))
                        .arg(durationText(tell * 60));
        lines << line;
    }
    return lines;
}

// Each key's drops neither clearly a touch nor quiet, with their frames.
QStringList unclearDropLines(const Analysis &a)
{
    // The position in truth.keys is the key number. These lines appear on a PASS too, so that the
    // user can look at the frames and decide what the drops were.
    QStringList lines;
    for (size_t k = 0; k < a.truth.keys.size(); ++k)
        for (const UnclearDrop &u : a.truth.keys[k].unclear)
            lines << QStringLiteral("key %1: unclear drop, frames %2-%3: %4")
                         .arg(k)
                         .arg(u.frames.first)
                         .arg(u.frames.last)
                         .arg(u.why);
    return lines;
}

// The presses outside every touch: with quiet ranges named, those in them
// and those elsewhere apart, so the count beside the quiet time is of the
// same frames.
QString pressesText(const Analysis &a, const KeyCheck &sum)
{
    // Without quiet ranges named by the user there is nothing to set apart, and the total is
    // given.
    if (!a.truth.userQuiet)
        return QStringLiteral("%1 presses").arg(sum.outside);
    // With 5 presses outside touches, 2 of them in the named ranges, the text is "2 presses, 3
    // presses outside touches elsewhere".
    QString text = QStringLiteral("%1 presses").arg(sum.outsideQuiet);
    if (sum.outside > sum.outsideQuiet)
        text += QStringLiteral(", %1 presses outside touches elsewhere").arg(sum.outside - sum.outsideQuiet);
    return text;
}

// The keys' checks added up.
KeyCheck summedChecks(const Analysis &a)
{
    // Every counter is added by hand. One added to KeyCheck must be added here too, or the verdict
    // line would take it as 0 and not mention it.
    KeyCheck sum;
    for (const KeyCheck &c : a.check.keys) {
        sum.touches += c.touches;
        sum.outside += c.outside;
        sum.outsideQuiet += c.outsideQuiet;
        sum.repeated += c.repeated;
        sum.missed += c.missed;
        sum.shortPresses += c.shortPresses;
        sum.jointNone += c.jointNone;
        sum.missedJoint += c.missedJoint;
        sum.missedAlone += c.missedAlone;
        sum.stuck += c.stuck;
        sum.brokeOther += c.brokeOther;
        sum.unclear += c.unclear;
    }
    return sum;
}

QString touchesText(const Analysis &a, const KeyCheck &sum)
{
    // Depends on the replay alone, not on the whole verdict: a board that fails only for its hold
    // time still reads "each reported once".
    if (a.check.clean())
        return QStringLiteral("%1 touches, each reported once").arg(sum.touches);
    return QStringLiteral("%1 touches, %2 reported more than once, %3 not reported")
        .arg(sum.touches)
        .arg(sum.repeated)
        .arg(sum.missed);
}

// The faults besides the presses and the touches, each where there is one.
QString faultsText(const Analysis &a, const KeyCheck &sum, const QStringList &outOfMargin)
{
    // Each part brings its own leading comma, because the result is appended to the verdict line
    // as it is; without faults it is empty.
    QString line;
    if (sum.shortPresses)
        line += QStringLiteral(", %1 presses shorter than the debounce").arg(sum.shortPresses);
    if (sum.stuck)
        line += QStringLiteral(", %1 stuck (held on through quiet frames)").arg(sum.stuck);
    if (sum.missedJoint)
        line += QStringLiteral(", %1 not reported while another key was held").arg(sum.missedJoint);
    if (sum.missedAlone)
        line += QStringLiteral(", %1 not reported for want of a key 0-3 triggered").arg(sum.missedAlone);
    if (sum.brokeOther)
        line += QStringLiteral(", %1 reports taken away by another key's stray trigger").arg(sum.brokeOther);
    // Uses the frame count of the whole check and not the sum of the keys' jointNone.
    if (a.check.jointNoneFrames)
        line += QStringLiteral(", %1 frames with two keys triggered and none reported").arg(a.check.jointNoneFrames);
    if (sum.unclear)
        line += QStringLiteral(", %1 presses during drops neither clearly touches nor quiet").arg(sum.unclear);
    if (!outOfMargin.isEmpty())
        line += QStringLiteral(", %1 keys out of margin within %2").arg(outOfMargin.size()).arg(durationText(a.holdMinutes * 60));
    return line;
}

} // namespace

// The first line is the verdict with all figures. After it come the configuration notes, the keys
// out of margin, the unclear drops and, last because they can be many, the single events.
QStringList verdictLines(const Analysis &a)
{
    qint64 quietFrames = 0;
    // truth.quiet holds one flag a frame, so the sum counts quiet frames, and 6000 of them at 0.01
    // seconds read as 0:01:00.
    for (bool q : a.truth.quiet)
        quietFrames += q;
    const KeyCheck sum = summedChecks(a);
    // Built once for two uses: faultsText() needs the number of lines, and the lines themselves
    // follow further down.
    const QStringList outOfMargin = holdLines(a);
    const bool pass = verdictPasses(a);
    double m[4];
    worstMargins(a, m);
    QString line = QStringLiteral("%1 %2 quiet, %3; %4")
                       .arg(pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
                       .arg(durationText(quietFrames * a.truth.secondsPerFrame))
                       .arg(pressesText(a, sum))
                       .arg(touchesText(a, sum));
    line += faultsText(a, sum, outOfMargin);
    line += QStringLiteral("; ") + marginText("quiet", m[0], m[1]) + QStringLiteral(", ")
        + marginText("touch", m[2], m[3]);
    line += QStringLiteral("; ") + rateText(a.truth);
    if (!a.truth.gaps.empty())
        line += QStringLiteral("; ") + gapsText(a);
    QStringList lines{line};
    lines << configurationLines(a);
    lines << outOfMargin;
    lines << unclearDropLines(a);
    // Events are listed only when the replay has faults; a FAIL for the hold time alone is
    // explained by the lines above.
    if (!a.check.clean()) {
        for (const CheckEvent &e : a.check.events)
            lines << eventText(a, e);
        // eventCount can be higher than the number of events kept. With 250 counted and 200 kept,
        // the list ends in "... and 50 more".
        if (a.check.eventCount > qint64(a.check.events.size()))
            lines << QStringLiteral("... and %1 more").arg(a.check.eventCount - qint64(a.check.events.size()));
    }
    return lines;
}

namespace {

// Values above the reference by more than this put the reliability
// decision's key out of range (its A1 > T1 + 25 test).
constexpr int kAboveReference = 25;

// A decision channel's rest level against its reference.
struct Rest {
    // Index into the configuration's references, not a frequency in hertz.
    int frequency = 0;
    int below = 0; // reference - rest, counts
};

// One entry for each decision channel whose rest level is known, so the list can be shorter than
// the key's channels, or empty.
std::vector<Rest> restsAgainstReferences(const Analysis &a, const KeyStats &ks)
{
    std::vector<Rest> rests;
    for (const KeyChannelStats &cs : ks.channels) {
        if (!cs.decision)
            continue;
        // The baseline is preferred. Without one the channel's mean over the capture stands in,
        // and a channel with neither is left out.
        const double level = std::isfinite(cs.baseline) ? cs.baseline
            : size_t(cs.channel) < a.channels.size() ? a.channels[size_t(cs.channel)].mean
                                                      : NAN;
        // Positive is below the reference, the direction of a touch, and negative is above it. A
        // reference of 400 and a level of 392.4 give 8.
        if (std::isfinite(level))
            rests.push_back({cs.frequency, int(std::lround(a.config.references[cs.frequency] - level))});
    }
    return rests;
}

// The note on a key's rest levels, "" when they fit its references.
QString restNote(const Analysis &a, const KeyStats &ks)
{
    const std::vector<Rest> rests = restsAgainstReferences(a, ks);
    // Without a rest level or any frames there is nothing to compare, and worst below needs at
    // least one entry.
    if (rests.empty() || a.frames == 0)
        return QString();
    // Only the low eight bits of the difference count here, so a stored 276 is compared as 20.
    const int difference = a.config.differences[ks.key] & 0xFF;
    const QString fix = a.config.reliability
        ? QStringLiteral("is --ths right?")
        : QStringLiteral("is --ths or the scan frequency (--tkfs %1) right?").arg(a.config.frequency);
    int pressed = 0;
    const Rest *worst = &rests.front();
    for (const Rest &r : rests) {
        // Counts the channels that reach the touch difference with no finger on the key. At the
        // same time worst becomes the channel farthest from its reference in either direction, the
        // first one on a tie.
        pressed += r.below >= difference;
        if (std::abs(r.below) > std::abs(worst->below))
            worst = &r;
    }
    const int ref = a.config.references[worst->frequency];
    // Only the farthest channel chooses the note. With a difference of 20 and rests of 25 and 8
    // below, worst is 25 and one channel of two reads as pressed, so the note names that
    // frequency. If both were at 20 or more, it would say that every frame reads as pressed.
    if (worst->below >= difference) {
        const QString what = pressed == int(rests.size())
            ? QStringLiteral("every frame reads as pressed")
            : QStringLiteral("its %1 value reads as pressed at rest").arg(frequencyName(worst->frequency));
        return QStringLiteral("key %1 rests %2 counts below its reference %3, beyond its touch difference %4: %5; %6")
            .arg(ks.key)
            .arg(worst->below)
            .arg(ref)
            .arg(difference)
            .arg(what, fix);
    }
    // The test is strict: 25 counts above the reference gives no note, 26 does.
    if (-worst->below > kAboveReference)
        return QStringLiteral("key %1 rests %2 counts above its reference %3: the decision takes it as out of range; %4")
            .arg(ks.key)
            .arg(-worst->below)
            .arg(ref)
            .arg(fix);
    return QString();
}

} // namespace

// A key can get two notes, the one on its rest level first. The notes are advice and leave the
// verdict as it is.
std::vector<ConfigNote> configurationNotes(const Analysis &a)
{
    std::vector<ConfigNote> notes;
    for (const KeyStats &ks : a.keys) {
        const QString rest = restNote(a, ks);
        if (!rest.isEmpty())
            notes.push_back({ks.key, rest});
        // Follows from the configuration alone, whether or not the capture shows such a key
        // touched alone.
        if (ks.key >= 4 && a.config.keys > 4)
            notes.push_back({ks.key, QStringLiteral("key %1 is reported only while one of keys 0-3 is triggered (the "
                                                    "decision drops keys 4-7 alone): touched alone it is never "
                                                    "reported; give a key that is touched alone a place among keys "
                                                    "0-3")
                                         .arg(ks.key)});
    }
    return notes;
}

QStringList configurationLines(const Analysis &a)
{
    QStringList lines;
    for (const ConfigNote &n : configurationNotes(a))
        lines << n.text;
    return lines;
}

// The header lines of the suggested configuration, with a warning put above the difference of each
// key that has no suggestion and whose given difference does not replay right.
QStringList suggestedHeaderLines(const Analysis &a)
{
    QStringList out;
    for (const QString &line : moduleHeaderLines(a.suggestedConfig)) {
        for (const KeyStats &ks : a.keys) {
            if (ks.hasSuggestion || !line.startsWith(QStringLiteral("#define NW6P040_TOUCH%1_DIF ").arg(ks.key)))
                continue;
            // A key may lack a suggestion while its given difference still reports its presses
            // right; a warning would then be wrong.
            if (ks.suggestedCheck.pressesRight())
                continue;
            // The reason becomes part of a C comment. An end mark inside it would close the
            // comment early and break the header for the compiler, so a space is put between its
            // two characters.
            out << QStringLiteral("/* key %1: the given difference, no suggestion; its replay FAILS (%2) */")
                       .arg(ks.key)
                       .arg(QString(ks.noSuggestion).replace(QLatin1String("*/"), QLatin1String("* /")));
        }
        out << line;
    }
    return out;
}

} // namespace tuning
