#pragma once
// Per-scope answers of an analyzer's selector sets, cached by scope key (stack id * 2 +
// content flag): whether a key was evaluated, whether any selector of the set matched it,
// and, per selector, a bit per key.

#include "base/SpinLock.h"

#include <QBitArray>

#include <cstdint>
#include <memory>
#include <vector>

namespace Lang {

class Lexer;
struct ScopeSelector;

struct ScopeBitmaps
{
    struct Entry
    {
        int32_t base = -1; // key of bit 0; -1 until the selector first matched
        QBitArray bits;
    };

    explicit ScopeBitmaps(bool singleOwnerRecord) : singleOwner(singleOwnerRecord) {}
    ScopeBitmaps(const ScopeBitmaps& other)
        : ruleSets(other.ruleSets), seen(other.seen), matched(other.matched), singleOwner(other.singleOwner)
    {
    }
    ScopeBitmaps& operator=(const ScopeBitmaps&) = delete;

    // One vector per rule-set number, empty until the set is first used.
    std::vector<std::vector<Entry>> ruleSets;
    QBitArray seen;    // the key has been evaluated
    QBitArray matched; // some selector of the evaluated set matched the key
    // Set: one owner, no lock, each selector's bits start at the first key that matched it.
    // Clear: every access takes lock and bits start at key 0.
    uint8_t singleOwner;
    SpinLock lock;
};

class ScopeBitmapContainer
{
public:
    explicit ScopeBitmapContainer(bool singleOwner = false);
    // A copy shares the record until either side changes it.
    ScopeBitmapContainer(const ScopeBitmapContainer& other);
    ScopeBitmapContainer& operator=(const ScopeBitmapContainer&) = delete;
    virtual ~ScopeBitmapContainer();

    // Whether any of the count selectors of the rule set matches the value's scope path in
    // lexer; computed on the first sight of the value's key, cached afterwards. Without a
    // lexer nothing matches (and that is cached too).
    bool updateScopeBits(int ruleSet, ScopeSelector* selectors, int count, const Lexer* lexer, uint32_t value);
    // The cached answer of one selector for the value's key; false when never computed.
    bool testScopeBit(int ruleSet, int selectorIndex, uint32_t value) const;
    // The number of stack ids the cache covers.
    int scopeKeyCount() const;

private:
    std::shared_ptr<ScopeBitmaps> record;
    mutable SpinLock recordLock; // guards the record pointer while it is made unshared
};

} // namespace Lang
