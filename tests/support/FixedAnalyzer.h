#pragma once
// Base for a test's analyzer whose answers the test fixes up front: there is nothing to
// analyze step by step, so the whole document counts as analyzed and edits change nothing.

#include <atomic>
#include <cstdint>

template <class Analyzer>
class FixedAnalyzer : public Analyzer
{
public:
    int64_t ValidUpTo() const override { return INT64_MAX; }
    void LowerStartTo(int64_t) override {}
    void Step(const std::atomic<uint8_t>&) override {}
    void Invalidate(int64_t, int64_t) override {}
    void Shift(int64_t, int64_t) override {}
};
