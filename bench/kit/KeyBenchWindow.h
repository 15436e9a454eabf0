#pragma once
// The main window of the key benchmarks, made the way the program starts one: the shipped
// configuration (actions and keymaps from "Global" beside the benchmark binary), a window with
// the editor kit announced to the application (which gives the window its script engine, so
// the keymap's conditions and scripts run), shown and active, and the application's input
// filter in place. Keys sent to a widget of it take the whole way a person's key takes.

#include <QString>

class MainWindow;
class QWidget;

// A new window each call (each benchmark keeps its own, with its own keymap); null when the
// application could not make one.
MainWindow* openKeyBenchWindow();

// Gives the widget the keyboard focus and waits until it has it (at most a minute); false when
// it never got it.
bool focusForKeys(QWidget* widget);

// Why keys through this window cannot reach a binding, or empty: the shipped keymap was not
// found beside the binary, or the window has no script engine for the bindings' conditions.
QString keymapProblem(MainWindow* window);

// Deletes the window when the run ends, before the static data its documents' background work
// reads (grammars, pools) goes away: a document stops that work when it is deleted. Call it
// once the work has started, so that it runs before those statics are destroyed.
void closeAtExit(MainWindow* window);
