#include "platform/ProcessGroup.h"

#include <signal.h>
#include <unistd.h>

void leadOwnProcessGroup()
{
    ::setpgid(0, 0);
}

void killProcessGroup(qint64 pid)
{
    if (pid <= 0)
        return;
    // The leader itself is killed as well when the group could not be formed.
    ::kill(-pid_t(pid), SIGKILL);
    ::kill(pid_t(pid), SIGKILL);
}
