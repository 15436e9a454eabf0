#pragma once
// Paths that are not regular files, made for real in a folder: a named pipe, a listening local
// socket, a device and a folder. And a guard that frees a thread stuck opening a named pipe, so
// that code which would block there fails its test instead of hanging it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct SpecialFile
{
    const char* kind;  // what the user is told it is, in the words of the message
    QString path;
};

// Makes each kind in folder (the device is /dev/zero, which never ends when read). The socket
// stays bound while the object lives.
class SpecialFiles
{
public:
    explicit SpecialFiles(const QString& folder)
    {
        const QString pipe = folder + QStringLiteral("/pipe");
        if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0)
            all.push_back({"named pipe", pipe});
        const QString socket = folder + QStringLiteral("/socket");
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socket);
        if (m_socket >= 0 && size_t(name.size()) < sizeof address.sun_path) {
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                && ::listen(m_socket, 1) == 0)
                all.push_back({"socket", socket});
        }
        all.push_back({"device", QStringLiteral("/dev/zero")});
        const QString sub = folder + QStringLiteral("/folder");
        QDir().mkpath(sub);
        all.push_back({"folder", sub});
    }
    ~SpecialFiles()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    std::vector<SpecialFile> all;

private:
    int m_socket = -1;
};

// Until it is destroyed, waits on its own thread; should the deadline pass first, it opens pipe
// for writing (which lets a reader blocked in open go on) and closes it again, and remembers
// that it had to.
class PipeUnblocker
{
public:
    explicit PipeUnblocker(const QString& pipe, std::chrono::seconds deadline = std::chrono::seconds(30))
        : m_thread([this, name = QFile::encodeName(pipe), deadline] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (m_done.wait_for(lock, deadline, [this] { return m_stop; }))
                  return;
              lock.unlock();
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
              while (std::chrono::steady_clock::now() < until) {
                  // Succeeds only while some reader waits in open.
                  const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      ::close(fd);
                      neededToUnblock.store(true);
                  }
                  std::lock_guard<std::mutex> stopped(m_mutex);
                  if (m_stop)
                      return;
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          })
    {
    }
    ~PipeUnblocker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    PipeUnblocker(const PipeUnblocker&) = delete;
    PipeUnblocker& operator=(const PipeUnblocker&) = delete;

    std::atomic<bool> neededToUnblock{false};

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stop = false;
    std::thread m_thread;
};

// Points the system's temporary folder (TMPDIR) at another path while it lives. Set only from the
// test's own thread, while no other thread of the test reads the environment.
class TemporaryFolderOverride
{
public:
    explicit TemporaryFolderOverride(const QString& folder) : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolderOverride()
    {
        if (m_old.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;

private:
    QByteArray m_old;
};
