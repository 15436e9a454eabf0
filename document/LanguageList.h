#pragma once
// The languages a language reaches through its grammars, in the order first reached; the
// position is the language index the analyzers store (5 bits, so 32 at most). Include
// resolution appends while the GUI thread and the workers read, so the list never moves its
// entries and publishes each one whole: a reader takes the size once and reads the entries
// below it without a lock. One writer at a time (the language engine appends under its lock).

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

class Language;

class LanguageList
{
public:
    static constexpr size_t Capacity = 32;

    LanguageList() = default;
    LanguageList(const LanguageList&) = delete;
    LanguageList& operator=(const LanguageList&) = delete;

    // False, adding nothing, when the list is full.
    bool push_back(const Language* language)
    {
        const size_t n = count.load(std::memory_order_relaxed);
        if (n >= Capacity)
            return false;
        entries[n] = language;
        count.store(n + 1, std::memory_order_release);
        return true;
    }

    size_t size() const { return count.load(std::memory_order_acquire); }
    bool empty() const { return size() == 0; }
    const Language* operator[](size_t index) const { return entries[index]; }
    const Language* const* begin() const { return entries.data(); }
    const Language* const* end() const { return entries.data() + size(); }

    bool operator==(const std::vector<const Language*>& other) const
    {
        const size_t n = size();
        if (n != other.size())
            return false;
        for (size_t i = 0; i < n; ++i) {
            if (entries[i] != other[i])
                return false;
        }
        return true;
    }

private:
    std::array<const Language*, Capacity> entries{};
    std::atomic<size_t> count{0};
};
