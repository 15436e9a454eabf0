#pragma once
// Runs a step on the first modal dialog of a class that appears while the driver lives, the way
// a person would answer it; the dialog is then left to the step (accept, reject, type).

#include <QApplication>
#include <QTimer>

#include <functional>

template <class Dialog>
class ModalDriver
{
public:
    explicit ModalDriver(std::function<void(Dialog*)> step) : m_step(std::move(step))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || m_seen)
                return;
            m_seen = true;
            m_timer.stop();
            m_step(dialog);
        });
        m_timer.start();
    }
    bool seen() const { return m_seen; }

private:
    std::function<void(Dialog*)> m_step;
    QTimer m_timer;
    bool m_seen = false;
};
