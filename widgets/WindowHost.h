#pragma once
// What a widget may ask of the main window it sits in, without knowing the window's class: the
// main window implements it.

#include <QFileDialog>
#include <QList>
#include <QString>

class JsEngine;
class KitHost;
class QObject;
class QWidget;
class SuperAction;
class SuperKeymap;

class WindowHost
{
public:
    // The nearest window host among object and its parents; null when none.
    static WindowHost* of(QObject* object);
    // Every main window of the application, in creation order; empty when the running
    // application keeps no window list (WindowDirectory).
    static QList<WindowHost*> all();

    // The host as a widget (the main window itself).
    virtual QWidget* hostWidget() = 0;
    // Gives the focus to the active view on the next turn of the event loop.
    virtual void focusActiveView() = 0;
    // The window's script engine; null before the window has one.
    virtual JsEngine* jsEngine() const = 0;
    // The window's action registry and keymap; null before the window is set up.
    virtual SuperAction* actions() const = 0;
    virtual SuperKeymap* keymap() const = 0;
    // Every kit tab in order, pages that are no kit left out.
    virtual QList<KitHost*> kitHosts() const = 0;
    // Makes the first kit named name (any case) current, when the window has one.
    virtual void activateKit(const QString& name) = 0;
    // A modal file dialog: the chosen paths, empty when cancelled. nameFilters is a
    // ";"-separated list that replaces the single nameFilter. An empty caption leaves the
    // dialog the title of its accept mode ("Save As", "Open").
    virtual QStringList fileDialog(QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode,
                                   const QString& path, const QString& nameFilter, const QString& nameFilters,
                                   const QString& caption = QString()) = 0;

protected:
    ~WindowHost() = default;
};

