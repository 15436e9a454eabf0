// What the document's memory blocks do when the system refuses memory. This program replaces the
// global allocation functions (it is a program of its own so that no other test runs with them):
// a test arms a refusal on its own thread and watches how often a block's bytes are freed.
#include "document/ChunkedText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// Armed by a test, on its thread only (Qt's threads allocate too).
thread_local bool refuseScalar = false;
thread_local bool watchNextArray = false;
thread_local void* watched = nullptr;
thread_local int watchedFrees = 0;

void* take(std::size_t n)
{
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void give(void* p) noexcept
{
    if (p && p == watched && ++watchedFrees > 1)
        return; // a second free would corrupt the heap; counting it is enough
    std::free(p);
}

// Stops refusing and watching; the number of times the watched bytes were freed.
int disarm()
{
    refuseScalar = false;
    watchNextArray = false;
    watched = nullptr;
    return watchedFrees;
}

} // namespace

// A block's bytes come from an array allocation, its shared count from a scalar one: refusing
// the scalar ones alone fails the count after the bytes were taken.
void* operator new(std::size_t n)
{
    if (refuseScalar)
        throw std::bad_alloc();
    return take(n);
}

void* operator new[](std::size_t n)
{
    void* p = take(n);
    if (watchNextArray) {
        watchNextArray = false;
        watched = p;
        watchedFrees = 0;
    }
    return p;
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new[](n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }

TEST(FailingAllocationTest, RefusedBlockBookkeepingFreesTheBytesOnce)
{
    watchNextArray = true;
    refuseScalar = true;
    const bool empty = !AllocateTextBlock(4096);
    const int frees = disarm();
    EXPECT_TRUE(empty);
    EXPECT_EQ(frees, 1);
}

TEST(FailingAllocationTest, ArenaSaysSoWhenEveryBlockIsRefused)
{
    TextArena arena;
    refuseScalar = true;
    const bool reserved = arena.Reserve(4096);
    TextBlock block;
    const char* taken = arena.Take(16, block);
    disarm();
    EXPECT_FALSE(reserved);
    EXPECT_EQ(taken, nullptr);
    EXPECT_FALSE(block);
    // Memory back: the same arena serves again.
    EXPECT_TRUE(arena.Reserve(4096));
}
