#pragma once
// Lets a main window's action-state timer rest while nothing can have changed what the action
// states show: the window is inactive and showed nothing new since the last refresh. An
// activation of the window or a repaint of anything in it starts the timer again, so a program
// left alone in the background wakes nobody.

#include <QObject>

class QTimer;

class ActionStateRest : public QObject
{
    Q_OBJECT

public:
    // Watches window; becomes a child of timer, which it starts again when woken.
    ActionStateRest(QWidget* window, QTimer* timer);

    // The rest of timer's window, null when it has none.
    static ActionStateRest* of(QTimer* timer);

    // True when the refresh has nothing to do: the timer is stopped until something wakes it.
    bool restIfSettled();
    // A refresh ran to its end: what it repainted itself changes no state.
    void refreshed() { m_stale = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QTimer* m_timer;
    bool m_stale = true;
};
