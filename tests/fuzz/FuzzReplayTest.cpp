// Every seed of the fuzz corpus and every kept reproducer of a past finding, played through its
// fuzz target: nothing may crash, hang or be reported.
#include "fuzz/FuzzTargets.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Target {
    const char* folder; // below fuzz/corpus and fuzz/regressions
    FuzzTarget run;
};

const Target Targets[] = {
    {"terminal", fuzzTerminal}, {"telnet", fuzzTelnet}, {"pattern", fuzzPattern},
    {"filereader", fuzzFileReader}, {"json", fuzzJson}, {"session", fuzzSessionFile},
    {"scheme", fuzzSchemeFolder},
};

class FuzzReplay : public ::testing::TestWithParam<Target>
{
protected:
    // Plays every file of fuzz/<kind>/<target>; the number played.
    int replay(const char* kind)
    {
        prepareFuzzing();
        const QDir folder(sourceTreePath(QStringLiteral("fuzz/%1/%2").arg(kind, GetParam().folder)));
        int played = 0;
        for (const QFileInfo& info : folder.entryInfoList(QDir::Files, QDir::Name)) {
            QFile file(info.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << info.filePath().toStdString();
            const QByteArray bytes = file.readAll();
            const std::string finding =
                GetParam().run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            EXPECT_EQ(finding, "") << info.filePath().toStdString();
            ++played;
        }
        return played;
    }
};

} // namespace

TEST_P(FuzzReplay, SeedsPlayWithoutFindings)
{
    EXPECT_GT(replay("corpus"), 0);
}

TEST_P(FuzzReplay, ReproducersOfPastFindingsPlayWithoutFindings)
{
    replay("regressions");
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(Targets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.folder); });
