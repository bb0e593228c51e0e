// SPDX-License-Identifier: GPL-3.0-or-later
#include "screenfit.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace screenfit {

namespace {

QScreen *screenOf(QWidget *window)
{
    QScreen *screen = window->windowHandle() ? window->windowHandle()->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Once the window is shown its decorations are known: it is moved and
// shrunk back inside the available area if they push it out.
class ShownFitter : public QObject
{
public:
    explicit ShownFitter(QWidget *fitted)
        : QObject(fitted)
        , m_window(fitted)
    {
        m_window->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { fitShown(); });
        return false;
    }

private:
    QWidget *m_window;

    void fitShown()
    {
        const QRect area = screenOf(m_window)->availableGeometry();
        const QRect outer = m_window->frameGeometry();
        if (area.contains(outer))
            return;
        const QSize frame = outer.size() - m_window->size();
        m_window->resize(openingSize(m_window->size(), m_window->minimumSizeHint(), frame, area.size()));
        const QSize size = m_window->frameGeometry().size();
        QPoint to = outer.topLeft();
        to.setX(qBound(area.left(), to.x(), qMax(area.left(), area.right() + 1 - size.width())));
        to.setY(qBound(area.top(), to.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
        m_window->move(to);
    }
};

} // namespace

QHBoxLayout *wrapRow(QBoxLayout *column, QHBoxLayout *row, QWidget *firstMoved)
{
    const int from = row->indexOf(firstMoved);
    const int at = column->indexOf(row);
    if (from < 0 || at < 0)
        return nullptr;
    auto *second = new QHBoxLayout;
    second->setObjectName(QStringLiteral("horizontalLayoutBottom2"));
    second->setSpacing(row->spacing());
    int left, top, right, bottom;
    row->getContentsMargins(&left, &top, &right, &bottom);
    // The two rows stand as close as the one row stood to what is above and below it.
    row->setContentsMargins(left, top, right, 0);
    second->setContentsMargins(left, 0, right, bottom);
    // Pushed to the right as the first row is, by its leading spacer.
    second->addStretch();
    while (row->count() > from)
        second->addItem(row->takeAt(from));
    column->insertLayout(at + 1, second);
    return second;
}

QSize openingSize(QSize wanted, QSize minimum, QSize frame, QSize available)
{
    return wanted.boundedTo(available - frame).expandedTo(minimum);
}

void fitWindow(QWidget *window, QBoxLayout *column, QHBoxLayout *row, QWidget *firstMoved, QSplitter *splitter)
{
    // Drawn into memory, the window has no screen anyone sees: the offscreen
    // platform's fixed 800 x 600 stands for none, and the window keeps the
    // size and rows it is made with.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    const QSize available = screenOf(window)->availableGeometry().size();
    if (window->minimumSizeHint().width() > available.width()) {
        wrapRow(column, row, firstMoved);
        const int first = available.width() / kNarrowFirstPaneShare;
        splitter->setSizes({first, available.width() - first});
    }
    // The decorations are not known before the window is shown.
    window->resize(openingSize(window->size(), window->minimumSizeHint(), QSize(), available));
    new ShownFitter(window);
}

} // namespace screenfit
