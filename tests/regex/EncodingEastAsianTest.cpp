// The East Asian encodings where they go their own way: GB18030's two-byte length rule, the
// long forms of EUC-JP and EUC-TW, code points cut by end, and the backward character heads.
#include "RecordingSubject.h"
#include "regex/CallbackEncoding.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct LengthCase {
    const CallbackEncoding* encoding;
    std::string bytes;
    int length;
    OnigCodePoint code; // with end after the whole string
};

TEST(EncodingEastAsian, LengthsAndCodePoints)
{
    const LengthCase cases[] = {
        {&CallbackEncodingGB18030, "\x81\x30\x81\x30", 4, 0x81308130},
        {&CallbackEncodingGB18030, "\x81\x41", 2, 0x8141},
        {&CallbackEncodingGB18030, "\x81\x80", 2, 0x8180},
        {&CallbackEncodingGB18030, "\x81\xFE", 2, 0x81FE},
        // A lead followed by a byte that cannot follow it stands alone, so the line feed after
        // it is not swallowed.
        {&CallbackEncodingGB18030, "\x81\n", 1, 0x81},
        {&CallbackEncodingGB18030, "\x81\xFF", 1, 0x81},
        {&CallbackEncodingGB18030, "\xFF", 1, 0xFF},
        {&CallbackEncodingEUC_JP, "\x8F\xA1\xA1", 3, 0x8FA1A1},
        {&CallbackEncodingEUC_JP, "\x8E\xB1", 2, 0x8EB1},
        {&CallbackEncodingEUC_JP, "\xA4\xA2", 2, 0xA4A2},
        {&CallbackEncodingEUC_TW, "\x8E\xA2\xA1\xA1", 4, 0x8EA2A1A1},
        {&CallbackEncodingEUC_KR, "\xB0\xA1", 2, 0xB0A1},
        {&CallbackEncodingEUC_CN, "\xB0\xA1", 2, 0xB0A1},
        {&CallbackEncodingSJIS, "\x82\xA0", 2, 0x82A0},
        {&CallbackEncodingSJIS, "\xB1", 1, 0xB1}, // half-width katakana
        {&CallbackEncodingCP932, "\xE0\x40", 2, 0xE040},
        {&CallbackEncodingBIG5, "\xA4\x40", 2, 0xA440},
    };
    for (const LengthCase& c : cases) {
        RecordingSubject subject(c.bytes);
        EXPECT_EQ(c.encoding->mbc_enc_len_cb(&subject, 0), c.length) << c.encoding->name;
        EXPECT_EQ(c.encoding->mbc_to_code_cb(&subject, 0, subject.size()), c.code)
            << c.encoding->name;
        // Cut after the lead byte, the code point is the bytes present.
        EXPECT_EQ(c.encoding->mbc_to_code_cb(&subject, 0, 1), OnigCodePoint(uint8_t(c.bytes[0])))
            << c.encoding->name;
    }
    RecordingSubject lone("\x81\n");
    EXPECT_EQ(CallbackEncodingGB18030.is_mbc_newline_cb(&lone, 1, 2), 1);
}

struct HeadCase {
    const CallbackEncoding* encoding;
    std::string bytes;
    int64_t start;
    int64_t p;
    int64_t head;
};

TEST(EncodingEastAsian, LeftAdjustScansBackToAnUnambiguousByte)
{
    const HeadCase cases[] = {
        {&CallbackEncodingEUC_JP, "\x8F\xA1\xA1", 0, 2, 0},
        {&CallbackEncodingEUC_JP, "a\xA4\xA2\xA4\xA2", 0, 4, 3},
        {&CallbackEncodingEUC_JP, "a\xA4\xA2\xA4\xA2", 2, 4, 4}, // pairs count from start
        {&CallbackEncodingEUC_TW, "\x8E\xA2\xA1\xA1", 0, 3, 0},
        {&CallbackEncodingSJIS, "\x82\xA0\x82\xA0", 0, 3, 2},
        {&CallbackEncodingSJIS, "\x82\x82\x82", 0, 2, 2},
        {&CallbackEncodingSJIS, "a\x41", 0, 1, 1},
        {&CallbackEncodingBIG5, "\xA4\x40", 0, 1, 0},
        {&CallbackEncodingGB18030, "a\x81\x30\x81\x30", 0, 4, 1},
        {&CallbackEncodingGB18030, "\x81\x30\x81\x30\x81\x41", 0, 5, 4},
        {&CallbackEncodingGB18030, "a\x81\x41", 0, 2, 1},
        {&CallbackEncodingGB18030, "a\x81\x41", 3, 2, 2}, // start above p
    };
    for (const HeadCase& c : cases) {
        RecordingSubject subject(c.bytes);
        EXPECT_EQ(c.encoding->left_adjust_char_head_cb(&subject, c.start, c.p), c.head)
            << c.encoding->name << " " << c.bytes << " at " << c.p;
        EXPECT_GE(subject.lowestRead, c.start) << c.encoding->name;
    }
}

// Binary data read as Shift_JIS or Big5 may hold long runs of bytes that can each be a lead
// or a trail byte; only the run's start tells where characters begin. A walk backwards over
// such a run reads a bounded number of bytes per step (a whole-run scan made it quadratic),
// every step moves, and the heads far from the run's start lie two bytes apart. A short run
// still counts its pairs from its start.
TEST(EncodingEastAsian, BackwardWalkOverALongRunOfLeadBytesReadsBoundedBytesPerStep)
{
    const struct {
        const CallbackEncoding* encoding;
        char lead;
    } runs[] = {{&CallbackEncodingSJIS, '\x9C'}, {&CallbackEncodingBIG5, '\xA4'}};
    for (const auto& run : runs) {
        const std::string text = "a" + std::string(5000, run.lead) + "b";
        RecordingSubject subject(text);
        int64_t p = int64_t(text.size()) - 1;
        int steps = 0;
        while (p > 0) {
            subject.forget();
            const int64_t head = run.encoding->left_adjust_char_head_cb(&subject, 0, p - 1);
            ASSERT_LT(head, p) << run.encoding->name;
            ASSERT_LE(subject.reads, 70) << run.encoding->name << " at " << p;
            if (p > 100 && p < int64_t(text.size()) - 1) { // inside the run, far from its start
                ASSERT_EQ(p - head, 2) << run.encoding->name << " at " << p;
            }
            p = head;
            ++steps;
        }
        EXPECT_LT(steps, 2600) << run.encoding->name;
        RecordingSubject shortRun("a" + std::string(9, run.lead) + "b");
        EXPECT_EQ(run.encoding->left_adjust_char_head_cb(&shortRun, 0, 9), 9) << run.encoding->name;
        EXPECT_EQ(run.encoding->left_adjust_char_head_cb(&shortRun, 0, 8), 7) << run.encoding->name;
    }
}

// The version the walked subject reports: each walk's own, as an edited text gets a new one.
// The encodings remember runs per thread and version, whatever the subject's address.
uint64_t walkVersion = 0;

// In EUC and GB18030 a line without a single ASCII byte is one run of bytes that each may
// continue a two-byte character, and only the run's start tells where characters begin. A
// subject that reports its text's version lets a caret walk through the run read a bounded
// number of bytes per step, backwards and forwards, and every head stays what a scan to the
// run's start finds (runs of even and odd length, so the heads' parity matters).
TEST(EncodingEastAsian, WalksThroughALongRunReadBoundedBytesPerStepWhileTheTextStaysTheSame)
{
    const struct {
        const CallbackEncoding* encoding;
        char runByte;
    } runs[] = {{&CallbackEncodingEUC_JP, '\xA1'}, {&CallbackEncodingEUC_KR, '\xB0'},
                {&CallbackEncodingGB18030, '\xB6'}};
    for (const auto& run : runs) {
        for (const int length : {3000, 3001}) {
            const std::string text = "a" + std::string(size_t(length), run.runByte) + "b";
            const int64_t end = int64_t(text.size());
            RecordingSubject walked(text);
            ++walkVersion;
            walked.textVersion = [](const void*) { return walkVersion; };
            RecordingSubject scanned(text); // no version: every scan goes to the run's start
            const auto head = [&](RecordingSubject& subject, int64_t p) {
                return run.encoding->left_adjust_char_head_cb(&subject, 0, p);
            };
            int64_t p = end;
            int longScans = 0; // only the first step into the run reads it all
            while (p > 0) {
                walked.forget();
                const int64_t previous = head(walked, p - 1);
                ASSERT_EQ(previous, head(scanned, p - 1)) << run.encoding->name << " at " << p;
                longScans += walked.reads > 8;
                p = previous;
            }
            EXPECT_EQ(longScans, 1) << run.encoding->name;
            while (p < end) {
                walked.forget();
                const int64_t next = onigCharHead(walked, run.encoding, p + 1, true);
                ASSERT_EQ(next, onigCharHead(scanned, run.encoding, p + 1, true))
                    << run.encoding->name << " at " << p;
                ASSERT_LE(walked.reads, 8) << run.encoding->name << " forward from " << p;
                ASSERT_GT(next, p);
                p = next;
            }
        }
    }
}

// Mixed runs of every byte class (line feeds, letters, digits, single shifts, run bytes of
// either kind): with the memo, the head of any position, asked in any order, is the head a scan
// to the run's start finds.
TEST(EncodingEastAsian, RememberedRunsGiveTheHeadsOfAFreshScanAnywhere)
{
    const CallbackEncoding* encodings[] = {&CallbackEncodingEUC_JP, &CallbackEncodingEUC_TW,
                                           &CallbackEncodingEUC_KR, &CallbackEncodingGB18030};
    const char pieces[] = {'\n', 'A', '0', '\x8E', '\x8F', '\x81', '\xA1', '\xB6'};
    std::mt19937 random(86);
    int differences = 0;
    for (const CallbackEncoding* encoding : encodings) {
        for (int sample = 0; sample < 100; ++sample) {
            std::string text;
            while (text.size() < 400)
                text.append(size_t(random() % 150 + 1), pieces[random() % sizeof pieces]);
            RecordingSubject remembering(text);
            ++walkVersion;
            remembering.textVersion = [](const void*) { return walkVersion; };
            RecordingSubject scanned(text);
            for (int query = 0; query < 300; ++query) {
                const int64_t p = int64_t(random() % text.size());
                if (encoding->left_adjust_char_head_cb(&remembering, 0, p)
                    != encoding->left_adjust_char_head_cb(&scanned, 0, p))
                    ++differences;
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

} // namespace

namespace {

// The backward state machine of GB18030 reaches its deep states only after long runs of lead
// bytes and digits, which random strings rarely build: every sequence of up to ten bytes over
// one byte of each class, with the head sought from the last byte.
TEST(EncodingEastAsian, Gb18030HeadsMatchTheLibraryForEveryShortClassSequence)
{
    const uint8_t classes[] = {0x0A, 0x41, 0x30, 0x81}; // C1, C2, C4, CM
    uint8_t text[10];
    int mismatches = 0;
    for (int length = 1; length <= 10; ++length) {
        for (uint32_t n = 0; n < (1u << (2 * length)); ++n) {
            for (int i = 0; i < length; ++i)
                text[i] = classes[(n >> (2 * i)) & 3];
            const OnigUChar* last = text + length - 1;
            if (CallbackEncodingGB18030.left_adjust_char_head(text, last)
                != OnigEncodingGB18030.left_adjust_char_head(text, last))
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
