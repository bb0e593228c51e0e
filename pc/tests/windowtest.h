#pragma once
// Shared by the tests that drive the main window.

#include <QObject>
#include <QStringList>
#include <QWidget>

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
