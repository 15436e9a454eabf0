// cat of the light-text payload (100 MB, VELM_TERMINAL_MB) over SSH from a loopback OpenSSH
// server through the SSH bridge (password login, a pty shell that execs cat; bytes counted,
// not emulated), beside the OpenSSH client running the same cat without a pty (ssh -T) and with
// one (ssh -tt), output thrown away. Needs root for the server's test user.

#include "BenchPayloads.h"
#include "support/OpenSshServer.h"
#include "terminal/SshBridge.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "velm_terminal_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv);
}

// The server and a payload file its test user may read, made once per run.
struct SshBench
{
    OpenSshServer server;
    QTemporaryDir dir;
    QString path;
    QString why;
    int64_t size = 0;
    SshBench()
    {
        ensureApplication();
        if (!server.start(why))
            return;
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
        path = dir.filePath(QStringLiteral("light.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            why = "cannot write the payload";
            return;
        }
        const std::string& text = lightText();
        for (const int64_t total = payloadBytes(); size < total; size += int64_t(text.size()))
            file.write(text.data(), qint64(text.size()));
        file.setPermissions(QFileDevice::Permissions(0x6644));
    }
};

SshBench& sshBench()
{
    static SshBench bench;
    return bench;
}

void BM_SshBridgeCatLightText(benchmark::State& state)
{
    SshBench& bench = sshBench();
    if (!bench.why.isEmpty()) {
        state.SkipWithError(qPrintable(bench.why));
        return;
    }
    QTemporaryDir folder;
    int64_t received = 0;
    for (auto _ : state) {
        SshBridge bridge(nullptr, folder.path());
        bool ended = false;
        QObject::connect(&bridge, &SuperBridge::readyRead, [&] { received += bridge.readAll().size(); });
        QObject::connect(&bridge, &SuperBridge::detached, [&] { ended = true; });
        QString failure;
        QObject::connect(&bridge, &SuperBridge::error, [&](int, const QString& text) { failure += text + "; "; });
        bool attached = false;
        QObject::connect(&bridge, &SuperBridge::attached, [&] { attached = true; });
        bridge.open(QStringLiteral("127.0.0.1"), bench.server.port());
        while (!attached && failure.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        bridge.writeKnownHost();
        if (bridge.authPassword(bench.server.password(), OpenSshServer::user()) != int(Orsk::AuthSuccess)) {
            state.SkipWithError(qPrintable("login failed: " + failure + QString::fromLocal8Bit(bench.server.log().right(600))));
            return;
        }
        bridge.openShell("dumb", 24, 80);
        bridge.write(QStringLiteral("stty -echo; exec cat '%1'\n").arg(bench.path).toUtf8());
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (received < state.iterations() * bench.size)
        state.SkipWithError("fewer bytes arrived than were sent");
    state.SetBytesProcessed(state.iterations() * bench.size);
}

void openSshClientCat(benchmark::State& state, const char* ttyOption)
{
    SshBench& bench = sshBench();
    if (!bench.why.isEmpty()) {
        state.SkipWithError(qPrintable(bench.why));
        return;
    }
    for (auto _ : state) {
        QProcess ssh;
        ssh.setStandardOutputFile(QProcess::nullDevice());
        ssh.start(QStringLiteral("ssh"), {ttyOption, "-i", bench.server.clientKeyPath(), "-o", "StrictHostKeyChecking=no",
                                          "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
                                          "-p", QString::number(bench.server.port()),
                                          QString::fromLatin1(OpenSshServer::user()) + "@127.0.0.1",
                                          QStringLiteral("cat '%1'").arg(bench.path)});
        ssh.waitForFinished(-1);
        if (ssh.exitCode() != 0) {
            state.SkipWithError(qPrintable(QString::fromLocal8Bit(ssh.readAllStandardError())));
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * bench.size);
}

void BM_OpenSshClientCatNoPty(benchmark::State& state) { openSshClientCat(state, "-T"); }
void BM_OpenSshClientCatPty(benchmark::State& state) { openSshClientCat(state, "-tt"); }

} // namespace

BENCHMARK(BM_SshBridgeCatLightText)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OpenSshClientCatNoPty)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OpenSshClientCatPty)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
