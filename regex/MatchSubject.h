#pragma once
// The text-access context of every match. The callback matcher and the encoding twins read
// the subject one byte at a time through readByte at signed 64-bit positions; the PCRE2 path
// reads a contiguous window of it. The subject also carries what one matching thread needs
// besides the pattern: its JIT context, its group region, and which engine answered last.
//
// A subject, its window and its JIT context belong to one thread at a time; nothing in it is
// locked. Regions are per thread (threadOnigRegion).

#include "regex/CallbackEncoding.h"

#include <atomic>
#include <cstdint>
#include <memory>

class Document;
class LanguageHost;
struct OnigRegion64;
namespace Pcre2 {
struct JitContext;
}

struct SubjectWindow;

// Makes the window hold `position`: afterwards start <= position and buffer holds length bytes
// from start; length may be 0 at the end of the text. A loader that copies writes at most
// capacity bytes into storage and points buffer at it; a loader over a text store that holds
// the position's block contiguously points buffer into the store.
using SubjectWindowLoad = void (*)(SubjectWindow* window, void* userData, int64_t position);

struct SubjectWindow {
    SubjectWindowLoad load = nullptr;
    const uint8_t* buffer = nullptr; // the window's bytes: storage or the text store's own
    int64_t capacity = 0;            // bytes of storage; 0 when the subject has no buffer
    int64_t start = 0;               // text position of buffer[0]
    int64_t length = 0;              // valid bytes from start
    uint8_t* storage = nullptr;      // the subject's own buffer (owned; capacity bytes)
};

// State behind a document subject's byte callbacks: the last block and byte read, and the
// attribute run used to mask comments and strings. Plain fields, valid for the thread that
// uses the subject.
struct DocumentReader {
    Document* document = nullptr; // kept by reset()
    LanguageHost* host = nullptr; // kept by reset(); set only for masking subjects
    const char* chunk = nullptr;  // the text block holding the last byte read
    int64_t chunkStart = INT64_MAX;
    int64_t chunkEnd = 0; // exclusive
    uint8_t lastByte = 0;
    int64_t lastPosition = -1; // position of lastByte; -1 makes the next read miss
    // Bytes of attribute runs of class 2 (comments) and 3 (strings) read as spaces. Whoever
    // changes these sets lastPosition to -1 so that the next read is masked anew.
    bool ignoreComments = true;
    bool ignoreStrings = true;
    int64_t runStart = -1;
    int64_t runEnd = -1; // exclusive
    uint8_t runAttribute = 0; // class in bits 5 and 6; bit 7: always read as a space
    // ---- UTF-8 validity memo ----
    // [utf8CheckedFrom, utf8CheckedTo): text the UTF-8 block search found to be whole
    // well-formed characters, kept between its calls so that a scan or a find-all checks each
    // byte once. It lives here because reset() clears it with the chunk cache: whoever may have
    // changed the text resets the reader before the next search. A subject over text that
    // never changes (MemorySubject) keeps it for its life.
    int64_t utf8CheckedFrom = 0;
    int64_t utf8CheckedTo = 0;
    // [asciiFrom, asciiTo): checked text of plain ASCII bytes (the end of the last stretch it
    // checked), which the search's ASCII form may match; kept and cleared as the stretch above.
    int64_t asciiFrom = 0;
    int64_t asciiTo = 0;

    // Every field but document and host back to the values above.
    void reset();
};

struct MatchSubject {
    // The matcher and the encoding twins use only these two; a scanner may set just them.
    SubjectReadByte readByte = nullptr;
    void* userData = nullptr; // passed to readByte and window.load

    bool useRegion = false;        // callback-matcher results record their groups in region
    OnigRegion64* region = nullptr; // the calling thread's region when useRegion is set
    uint32_t searchOptions = 0;     // search-time options of the callback matcher
    DocumentReader reader;
    SubjectWindow window;
    int32_t pcreResult = 0;        // result of the last JIT match of the PCRE2 path
    uint32_t pcreMatchOptions = 0; // PCRE2 match options of the PCRE2 path
    std::unique_ptr<Pcre2::JitContext> jit;
    int32_t state = 0; // 0 no result, 1 the last result came from PCRE2, 2 from the callback matcher

    MatchSubject();
    ~MatchSubject(); // frees the JIT context and the own window buffer
    // userData of a document subject points into the subject itself: neither copy nor move.
    MatchSubject(const MatchSubject&) = delete;
    MatchSubject& operator=(const MatchSubject&) = delete;

    // Limits of every callback-matcher call made with this subject (match, search, and the
    // fallback of the dual-engine pattern). A non-zero cancel flag stops a running call within
    // a few thousand steps with MatchCancelled; a call that takes more than stepBudget steps
    // (0: no budget) stops with MatchStepBudgetOver. Both count as no match for callers that
    // only want a match (regex/PatternMatcher.h).
    const std::atomic<uint8_t>* cancel = nullptr;
    int64_t stepBudget = 0;

    // The version of the text readByte reads (0: unknown, the default): it changes with every
    // change of the text and never repeats, not even for another text. The East Asian encodings
    // remember, per thread, a long run of ambiguous bytes their backward scan crossed while it
    // stays the same, so that a caret walking through the run reads each byte once.
    uint64_t (*textVersion)(const void* userData) = nullptr;

    uint8_t byteAt(int64_t position) const { return readByte(position, userData); }

    // Replaces the own window buffer with one of `capacity` bytes; none for capacity <= 0.
    // Returns false (and leaves no buffer) when the allocation fails.
    bool allocateWindow(int64_t capacity);

    // Text position of group i of the last result, -1 when there is none or it did not take
    // part. Valid until the next match on this subject, and for a PCRE2 result until the next
    // window load.
    static int64_t groupBegin(const MatchSubject& subject, int i);
    static int64_t groupEnd(const MatchSubject& subject, int i);
};

// The calling thread's region, created empty on first use and released when the thread ends.
OnigRegion64* threadOnigRegion();

// The head of the character that holds position; with toNext, the start of the next character
// when position is inside one. Single-byte encodings answer position.
int64_t onigCharHead(const MatchSubject& subject, const CallbackEncoding* encoding,
                     int64_t position, bool toNext);
// Code point of the character that holds position (end bounds the East Asian encodings).
OnigCodePoint onigCodeAt(const MatchSubject& subject, const CallbackEncoding* encoding,
                         int64_t position, int64_t end);
