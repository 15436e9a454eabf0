#pragma once
// The programs a process has started and that still run, as a terminal asks before it closes a
// shell: a shell waiting at its prompt has none.

#include <QStringList>

#include <sys/types.h>

// The names of the live children of pid (their command names, in process-id order); empty
// when it has none, or where the system does not tell.
QStringList childProcessNames(pid_t pid);
