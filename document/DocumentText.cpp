#include "document/Document.h"

#include "document/CSuperBufferBase.h"

char Document::CharAt(int64_t position) const { return buffer->CharAt(position); }

int64_t Document::GetCharRange(char* destination, int64_t position, int64_t length) const
{
    return buffer->GetRange(destination, position, length);
}

const char* Document::BufferBlockAt(int64_t position, int64_t* blockStart, int64_t* blockEnd) const
{
    int64_t start = 0;
    int64_t end = 0;
    const char* block = buffer->BlockAt(position, start, end);
    if (blockStart)
        *blockStart = start;
    if (blockEnd)
        *blockEnd = end;
    return block;
}

int64_t Document::LineStart(int64_t line) const { return buffer->LineStart(line); }
int64_t Document::LineEnd(int64_t line) const { return buffer->LineEnd(line); }
int64_t Document::LineFromPosition(int64_t position) const { return buffer->LineFromPosition(position); }
