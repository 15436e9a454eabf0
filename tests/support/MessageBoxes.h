#pragma once
// What a test needs of the questions and message bars the code under test shows: an answerer
// that clicks one button of every message box while it lives, and the text of a view's bar.
#include "widgets/MessageBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

// Answers every message box that shows while it lives with one button (closing those that lack
// it), and counts them.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer) : answer(answer)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            ++asked;
            lastText = box->text();
            if (QAbstractButton* button = box->button(this->answer))
                button->click();
            else
                box->close(); // a box without that button (a warning with OK alone)
        });
        timer.start();
    }

    int asked = 0;
    QString lastText;

private:
    QMessageBox::StandardButton answer;
    QTimer timer;
};

// The texts of the open message bars with the given id inside widget; empty when none shows.
inline QString messageBarText(QWidget* widget, const QString& id)
{
    QString text;
    for (MessageBar* bar : widget->findChildren<MessageBar*>())
        if (bar->id() == id && !bar->isClosing())
            for (QLabel* label : bar->findChildren<QLabel*>())
                text += label->text();
    return text;
}
