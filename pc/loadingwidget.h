#pragma once
// Small frameless progress window shown while a capture file is read.

#include <QWidget>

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

private:
    Ui::LoadingWidget *ui;
};
