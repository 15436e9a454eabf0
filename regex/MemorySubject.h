#pragma once
// A match subject over bytes in memory that the caller keeps alive: positions outside the
// bytes read as 0, and the window is the whole text. For scanners of buffers they hold, for
// pattern text read through the encoding twins, and for tests.

#include "regex/MatchSubject.h"

class MemorySubject : public MatchSubject
{
public:
    MemorySubject(const void* data, int64_t size);

    int64_t size() const { return text.size; }

private:
    struct Text {
        const uint8_t* data;
        int64_t size;
    };
    static uint8_t read(int64_t position, void* userData);
    static void load(SubjectWindow* window, void* userData, int64_t position);

    Text text;
};
