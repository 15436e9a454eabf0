// The match subject: its group accessors over either engine's result, its window buffer, the
// document reader's reset, the per-thread region, and moving over characters of a subject.
#include "regex/MatchSubject.h"

#include "regex/MemorySubject.h"
#include "regex/OnigRegion64.h"
#include "regex/Pcre2.h"

// Checks the state a match works on and leaves behind. A MatchSubject reads its text through a
// window filled by a load callback, and its state field tells the group accessors whose result to
// read: 1 for PCRE2, 2 for the region, 0 for none. The other tests cover the region's storage, the
// window buffer, the document reader's reset, the region each thread owns, and finding characters
// from any byte position. The code unit width must be defined before pcre2.h is included, because
// the header derives its function names from it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// A window over a text that starts 1000 bytes into the subject.
struct ShiftedWindow {
    std::string bytes;
    // The requested position is ignored, since the whole text is one window at subject offset
    // 1000. The buffer points into the string, so this object must outlive every use of the
    // window.
    static void load(SubjectWindow* window, void* userData, int64_t)
    {
        const auto* self = static_cast<const ShiftedWindow*>(userData);
        window->buffer = reinterpret_cast<const uint8_t*>(self->bytes.data());
        window->start = 1000;
        window->length = int64_t(self->bytes.size());
    }
};

// PCRE2 reports offsets within the window, and the accessors add the window's start. In "xx ab12
// yy" the match covers 3 to 7, which becomes 1003 to 1007, and the digits at 5 to 7 become 1005 to
// 1007.
TEST(MatchSubjectGroups, PcreResultsAreInTextCoordinates)
{
    ShiftedWindow text{"xx ab12 yy"};
    MatchSubject subject;
    subject.userData = &text;
    subject.window.load = &ShiftedWindow::load;
    subject.window.load(&subject.window, subject.userData, 1003);

    Pcre2::Regex regex("([a-z]+)(\\d+)|(z)", true, 0);
    ASSERT_TRUE(regex.code());
    subject.jit = std::make_unique<Pcre2::JitContext>(regex.code());
    // The start offset 3 counts from the window's first byte and corresponds to position 1003 in
    // the subject.
    subject.pcreResult = pcre2_jit_match(regex.code(), subject.window.buffer,
                                         size_t(subject.window.length), 3, 0,
                                         subject.jit->matchData, subject.jit->matchContext);
    // PCRE2 returns the highest group that was set plus one. Groups 0, 1 and 2 took part, so the
    // result is 3 and group 3 lies outside it.
    ASSERT_EQ(subject.pcreResult, 3);
    subject.state = 1;

    EXPECT_EQ(MatchSubject::groupBegin(subject, 0), 1003);
    EXPECT_EQ(MatchSubject::groupEnd(subject, 0), 1007);
    EXPECT_EQ(MatchSubject::groupBegin(subject, 2), 1005);
    EXPECT_EQ(MatchSubject::groupEnd(subject, 2), 1007);
    EXPECT_EQ(MatchSubject::groupBegin(subject, 3), -1); // beyond the result's count
    EXPECT_EQ(MatchSubject::groupBegin(subject, -1), -1);

    // The PCRE2 result is still in place, but with state 0 the accessors must ignore it.
    subject.state = 0;
    EXPECT_EQ(MatchSubject::groupBegin(subject, 0), -1);
    EXPECT_EQ(MatchSubject::groupEnd(subject, 0), -1);
}

TEST(MatchSubjectGroups, RegionResultsAndOutOfRangeGroups)
{
    OnigRegion64 region{};
    // Room is made for at least 10 groups even when fewer are asked for, so the allocated size
    // says nothing about how many are valid.
    ASSERT_EQ(onig_region64_resize(&region, 3), 0);
    EXPECT_EQ(region.allocated, 10);
    // Clearing sets the positions to -1, which is why group 1, never filled below, reads as not
    // taking part.
    onig_region64_clear(&region);
    // Offsets above 4294967296 would be cut off if any step stored them in 32 bits.
    region.beg[0] = 5000000000;
    region.end[0] = 5000000004;
    region.beg[2] = 5000000001;
    region.end[2] = 5000000002;

    MatchSubject subject;
    subject.state = 2;
    subject.region = &region;
    EXPECT_EQ(MatchSubject::groupBegin(subject, 0), 5000000000);
    EXPECT_EQ(MatchSubject::groupEnd(subject, 0), 5000000004);
    EXPECT_EQ(MatchSubject::groupBegin(subject, 1), -1); // did not take part
    EXPECT_EQ(MatchSubject::groupEnd(subject, 2), 5000000002);
    // Slot 3 exists in the allocated arrays, but only 3 groups are in use, so the accessor has to
    // check against num_regs.
    EXPECT_EQ(MatchSubject::groupBegin(subject, 3), -1);
    EXPECT_EQ(MatchSubject::groupEnd(subject, -1), -1);

    EXPECT_EQ(onigRegionLength(&region, 0), 4);
    // A group out of range has length 0 but begin and end -1, so a length of 0 alone does not
    // prove an empty match.
    EXPECT_EQ(onigRegionLength(&region, 3), 0);
    EXPECT_EQ(onigRegionLength(&region, -1), 0);
    EXPECT_EQ(onigRegionBegin(&region, 3), -1);
    EXPECT_EQ(onigRegionEnd(nullptr, 0), -1);

    subject.region = nullptr;
    EXPECT_EQ(MatchSubject::groupBegin(subject, 0), -1);
    // The struct is on the stack, so only the arrays it points to are released.
    onig_region64_free_contents(&region);
}

TEST(OnigRegion64, ResizeGrowsAndClearReleasesTheCaptureTree)
{
    OnigRegion64 region{};
    ASSERT_EQ(onig_region64_resize(&region, 0), 0);
    EXPECT_EQ(region.allocated, 10);
    // A request above the current room allocates exactly that many slots: 25, not a doubled 20.
    ASSERT_EQ(onig_region64_resize(&region, 25), 0);
    EXPECT_EQ(region.allocated, 25);
    EXPECT_EQ(region.num_regs, 25);
    ASSERT_EQ(onig_region64_resize(&region, 2), 0);
    EXPECT_EQ(region.allocated, 25); // never shrinks
    EXPECT_EQ(region.num_regs, 2);

    region.history_root = onig_capture_tree64_new();
    ASSERT_NE(region.history_root, nullptr);
    // Twenty children take the array from 8 to 16 to 32 slots.
    for (int i = 0; i < 20; ++i) { // past the first 8 slots: the children array doubles
        OnigCaptureTreeNode64* child = onig_capture_tree64_new();
        ASSERT_EQ(onig_capture_tree64_append(region.history_root, child), 0);
        // Each child gets a child of its own, so releasing the tree has to go deeper than one
        // level. Append hands the node over to its parent; the test frees none of them itself.
        ASSERT_EQ(onig_capture_tree64_append(child, onig_capture_tree64_new()), 0);
    }
    EXPECT_EQ(region.history_root->num_childs, 20);
    EXPECT_EQ(region.history_root->allocated, 32);
    onig_region64_clear(&region);
    EXPECT_EQ(region.history_root, nullptr);
    // Index 1 is the last of the two groups in use after the resize to 2.
    EXPECT_EQ(region.beg[1], -1);
    EXPECT_EQ(region.end[1], -1);
    onig_region64_free_contents(&region);
    EXPECT_EQ(region.allocated, 0);
}

TEST(MatchSubjectWindow, AllocateWindowReplacesTheOwnBuffer)
{
    MatchSubject subject;
    EXPECT_TRUE(subject.allocateWindow(16));
    EXPECT_EQ(subject.window.capacity, 16);
    ASSERT_NE(subject.window.storage, nullptr);
    std::memset(subject.window.storage, 'x', 16); // the whole capacity is writable
    // The window is made to point into the own storage, so that the next allocation has a stale
    // pointer to drop.
    subject.window.buffer = subject.window.storage;
    EXPECT_TRUE(subject.allocateWindow(524288));
    EXPECT_EQ(subject.window.capacity, 524288);
    EXPECT_EQ(subject.window.buffer, nullptr); // no window into the freed buffer survives
    // A size of zero or less means no buffer at all. It counts as success, so callers must look at
    // the capacity and not only at the return value.
    EXPECT_TRUE(subject.allocateWindow(0));
    EXPECT_EQ(subject.window.capacity, 0);
    EXPECT_EQ(subject.window.storage, nullptr);
    EXPECT_TRUE(subject.allocateWindow(-5));
    EXPECT_EQ(subject.window.capacity, 0);
}

TEST(DocumentReader, ResetKeepsDocumentAndHostAndForgetsTheCaches)
{
    DocumentReader reader;
    // These addresses are made up and must never be dereferenced; reset() only has to leave them
    // as they are.
    auto* document = reinterpret_cast<Document*>(uintptr_t(0x1000));
    auto* host = reinterpret_cast<LanguageHost*>(uintptr_t(0x2000));
    static const char block[] = "text";
    reader.document = document;
    reader.host = host;
    reader.chunk = block;
    reader.chunkStart = 10;
    reader.chunkEnd = 14;
    reader.lastByte = 't';
    reader.lastPosition = 12;
    // Every field is set to something other than its reset value, or the checks below would prove
    // nothing.
    reader.ignoreComments = false;
    reader.ignoreStrings = false;
    reader.runStart = 3;
    reader.runEnd = 9;
    reader.runAttribute = 0x40;
    reader.reset();
    EXPECT_EQ(reader.document, document);
    EXPECT_EQ(reader.host, host);
    EXPECT_EQ(reader.chunk, nullptr);
    // The start lies beyond the end, so no position falls inside the cached chunk and the next
    // read has to fetch one.
    EXPECT_EQ(reader.chunkStart, INT64_MAX);
    EXPECT_EQ(reader.chunkEnd, 0);
    EXPECT_EQ(reader.lastByte, 0);
    EXPECT_EQ(reader.lastPosition, -1); // the next read of position 12 misses the cache
    EXPECT_TRUE(reader.ignoreComments);
    EXPECT_TRUE(reader.ignoreStrings);
    EXPECT_EQ(reader.runStart, -1);
    EXPECT_EQ(reader.runEnd, -1);
    EXPECT_EQ(reader.runAttribute, 0);
}

TEST(ThreadOnigRegion, OneEmptyRegionPerThread)
{
    OnigRegion64* mine = threadOnigRegion();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(threadOnigRegion(), mine);
    OnigRegion64* theirs = nullptr;
    bool theirsWasEmpty = false;
    std::thread worker([&] {
        theirs = threadOnigRegion();
        // Emptiness is recorded inside the worker, because its region is gone once the thread has
        // ended.
        theirsWasEmpty = theirs->allocated == 0 && theirs->num_regs == 0 && !theirs->beg
                         && !theirs->history_root;
        // Filled regions are released with their thread.
        onig_region64_resize(theirs, 40);
        theirs->history_root = onig_capture_tree64_new();
    });
    worker.join();
    // Only the address is compared here; after the join it must not be dereferenced.
    EXPECT_NE(theirs, mine);
    EXPECT_TRUE(theirsWasEmpty);
}

struct CharHeadCase {
    const CallbackEncoding* encoding;
    std::string bytes;
    int64_t position;
    // Decides where a position inside a character goes: true moves it past the character, false
    // back to its first byte. A position already on a first byte stays put either way.
    bool toNext;
    int64_t head;
};

TEST(OnigCharHead, MovesToTheHeadOrPastTheCharacter)
{
    using namespace std::string_literals;
    // The characters start at 0, 1 and 4. The string is split because 'b' is a hex digit and would
    // be read as part of the escape before it.
    const std::string text = "a\xE2\x82\xAC" "b"; // a € b
    // The UTF-16 texts hold a surrogate pair, four bytes that count as one character, so 3 moves
    // on to 4 and 1 goes back to 0. They need the s suffix because a plain literal would end at
    // its first zero byte.
    const CharHeadCase cases[] = {
        {&CallbackEncodingUTF8, text, 2, true, 4},  // second byte of a three-byte character
        {&CallbackEncodingUTF8, text, 3, true, 4},
        {&CallbackEncodingUTF8, text, 2, false, 1},
        {&CallbackEncodingUTF8, text, 1, true, 1},  // a character start stays
        {&CallbackEncodingUTF8, text, 4, false, 4},
        {&CallbackEncodingUTF8, text, 0, true, 0},
        {&CallbackEncodingISO_8859_1, "\xE2\x82", 1, true, 1},
        {&CallbackEncodingUTF16_LE, "\x3D\xD8\x00\xDE" "a\0"s, 3, true, 4},
        {&CallbackEncodingUTF16_LE, "\x3D\xD8\x00\xDE" "a\0"s, 1, false, 0},
        {&CallbackEncodingSJIS, "a\x82\xA0" "b", 2, true, 3},
        {&CallbackEncodingEUC_JP, "\x8F\xA1\xA1" "b", 2, true, 3},
    };
    for (const CharHeadCase& c : cases) {
        MemorySubject subject(c.bytes.data(), int64_t(c.bytes.size()));
        EXPECT_EQ(onigCharHead(subject, c.encoding, c.position, c.toNext), c.head)
            << c.encoding->name << " at " << c.position;
    }
}

TEST(OnigCodeAt, ReturnsTheWholeCharacterHoldingThePosition)
{
    const std::string text = "a\xE2\x82\xAC" "b";
    MemorySubject subject(text.data(), int64_t(text.size()));
    EXPECT_EQ(onigCodeAt(subject, &CallbackEncodingUTF8, 0, 5), 0x61u);
    EXPECT_EQ(onigCodeAt(subject, &CallbackEncodingUTF8, 1, 5), 0x20ACu);
    // Position 3 is the last byte of the euro sign, so the read first goes back to its head at 1.
    // The single-byte encoding below sees only the byte AC there.
    EXPECT_EQ(onigCodeAt(subject, &CallbackEncodingUTF8, 3, 5), 0x20ACu);
    EXPECT_EQ(onigCodeAt(subject, &CallbackEncodingISO_8859_1, 3, 5), 0xACu);

    const std::string sjis = "\x82\xA0"; // hiragana a
    MemorySubject sjisSubject(sjis.data(), 2);
    // For Shift_JIS the code is the two bytes put together, 82 then A0, and not a Unicode value as
    // with UTF-8. Position 1 is the second byte, so this read also starts from the head.
    EXPECT_EQ(onigCodeAt(sjisSubject, &CallbackEncodingSJIS, 1, 2), 0x82A0u);
    EXPECT_EQ(onigCodeAt(sjisSubject, &CallbackEncodingSJIS, 1, 1), 0x82u); // cut by end
}

} // namespace
