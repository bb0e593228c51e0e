// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardstext.h"

#include "figurestext.h"
#include "texttable.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>

#include <cmath>

namespace tuning {

namespace {

using texttable::fixed;
using texttable::number;

// Rows of cells, the first two columns from the left, the rest from the right.
QString aligned(const QVector<QStringList> &rows)
{
    return texttable::aligned(rows, 2);
}

// Indexed by the same figure number as kTitles, limitName() and figureValue(), so the order of the
// entries must match theirs. If kLimitFigures grows without a new entry here, the new figure
// silently gets 0 decimals, and in kTitles a null title.
const int kDecimals[kLimitFigures] = {1, 0, 2, 1, 1, 1};
const char *const kTitles[kLimitFigures] = {"signal", "noise p-p", "SNR", "rest", "quiet margin", "touch margin"};

// A board's name may be a path. Only its last part heads a column, so the columns stay narrow;
// boardsTable() prints the name in full in the list above the table.
QString boardTitle(const Analysis *a)
{
    return QFileInfo(a->name).fileName();
}

// The design's range: its ends, each confirmed on every board.
QString rangeText(const SafeRange &r)
{
    // A range that was not found has no meaningful ends, so it shows as a dash instead of two
    // numbers.
    return r.found() ? QStringLiteral("%1-%2").arg(r.lo).arg(r.hi) : QStringLiteral("-");
}

} // namespace

// Searches the limit names in figure order and gives the title at the same index. A name that
// belongs to no figure comes back unchanged, so the tables can pass the name of any check through
// here.
QString checkTitle(const QString &name)
{
    for (int f = 0; f < kLimitFigures; ++f)
        if (name == QLatin1String(limitName(f)))
            return QLatin1String(kTitles[f]);
    return name;
}

// boards must not be empty, as the first one supplies the configuration in the heading. design
// must come from designSuggestion() over these same boards: its key numbers index each board's
// keys, and its spreads fill the last two columns.
QString boardsTable(const std::vector<const Analysis *> &boards, const Design &design)
{
    // One configuration is printed for all boards, that of the first, which holds only because the
    // boards are analysed at one configuration.
    QString out = QStringLiteral("%1 boards of one design, replayed with %2\n")
                      .arg(boards.size())
                      .arg(describeConfig(boards.front()->config));
    for (const Analysis *a : boards)
        out += QStringLiteral("  %1: %2 frames, %3\n").arg(a->name).arg(a->frames).arg(rateText(a->truth));
    out += QStringLiteral("\nPer board (each key's worst over the channels the press decision reads; rest: the reference "
                          "less the baseline; margins in counts at the given differences)\n");
    QVector<QStringList> rows;
    QStringList head{QStringLiteral("key"), QStringLiteral("figure")};
    for (const Analysis *a : boards)
        head << boardTitle(a);
    head << QStringLiteral("lowest") << QStringLiteral("highest");
    rows << head;
    for (const DesignKey &dk : design.keys) {
        const int k = dk.key;
        for (int f = 0; f < kLimitFigures; ++f) {
            // The key number stands only on the first figure's row; the rows below it leave the
            // cell empty, so a key's rows read as one group.
            QStringList row{f == 0 ? QString::number(k) : QString(), QLatin1String(kTitles[f])};
            for (const Analysis *a : boards)
                row << fixed(figureValue(keyFigures(a->keys[size_t(k)], a->config), f), kDecimals[f]);
            // The spread was gathered by designSuggestion() from the same figureValue() calls as
            // the cells before it, leaving out boards where the figure is NAN. So lowest and
            // highest cover only the boards that show the figure.
            row << fixed(dk.spread[f].lo, kDecimals[f]) << fixed(dk.spread[f].hi, kDecimals[f]);
            rows << row;
        }
        // Three more rows a key, which have no lowest and highest: they end two cells before the
        // figure rows do.
        QStringList replay{QString(), QStringLiteral("replay")}, suggested{QString(), QStringLiteral("suggested")},
            safe{QString(), QStringLiteral("safe")};
        for (const Analysis *a : boards) {
            const KeyStats &ks = a->keys[size_t(k)];
            // This is the board's own replay at the given differences, not the one with the design
            // differences. A key can read wrong here and still get a design suggestion below.
            replay << (ks.check.clean() ? QStringLiteral("exact") : QStringLiteral("wrong"));
            suggested << (ks.hasSuggestion ? QString::number(ks.suggested) : QStringLiteral("-"));
            // The board's own range, before the boards are intersected. Comparing these cells
            // shows which board narrows the design's range, or which two do not overlap.
            safe << tuning::safeText(ks.safe);
        }
        rows << replay << suggested << safe;
    }
    out += aligned(rows);
    out += QStringLiteral("\nDesign suggestion: per key the differences whose replay reports every touch once and "
                          "nothing else on every board (the boards' safe ranges intersected, each end confirmed by "
                          "replay on each board, the other keys at their design differences); the difference placed "
                          "midway between the worst quiet and touched values a board not yet seen may show (the "
                          "worst board's, or 3 standard deviations of the boards' spread beyond their mean where "
                          "that is further); margin: counts left to the worst board, unseen: what is left of it "
                          "after the guard\n");
    // A table of its own, so its columns take their widths from the design figures and not from
    // the board names above.
    QVector<QStringList> drows;
    drows << QStringList{QStringLiteral("key"), QStringLiteral("dif"), QStringLiteral("safe"), QStringLiteral("margin"),
                         QStringLiteral("guard quiet/touch"), QStringLiteral("unseen")};
    // Keys without a suggestion are collected as sentences and put under the table, since a reason
    // is far longer than a cell.
    QStringList none;
    for (const DesignKey &dk : design.keys) {
        if (!dk.found) {
            none << QStringLiteral("  key %1: no suggestion: %2\n").arg(dk.key).arg(dk.reason);
            continue;
        }
        // As an example, quiet values reaching 10 below the reference, touched values staying 40
        // below it and guards of 4 and 6 put the difference midway between 14 and 34, at 24. The
        // margin is then 14, the smaller of 24 - 10 and 40 - 24, and unseen is 10, what both sides
        // leave after their guards. A negative unseen means the guard does not fit.
        drows << QStringList{QString::number(dk.key), QString::number(dk.dif), rangeText(dk.safe), fixed(dk.margin, 1),
                             fixed(dk.quietGuard, 1) + QLatin1Char('/') + fixed(dk.touchGuard, 1),
                             fixed(dk.unseenMargin, 1)};
    }
    out += aligned(drows) + none.join(QString());
    return out;
}

// Writes the same content as boardsTable() for programs to read. An empty list of boards is no
// trouble here, as no board is singled out.
QByteArray boardsJson(const std::vector<const Analysis *> &boards, const Design &design)
{
    QJsonArray list;
    // analysisJson() gives finished text. It is parsed back so that the board nests as an object;
    // inserted as it is, it would become one long quoted string.
    for (const Analysis *a : boards)
        list.append(QJsonDocument::fromJson(analysisJson(*a)).object());
    QJsonArray keys;
    for (const DesignKey &dk : design.keys) {
        QJsonObject o{{QStringLiteral("key"), dk.key}};
        // dif, safe_dif and margin are present for every key and null where there is no
        // suggestion, so a reader can test dif for null. unseen_margin and guard appear only with
        // a suggestion, reason only without one.
        o.insert(QStringLiteral("dif"), dk.found ? QJsonValue(dk.dif) : QJsonValue());
        o.insert(QStringLiteral("safe_dif"), dk.found ? QJsonValue(QJsonArray{dk.safe.lo, dk.safe.hi}) : QJsonValue());
        o.insert(QStringLiteral("margin"), dk.found ? number(dk.margin) : QJsonValue());
        if (dk.found) {
            o.insert(QStringLiteral("unseen_margin"), number(dk.unseenMargin));
            o.insert(QStringLiteral("guard"), QJsonObject{{QStringLiteral("quiet"), number(dk.quietGuard)},
                                                          {QStringLiteral("touch"), number(dk.touchGuard)}});
        } else {
            o.insert(QStringLiteral("reason"), dk.reason);
        }
        QJsonObject spread;
        // Named by limitName(), not by the table titles, so a reader can match a spread with the
        // limit on the same figure. Each is a pair, lowest first.
        for (int f = 0; f < kLimitFigures; ++f)
            spread.insert(QLatin1String(limitName(f)), QJsonArray{number(dk.spread[f].lo), number(dk.spread[f].hi)});
        o.insert(QStringLiteral("spread"), spread);
        keys.append(o);
    }
    QJsonObject root{{QStringLiteral("boards"), list}, {QStringLiteral("design"), QJsonObject{{QStringLiteral("keys"), keys}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace {

// A figure as the limits file spells it: at most two decimals.
QString shortNumber(double v)
{
    // A NAN bound or value means there is none. Callers that want another word for it, such as a
    // dash, test for NAN before calling.
    if (std::isnan(v))
        return QStringLiteral("none");
    // With two decimals there is a point in the text, and the trimming of zeros stops there: 12.50
    // becomes 12.5, and 100.00 becomes 100. and then 100, never 1.
    QString t = QString::number(v, 'f', 2);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    // A small negative value such as -0.001 is rounded to -0.00 and trimmed to -0, which would
    // read oddly, so the sign is dropped.
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

// Words one failed check; callers pass only checks whose pass is false. replay and hold are picked
// out by name first, because their values are a count and a time in minutes, for which "below its
// minimum" would say little.
QString checkFailure(const KeyVerdict &kv, const LimitCheck &c)
{
    const QString value = std::isnan(c.value) ? QStringLiteral("not measured") : shortNumber(c.value);
    if (c.name == QLatin1String("replay"))
        return QStringLiteral("key %1 replay: %2 wrong presses or frames, limit 0").arg(kv.key).arg(value);
    if (c.name == QLatin1String("hold"))
        return QStringLiteral("key %1 hold: the quiet values reach the trigger level in %2 minutes at the drift, "
                              "not the %3 asked")
            .arg(kv.key)
            .arg(value, shortNumber(c.min));
    // A bound that is not set is NAN, and a comparison with NAN is false, so a check with only a
    // maximum falls through to the next test.
    if (!std::isnan(c.value) && c.value < c.min)
        return QStringLiteral("key %1 %2 %3 below its minimum %4").arg(kv.key).arg(c.name, value, shortNumber(c.min));
    if (!std::isnan(c.value) && c.value > c.max)
        return QStringLiteral("key %1 %2 %3 above its maximum %4").arg(kv.key).arg(c.name, value, shortNumber(c.max));
    // Reached mainly by a figure that could not be measured, giving for instance "key 1 noise_p2p
    // not measured".
    return QStringLiteral("key %1 %2 %3").arg(kv.key).arg(c.name, value);
}

} // namespace

// The failure of the board as a whole comes first, then the failed checks in key order, all on one
// line. Checks keep their names from the limits here, while verdictTable() shows their titles.
QString verdictLine(const BoardVerdict &v)
{
    if (v.pass())
        return QStringLiteral("PASS ") + v.board;
    QStringList why;
    if (!v.failure.isEmpty())
        why << v.failure;
    for (const KeyVerdict &kv : v.keys)
        for (const LimitCheck &c : kv.checks)
            if (!c.pass)
                why << checkFailure(kv, c);
    return QStringLiteral("FAIL ") + v.board + QStringLiteral(": ") + why.join(QStringLiteral("; "));
}

// Lists passed and failed checks alike. A bound that is not set shows as a dash, a value that was
// not measured as "none".
QStringList verdictTable(const BoardVerdict &v)
{
    QVector<QStringList> rows{{QStringLiteral("key"), QStringLiteral("limit"), QStringLiteral("min"), QStringLiteral("max"),
                               QStringLiteral("measured"), QStringLiteral("result")}};
    for (const KeyVerdict &kv : v.keys)
        for (const LimitCheck &c : kv.checks)
            rows << QStringList{QString::number(kv.key), checkTitle(c.name), std::isnan(c.min) ? QStringLiteral("-") : shortNumber(c.min),
                                std::isnan(c.max) ? QStringLiteral("-") : shortNumber(c.max), shortNumber(c.value),
                                c.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL")};
    // aligned() returns one text. If it ends in a line break, splitting leaves an empty last
    // piece, which is dropped so that the report does not end in a blank line.
    QStringList lines = aligned(rows).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// A failure of the board takes precedence over the counts in the heading, since checks that were
// not made say nothing about it. The table follows in each case, with only its head when there are
// no checks.
QStringList verdictReport(const BoardVerdict &v, const QString &file)
{
    int checks = 0, failing = 0;
    for (const KeyVerdict &kv : v.keys)
        for (const LimitCheck &c : kv.checks) {
            ++checks;
            failing += !c.pass;
        }
    QString head = QStringLiteral("Limits %1: ").arg(file);
    if (!v.failure.isEmpty())
        head += QStringLiteral("FAIL, ") + v.failure;
    else if (v.pass())
        head += QStringLiteral("PASS, all %1 checks").arg(checks);
    else
        head += QStringLiteral("FAIL, %1 of %2 checks failing").arg(failing).arg(checks);
    return QStringList{head} + verdictTable(v);
}

// The failed boards are counted as the rest, so the two counts add up to the number of boards.
QString verdictSummary(const std::vector<BoardVerdict> &verdicts)
{
    int passed = 0;
    for (const BoardVerdict &v : verdicts)
        passed += v.pass();
    return QStringLiteral("%1 boards: %2 passed, %3 failed").arg(verdicts.size()).arg(passed).arg(int(verdicts.size()) - passed);
}

// Numbers are written unrounded and checks under their limit names, unlike in the tables, so that
// a program need not parse display text.
QByteArray verdictsJson(const std::vector<BoardVerdict> &verdicts)
{
    QJsonArray boards;
    for (const BoardVerdict &v : verdicts) {
        QJsonArray keys;
        for (const KeyVerdict &kv : v.keys) {
            QJsonArray checks;
            for (const LimitCheck &c : kv.checks)
                checks.append(QJsonObject{{QStringLiteral("name"), c.name},
                                          {QStringLiteral("value"), number(c.value)},
                                          {QStringLiteral("min"), number(c.min)},
                                          {QStringLiteral("max"), number(c.max)},
                                          {QStringLiteral("pass"), c.pass}});
            keys.append(QJsonObject{{QStringLiteral("key"), kv.key}, {QStringLiteral("checks"), checks}});
        }
        QJsonObject o{{QStringLiteral("board"), v.board},
                      {QStringLiteral("capture"), v.capture.isEmpty() ? QJsonValue() : QJsonValue(v.capture)},
                      {QStringLiteral("verdict"), v.pass() ? QStringLiteral("PASS") : QStringLiteral("FAIL")},
                      {QStringLiteral("keys"), keys}};
        // Present only when there is a failure, so its absence tells that the board was judged by
        // its checks alone.
        if (!v.failure.isEmpty())
            o.insert(QStringLiteral("failure"), v.failure);
        boards.append(o);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("boards"), boards}}).toJson(QJsonDocument::Indented);
}

// Element order matters to the stream writer: attributes must follow their start element directly,
// before any child or text, and each start element needs its own end. The writer also escapes
// special characters in board names and messages.
QByteArray verdictsJUnit(const std::vector<BoardVerdict> &verdicts)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("testsuites"));
    for (const BoardVerdict &v : verdicts) {
        // The counts are attributes of the opening tag, so they must be known before any testcase
        // is written. A failure of the board counts as one test and one failure, matching the
        // testcase named "capture" below: without any checks the suite has 1 test and 1 failure.
        int tests = v.failure.isEmpty() ? 0 : 1, failures = v.failure.isEmpty() ? 0 : 1;
        for (const KeyVerdict &kv : v.keys)
            for (const LimitCheck &c : kv.checks) {
                ++tests;
                failures += !c.pass;
            }
        w.writeStartElement(QStringLiteral("testsuite"));
        w.writeAttribute(QStringLiteral("name"), v.board);
        w.writeAttribute(QStringLiteral("tests"), QString::number(tests));
        w.writeAttribute(QStringLiteral("failures"), QString::number(failures));
        w.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
        if (!v.failure.isEmpty()) {
            w.writeStartElement(QStringLiteral("testcase"));
            w.writeAttribute(QStringLiteral("classname"), v.board);
            w.writeAttribute(QStringLiteral("name"), QStringLiteral("capture"));
            w.writeStartElement(QStringLiteral("failure"));
            w.writeAttribute(QStringLiteral("message"), v.failure);
            w.writeEndElement();
            w.writeEndElement();
        }
        for (const KeyVerdict &kv : v.keys) {
            for (const LimitCheck &c : kv.checks) {
                w.writeStartElement(QStringLiteral("testcase"));
                // The key is part of the class name, so that tools that group by class show a
                // key's checks together, as in "board1.txt.key1".
                w.writeAttribute(QStringLiteral("classname"), v.board + QStringLiteral(".key") + QString::number(kv.key));
                w.writeAttribute(QStringLiteral("name"), QStringLiteral("key %1 %2").arg(kv.key).arg(c.name));
                // A testcase without a failure element counts as passed, so nothing is written
                // inside it.
                if (!c.pass) {
                    w.writeStartElement(QStringLiteral("failure"));
                    w.writeAttribute(QStringLiteral("message"), checkFailure(kv, c));
                    w.writeAttribute(QStringLiteral("type"), c.name);
                    w.writeCharacters(QStringLiteral("measured %1, min %2, max %3")
                                          .arg(shortNumber(c.value), shortNumber(c.min), shortNumber(c.max)));
                    w.writeEndElement();
                }
                w.writeEndElement();
            }
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace tuning
