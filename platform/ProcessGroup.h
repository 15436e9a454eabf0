#pragma once
// A started program and everything it starts in turn (a build's compilers, a script's commands)
// as one unit that is stopped together, so none of them outlives the stop.

#include <QtGlobal>

// Called in the child between fork and exec: the child leads a process group of its own.
// Async-signal-safe.
void leadOwnProcessGroup();

// Kills every process of the group that pid leads (the program and what it started and did not
// move elsewhere). Does nothing for a pid of 0 or less.
void killProcessGroup(qint64 pid);
