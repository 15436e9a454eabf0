/*
 * Manages what a match reads from and reports through: the window buffer, the document reader's
 * cached state, the per-thread group region and the character lookups. A match sets `state` to
 * name the engine that answered, and groupBegin and groupEnd use it to find the group positions.
 */
#include "regex/MatchSubject.h"

#include "regex/OnigRegion64.h"
#include "regex/Pcre2JitContext.h"
#include "regex/RegexLibrary.h"

#include <cstdlib>
#include <new>

// Assigning a fresh object also empties the cached block and sets lastPosition to -1, so the next
// read goes back to the document.
void DocumentReader::reset()
{
    Document* const keptDocument = document;
    LanguageHost* const keptHost = host;
    *this = DocumentReader();
    document = keptDocument;
    host = keptHost;
}

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// JitContext type, which the header only declares.
MatchSubject::MatchSubject() = default;

MatchSubject::~MatchSubject()
{
    allocateWindow(0);
}

bool MatchSubject::allocateWindow(int64_t capacity)
{
    // Only a pointer into the own storage is cleared, as it would dangle; one into a text store
    // stays.
    if (window.buffer == window.storage)
        window.buffer = nullptr;
    delete[] window.storage;
    window.storage = nullptr;
    window.capacity = 0;
    if (capacity <= 0)
        return true;
    window.storage = new (std::nothrow) uint8_t[size_t(capacity)];
    if (!window.storage)
        return false;
    window.capacity = capacity;
    return true;
}

namespace {

int64_t groupPosition(const MatchSubject& subject, int i, int side)
{
    switch (subject.state) {
    case 1: {
        // pcreResult bounds the groups that were set, so a result of 0 or less yields -1 for each
        // index.
        if (i < 0 || i >= subject.pcreResult)
            return -1;
        const uint32_t offset = side == 0 ? Pcre2::groupBegin(i, subject.jit.get())
                                          : Pcre2::groupEnd(i, subject.jit.get());
        // PCRE2 offsets count from the window: offset 12 in a window starting at 1000 is text
        // position 1012. The callback matcher's positions need no such shift.
        return offset == Pcre2::UnsetOffset ? -1 : subject.window.start + int64_t(offset);
    }
    case 2:
        return side == 0 ? onigRegionBegin(subject.region, i) : onigRegionEnd(subject.region, i);
    default:
        return -1;
    }
}

// Frees the calling thread's region when the thread ends.
struct ThreadRegion {
    OnigRegion64* region = nullptr;
    ~ThreadRegion()
    {
        if (region) {
            // The contents go first, as they are reached through the struct.
            onig_region64_free_contents(region);
            std::free(region);
        }
    }
};

thread_local ThreadRegion threadRegion;

} // namespace

int64_t MatchSubject::groupBegin(const MatchSubject& subject, int i)
{
    return groupPosition(subject, i, 0);
}

int64_t MatchSubject::groupEnd(const MatchSubject& subject, int i)
{
    return groupPosition(subject, i, 1);
}

OnigRegion64* threadOnigRegion()
{
    if (!threadRegion.region) {
        std::lock_guard<std::mutex> guard(onigMutex());
        // Zeroed memory is an empty region. If the allocation fails, null is returned and the next
        // call tries again.
        threadRegion.region = static_cast<OnigRegion64*>(std::calloc(1, sizeof(OnigRegion64)));
    }
    return threadRegion.region;
}

int64_t onigCharHead(const MatchSubject& subject, const CallbackEncoding* encoding,
                     int64_t position, bool toNext)
{
    if (encoding->isSingleByte())
        return position;
    const int64_t head = encoding->left_adjust_char_head_cb(&subject, 0, position);
    if (!toNext || head == position)
        return head;
    // For a three-byte character at 4, position 5 gives 4, or 7 with toNext.
    return head + encoding->mbc_enc_len_cb(&subject, head);
}

OnigCodePoint onigCodeAt(const MatchSubject& subject, const CallbackEncoding* encoding,
                         int64_t position, int64_t end)
{
    if (encoding->isSingleByte())
        return subject.byteAt(position);
    const int64_t head = encoding->left_adjust_char_head_cb(&subject, 0, position);
    return encoding->mbc_to_code_cb(&subject, head, end);
}
