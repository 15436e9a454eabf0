#pragma once
// A language analyzer for the task tests. It does no analysis: its valid position is whatever the
// test sets, a step can advance it slowly or hold the task body until the task is cancelled, and a
// probe shared with the test records what the document asked of it (also after it is freed).

#include "document/FoldAnalyzerInterface.h"
#include "document/IndentAnalyzerInterface.h"
#include "document/LexerAnalyzerInterface.h"
#include "support/WaitUntil.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct AnalyzerProbe
{
    std::atomic<int64_t> valid{0};   // what ValidUpTo answers
    std::atomic<int> validReads{0};  // ValidUpTo calls: a wait that polls reads it many times
    // A step moves valid towards target, 1,000 positions a millisecond, until cancelled.
    std::atomic<int64_t> target{0};
    // A step waits for the cancel flag instead (at most 10 s), then takes 20 ms to return.
    std::atomic<bool> holdUntilCancelled{false};
    std::atomic<int> stepsBegun{0};
    std::atomic<int> stepsReturned{0};
    std::atomic<bool> inStep{false};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> destroyedDuringStep{false};
    std::atomic<int64_t> loweredTo{-1};

    std::mutex rangesLock; // guards invalidated
    std::vector<std::pair<int64_t, int64_t>> invalidated;
    // Called after every Invalidate, on the thread that invalidated.
    std::function<void()> onInvalidate;

    std::vector<std::pair<int64_t, int64_t>> invalidatedRanges()
    {
        std::lock_guard<std::mutex> hold(rangesLock);
        return invalidated;
    }
};

template <class Base>
class TaskTestAnalyzer : public Base
{
public:
    template <class... Args>
    explicit TaskTestAnalyzer(std::shared_ptr<AnalyzerProbe> probe, Args&&... args)
        : Base(std::forward<Args>(args)...), m_probe(std::move(probe))
    {
    }
    ~TaskTestAnalyzer() override
    {
        if (m_probe->inStep)
            m_probe->destroyedDuringStep = true;
        m_probe->destroyed = true;
    }

    int64_t ValidUpTo() const override
    {
        ++m_probe->validReads;
        return m_probe->valid;
    }
    void LowerStartTo(int64_t position) override
    {
        m_probe->loweredTo = position;
        if (m_probe->valid > position)
            m_probe->valid = position;
    }
    void Step(const std::atomic<uint8_t>& cancel) override
    {
        m_probe->inStep = true;
        ++m_probe->stepsBegun;
        if (m_probe->holdUntilCancelled) {
            waitUntil([&] { return cancel.load() != 0; });
            QThread::msleep(20);
        } else {
            while (!cancel.load() && m_probe->valid < m_probe->target) {
                m_probe->valid = std::min<int64_t>(m_probe->valid + 1000, m_probe->target);
                QThread::msleep(1);
            }
        }
        m_probe->inStep = false;
        ++m_probe->stepsReturned;
    }
    void Invalidate(int64_t start, int64_t end) override
    {
        {
            std::lock_guard<std::mutex> hold(m_probe->rangesLock);
            m_probe->invalidated.emplace_back(start, end);
        }
        if (m_probe->onInvalidate)
            m_probe->onInvalidate();
    }
    void Shift(int64_t, int64_t) override {}

private:
    std::shared_ptr<AnalyzerProbe> m_probe;
};

// The analyzers with queries of their own answer nothing; the tasks only run their steps.
class TestFoldAnalyzer : public TaskTestAnalyzer<FoldAnalyzer>
{
public:
    using TaskTestAnalyzer::TaskTestAnalyzer;
    void foldRangeAt(int64_t, FoldBlockInfo&, int32_t) override {}
    void foldRangesBetween(int64_t, int64_t, int32_t, std::vector<FoldRange>&) override {}
};

class TestIndentAnalyzer : public TaskTestAnalyzer<IndentAnalyzer>
{
public:
    using TaskTestAnalyzer::TaskTestAnalyzer;
    bool wantsAutoIndent(int64_t) override { return false; }
    bool findLinesToChange(int64_t, int64_t) override { return false; }
    void reindentLines(int64_t, int64_t) override {}
    int32_t indentationOf(int64_t, int32_t, int32_t, int) override { return 0; }
};

using TestLexerAnalyzer = TaskTestAnalyzer<LexerAnalyzer>;
