#pragma once
// The line starts of a text by a plain byte-by-byte scan, the reference the loaded documents'
// line indexes are checked against.

#include <QByteArray>

#include <cstdint>
#include <vector>

// After every LF, and after every CR not followed by LF.
inline std::vector<int64_t> lineStartsOf(const QByteArray& text)
{
    std::vector<int64_t> starts{0};
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            starts.push_back(i + 1);
    }
    return starts;
}
