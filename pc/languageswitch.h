// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANGUAGESWITCH_H
#define LANGUAGESWITCH_H

#include "language.h"

#include <QPushButton>

class QAction;

// 语言 (Language): a button whose menu offers 中文 and English, each named in
// its own language; a choice switches the running window and is not stored.
class LanguageSwitch : public QPushButton
{
    Q_OBJECT

public:
    explicit LanguageSwitch(QWidget *parent = nullptr);

    // What a choice does, for the menu and for tests.
    void choose(language::Language chosen);

signals:
    // The translation could not be loaded; the window stays as it was.
    void failed(const QString &reason);

protected:
    void changeEvent(QEvent *event) override;

private:
    QAction *m_chinese = nullptr;
    QAction *m_english = nullptr;
    void setTexts();
};

#endif // LANGUAGESWITCH_H
