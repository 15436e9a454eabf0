// Whether the mark scanners are at work, as the engine answers it while the document's pool is
// too busy to start a queued scan.
#include "document/Document.h"
#include "document/MarkScanner.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "regex/OnigCompile.h"
#include "regex/RegexLibrary.h"
#include "support/CompilePattern.h"
#include "support/HeadlessEngine.h"
#include "support/WaitUntil.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <string>

TEST(ScanningState, AScanWaitingInTheQueueCountsAsScanning)
{
    HeadlessEngine engine;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line mark " + std::to_string(i) + "\n";
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
    EXPECT_FALSE(engine.send(Message::isScanning).toBool());

    // Every pool thread waits on the gate, so the scan's runner stays queued.
    QThreadPool& pool = *engine.document()->pool;
    QSemaphore gate;
    QSemaphore started;
    const int threads = pool.maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool.start([&] {
            started.release();
            gate.acquire();
        });
    // Opens the gate however the test ends, or the document would wait for its pool forever.
    struct Opener {
        QSemaphore& gate;
        int count;
        void open()
        {
            gate.release(count);
            count = 0;
        }
        ~Opener() { open(); }
    } opener{gate, threads};
    ASSERT_TRUE(started.tryAcquire(threads, 5000));

    engine.send(Message::highlightMarks, QVariant::fromValue(compilePattern("mark")));
    EXPECT_TRUE(engine.send(Message::isScanning).toBool()) << "queued, not yet running";
    EXPECT_EQ(engine.document()->scanners[1]->Steps(), 0);

    opener.open();
    EXPECT_TRUE(waitUntil([&] { return !engine.send(Message::isScanning).toBool(); }));
    EXPECT_GT(engine.document()->scanners[1]->Steps(), 0);
}
