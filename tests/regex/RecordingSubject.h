#pragma once
// A subject over a byte string that answers every position (with `filler` outside the
// string) and records the lowest and highest position asked for, so that tests can see how
// far the encoding twins read.

#include "regex/MatchSubject.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

class RecordingSubject : public MatchSubject
{
public:
    explicit RecordingSubject(std::string bytes, uint8_t filler = 0) : text(std::move(bytes)), filler(filler)
    {
        readByte = &RecordingSubject::read;
        userData = this;
    }

    int64_t size() const { return int64_t(text.size()); }
    void forget()
    {
        lowestRead = std::numeric_limits<int64_t>::max();
        highestRead = std::numeric_limits<int64_t>::min();
        reads = 0;
    }

    int64_t lowestRead = std::numeric_limits<int64_t>::max();
    int64_t highestRead = std::numeric_limits<int64_t>::min();
    int reads = 0;

private:
    static uint8_t read(int64_t position, void* userData)
    {
        auto* self = static_cast<RecordingSubject*>(userData);
        self->lowestRead = std::min(self->lowestRead, position);
        self->highestRead = std::max(self->highestRead, position);
        ++self->reads;
        return position >= 0 && position < self->size() ? uint8_t(self->text[size_t(position)])
                                                        : self->filler;
    }

    std::string text;
    uint8_t filler;
};
