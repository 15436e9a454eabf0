/*
 * Serves a byte buffer to the matcher through callbacks, byte by byte or as one window.
 */
#include "regex/MemorySubject.h"

MemorySubject::MemorySubject(const void* data, int64_t size)
    : text{static_cast<const uint8_t*>(data), size}
{
    readByte = &MemorySubject::read;
    // The callbacks read through this pointer into the object itself, so it must stay in place
    // during matching.
    userData = &text;
    window.load = &MemorySubject::load;
}

uint8_t MemorySubject::read(int64_t position, void* userData)
{
    const Text* text = static_cast<const Text*>(userData);
    return position >= 0 && position < text->size ? text->data[position] : 0;
}

void MemorySubject::load(SubjectWindow* window, void* userData, int64_t)
{
    const Text* text = static_cast<const Text*>(userData);
    window->buffer = text->data;
    window->start = 0;
    window->length = text->size;
}
