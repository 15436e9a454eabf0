#pragma once
// The payloads the terminal benchmarks feed, and the feeding: 100 MB (VELM_TERMINAL_MB) per
// run, in reads of 4 KiB as they come from a host.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kChunk = 4096; // a typical read from the host

int64_t payloadBytes()
{
    const char* mb = std::getenv("VELM_TERMINAL_MB");
    return int64_t(mb ? std::max(1, std::atoi(mb)) : 100) << 20;
}

// One megabyte made of repeated lines; the benchmarks feed it until the payload is reached.
std::string megabyteOf(const std::vector<std::string>& lines)
{
    std::string out;
    for (size_t i = 0; out.size() < (1u << 20); ++i)
        out += lines[i % lines.size()];
    out.resize(1u << 20);
    // End on a whole line so that every pass starts at a line start.
    out.resize(out.rfind('\n') + 1);
    return out;
}

const std::string& lightText()
{
    static const std::string text = megabyteOf({
        "2026-12-15 08:00:00.123 INFO  worker-3 request 18231 completed in 17 ms\r\n",
        "2026-12-15 08:00:00.124 DEBUG cache hit for key user:42:profile (size 2048)\r\n",
        "2026-12-15 08:00:00.131 WARN  slow query on orders: 412 ms, rows=1337\r\n",
        "2026-12-15 08:00:00.135 INFO  GET /api/v1/items?page=7 200 3.2 kB\r\n",
    });
    return text;
}

[[maybe_unused]] const std::string& unicodeText()
{
    static const std::string text = megabyteOf({
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 "
        "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\r\n",
        "cafe\xCC\x81 nai\xCC\x88ve a\xCC\x8A\xCC\x81 \xE1\xBA\xA1\xCC\x82 \xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C"
        "\xE4\xB8\x96\xE7\x95\x8C\xEF\xBC\x81\r\n",
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA\xE4\xBA\xA4\xE3\x81\x98\xE3\x82\x8A\xE6\x96\x87 "
        "e\xCC\x81\xCC\xA3 o\xCC\x83\xCC\x84 \xE2\x94\x80\xE2\x94\x80\r\n",
    });
    return text;
}

template <class Feed>
void feedPayload(benchmark::State& state, const std::string& text, Feed feed)
{
    const int64_t total = payloadBytes();
    for (auto _ : state) {
        int64_t done = 0;
        while (done < total) {
            for (size_t at = 0; at < text.size() && done < total; at += kChunk) {
                const size_t n = std::min<size_t>(kChunk, text.size() - at);
                feed(text.data() + at, n);
                done += int64_t(n);
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
}

} // namespace
