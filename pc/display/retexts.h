// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RETEXTS_H
#define RETEXTS_H

#include <QEvent>
#include <QObject>

#include <functional>

// Texts that follow the window's language: setTexts runs now and again each
// time owner receives QEvent::LanguageChange (the 语言 control switched), so a
// unit sets its texts in one place without a changeEvent of its own.
namespace retexts {

class Follower : public QObject
{
public:
    Follower(QObject *owner, std::function<void()> setTexts, bool now)
        : QObject(owner)
        , m_setTexts(std::move(setTexts))
    {
        owner->installEventFilter(this);
        if (now)
            m_setTexts();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::LanguageChange)
            m_setTexts();
        return false;
    }

private:
    std::function<void()> m_setTexts;
};

inline void follow(QObject *owner, std::function<void()> setTexts)
{
    new Follower(owner, std::move(setTexts), true);
}

// The same for texts already set some other way: only at each change.
inline void onChange(QObject *owner, std::function<void()> setTexts)
{
    new Follower(owner, std::move(setTexts), false);
}

} // namespace retexts

#endif // RETEXTS_H
