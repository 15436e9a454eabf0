#pragma once
// Reads a fuzz input as a stream of small fields; past its end every field is empty or zero,
// so any input is a valid script.

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return at_ >= size_; }
    uint8_t byte() { return atEnd() ? 0 : data_[at_++]; }
    // Up to n bytes.
    QByteArray take(size_t n)
    {
        const size_t count = std::min(n, size_ - std::min(at_, size_));
        const QByteArray bytes(reinterpret_cast<const char*>(data_ + at_), int(count));
        at_ += count;
        return bytes;
    }
    QByteArray rest() { return take(size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
