/*
 * Numbers compiled rules and owns them until the process exits. One spin lock guards the list and
 * the counter, while a separate atomic tells late callers that the registry is gone.
 */
#include "lang/Rule.h"

#include <mutex>

namespace Lang {

namespace {

// -1 while the registry lives, -2 after it was destroyed at exit.
std::atomic<int> g_registryLife{0};

} // namespace

Rule::~Rule()
{
    if (!(flags.load(std::memory_order_relaxed) & SharedBody))
        delete body;
}

RuleRegistry::RuleRegistry()
    : rules(1, nullptr)
{
    g_registryLife = -1;
}

RuleRegistry::~RuleRegistry()
{
    g_registryLife = -2;
    std::lock_guard<SpinLock> guard(spinLock);
    for (Rule* rule : rules)
        delete rule;
    rules.clear();
    cloneMap.clear();
}

RuleRegistry* RuleRegistry::instance()
{
    static RuleRegistry registry;
    // The first call constructs the registry, which sets -1 before this test; during exit the test
    // keeps callers off the destroyed object.
    return g_registryLife == -1 ? &registry : nullptr;
}

void RuleRegistry::add(Rule* rule)
{
    std::lock_guard<SpinLock> guard(spinLock);
    // Counter and list size both start at 1, so the first rule gets index 1 and lands in slot 1.
    rule->index = nextIndex++;
    rules.push_back(rule);
}

Rule* RuleRegistry::rule(int64_t index) const
{
    std::lock_guard<SpinLock> guard(spinLock);
    return index > 0 && uint64_t(index) < rules.size() ? rules[size_t(index)] : nullptr;
}

int32_t RuleRegistry::count() const
{
    std::lock_guard<SpinLock> guard(spinLock);
    return nextIndex - 1;
}

} // namespace Lang
