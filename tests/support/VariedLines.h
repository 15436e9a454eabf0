#pragma once
// Text of lines with varied lengths, as source code and prose have them, for the tests and the
// load benchmarks alike: lines of 0 to 99 bytes before their end (about 45 on average, one in ten
// empty) of words and spaces, the same text for the same seed. Lines of one length in a row are
// what a line-start encoding collapses; these seldom repeat a length, so they measure and test
// the per-line work honestly.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

struct VariedLines
{
    enum Ends { Lf, CrLf, Cr, Mixed };

    // longest: lines are 0 to longest - 1 bytes before their end.
    explicit VariedLines(uint64_t seed = 1, Ends ends = Lf, int longest = 100)
        : state(seed * 0x9E3779B97F4A7C15ull + 1), ends(ends), longest(std::max(1, std::min(longest, 100)))
    {
    }

    // Appends whole lines until the text is at least bytes long; it may end past bytes by one line.
    void appendTo(std::string& text, int64_t bytes)
    {
        static const std::string words = wordText();
        while (int64_t(text.size()) < bytes) {
            const uint64_t r = next();
            const size_t length = r % 10 == 0 ? 0 : size_t((r >> 8) % uint64_t(longest));
            text.append(words, size_t((r >> 20) % (words.size() - 100)), length);
            switch (ends == Mixed ? Ends((r >> 40) % 3) : ends) {
            case Lf:
            case Mixed:
                text += '\n';
                break;
            case CrLf:
                text += "\r\n";
                break;
            case Cr:
                text += '\r';
                break;
            }
        }
    }

    // The text of exactly bytes (its last line cut short where bytes ends).
    static std::string text(int64_t bytes, uint64_t seed = 1, Ends ends = Lf, int longest = 100)
    {
        std::string text;
        text.reserve(size_t(bytes + 128));
        VariedLines(seed, ends, longest).appendTo(text, bytes);
        text.resize(size_t(bytes));
        return text;
    }

    // Writes bytes of LF-ended lines to path in blocks (a gigabyte without holding it); false
    // when the file cannot be written.
    static bool write(const std::string& path, int64_t bytes, uint64_t seed = 1)
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            return false;
        VariedLines lines(seed);
        std::string block;
        bool ok = true;
        for (int64_t written = 0; ok && written < bytes;) {
            block.clear();
            lines.appendTo(block, std::min<int64_t>(int64_t(1) << 20, bytes - written));
            block.resize(size_t(std::min<int64_t>(int64_t(block.size()), bytes - written)));
            if (written + int64_t(block.size()) == bytes && !block.empty())
                block.back() = '\n';
            ok = std::fwrite(block.data(), 1, block.size(), out) == block.size();
            written += int64_t(block.size());
        }
        return std::fclose(out) == 0 && ok;
    }

private:
    uint64_t next()
    {
        // xorshift64*: fast enough for a gigabyte, and the same on every machine.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }

    static std::string wordText()
    {
        static const char* const vocabulary[] = {"the", "value", "of", "return", "int", "line", "buffer", "a",
                                                 "if", "while", "for", "index", "start", "end", "text", "file",
                                                 "{", "}", "(x)", "=", "+", "count", "size_t", "// note"};
        std::string text;
        uint64_t r = 7;
        while (text.size() < 4096) {
            r = r * 6364136223846793005ull + 1442695040888963407ull;
            text += vocabulary[(r >> 33) % (sizeof vocabulary / sizeof *vocabulary)];
            text += ' ';
        }
        return text;
    }

    uint64_t state;
    Ends ends;
    int longest;
};
