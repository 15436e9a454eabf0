#pragma once
// A text in memory handed out as blocks cut at the given edges, as a store hands out its
// pieces; past the text's end, one zero byte.

#include "regex/BlockRegexSearch.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CutText final : public TextBlocks
{
public:
    CutText(const std::string& text, std::vector<int64_t> edges) : bytes(text), cuts(std::move(edges)) {}
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) override
    {
        static const char zero = 0;
        const int64_t size = int64_t(bytes.size());
        if (pos < 0 || pos >= size) {
            start = pos;
            end = pos + 1;
            return &zero;
        }
        start = 0;
        end = size;
        for (const int64_t cut : cuts) {
            if (cut <= pos)
                start = std::max(start, cut);
            else
                end = std::min(end, cut);
        }
        return bytes.data() + start;
    }
    const std::string& bytes;
    std::vector<int64_t> cuts;
};
