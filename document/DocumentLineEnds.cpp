// Rewriting the line breaks of a document to one kind.

#include "document/Document.h"

#include "document/UndoGroupGuard.h"

#include <algorithm>

namespace {

// Values of Orsk::Eol; -1 is the platform's own, CR LF here as everywhere else.
constexpr int EolNative = -1;
constexpr int EolCrLf = 0;
constexpr int EolCr = 1;
constexpr int EolLf = 2;

} // namespace

void Document::ConvertLineEndings(int mode, int32_t lineCount)
{
    if (mode == EolNative)
        mode = EolCrLf;
    if (mode != EolCrLf && mode != EolCr && mode != EolLf)
        return;
    lineEnd = mode;
    const int64_t lines = std::clamp<int64_t>(lineCount, 0, Lines());
    UndoGroupGuard group(*this, "Convert Line Endings");
    if (mode == EolCr) {
        // From the last line up: an LF turned into CR never meets the next line's LF and forms
        // a new CR LF pair with it.
        for (int64_t line = lines - 1; line >= 0; --line) {
            const int64_t end = LineEnd(line);
            const char c = CharAt(end);
            if (c == '\r' && CharAt(end + 1) == '\n')
                DeleteChars(end + 1, 1);
            else if (c == '\n')
                ReplaceRange(end, 1, "\r", 1);
        }
        return;
    }
    for (int64_t line = 0; line < lines; ++line) {
        const int64_t end = LineEnd(line);
        const char c = CharAt(end);
        const bool pair = c == '\r' && CharAt(end + 1) == '\n';
        if (mode == EolCrLf) {
            if (c == '\r' && !pair)
                InsertText(end + 1, "\n", 1);
            else if (c == '\n')
                InsertText(end, "\r", 1);
        } else if (pair) {
            DeleteChars(end, 1);
        } else if (c == '\r') {
            ReplaceRange(end, 1, "\n", 1);
        }
    }
}
