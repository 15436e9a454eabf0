// cat of the light-text payload (100 MB, VELM_TERMINAL_MB) over SSH from a loopback OpenSSH
// server through the SSH bridge (password login, a pty shell that execs cat; bytes counted,
// not emulated), beside the OpenSSH client running the same cat without a pty (ssh -T) and with
// one (ssh -tt), output thrown away. Needs root for the server's test user.

#include "BenchApplication.h"
#include "PayloadFile.h"
#include "support/OpenSshServer.h"
#include "terminal/SshBridge.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The server, made once per run.
struct SshBench
{
    OpenSshServer server;
    // Stays empty when the server started; each benchmark tests it first and skips with this text
    // otherwise.
    QString why;
    SshBench()
    {
        ensureBenchApplication();
        payloadFile(); // written before any timing starts
        server.start(why);
    }
};

// The static is built on the first call, so the server starts only when a benchmark here runs, and
// later callers share it.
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
        // The total runs across iterations, which is why the check after the loop multiplies the
        // payload size by the iteration count.
        QObject::connect(&bridge, &SuperBridge::readyRead, [&] { received += bridge.readAll().size(); });
        QObject::connect(&bridge, &SuperBridge::detached, [&] { ended = true; });
        QString failure;
        QObject::connect(&bridge, &SuperBridge::error, [&](int, const QString& text) { failure += text + "; "; });
        bool attached = false;
        QObject::connect(&bridge, &SuperBridge::attached, [&] { attached = true; });
        bridge.open(QStringLiteral("127.0.0.1"), bench.server.port());
        // Each pass sleeps until an event arrives; an error also ends the wait, since attached may
        // then never come.
        while (!attached && failure.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        bridge.writeKnownHost();
        if (bridge.authPassword(bench.server.password(), OpenSshServer::user()) != int(Orsk::AuthSuccess)) {
            state.SkipWithError(qPrintable("login failed: " + failure + QString::fromLocal8Bit(bench.server.log().right(600))));
            return;
        }
        bridge.openShell("dumb", 24, 80);
        // exec puts cat in the shell's place, so the session ends with cat and no prompt follows;
        // the wait below relies on that end to see detached.
        bridge.write(QStringLiteral("stty -echo; exec cat '%1'\n").arg(payloadFile().path).toUtf8());
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // More bytes than the payload are normal: the pty can turn each LF into CR LF, and shell
    // output before cat counts too. Only a shortfall means loss.
    if (received < state.iterations() * payloadFile().size)
        state.SkipWithError("fewer bytes arrived than were sent");
    // Uses the payload size, not the received count, so the rate compares directly with the
    // client's runs.
    state.SetBytesProcessed(state.iterations() * payloadFile().size);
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
        // BatchMode makes ssh fail rather than prompt, which would hang the unlimited wait below.
        // The null known-hosts file keeps the server's key out of the user's own.
        ssh.start(QStringLiteral("ssh"), {ttyOption, "-i", bench.server.clientKeyPath(), "-o", "StrictHostKeyChecking=no",
                                          "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
                                          "-p", QString::number(bench.server.port()),
                                          QString::fromLatin1(OpenSshServer::user()) + "@127.0.0.1",
                                          QStringLiteral("cat '%1'").arg(payloadFile().path)});
        ssh.waitForFinished(-1);
        // ssh passes on cat's exit status, or gives 255 for its own errors, so both kinds of
        // failure land here.
        if (ssh.exitCode() != 0) {
            state.SkipWithError(qPrintable(QString::fromLocal8Bit(ssh.readAllStandardError())));
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * payloadFile().size);
}

void BM_OpenSshClientCatNoPty(benchmark::State& state) { openSshClientCat(state, "-T"); }
// A single -t would not do: ssh needs it doubled to request a pty when its own input is no
// terminal.
void BM_OpenSshClientCatPty(benchmark::State& state) { openSshClientCat(state, "-tt"); }

} // namespace

// Wall-clock time is needed because much of the work happens in other processes, which this
// thread's CPU time would miss.
BENCHMARK(BM_SshBridgeCatLightText)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OpenSshClientCatNoPty)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OpenSshClientCatPty)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
