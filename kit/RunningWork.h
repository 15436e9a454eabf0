#pragma once
// The question asked before closing ends work that still runs in a kit (a program in a
// terminal, an open connection, a running tool): one question for everything a close would end, naming it.

#include <QList>
#include <QStringList>

class KitWindow;
class QWidget;

// Yes when the user agrees to end running (one line per item); true without asking when it
// is empty.
bool confirmEndingRunningWork(QWidget* parent, const QStringList& running);

// Asks once for the running work of every kit; on Yes marks each kit as agreed, so that its
// own close asks nothing more. False when the user keeps them.
bool confirmClosingKits(QWidget* parent, const QList<KitWindow*>& kits);
