// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANGUAGE_H
#define LANGUAGE_H

#include "common/result.h"

#include <QByteArray>
#include <QString>

// The window's language: Chinese, as its texts are written, unless English
// is asked for. Nothing of it is stored; the environment chooses at start and
// the 语言 control while the window runs.
namespace language {

enum class Language { Chinese, English };

// PALVITRA_LANGUAGE: "en" (or en_GB, english, any case) asks for English;
// anything else, or nothing, is Chinese whatever the locale.
Language fromSetting(const QByteArray &value);
Language fromEnvironment();

// Installs the English translation or takes it away; every widget then
// receives QEvent::LanguageChange and sets its texts again. Needs the
// application object.
Result<QString> use(Language chosen);
Language current();

} // namespace language

#endif // LANGUAGE_H
