// SPDX-License-Identifier: GPL-3.0-or-later
#include "languageswitch.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>

// Builds a button with a two-entry menu and keeps its texts and check marks in step with the
// language in force. Picking an entry goes through choose() to language::use(), and a refusal is
// passed on by the failed signal. No language is remembered here: setTexts() asks
// language::current() each time.
LanguageSwitch::LanguageSwitch(QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(QStringLiteral("pushButtonLanguage"));
    auto *menu = new QMenu(this);
    auto *group = new QActionGroup(menu);
    // Each language named in itself, so it reads the same in both.
    m_chinese = menu->addAction(QStringLiteral("中文"));
    m_english = menu->addAction(QStringLiteral("English"));
    m_chinese->setObjectName(QStringLiteral("actionChinese"));
    m_english->setObjectName(QStringLiteral("actionEnglish"));
    for (QAction *a : {m_chinese, m_english}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // triggered fires on the operator's pick, not on setChecked(), so setTexts() can move the
    // marks without calling choose() again.
    connect(m_chinese, &QAction::triggered, this, [this] { choose(language::Language::Chinese); });
    connect(m_english, &QAction::triggered, this, [this] { choose(language::Language::English); });
    setMenu(menu);
    setTexts();
}

void LanguageSwitch::choose(language::Language chosen)
{
    if (const auto r = language::use(chosen); !r)
        emit failed(r.reason());
    // Needed after a failure too: the click has already moved the check mark, and this puts it
    // back.
    setTexts();
}

void LanguageSwitch::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        setTexts();
    QPushButton::changeEvent(event);
}

void LanguageSwitch::setTexts()
{
    setText(tr("语言"));
    setToolTip(tr("语言 Language: the window's texts in 中文 or English, now; nothing is stored "
                  "(PALVITRA_LANGUAGE=en starts the window in English)"));
    const bool english = language::current() == language::Language::English;
    m_english->setChecked(english);
    m_chinese->setChecked(!english);
}
