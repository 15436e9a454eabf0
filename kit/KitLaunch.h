#pragma once
#include <QString>

class QWidget;

// The folder an address stands for: the address itself when it is a folder, else the folder
// that holds it (canonical, native separators); empty when neither exists.
QString launchFolderOf(const QString& address);
// Starts the desktop's terminal ("x-terminal-emulator") detached in the address's folder; the
// folder is its working directory, never part of a command line. False when nothing started.
bool openTerminalAt(const QString& address);
// Shows the address in the desktop's file manager: selected through the file manager's D-Bus
// service when one is offered, else its folder opened as a URL.
bool showInFileManager(const QString& address);
// Shows content in a balloon "PropertyPopup" below anchor; an open one is closed instead.
void showPropertiesPopup(QWidget* anchor, QWidget* content);
