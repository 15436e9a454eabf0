// Opening a 100 MB file in Shift_JIS or ISO-8859-1 into a real Document through the file reader
// and saving it back unedited, beside the iconv program converting the same file to UTF-8 and
// back in the same run. The document holds such files as their own bytes, so the round trip
// should cost no more than twice iconv's.
//
// Run by hand. The files go to $VELM_BENCH_DIR (default: the temporary folder) and are removed
// at exit. VELM_BENCH_ROUNDS sets the iterations (default 2).

#include "bench/editkit/BenchTextFile.h"
#include "tests/editkit/Iconv.h"
#include "tests/editkit/DocumentFeed.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr int64_t FileBytes = 100000000;

const char* const roundTripEncodings[] = {"SHIFT_JIS", "ISO-8859-1"};

// A file of about FileBytes in the encoding, made once per run.
const std::string& encodedFile(int which)
{
    static std::map<int, std::string> files;
    auto found = files.find(which);
    if (found != files.end())
        return found->second;
    const QByteArray line = which == 0 ? QByteArray("日本語のテキストです。東京都の天気は晴れです。 line of text 0123\n")
                                       : QByteArray("Le café était très agréable; où êtes-vous allé cet été? 0123\n");
    const QByteArray encoded = convertWithIconv(roundTripEncodings[which], line);
    const std::string path = benchFolder() + "/velm-bench-" + roundTripEncodings[which] + ".txt";
    QFile file(QString::fromStdString(path));
    if (encoded.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    const QByteArray block = encoded.repeated(int(1048576 / encoded.size()) + 1);
    for (int64_t written = 0; written < FileBytes; written += block.size())
        file.write(block);
    file.close();
    createdFiles.push_back(path);
    createdFiles.push_back(path + ".saved");
    createdFiles.push_back(path + ".utf8");
    createdFiles.push_back(path + ".back");
    return files.emplace(which, path).first->second;
}

int64_t fileSize(const std::string& path)
{
    return QFile(QString::fromStdString(path)).size();
}

void BM_OpenAndSaveUnedited(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "velm_editkit_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    const int which = int(state.range(0));
    const std::string& path = encodedFile(which);
    const QString target = QString::fromStdString(path + ".saved");
    QTextCodec* codec = QTextCodec::codecForName(roundTripEncodings[which]);
    for (auto _ : state) {
        FileReader reader(QString::fromStdString(path), codec, false, FileReader::DetectEol);
        DocumentFeed feed;
        feed.attach(reader);
        reader.run();
        feed.finish();
        // As the editor saves a text held as its own bytes: through the document's codec.
        const QString error = feed.document->SaveToFile(target, feed.hasBom, nullptr, 0, -1);
        if (!feed.error.isEmpty() || !error.isEmpty())
            state.SkipWithError((feed.error + error).toUtf8().constData());
    }
    if (fileSize(path + ".saved") != fileSize(path))
        state.SkipWithError("the saved copy differs in size");
    state.SetLabel(roundTripEncodings[which]);
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize(path));
}

// The iconv program converting the file to UTF-8 and that back to the encoding.
void BM_IconvBothWays(benchmark::State& state)
{
    const int which = int(state.range(0));
    const std::string& path = encodedFile(which);
    const std::string there = std::string("iconv -f ") + roundTripEncodings[which] + " -t UTF-8 '" + path + "' > '" + path + ".utf8'";
    const std::string back = std::string("iconv -f UTF-8 -t ") + roundTripEncodings[which] + " '" + path + ".utf8' > '" + path + ".back'";
    for (auto _ : state) {
        if (std::system(there.c_str()) != 0 || std::system(back.c_str()) != 0)
            state.SkipWithError("iconv failed");
    }
    state.SetLabel(roundTripEncodings[which]);
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize(path));
}

BENCHMARK(BM_OpenAndSaveUnedited)->DenseRange(0, 1)->Iterations(rounds())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IconvBothWays)->DenseRange(0, 1)->Iterations(rounds())->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
