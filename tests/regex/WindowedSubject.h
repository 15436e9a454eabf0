#pragma once
// A match subject over a byte string whose window loader hands out windows of a chosen shape,
// as the document's loaders do: the block of a gap buffer that holds the position (the window
// ends at the gap), or a copy that starts a few bytes before the position and stops after a
// given length (a window that starts mid-line or ends inside a match).

#include "regex/MatchSubject.h"
#include "regex/OnigRegion64.h"
#include "regex/Pcre2JitContext.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

class WindowedSubject : public MatchSubject
{
public:
    enum class Shape { Whole, Gap, Slice };

    explicit WindowedSubject(std::string bytes) : text(std::move(bytes))
    {
        readByte = &WindowedSubject::read;
        userData = this;
        window.load = &WindowedSubject::load;
        jit = std::make_unique<Pcre2::JitContext>(36);
        pcreMatchOptions = 32; // partial-hard, as the document's subjects use
        useRegion = true;
        region = threadOnigRegion();
    }

    // Whole: the window is the text. Gap: two blocks split at `gap`. Slice: from `before`
    // bytes before the position asked for, `length` bytes long (clipped to the text).
    void setShape(Shape newShape, int64_t gapOrBefore = 0, int64_t sliceLength = 0)
    {
        shape = newShape;
        gap = gapOrBefore;
        before = gapOrBefore;
        length = sliceLength;
        window.start = 0;
        window.length = 0;
        window.buffer = nullptr;
    }

    int64_t size() const { return int64_t(text.size()); }
    int loads = 0;

private:
    static uint8_t read(int64_t position, void* userData)
    {
        const auto* self = static_cast<const WindowedSubject*>(userData);
        return position >= 0 && position < self->size() ? uint8_t(self->text[size_t(position)]) : 0;
    }

    static void load(SubjectWindow* window, void* userData, int64_t position)
    {
        auto* self = static_cast<WindowedSubject*>(userData);
        ++self->loads;
        const auto* base = reinterpret_cast<const uint8_t*>(self->text.data());
        int64_t start = 0;
        int64_t stop = self->size();
        switch (self->shape) {
        case Shape::Whole:
            break;
        case Shape::Gap:
            if (position < self->gap)
                stop = self->gap;
            else
                start = self->gap;
            break;
        case Shape::Slice:
            start = std::max<int64_t>(0, std::min(position, self->size()) - self->before);
            stop = std::min(self->size(), start + self->length);
            break;
        }
        window->buffer = base + start;
        window->start = start;
        window->length = std::max<int64_t>(0, stop - start);
    }

    std::string text;
    Shape shape = Shape::Whole;
    int64_t gap = 0;
    int64_t before = 0;
    int64_t length = 0;
};
