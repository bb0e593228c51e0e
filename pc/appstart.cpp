// SPDX-License-Identifier: GPL-3.0-or-later
#include "appstart.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QVector>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// The icon lives in the window's library; Q_INIT_RESOURCE must be called
// outside any namespace.
static void loadIcons()
{
    Q_INIT_RESOURCE(palvitra);
}

namespace appstart {

namespace {

const char *g_program = "palvitra";
QtMessageHandler g_qtHandler = nullptr;
struct Held {
    QtMsgType type;
    QByteArray category;
    QString message;
};
QVector<Held> *g_held = nullptr;

// Qt tells a missing display in several warnings and then a fatal message;
// the user gets one line. Until it is known that the display opened, Qt's
// messages wait, and go out as Qt would print them once it has.
void beforeWindow(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        const QByteArray display = qgetenv("DISPLAY");
        std::fprintf(stderr,
                     "%s: cannot open a display (%s): start it from a graphical session, over \"ssh -X\", "
                     "or with -platform offscreen\n",
                     g_program, display.isEmpty() ? "DISPLAY is not set" : ("DISPLAY=" + display).constData());
        std::fflush(stderr);
        ::_exit(1);
    }
    if (g_held)
        g_held->append({type, context.category, message});
}

} // namespace

void exitQuietlyWithoutDisplay(const char *program)
{
    g_program = program;
    static QVector<Held> held;
    g_held = &held;
    g_qtHandler = qInstallMessageHandler(beforeWindow);
}

void restoreMessages()
{
    qInstallMessageHandler(g_qtHandler);
    if (!g_held)
        return;
    for (const Held &h : qAsConst(*g_held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, h.category.constData());
        qt_message_output(h.type, context, h.message);
    }
    g_held->clear();
    g_held = nullptr;
}

void setIdentity(QApplication &app)
{
    loadIcons();
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    app.setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kDesktopFileName),
                                       QIcon(QStringLiteral(":/icons/org.palvitra.Palvitra.png"))));
}

QString chineseSample()
{
    return QStringLiteral("开始停止保存");
}

bool someFontDraws(const QString &text)
{
    const QFontDatabase fonts;
    for (const QString &family : fonts.families(QFontDatabase::SimplifiedChinese)) {
        const QFontMetrics metrics{QFont(family)};
        bool all = true;
        for (const QChar c : text)
            all = all && metrics.inFont(c);
        if (all)
            return true;
    }
    return false;
}

} // namespace appstart
