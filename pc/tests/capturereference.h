// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture text model written the plain way, with Qt's string splitting and
// QString::toInt: what the fast reader in capturefile must agree with.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace capturereference {

inline QString text(const QByteArray &fileBytes)
{
    const int zero = fileBytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? fileBytes : fileBytes.left(zero));
}

inline QStringList lines(const QString &text)
{
    return text.split(QStringLiteral("\r\n"));
}

inline QByteArray bytes(const QString &trimmedLine)
{
    QByteArray out;
    for (const QString &token : trimmedLine.split(QLatin1Char(' '))) {
        bool ok = false;
        const int v = token.toInt(&ok, 16);
        if (ok)
            out.append(char(v & 0xFF));
    }
    return out;
}

struct Line
{
    int tokens;
    QString trimmed;
    QByteArray bytes;
};

inline QVector<Line> parse(const QString &text)
{
    QVector<Line> out;
    for (const QString &line : lines(text)) {
        const QString s = line.trimmed();
        out.append({int(s.split(QLatin1Char(' ')).size()), s, bytes(s)});
    }
    return out;
}

} // namespace capturereference
