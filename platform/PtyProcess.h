#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// A program running on a pseudo-terminal of its own: the child leads a new session whose
// controlling terminal is the slave side, and this object holds the master side. The program is
// executed from an argument vector, never through a shell command line.
//
// Reading and writing are non-blocking and driven by socket notifiers on the thread the object
// lives on; writes the terminal cannot take at once are queued and go out in order. The child is
// reaped by its own process id only (other children of the program keep their exit statuses).
class PtyProcess : public QObject
{
    Q_OBJECT
public:
    explicit PtyProcess(QObject* parent = nullptr);
    // Hangs up a child that still runs and kills it when it does not end within a short wait.
    ~PtyProcess() override;

    // Starts program[0] (looked up in PATH) with the rest as its arguments, on a terminal of
    // rows by columns, with TERM set to term (left as inherited when empty) and the working
    // folder directory (the home folder when empty). False, with errorString set, when the
    // terminal cannot be made or the program cannot be executed (the system's text for errorCode).
    bool start(const QStringList& program, int rows, int columns, const QByteArray& term = QByteArray(),
               const QString& directory = QString());

    // The output the program wrote and nobody took yet; the buffer is cleared.
    QByteArray readAll();
    // Queues bytes for the program; returns their number, or -1 when the terminal is closed.
    qint64 write(const QByteArray& bytes);
    // Tells the terminal (and so the program) its new size.
    bool resize(int rows, int columns);

    // Ends the session: SIGHUP to the program's process group, the master closed, SIGKILL when
    // the child has not ended after the grace period. finished is emitted once it is reaped.
    void close(int graceMilliseconds = 500);

    bool isRunning() const { return m_pid > 0 && !m_reaped; }
    pid_t processId() const { return m_pid; }
    // The wait status of the reaped child (as waitpid gives it); -1 before.
    int waitStatus() const { return m_waitStatus; }
    // The exit code of a child that exited normally; -1 otherwise.
    int exitCode() const;
    int errorCode() const { return m_errorCode; }
    QString errorString() const { return m_errorString; }
    qint64 bytesToWrite() const { return m_pending.size() - m_pendingOffset; }

signals:
    // Output is waiting in readAll.
    void readyRead();
    // The program closed its side of the terminal (it ended, or gave the terminal up).
    void hungUp();
    // The child has been reaped; waitStatus holds its status.
    void finished();

private:
    void onReadable();
    void onWritable();
    void flushPending();
    void closeMaster();
    bool tryReap();
    void pollChild();
    void fail(const QString& what, int code);

    int m_master = -1;
    pid_t m_pid = -1;
    bool m_reaped = false;
    bool m_hungUp = false; // the program closed its side: nothing more to read
    int m_waitStatus = -1;
    int m_errorCode = 0;
    QString m_errorString;
    QByteArray m_output;
    QByteArray m_pending;     // bytes not yet taken by the terminal, from m_pendingOffset on
    qint64 m_pendingOffset = 0;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer* m_reapTimer = nullptr;
    int m_reapPolls = 0;
    int m_graceMilliseconds = 500;
};
