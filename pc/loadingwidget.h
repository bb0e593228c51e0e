// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small frameless progress window shown while a capture file is read,
// with a 取消 (Cancel) button, and Escape, when the work can be cancelled.

#include <QWidget>

#include <functional>

class QPushButton;

namespace Ui {
class LoadingWidget;
}

class LoadingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingWidget(QWidget *parent = nullptr);
    ~LoadingWidget() override;

    void setText(const QString &text);
    // Sets the range and clears the bar, so it shows no progress yet.
    void setRange(int minimum, int maximum);
    void setValue(int value);
    // cancel runs on 取消 and on Escape; an empty one hides the button.
    void setCancel(std::function<void()> cancel);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::LoadingWidget *ui;
    QPushButton *cancelButton;
    std::function<void()> cancel;
};
