// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the tests that drive the main window.

#include <QCheckBox>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointF>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <qcustomplot.h>

// A port source offering no ports, for setPortNameSource.
inline QStringList noPorts() { return {}; }

// The child of w with the given object name; the test ends at once if there is none.
template <typename T = QWidget>
T *child(QObject *w, const char *name)
{
    T *o = w->findChild<T *>(QString::fromLatin1(name));
    if (!o)
        qFatal("no child %s", name);
    return o;
}

// The window's parts the tests look at most, by their object names.
inline QPlainTextEdit *pane(QObject &w) { return child<QPlainTextEdit>(&w, "plainTextEdit"); }
inline QLabel *status(QObject &w) { return child<QLabel>(&w, "labelStatus"); }
inline QCustomPlot *plot(QObject &w) { return child<QCustomPlot>(&w, "widgetPlot"); }

// The texts of the window's channel boxes, in the column's order.
inline QStringList boxLabels(const QObject &w)
{
    QStringList out;
    for (QCheckBox *b : w.findChildren<QCheckBox *>(QRegularExpression("^QCheckBox_")))
        out.append(b->text());
    return out;
}

// The points of a graph, key and value; none for a graph that is not there.
inline QVector<QPointF> points(const QCPGraph *g)
{
    QVector<QPointF> out;
    if (!g)
        return out;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        out.append(QPointF(it->key, it->value));
    return out;
}
