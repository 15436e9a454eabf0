#pragma once
// PCRE2 JIT as the peer of the project's own searches: a pattern compiled once, and its matches
// over a text counted the way a find-all steps over them (past an empty match by one byte).

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <string>

class Pcre2JitPeer
{
public:
    Pcre2JitPeer(const std::string& pattern, uint32_t options)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset, nullptr);
        if (code != nullptr && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
            pcre2_code_free(code);
            code = nullptr;
        }
        if (code != nullptr)
            data = pcre2_match_data_create(1, nullptr);
    }
    ~Pcre2JitPeer()
    {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    Pcre2JitPeer(const Pcre2JitPeer&) = delete;
    Pcre2JitPeer& operator=(const Pcre2JitPeer&) = delete;

    // False when PCRE2 refused the pattern or its JIT compilation.
    bool ready() const { return code != nullptr; }

    int64_t count(const std::string& text) const
    {
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
        int64_t matches = 0;
        for (PCRE2_SIZE from = 0; from <= text.size();) {
            if (pcre2_jit_match(code, subject, text.size(), from, 0, data, nullptr) < 0)
                break;
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
            ++matches;
            from = ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
        }
        return matches;
    }

private:
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
};
