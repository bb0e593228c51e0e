#include "loadingwidget.h"
#include "ui_loadingwidget.h"

#include <QApplication>
#include <QDesktopWidget>

LoadingWidget::LoadingWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LoadingWidget)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(450, 100);
    const QRect screen = QApplication::desktop()->screenGeometry(0);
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
