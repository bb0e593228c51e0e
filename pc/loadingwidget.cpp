// SPDX-License-Identifier: GPL-3.0-or-later
#include "loadingwidget.h"
#include "display/retexts.h"
#include "ui_loadingwidget.h"

#include <QApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QPushButton>

// Lays out a fixed-size progress window centred by the screen's size, and passes a request to stop
// on to a callback given by the caller. The button and Escape both run that callback, and neither
// closes the window. Without a callback the button is hidden and Escape gets the default handling.
LoadingWidget::LoadingWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LoadingWidget)
{
    ui->setupUi(this);
    // Below the bar, on the right, within the window's fixed size.
    cancelButton = new QPushButton(this);
    cancelButton->setObjectName(QStringLiteral("pushButtonCancel"));
    retexts::follow(cancelButton, [b = cancelButton] {
        b->setText(tr("取消"));
        b->setToolTip(tr("取消 Cancel (Esc): stop the load; the lines read so far stay"));
    });
    // Ends at x 431 and y 96, inside the 450 by 100 window.
    cancelButton->setGeometry(351, 70, 80, 26);
    cancelButton->hide();
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        if (cancel)
            cancel();
    });
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    // Blocks input to the application's other windows while this one is shown.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(450, 100);
    // Screen 0's geometry, as the desktop widget gave it.
    const QRect screen = QGuiApplication::screens().value(0)->geometry();
    // A 1920 by 1080 screen gives (735, 490).
    move((screen.width() - 450) / 2, (screen.height() - 100) / 2);
}

LoadingWidget::~LoadingWidget()
{
    delete ui;
}

void LoadingWidget::setText(const QString &text)
{
    ui->label->setText(text);
}

void LoadingWidget::setRange(int minimum, int maximum)
{
    ui->progressBar->setRange(minimum, maximum);
    ui->progressBar->reset();
}

void LoadingWidget::setValue(int value)
{
    ui->progressBar->setValue(value);
}

void LoadingWidget::setCancel(std::function<void()> onCancel)
{
    this->cancel = std::move(onCancel);
    // An empty std::function converts to false, so setCancel({}) hides the button.
    cancelButton->setVisible(bool(this->cancel));
    if (this->cancel)
        cancelButton->setFocus();
}

void LoadingWidget::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed only while there is something to cancel.
    if (event->key() == Qt::Key_Escape && cancel) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}
