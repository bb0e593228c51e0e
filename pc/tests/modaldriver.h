// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answers the program's modal file dialogs and message boxes from a timer,
// the way an operator would: choose a file (or cancel), read the message,
// press its button. Everything seen is recorded for the test to check.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>

class ModalDriver : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QWidget *parent;
    };
    struct Dialog
    {
        QString title;
        QString directory;
        QStringList nameFilters;
        QFileDialog::ViewMode viewMode;
        QFileDialog::FileMode fileMode;
        QFileDialog::AcceptMode acceptMode;
        QString typedName; // the name the dialog offers
        QWidget *parent;
    };

    QList<Box> boxes;
    QList<Dialog> dialogs;
    // One entry per file dialog to come: the path to choose, or an empty
    // string to cancel, or keepOffered to accept the name the dialog offers
    // in the folder it opened in.
    QStringList answers;
    inline static const QString keepOffered = QStringLiteral("<keep the offered name>");
    // Runs when a file dialog has just come up, before it is answered.
    std::function<void(QFileDialog *)> onDialog;
    // Runs right after a dialog has been accepted, before the program sees
    // the chosen name.
    std::function<void()> afterAccept;
    // Runs when a message box has just come up, before it is answered.
    std::function<void()> onBox;

    // pollMs: how often it looks for a dialog; a benchmark that times up to
    // a message box wants it short.
    explicit ModalDriver(int pollMs = 5)
    {
        connect(&timer, &QTimer::timeout, this, &ModalDriver::poll);
        timer.start(pollMs);
    }

private:
    QTimer timer;
    // Guarded, so a new dialog that reuses a deleted one's address is not
    // mistaken for it.
    QList<QPointer<QWidget>> handled;

    bool seen(QWidget *w) const
    {
        for (const auto &p : handled)
            if (p == w)
                return true;
        return false;
    }

    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || seen(w))
            return;
        if (auto *fd = qobject_cast<QFileDialog *>(w)) {
            handled.append(w);
            QString typed;
            if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                typed = edit->text();
            dialogs.append({fd->windowTitle(), fd->directory().absolutePath(), fd->nameFilters(),
                            fd->viewMode(), fd->fileMode(), fd->acceptMode(), typed,
                            fd->parentWidget()});
            const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
            if (onDialog)
                onDialog(fd);
            QPointer<QFileDialog> dialog(fd);
            // Acting later, outside this timer's slot, so a box the dialog
            // opens itself (replace an existing file?) is answered too.
            QTimer::singleShot(0, this, [this, dialog, answer] {
                if (!dialog)
                    return;
                if (answer.isEmpty()) {
                    dialog->reject();
                    return;
                }
                if (answer != keepOffered) {
                    dialog->selectFile(answer);
                    if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                        edit->setText(answer);
                }
                // accept() is protected in QFileDialog but still a slot.
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
                if (afterAccept && !dialog->isVisible())
                    afterAccept();
            });
        } else if (auto *mb = qobject_cast<QMessageBox *>(w)) {
            handled.append(w);
            boxes.append({mb->windowTitle(), mb->text(), mb->standardButtons(), mb->icon(),
                          mb->parentWidget()});
            if (onBox)
                onBox();
            QPointer<QMessageBox> box(mb);
            QTimer::singleShot(0, this, [box] {
                if (!box)
                    return;
                QAbstractButton *b = box->button(QMessageBox::Yes);
                if (!b)
                    b = box->button(QMessageBox::Ok);
                if (b)
                    b->click();
            });
        }
    }
};
