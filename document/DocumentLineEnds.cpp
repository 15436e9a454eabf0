// Rewriting the line breaks of a document to one kind.

#include "document/Document.h"

#include "document/CSuperBufferBase.h"
#include "document/UndoGroupGuard.h"
#include "document/WideLineEnds.h"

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
    // The line ends of UTF-16 and UTF-32 text are whole units of the encoding.
    const WideLineEnds* wide = buffer->WideEnds();
    const int64_t w = wide ? wide->Width() : 1;
    const QByteArray lf = wide ? wide->Unit('\n') : QByteArray("\n");
    const QByteArray cr = wide ? wide->Unit('\r') : QByteArray("\r");
    auto at = [&](int64_t pos) { return wide ? wide->KindAt(*buffer, pos) : CharAt(pos); };
    if (mode == EolCr) {
        // From the last line up: an LF turned into CR never meets the next line's LF and forms
        // a new CR LF pair with it.
        for (int64_t line = lines - 1; line >= 0; --line) {
            const int64_t end = LineEnd(line);
            const char c = at(end);
            if (c == '\r' && at(end + w) == '\n')
                DeleteChars(end + w, w);
            else if (c == '\n')
                ReplaceRange(end, w, cr.constData(), w);
        }
        return;
    }
    for (int64_t line = 0; line < lines; ++line) {
        const int64_t end = LineEnd(line);
        const char c = at(end);
        const bool pair = c == '\r' && at(end + w) == '\n';
        if (mode == EolCrLf) {
            if (c == '\r' && !pair)
                InsertText(end + w, lf.constData(), w);
            else if (c == '\n')
                InsertText(end, cr.constData(), w);
        } else if (pair) {
            DeleteChars(end, w);
        } else if (c == '\r') {
            ReplaceRange(end, w, lf.constData(), w);
        }
    }
}
