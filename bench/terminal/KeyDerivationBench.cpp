// Deriving the master key at unlock (both keys: PBKDF2-HMAC-SHA256 600,000 iterations for the
// current records and PBKDF2-HMAC-SHA3-512 100,000 iterations for older ones, side by side on
// two cores), beside the openssl command line deriving the same two keys with the same
// parameters as two processes started together. Goal: at most 1 s.

#include "terminal/CredentialCipher.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QStringList>

namespace {

const QByteArray Salt = makeFingerprint();
const QString Password = QStringLiteral("correct horse battery staple");

QStringList kdfArguments(const char* digest, int iterations, int size)
{
    return {"kdf", "-keylen", QString::number(size), "-kdfopt", QStringLiteral("digest:") + digest,
            "-kdfopt", "pass:" + Password, "-kdfopt", "salt:" + QString::fromLatin1(Salt),
            "-kdfopt", "iter:" + QString::number(iterations), "PBKDF2"};
}

void BM_UnlockDeriveMasterKey(benchmark::State& state)
{
    for (auto _ : state) {
        MasterKey key = MasterKey::derive(Password, Salt);
        benchmark::DoNotOptimize(key.key().constData());
    }
}
BENCHMARK(BM_UnlockDeriveMasterKey)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_OpensslKdfCommandSameParameters(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess current;
        QProcess legacy;
        current.start(QStringLiteral("openssl"), kdfArguments("SHA256", 600000, 32));
        legacy.start(QStringLiteral("openssl"), kdfArguments("SHA3-512", 100000, 48));
        if (!current.waitForFinished(-1) || !legacy.waitForFinished(-1) || current.exitCode() != 0 || legacy.exitCode() != 0) {
            state.SkipWithError("openssl kdf failed");
            break;
        }
    }
}
BENCHMARK(BM_OpensslKdfCommandSameParameters)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
