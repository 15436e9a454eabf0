#pragma once
// What a widget may ask of the main window it sits in, without knowing the window's class: the
// main window implements it.

class JsEngine;
class QObject;
class QWidget;

class WindowHost
{
public:
    // The nearest window host among object and its parents; null when none.
    static WindowHost* of(QObject* object);

    // The host as a widget (the main window itself).
    virtual QWidget* hostWidget() = 0;
    // Gives the focus to the active view on the next turn of the event loop.
    virtual void focusActiveView() = 0;
    // The window's script engine; null before the window has one.
    virtual JsEngine* jsEngine() const = 0;

protected:
    ~WindowHost() = default;
};
