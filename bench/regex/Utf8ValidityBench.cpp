// The well-formed UTF-8 check over 16 MiB of plain ASCII (range(0) 0) and of source-like text
// where about one word in six has letters beyond ASCII (range(0) 1), beside, in the same binary
// on the same bytes, the byte-wise check and a pass that only ORs every byte together (the speed
// of reading the memory). range(1), when not 0, checks only that many leading bytes: 512 KiB stay
// in the cache and show the speed of the checks themselves.
#include "regex/Utf8Validity.h"

#include <benchmark/benchmark.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELM_BENCH_WIDE_PASS 1
#endif
#include <algorithm>
#include <random>
#include <string>

namespace {

constexpr size_t TextSize = size_t(16) << 20;

const std::string& text(bool mixed)
{
    static std::string texts[2];
    std::string& s = texts[mixed ? 1 : 0];
    if (s.empty()) {
        static const char* const plain[] = {"auto", "const", "size", "index", "=", "+=", "(", ")", "{", "}",
                                            "for", "value", "return", "next", ";", "items", "nullptr",
                                            "// note", "\"label\"", "count", "width", "push_back"};
        static const char* const beyond[] = {
            "d\xc3\xa9j\xc3\xa0",                           // accented Latin
            "fa\xc3\xa7" "ade",
            "\xc3\x85ngstr\xc3\xb6m",
            "\"se\xc3\xb1or\"",
            "\xce\xb1\xce\xbb\xcf\x86\xce\xb1",             // Greek
            "\xce\x94\xce\xb5\xce\xbb\xcf\x84\xce\xb1",
            "\xe6\x96\x87\xe5\xad\x97\xe5\x88\x97",         // CJK
            "\xe5\x80\xa4",
            "\xc5\x82\xc3\xb3\x64\xc5\xba",
        };
        // Lines of two to eleven words under an indent of up to three levels; the first line that
        // would not fit whole ends the text, padded with spaces.
        std::mt19937 random(11);
        std::uniform_int_distribution<int> wordsOnLine(2, 11);
        s.reserve(TextSize);
        bool full = false;
        while (!full) {
            std::string line(size_t(random() % 4) * 4, ' ');
            for (int w = wordsOnLine(random); w > 0; --w) {
                const bool wide = mixed && random() % 6 == 0;
                line += wide ? beyond[random() % (sizeof beyond / sizeof *beyond)]
                             : plain[random() % (sizeof plain / sizeof *plain)];
                line += w > 1 ? ' ' : '\n';
            }
            full = s.size() + line.size() > TextSize;
            if (!full)
                s += line;
        }
        s.resize(TextSize, ' ');
    }
    return s;
}

template <size_t (*Check)(const uint8_t*, size_t)>
void checkText(benchmark::State& state)
{
    const std::string& s = text(state.range(0) != 0);
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    size_t size = state.range(1) ? size_t(state.range(1)) : s.size();
    while (size < s.size() && isUtf8Continuation(p[size]))
        --size;
    for (auto _ : state) {
        const size_t prefix = Check(p, size);
        if (prefix != size)
            state.SkipWithError("the text is not well-formed");
        benchmark::DoNotOptimize(prefix);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

#if defined(VELM_BENCH_WIDE_PASS)
// Reads every byte as fast as the machine allows: four vectors a step, asking for memory ahead as
// the check does, so that the figure bounds what any check can reach.
__attribute__((target("avx2"))) size_t orAllBytes(const uint8_t* p, size_t n)
{
    __m256i all[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256()};
    size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const uint8_t* const ahead = p + std::min(i + 2048, n - 128);
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
        for (int k = 0; k < 4; ++k)
            all[k] = _mm256_or_si256(all[k], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32 * k)));
    }
    uint8_t rest = 0;
    for (; i < n; ++i)
        rest |= p[i];
    const __m256i any = _mm256_or_si256(_mm256_or_si256(all[0], all[1]), _mm256_or_si256(all[2], all[3]));
    benchmark::DoNotOptimize(rest);
    benchmark::DoNotOptimize(_mm256_movemask_epi8(any));
    return n;
}
#else
size_t orAllBytes(const uint8_t* p, size_t n)
{
    uint8_t all = 0;
    for (size_t i = 0; i < n; ++i)
        all |= p[i];
    benchmark::DoNotOptimize(all);
    return n;
}
#endif

void vectorCheck(benchmark::State& state)
{
    checkText<validUtf8Prefix>(state);
}

void scalarCheck(benchmark::State& state)
{
    checkText<validUtf8PrefixScalar>(state);
}

void orPass(benchmark::State& state)
{
#if defined(VELM_BENCH_WIDE_PASS)
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2");
        return;
    }
#endif
    checkText<orAllBytes>(state);
}

} // namespace

BENCHMARK(vectorCheck)->Args({0, 0})->Args({1, 0})->Args({0, 1 << 19})->Args({1, 1 << 19});
BENCHMARK(scalarCheck)->Args({0, 0})->Args({1, 0});
BENCHMARK(orPass)->Args({0, 0})->Args({1, 0})->Args({0, 1 << 19})->Args({1, 1 << 19});
