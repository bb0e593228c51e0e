#pragma once
// The tuning figures in words, shared by palvitra-cli (stats, replay, verify,
// report) and the window's report picture: the aligned tables, JSON, and the
// clock and duration texts they use.

#include "figures.h"

#include <QByteArray>
#include <QString>

namespace tuning {

// "12:03:07.250" for a stamp in milliseconds; "" for NoTime.
QString clockText(qint64 ms);
// "8:00:00" for a duration in seconds.
QString durationText(double seconds);

// The configuration as the options that give it: "--mode reliability
// --keys 4 --ths ... --dif ... --debounce 3".
QString describeConfig(const TuneConfig &config);

// The figures as aligned tables.
QString analysisTable(const Analysis &analysis);
QByteArray analysisJson(const Analysis &analysis);

} // namespace tuning
