// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The figures' plain-text tables and numbers, one way for every text that
// prints them: a table's columns line up however wide a cell grows, a
// figure that cannot be worked out reads "-" (null in JSON).

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tuning::texttable {

// v with the given decimals, "-" where it is not a number.
QString fixed(double v, int decimals);
// v for JSON, null where it is not a number.
QJsonValue number(double v);

enum class Note { Right, FromLeft };
// Rows of cells, each line indented by two spaces and without trailing
// blanks: the first `left` columns left-aligned, the others right-aligned;
// with Note::FromLeft a row's last cell that begins "no " reads from the
// left too.
QString aligned(const QVector<QStringList> &rows, int left, Note note = Note::Right);

} // namespace tuning::texttable
