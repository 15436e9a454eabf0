/*
 * Runs a program on a pseudo-terminal and moves bytes between it and the owner. start makes the
 * terminal, forks, and waits on a pipe to learn whether exec worked. From then on socket notifiers
 * drive the traffic: onReadable fills m_output until it is full, readAll empties it and lets
 * reading go on, and flushPending drains m_pending. close hangs up the process group, shuts the
 * master and polls until the child is reaped. The terminal and the child end separately, so
 * m_master may be closed while the child is still unreaped.
 */
#include "platform/PtyProcess.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kReadChunk = 16 * 1024;
// Reading pauses while this much output waits to be taken: a busy program then cannot starve
// the thread, and whoever takes the output gets it in pieces that stay in the cache.
constexpr int kOutputLimit = 64 * 1024;
constexpr int kReapPollMilliseconds = 10;

// Retries a system call interrupted by a signal.
template <typename Call>
auto retrying(Call call)
{
    // The call must return a negative number on failure, as errno is looked at only then.
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// Byte strings kept alive across fork and exec, with the null-terminated pointer list to them.
struct CStrings
{
    explicit CStrings(std::vector<QByteArray> values) : strings(std::move(values))
    {
        // data() gives each string a buffer of its own, so changing a string after this could
        // leave its pointer dangling.
        for (QByteArray& s : strings)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    std::vector<QByteArray> strings;
    std::vector<char*> pointers;
};

std::vector<QByteArray> environmentWith(const QByteArray& term)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!term.isEmpty())
        environment.insert(QStringLiteral("TERM"), QString::fromLocal8Bit(term));
    std::vector<QByteArray> entries;
    for (const QString& entry : environment.toStringList())
        entries.push_back(entry.toLocal8Bit());
    return entries;
}

// Between fork and exec only async-signal-safe calls: the strings were all made before fork.
[[noreturn]] void runChild(int slave, int errorPipe, char* const* argv, char* const* envp, const char* directory,
                           int highestDescriptor)
{
    // Must come first: only a session leader without a terminal can take one with TIOCSCTTY. It
    // also makes the child's pid its group id, which kill(-m_pid) relies on.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    // The copies made by dup2 do not carry close-on-exec, so they survive the exec that closes the
    // original slave descriptor.
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);

    // Ignored signals and the blocked mask would pass through exec to the program, so both are
    // reset. The calls for SIGKILL and SIGSTOP fail, and that result is not needed.
    struct sigaction defaults;
    std::memset(&defaults, 0, sizeof defaults);
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    // Nothing of ours may reach the program: every descriptor above the standard three closes at
    // exec (the error pipe included, which is how the parent learns that exec succeeded).
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 3; fd <= highestDescriptor; ++fd)
            if (fd != errorPipe)
                close(fd);

    if (directory[0] != '\0' && chdir(directory) != 0) {
        // The program still starts, in the folder it inherited, as a login would.
    }
    // Returns only on failure. As chdir came first, a relative program name containing a slash is
    // looked up from the new folder.
    execvpe(argv[0], argv, envp);
    const int code = errno;
    ssize_t ignored = write(errorPipe, &code, sizeof code);
    (void)ignored;
    // Unlike exit, this runs no exit handlers and flushes no stdio buffers copied from the parent.
    _exit(127);
}

} // namespace

PtyProcess::PtyProcess(QObject* parent) : QObject(parent) {}

PtyProcess::~PtyProcess()
{
    // Waits here instead of using the timer, and emits no finished: up to 10 sleeps of 5 ms, so
    // about 50 ms, then SIGKILL and a blocking wait that leaves no zombie.
    if (m_pid > 0 && !m_reaped) {
        kill(-m_pid, SIGHUP);
        closeMaster();
        for (int i = 0; i < 10 && !tryReap(); ++i)
            usleep(5000);
        if (!m_reaped) {
            kill(-m_pid, SIGKILL);
            kill(m_pid, SIGKILL);
            int status = 0;
            if (retrying([&] { return waitpid(m_pid, &status, 0); }) == m_pid)
                m_waitStatus = status;
            m_reaped = true;
        }
    }
    closeMaster();
}

void PtyProcess::fail(const QString& what, int code)
{
    m_errorCode = code;
    m_errorString = what.isEmpty() ? QString::fromLocal8Bit(strerror(code)) : what;
}

bool PtyProcess::start(const QStringList& program, int rows, int columns, const QByteArray& term,
                       const QString& directory)
{
    m_errorCode = 0;
    m_errorString.clear();
    // Also refuses after the program ended by itself: nothing but close or the destructor shuts
    // the master and reaps the child, so close has to complete before another start.
    if (m_master >= 0 || isRunning()) {
        fail(tr("The program is already running."), EBUSY);
        return false;
    }
    if (program.isEmpty() || program.first().isEmpty()) {
        fail(QString(), ENOENT);
        return false;
    }

    // O_NOCTTY keeps the new terminal from becoming this process's own controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        fail(QString(), errno);
        return false;
    }
    char slaveName[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        fail(QString(), errno);
        ::close(master);
        return false;
    }
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    // Clamped to what the unsigned short fields hold: 0 rows become 1, 70000 become 65535. Set
    // before the fork, so the program finds the right size when it starts.
    size.ws_row = static_cast<unsigned short>(qBound(1, rows, 0xffff));
    size.ws_col = static_cast<unsigned short>(qBound(1, columns, 0xffff));
    ioctl(master, TIOCSWINSZ, &size);

    const int slave = retrying([&] { return open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC); });
    int errorPipe[2] = {-1, -1};
    if (slave < 0 || pipe2(errorPipe, O_CLOEXEC) != 0) {
        fail(QString(), errno);
        if (slave >= 0)
            ::close(slave);
        ::close(master);
        return false;
    }

    // Everything that allocates memory is prepared before the fork, because the child may not
    // allocate.
    std::vector<QByteArray> arguments;
    for (const QString& argument : program)
        arguments.push_back(argument.toLocal8Bit());
    CStrings argv(std::move(arguments));
    CStrings envp(environmentWith(term));
    const QByteArray folder = QFile::encodeName(directory.isEmpty() ? QDir::homePath() : directory);
    struct rlimit limit;
    // Used only when close_range fails: a limit of 1024 gives 1023 as the last descriptor to
    // close, and larger limits are cut to 65535 to bound the loop.
    const int highest = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? int(qMin<rlim_t>(limit.rlim_cur, 65536)) - 1
                            : 1023;

    const pid_t pid = fork();
    if (pid == 0)
        runChild(slave, errorPipe[1], argv.pointers.data(), envp.pointers.data(), folder.constData(), highest);
    // Saved before the closes can overwrite errno. The parent must drop both descriptors: its
    // slave copy would hide the program's hang-up, and its pipe end would keep the read below from
    // ever seeing the end.
    const int forkError = errno;
    ::close(slave);
    ::close(errorPipe[1]);
    if (pid < 0) {
        ::close(errorPipe[0]);
        ::close(master);
        fail(QString(), forkError);
        return false;
    }

    // The pipe closes at a successful exec; otherwise it carries exec's errno.
    int execError = 0;
    const ssize_t got = retrying([&] { return read(errorPipe[0], &execError, sizeof execError); });
    ::close(errorPipe[0]);
    m_pid = pid;
    m_reaped = false;
    m_waitStatus = -1;
    if (got == ssize_t(sizeof execError)) {
        // The failed child is reaped right here, so isRunning is false again and finished is not
        // emitted for it.
        int status = 0;
        if (retrying([&] { return waitpid(pid, &status, 0); }) == pid)
            m_waitStatus = status;
        m_reaped = true;
        ::close(master);
        fail(QString(), execError);
        return false;
    }

    // onReadable and flushPending loop until EAGAIN; on a blocking descriptor they would stall the
    // thread.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master = master;
    m_hungUp = false;
    m_readNotifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyProcess::onReadable);
    m_writeNotifier = new QSocketNotifier(master, QSocketNotifier::Write, this);
    // A terminal can nearly always take bytes, so this notifier is on only while a write is
    // waiting; otherwise it would fire without pause.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyProcess::onWritable);
    return true;
}

void PtyProcess::onReadable()
{
    if (m_master < 0)
        return;
    bool got = false;
    bool hangUp = false;
    char buffer[kReadChunk];
    while (m_output.size() < kOutputLimit) {
        // Asks for no more than the room left: with 60 KiB waiting, at most 4 KiB, so m_output
        // never passes the limit.
        const ssize_t n = ::read(m_master, buffer, size_t(std::min<int>(kReadChunk, kOutputLimit - m_output.size())));
        if (n > 0) {
            m_output.append(buffer, int(n));
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Linux reports the closing of the last slave descriptor as EIO (or an end of file).
        hangUp = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    // The child is not reaped here; isRunning stays true until close has done that.
    if (hangUp) {
        m_hungUp = true;
        m_writeNotifier->setEnabled(false);
    }
    // When the buffer fills first, a hang-up behind it goes unnoticed until readAll enables the
    // notifier again and the next read meets it.
    m_readNotifier->setEnabled(!hangUp && m_output.size() < kOutputLimit);
    // Sent before hungUp, so the last output can be taken first.
    if (got)
        emit readyRead();
    if (hangUp)
        emit hungUp();
}

QByteArray PtyProcess::readAll()
{
    QByteArray taken;
    taken.swap(m_output);
    // After a hang-up the notifier stays off, since the descriptor would keep reporting itself
    // readable.
    if (m_readNotifier != nullptr && !m_hungUp && !m_readNotifier->isEnabled())
        m_readNotifier->setEnabled(true);
    return taken;
}

qint64 PtyProcess::write(const QByteArray& bytes)
{
    if (m_master < 0)
        return -1;
    if (bytes.isEmpty())
        return 0;
    m_pending.append(bytes);
    flushPending();
    // Counts the bytes accepted, not those the terminal has taken; bytesToWrite tells what still
    // waits.
    return bytes.size();
}

void PtyProcess::onWritable() { flushPending(); }

void PtyProcess::flushPending()
{
    while (m_master >= 0 && m_pendingOffset < m_pending.size()) {
        const ssize_t n =
            ::write(m_master, m_pending.constData() + m_pendingOffset, size_t(m_pending.size() - m_pendingOffset));
        if (n > 0) {
            // Moves the offset instead of cutting the front off: if 60 of 100 bytes are taken, the
            // offset is 60 and 40 remain. The buffer is cleared once all are out.
            m_pendingOffset += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        // The program is gone: what it never read is dropped with it.
        fail(QString(), n < 0 ? errno : EIO);
        break;
    }
    m_pending.clear();
    m_pendingOffset = 0;
    if (m_writeNotifier != nullptr)
        m_writeNotifier->setEnabled(false);
}

bool PtyProcess::resize(int rows, int columns)
{
    if (m_master < 0)
        return false;
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    size.ws_row = static_cast<unsigned short>(qBound(1, rows, 0xffff));
    size.ws_col = static_cast<unsigned short>(qBound(1, columns, 0xffff));
    return ioctl(m_master, TIOCSWINSZ, &size) == 0;
}

void PtyProcess::closeMaster()
{
    // The notifiers go before the descriptor is closed, so none watches a closed or reused number.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
    m_pending.clear();
    m_pendingOffset = 0;
}

bool PtyProcess::tryReap()
{
    if (m_pid <= 0 || m_reaped)
        return true;
    int status = 0;
    // With WNOHANG a result of 0 means the child still runs, and m_reaped stays false.
    const pid_t result = retrying([&] { return waitpid(m_pid, &status, WNOHANG); });
    if (result == m_pid) {
        m_waitStatus = status;
        m_reaped = true;
    } else if (result < 0) {
        // Someone else took the status (ECHILD): the child is gone all the same.
        m_reaped = true;
    }
    return m_reaped;
}

void PtyProcess::close(int graceMilliseconds)
{
    if (m_pid <= 0 || (m_reaped && m_master < 0))
        return;
    if (!m_reaped)
        kill(-m_pid, SIGHUP);
    closeMaster();
    // A child that has already ended makes finished arrive from inside close, before it returns.
    if (tryReap()) {
        emit finished();
        return;
    }
    // Calling close again while the child is still awaited starts the grace period anew.
    m_graceMilliseconds = graceMilliseconds;
    m_reapPolls = 0;
    if (m_reapTimer == nullptr) {
        m_reapTimer = new QTimer(this);
        m_reapTimer->setInterval(kReapPollMilliseconds);
        connect(m_reapTimer, &QTimer::timeout, this, &PtyProcess::pollChild);
    }
    m_reapTimer->start();
}

void PtyProcess::pollChild()
{
    if (tryReap()) {
        m_reapTimer->stop();
        emit finished();
        return;
    }
    // Past the grace period the whole group is killed (again on every poll; a zombie ignores it).
    if (++m_reapPolls * kReapPollMilliseconds >= m_graceMilliseconds) {
        // With 500 ms of grace and 10 ms per poll this begins at the 50th poll. The child is still
        // unreaped, so its pid cannot have passed to another process.
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
    }
}

int PtyProcess::exitCode() const
{
    // A program that calls exit(3) gives 3; one ended by a signal, or whose status was lost, gives
    // -1.
    return m_reaped && m_waitStatus >= 0 && WIFEXITED(m_waitStatus) ? WEXITSTATUS(m_waitStatus) : -1;
}
