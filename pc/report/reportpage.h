// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report picture of a capture's figures: the plots of every key
// (reportplot.h) above the figures' tables, as a PNG picture and, when asked,
// a PDF page of the same size. palvitra-cli report and the window's report
// button write it with this one code.

#include "tuning/figurestext.h"
#include "common/result.h"

#include <QString>
#include <QStringList>

namespace report {

using tuning::Analysis;
using tuning::KeyChannelStats;
using tuning::KeyCheck;
using tuning::KeyStats;
using tuning::TuneConfig;

// name is the capture's, for the title; width: the picture's, in pixels (wide
// tables set smaller to fit). png or pdf empty: not that one. Each is drawn in memory and
// saved whole (savefile.h): a file that was there stays as it was unless
// the new one is complete. Failure: "FILE: reason". more: lines after the
// tables (the verdict against a limits file).
Result<QString> writeReport(const QString &name, const Analysis &a, int width, const QString &png, const QString &pdf,
                            const QStringList &more = {});

// The same, each picture handed to save (path, bytes) instead: palvitra-cli
// writes "-" to standard output.
using SaveBytes = Result<QString> (*)(const QString &path, const QByteArray &bytes);
Result<QString> writeReport(const QString &name, const Analysis &a, int width, const QString &png, const QString &pdf,
                            SaveBytes save, const QStringList &more = {});

} // namespace report
