// SPDX-License-Identifier: GPL-3.0-or-later
#include "language.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>

// A static library's resources are registered by hand, once.
static void registerTranslations()
{
    // The initialiser of a local static runs on the first call only. The function sits outside the
    // namespaces because Q_INIT_RESOURCE cannot be used inside one.
    static const bool registered = [] {
        Q_INIT_RESOURCE(palvitra_translations);
        return true;
    }();
    (void)registered;
}

namespace language {

namespace {

// Built into the program, so there is no install path to get wrong.
const char *const kEnglish = ":/translations/palvitra_en.qm";

QPointer<QTranslator> &installed()
{
    // QPointer turns null when its translator is deleted, here or by its parent, so it doubles as
    // the record of which language is on.
    static QPointer<QTranslator> translator;
    return translator;
}

} // namespace

Language fromSetting(const QByteArray &value)
{
    const QByteArray v = value.trimmed().toLower();
    // A separator must follow "en": " EN_GB.UTF-8 " becomes "en_gb.utf-8" and matches, while
    // "england" falls through to Chinese.
    if (v == "en" || v.startsWith("en_") || v.startsWith("en-") || v.startsWith("en.") || v == "english")
        return Language::English;
    return Language::Chinese;
}

Language fromEnvironment()
{
    return fromSetting(qgetenv("PALVITRA_LANGUAGE"));
}

Result<QString> use(Language chosen)
{
    // Past this check, a choice of Chinese means a translator is installed.
    if (chosen == current())
        return Result<QString>::success();
    if (chosen == Language::Chinese) {
        QCoreApplication::removeTranslator(installed());
        // Deleting it empties the QPointer, so current() reports Chinese.
        delete installed();
        return Result<QString>::success();
    }
    registerTranslations();
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QString::fromLatin1(kEnglish))) {
        delete t;
        return Result<QString>::failure(QStringLiteral("the English translation (%1) could not be read")
                                            .arg(QString::fromLatin1(kEnglish)));
    }
    QCoreApplication::installTranslator(t);
    // Set only after a successful load, so a failure leaves current() at Chinese.
    installed() = t;
    return Result<QString>::success();
}

Language current()
{
    return installed() ? Language::English : Language::Chinese;
}

} // namespace language
