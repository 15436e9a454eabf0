/*
 * Caches which selectors match a scope, so that selector matching runs only when a scope key is
 * first seen. updateScopeBits evaluates a key and stores the answers as bits; testScopeBit only
 * reads them, so it has to follow an update for the same key. Copied containers share one record
 * until an update finds it shared and replaces its own pointer. recordLock covers that pointer,
 * while the record's own lock covers the bits unless the record has a single owner.
 */
#include "lang/ScopeBitmapContainer.h"

#include "document/TokenValue.h"
#include "lang/Lexer.h"
#include "lang/ScopeSelector.h"

#include <mutex>

namespace Lang {

namespace {

void growTo(QBitArray& bits, int size)
{
    if (bits.size() < size)
        bits.resize(size);
}

// Moves the bits of entry so that bit 0 stands for key: a matching key below the base keeps
// its bit.
void rebase(ScopeBitmaps::Entry& entry, int32_t key)
{
    // The caller ensures that key is below the base, so shift is positive. With base 10, key 6 and
    // three bits, the result has seven bits and old bit 0 moves to bit 4.
    const int shift = entry.base - key;
    QBitArray moved(entry.bits.size() + shift);
    for (int i = 0; i < entry.bits.size(); ++i)
        if (entry.bits.testBit(i))
            moved.setBit(i + shift);
    entry.bits = moved;
    entry.base = key;
}

} // namespace

ScopeBitmapContainer::ScopeBitmapContainer(bool singleOwner)
    : record(std::make_shared<ScopeBitmaps>(singleOwner))
{
}

ScopeBitmapContainer::ScopeBitmapContainer(const ScopeBitmapContainer& other)
{
    // The other container may be replacing its pointer in updateScopeBits at this moment.
    std::lock_guard<SpinLock> guard(other.recordLock);
    record = other.record;
}

ScopeBitmapContainer::~ScopeBitmapContainer() = default;

bool ScopeBitmapContainer::updateScopeBits(int ruleSet, ScopeSelector* selectors, int count, const Lexer* lexer,
                                           uint32_t value)
{
    if (ruleSet < 0)
        return false;
    std::shared_ptr<ScopeBitmaps> bitmaps;
    {
        std::lock_guard<SpinLock> guard(recordLock);
        // Copy on write: the bits set below must not show up in a container that shares this
        // record.
        if (record.use_count() > 1) {
            std::lock_guard<SpinLock> recordGuard(record->lock);
            record = std::make_shared<ScopeBitmaps>(*record);
        }
        bitmaps = record;
    }
    ScopeBitmaps& maps = *bitmaps;
    const int32_t key = int32_t(TokenValue::scopeKey(value));
    SpinLockGuard guard(maps.lock, !maps.singleOwner);
    growTo(maps.seen, key + 1);
    growTo(maps.matched, key + 1);
    // The first evaluation of a key settles the answer for later calls.
    if (maps.seen.testBit(key))
        return maps.matched.testBit(key);
    if (size_t(ruleSet) >= maps.ruleSets.size())
        maps.ruleSets.resize(size_t(ruleSet) + 1);
    std::vector<ScopeBitmaps::Entry>& entries = maps.ruleSets[size_t(ruleSet)];
    if (int(entries.size()) < count)
        entries.resize(size_t(count));
    bool any = false;
    if (lexer && count > 0) {
        // The path is built once per new key and matched while the record's lock is held, so
        // threads sharing a record evaluate one at a time.
        const QByteArray path = lexer->scopePath(value);
        for (int i = 0; i < count; ++i) {
            // A score of 0 is a match too; only negative scores are misses.
            if (matchScopeSelector(&selectors[i], path) < 0)
                continue;
            any = true;
            ScopeBitmaps::Entry& entry = entries[size_t(i)];
            // A single owner saves space by starting at the first match: keys 40 and 43 need four
            // bits, against 44 when starting at 0.
            if (entry.base < 0)
                entry.base = maps.singleOwner ? key : 0;
            else if (key < entry.base)
                rebase(entry, key);
            growTo(entry.bits, key - entry.base + 1);
            entry.bits.setBit(key - entry.base);
        }
    }
    if (any)
        maps.matched.setBit(key);
    // Marked even when nothing matched or there was no lexer, so misses are not computed again.
    maps.seen.setBit(key);
    return any;
}

bool ScopeBitmapContainer::testScopeBit(int ruleSet, int selectorIndex, uint32_t value) const
{
    std::shared_ptr<ScopeBitmaps> bitmaps;
    {
        std::lock_guard<SpinLock> guard(recordLock);
        // The local pointer keeps the record alive if another thread replaces the container's
        // pointer after the lock is released.
        bitmaps = record;
    }
    ScopeBitmaps& maps = *bitmaps;
    SpinLockGuard guard(maps.lock, !maps.singleOwner);
    if (ruleSet < 0 || size_t(ruleSet) >= maps.ruleSets.size() || selectorIndex < 0)
        return false;
    const std::vector<ScopeBitmaps::Entry>& entries = maps.ruleSets[size_t(ruleSet)];
    if (size_t(selectorIndex) >= entries.size())
        return false;
    const ScopeBitmaps::Entry& entry = entries[size_t(selectorIndex)];
    const int32_t key = int32_t(TokenValue::scopeKey(value));
    // Bits reach only as far as the selector's highest match, so a key outside them is a miss and
    // reading never grows them.
    if (entry.base < 0 || key < entry.base || key - entry.base >= entry.bits.size())
        return false;
    return entry.bits.testBit(key - entry.base);
}

int ScopeBitmapContainer::scopeKeyCount() const
{
    std::shared_ptr<ScopeBitmaps> bitmaps;
    {
        std::lock_guard<SpinLock> guard(recordLock);
        bitmaps = record;
    }
    SpinLockGuard guard(bitmaps->lock, !bitmaps->singleOwner);
    // Two keys belong to each stack id, and an id counts once seen reaches its second key: 8 bits
    // give 4 ids, 7 bits give 3.
    return bitmaps->seen.size() / 2;
}

} // namespace Lang
