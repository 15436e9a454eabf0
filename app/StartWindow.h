#pragma once
class MainWindow;
class SuperApplication;

// The window of a start with nothing to reopen: a new main window whose editor kit shows one
// untitled view with the focus, so there is somewhere to type at once.
MainWindow* openStartWindow(SuperApplication* application);
