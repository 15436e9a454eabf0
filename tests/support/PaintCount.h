#pragma once
// Counts the paint events a widget receives, to tell what a change repainted.

#include <QEvent>
#include <QObject>
#include <QWidget>

class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
