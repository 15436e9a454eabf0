#pragma once
#include "platform/HugePages.h"

#include <QSharedData>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

// A gap array: one block of elements with a movable hole, so that repeated insertions and
// deletions at one place cost one move of the gap. Element i lives in slot i before the gap
// and in slot i + gapLength after it. Indexes and counts are signed 32-bit; arguments out of
// range are ignored and reads outside give the zero value.
//
// The block comes from the C allocator and elements are moved with memmove, so T must be
// trivially copyable. The QSharedData base lets owners share one body copy-on-write.
template <class T>
class SplitVector : public QSharedData
{
    static_assert(std::is_trivially_copyable<T>::value, "SplitVector moves its elements with memmove");

public:
    SplitVector() noexcept = default;
    SplitVector(const SplitVector& other) : QSharedData() { copyFrom(other); }
    SplitVector& operator=(const SplitVector& other)
    {
        if (this != &other) {
            SplitVector copy(other);
            swap(copy);
        }
        return *this;
    }
    ~SplitVector() { std::free(body); }

    void swap(SplitVector& other) noexcept
    {
        std::swap(body, other.body);
        std::swap(capacity, other.capacity);
        std::swap(length, other.length);
        std::swap(gapStart, other.gapStart);
        std::swap(gapLength, other.gapLength);
    }

    int Length() const noexcept { return length; }
    int Capacity() const noexcept { return capacity; }
    int GapStart() const noexcept { return gapStart; }

    T ValueAt(int i) const noexcept
    {
        if (i < 0 || i >= length)
            return T();
        return i < gapStart ? body[i] : body[i + gapLength];
    }

    void SetValueAt(int i, T v) noexcept
    {
        if (i < 0 || i >= length)
            return;
        (i < gapStart ? body[i] : body[i + gapLength]) = v;
    }

    // The gap moved to the end with room for at least count elements: where the caller may
    // write elements that AppendWritten then makes part of the array without copying them.
    // Valid until the next change.
    T* RoomAtEnd(int count)
    {
        if (count < 0)
            return nullptr;
        if (gapLength <= count) {
            RoomFor(count);
            // A load fills this room at once: huge pages make the faults far fewer. Only here,
            // where the block is filled in one go; a block grown step by step would be moved
            // and refilled on huge pages again and again.
            HugePages::advise(body, sizeof(T) * size_t(capacity));
        }
        GapTo(length);
        return body + gapStart;
    }

    // Appends the count elements already written at RoomAtEnd's pointer.
    void AppendWritten(int count)
    {
        if (count <= 0 || gapStart != length || count > gapLength)
            return;
        gapStart += count;
        gapLength -= count;
        length += count;
    }

    // Inserts count copies of v before element i and returns the first inserted element;
    // null when nothing was inserted.
    T* InsertValue(int i, int count, T v)
    {
        if (i < 0 || i > length || count <= 0)
            return nullptr;
        if (gapLength <= count)
            RoomFor(count);
        GapTo(i);
        T* first = body + gapStart;
        for (int k = 0; k < count; ++k)
            first[k] = v;
        gapStart += count;
        gapLength -= count;
        length += count;
        return first;
    }

    void InsertFromArray(int i, const T* source, int count)
    {
        if (i < 0 || i > length || count <= 0)
            return;
        if (gapLength <= count)
            RoomFor(count);
        GapTo(i);
        std::memcpy(static_cast<void*>(body + gapStart), source, sizeof(T) * size_t(count));
        gapStart += count;
        gapLength -= count;
        length += count;
    }

    void Insert(int i, T v)
    {
        if (i < 0 || i > length)
            return;
        if (gapLength <= 1)
            RoomFor(1);
        GapTo(i);
        body[gapStart] = v;
        ++gapStart;
        --gapLength;
        ++length;
    }

    void InsertBytes(int i, const T* source, int offset, int count)
    {
        if (count <= 0)
            return;
        InsertFromArray(i, source + offset, count);
    }

    void DeleteRange(int i, int count)
    {
        if (i < 0 || count > length - i)
            return;
        if (i == 0 && count == length) {
            DeleteAll();
            return;
        }
        if (count <= 0)
            return;
        GapTo(i);
        gapLength += count;
        length -= count;
        // Large blocks give memory back once they are less than 60 % used.
        if (capacity > 0x100000 && capacity * 0.6 > double(length))
            ReAllocate(length);
    }

    void DeleteAll() noexcept
    {
        std::free(body);
        body = nullptr;
        capacity = length = gapStart = gapLength = 0;
    }

    // Moves the gap so that it begins at element i.
    void GapTo(int i) noexcept
    {
        if (i == gapStart || i < 0 || i > length)
            return;
        if (i < gapStart)
            std::memmove(static_cast<void*>(body + i + gapLength), body + i, sizeof(T) * size_t(gapStart - i));
        else
            std::memmove(static_cast<void*>(body + gapStart), body + gapStart + gapLength, sizeof(T) * size_t(i - gapStart));
        gapStart = i;
    }

    // Grows the block so that count more elements fit: by half the capacity up to 131,072
    // elements, beyond that by the smallest power of two above a sixth of it, so that huge
    // buffers do not double, and never past the 32-bit limit (std::runtime_error only when even
    // the count itself does not fit). A refused allocation is retried with an eighth of the
    // growth while that is more than 8 elements; then std::bad_alloc, with the vector unchanged.
    void RoomFor(int count)
    {
        int64_t growth;
        if (capacity <= 0x20000) {
            growth = capacity / 2;
        } else {
            growth = 1;
            while (growth <= capacity / 6)
                growth <<= 1;
        }
        for (;;) {
            int64_t wanted = int64_t(capacity) + count + growth;
            if (wanted > std::numeric_limits<int>::max()) {
                // Near the 32-bit limit the growth step shrinks to what still fits.
                if (int64_t(length) + count + 1 > std::numeric_limits<int>::max())
                    throw std::runtime_error("SplitVector::ReAllocate: negative size.");
                wanted = std::numeric_limits<int>::max();
            }
            GapTo(length);
            if (void* grown = std::realloc(body, sizeof(T) * size_t(wanted))) {
                body = static_cast<T*>(grown);
                gapLength += int(wanted) - capacity;
                capacity = int(wanted);
                return;
            }
            growth = std::max<int64_t>(growth / 8, 8);
            if (growth <= 8)
                throw std::bad_alloc();
        }
    }

    // Resizes the block to exactly n elements (n >= length); false when the allocator refused.
    bool ReAllocate(int n)
    {
        if (n < 0)
            throw std::runtime_error("SplitVector::ReAllocate: negative size.");
        if (n < length)
            return false;
        GapTo(length);
        if (n == 0) {
            DeleteAll();
            return true;
        }
        void* resized = std::realloc(body, sizeof(T) * size_t(n));
        if (!resized)
            return false;
        body = static_cast<T*>(resized);
        gapLength += n - capacity;
        capacity = n;
        return true;
    }

    // A contiguous view of the contents followed by one zero element.
    T* ContiguousData()
    {
        if (gapLength <= 1)
            RoomFor(1);
        GapTo(length);
        body[length] = T();
        return body;
    }

    // The raw storage and the gap's length, for readers that hand out views of both segments
    // (the text buffers): elements [0, GapStart()) then, after GapLength() unused slots, the rest.
    const T* Storage() const noexcept { return body; }
    int GapLength() const noexcept { return gapLength; }

    // Element i and the number of elements stored contiguously from it (up to the gap or the
    // end); null outside.
    const T* SegmentAt(int i, int& contiguous) const noexcept
    {
        if (i < 0 || i >= length) {
            contiguous = 0;
            return nullptr;
        }
        if (i < gapStart) {
            contiguous = gapStart - i;
            return body + i;
        }
        contiguous = length - i;
        return body + i + gapLength;
    }

    // Adds delta to the elements [start, end), one segment on each side of the gap.
    void RangeAddDelta(int start, int end, T delta) noexcept
    {
        if (start < 0)
            start = 0;
        if (end > length)
            end = length;
        if (start >= end)
            return;
        const int beforeGap = end < gapStart ? end : gapStart;
        for (int i = start; i < beforeGap; ++i)
            body[i] += delta;
        const int afterFrom = start > gapStart ? start : gapStart;
        for (int i = afterFrom; i < end; ++i)
            body[i + gapLength] += delta;
    }

private:
    void copyFrom(const SplitVector& other)
    {
        if (other.capacity == 0)
            return;
        body = static_cast<T*>(std::malloc(sizeof(T) * size_t(other.capacity)));
        if (!body)
            throw std::bad_alloc();
        std::memcpy(static_cast<void*>(body), other.body, sizeof(T) * size_t(other.capacity));
        capacity = other.capacity;
        length = other.length;
        gapStart = other.gapStart;
        gapLength = other.gapLength;
    }

    T* body = nullptr;
    int capacity = 0;
    int length = 0;
    int gapStart = 0;
    int gapLength = 0;
};

extern template class SplitVector<char>;
extern template class SplitVector<int8_t>;
extern template class SplitVector<uint8_t>;
extern template class SplitVector<uint16_t>;
extern template class SplitVector<int32_t>;
extern template class SplitVector<uint32_t>;
extern template class SplitVector<uint64_t>;
extern template class SplitVector<double>;
