// What reading a subject through a byte callback costs: decoding and stepping back over UTF-8
// text with the encoding twins over a memory subject, beside the library's pointer functions
// over the same bytes in memory.
#include "regex/CallbackEncoding.h"
#include "regex/MemorySubject.h"
#include "regex/RegexLibrary.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The line mixes characters of one to four bytes, 42 characters in 53 bytes. Whole lines are
// appended until 1 MiB is reached, so no character is cut and the text ends slightly above that,
// at 1048605 bytes.
std::string mixedText()
{
    std::string text;
    while (text.size() < (1u << 20))
        text += "plain ascii words, caf\xC3\xA9 cr\xC3\xA8me, \xE2\x82\xAC 12, \xE6\x97\xA5\xE6\x9C\xAC "
                "\xF0\x9F\x98\x80\n";
    return text;
}

// Built on the first call and then shared. The benchmarks fetch it before their timed loops, so
// all four work on the same bytes without timing its construction.
const std::string& text()
{
    static const std::string bytes = mixedText();
    return bytes;
}

void decodeWithTwins(benchmark::State& state)
{
    initializeRegexLibrary();
    const std::string& bytes = text();
    MemorySubject subject(bytes.data(), int64_t(bytes.size()));
    const int64_t end = subject.size();
    for (auto _ : state) {
        OnigCodePoint sum = 0;
        // Advancing by the character's encoded length keeps p on lead bytes, which relies on the
        // text being well-formed and ending at a character boundary.
        for (int64_t p = 0; p < end; p += CallbackEncodingUTF8.mbc_enc_len_cb(&subject, p))
            sum += CallbackEncodingUTF8.mbc_to_code_cb(&subject, p, end);
        // Without a use of the sum the compiler could drop the decoding loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * end);
}
BENCHMARK(decodeWithTwins);

void decodeWithLibrary(benchmark::State& state)
{
    initializeRegexLibrary();
    const std::string& bytes = text();
    const auto* begin = reinterpret_cast<const OnigUChar*>(bytes.data());
    const OnigUChar* end = begin + bytes.size();
    for (auto _ : state) {
        OnigCodePoint sum = 0;
        // The same walk as in decodeWithTwins with pointers in place of positions, so the
        // difference in time comes from how the bytes are reached.
        for (const OnigUChar* p = begin; p < end; p += OnigEncodingUTF8.mbc_enc_len(p))
            sum += OnigEncodingUTF8.mbc_to_code(p, end);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(decodeWithLibrary);

void stepBackWithTwins(benchmark::State& state)
{
    initializeRegexLibrary();
    const std::string& bytes = text();
    MemorySubject subject(bytes.data(), int64_t(bytes.size()));
    for (auto _ : state) {
        int64_t steps = 0;
        // p - 1 is the last byte of the preceding character, and the adjustment moves from there
        // to its first byte. In the first line é occupies bytes 22 and 23, so p goes from 24 to
        // 22. The test p > 0 keeps p - 1 from becoming negative.
        for (int64_t p = subject.size(); p > 0; ++steps)
            p = CallbackEncodingUTF8.left_adjust_char_head_cb(&subject, 0, p - 1);
        benchmark::DoNotOptimize(steps);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(stepBackWithTwins);

void stepBackWithLibrary(benchmark::State& state)
{
    initializeRegexLibrary();
    const std::string& bytes = text();
    const auto* begin = reinterpret_cast<const OnigUChar*>(bytes.data());
    for (auto _ : state) {
        int64_t steps = 0;
        // begin is both the limit for the adjustment and the loop's end, so p - 1 stays inside the
        // buffer.
        for (const OnigUChar* p = begin + bytes.size(); p > begin; ++steps)
            p = OnigEncodingUTF8.left_adjust_char_head(begin, p - 1);
        benchmark::DoNotOptimize(steps);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(stepBackWithLibrary);

} // namespace
