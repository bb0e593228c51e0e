// SPDX-License-Identifier: GPL-3.0-or-later
#include "figuresverdict.h"

#include "tuning/checktext.h"
#include "tuning/figurestext.h"
#include "display/retexts.h"

#include <QCoreApplication>

namespace tuneview {

namespace {

// "按键 1：FAIL，5 touches: 2 presses outside them, ..." and the key's
// drift, safe range and failing events.
QStringList keyLines(const tuning::Analysis &a, const tuning::KeyStats &ks)
{
    // A margin that lasts exactly the hold time is enough; a shorter one fails the key even when
    // its replay check is clean.
    const bool outOfMargin = ks.marginMinutes < a.holdMinutes;
    const bool pass = ks.check.clean() && !outOfMargin;
    QStringList lines;
    lines << QCoreApplication::translate("FiguresVerdict", "按键 %1：%2，%3")
                 .arg(ks.key)
                 .arg(pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
                 .arg(tuning::keyCheckText(ks.check));
    lines << QStringLiteral("    ") + tuning::driftText(ks);
    if (ks.safe.found())
        lines << QCoreApplication::translate("FiguresVerdict", "    安全差值 %1").arg(tuning::safeText(ks.safe));
    int shown = 0;
    // The count moves on only for this key's events, as && stops at another key's. With seven
    // events of its own the key lists the first five, and the rest are left out.
    for (const tuning::CheckEvent &e : a.check.events)
        if (e.key == ks.key && shown++ < FiguresVerdict::kEventsShown)
            lines << QStringLiteral("    ") + tuning::eventText(a, e);
    return lines;
}

} // namespace

FiguresVerdict::FiguresVerdict(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("labelFiguresVerdict"));
    setWordWrap(true);
    // As rich text the lines' leading spaces would collapse and a "<" could be read as a tag.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    retexts::follow(this, [this] {
        setToolTip(QCoreApplication::translate("FiguresVerdict",
                                               "与 palvitra-cli verify 相同的判定：每个按键 PASS 或 FAIL 及其原因、漂移和裕量可维持的时间、"
                                               "安全差值范围和失败事件；帧率及其来源"));
    });
}

// Builds the text without a widget. The rate comes first, then the gaps if there are any, then one
// line per configuration note.
QStringList FiguresVerdict::lines(const tuning::Analysis &a, bool whole)
{
    QStringList lines;
    lines << QCoreApplication::translate("FiguresVerdict", "帧率：") + tuning::rateText(a.truth, QCoreApplication::translate("FiguresVerdict", "the 帧率 field"));
    if (!a.truth.gaps.empty())
        lines << tuning::gapsText(a);
    for (const QString &note : tuning::configurationLines(a))
        lines << QCoreApplication::translate("FiguresVerdict", "配置：") + note;
    // Figures of a capture still running stop here: the verdicts, drift and failing events per key
    // are given for a whole capture alone.
    if (!whole)
        return lines;
    for (const tuning::KeyStats &ks : a.keys)
        lines << keyLines(a, ks);
    return lines;
}

void FiguresVerdict::setFigures(const tuning::Analysis &a, bool whole)
{
    // The whole text is replaced, so nothing of an earlier analysis stays behind.
    setText(lines(a, whole).join(QLatin1Char('\n')));
}

} // namespace tuneview
