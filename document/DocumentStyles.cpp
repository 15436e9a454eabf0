// The tokenizer's style runs as painting, double-click selection and the comment commands read
// them. Every look-up takes the lexer analyzer's lock for itself only, so the tokenizer on a pool
// thread is held up for one look-up at a time.

#include "document/Document.h"

#include "document/LexerAnalyzerInterface.h"
#include "document/RunStyles.h"
#include "document/TokenValue.h"

#include <algorithm>
#include <mutex>
#include <utility>

bool Document::HasLexer() const { return lexer != nullptr; }

int64_t Document::EndStyled() const { return lexer ? lexer->ValidUpTo() : Length(); }

uint32_t Document::StyleAt(int64_t position) const
{
    if (!lexer || position < 0 || position >= Length())
        return 0;
    return lexer->valueAt(position);
}

int32_t Document::StyleRunFromPosition(int64_t position) const
{
    return lexer ? lexer->runAt(position).index : 0;
}

uint32_t Document::StyleOfRun(int32_t run) const
{
    if (!lexer || run < 0 || run >= lexer->runCount())
        return 0;
    return lexer->run(run).value;
}

int64_t Document::StyleRunStart(int32_t run) const { return lexer ? lexer->run(run).start : 0; }

int64_t Document::StyleRunEnd(int32_t run) const { return lexer ? lexer->run(run).end : Length(); }

void Document::FillStyleRuns(int64_t start, int64_t end, Uint32RunStyles& runs) const
{
    runs.DeleteAll(std::max<int64_t>(end - start, 0));
    if (!lexer || end <= start)
        return;
    std::lock_guard<SpinLock> guard(lexer->lock);
    const WideningRunStyles& styles = lexer->styles;
    for (int run = int(styles.runFromPosition(start)), count = styles.runs(); run < count; ++run) {
        const int64_t runEnd = styles.runEnd(run);
        const int64_t from = std::max(styles.runStart(run), start);
        const int64_t to = std::min(runEnd, end);
        if (to > from)
            runs.FillRange(from - start, styles.valueOfRun(run), to - from);
        if (runEnd >= end)
            break;
    }
}

int64_t Document::ExtendByStyle(int64_t position, int32_t direction, bool stopAtLineEnd) const
{
    const int64_t length = Length();
    position = std::clamp<int64_t>(position, 0, length);
    const uint32_t style = StyleAt(position);
    const auto stops = [&](int64_t p) {
        if (StyleAt(p) != style)
            return true;
        const char c = CharAt(p);
        return stopAtLineEnd && (c == '\n' || c == '\r');
    };
    int64_t p = position;
    if (direction < 0) {
        while (p >= 0 && !stops(p))
            --p;
        // Starting on a line end that stops at once, the bound is the position itself rather
        // than the byte after it, so that the two directions never give an inverted range.
        return std::min(p + 1, position);
    }
    while (p < length && !stops(p))
        ++p;
    return p;
}

bool Document::RangeHasCommentStyle(int64_t a, int64_t b) const
{
    if (!lexer)
        return false;
    if (a > b)
        std::swap(a, b);
    const int first = lexer->runAt(a).index;
    const LexerAnalyzer::Run endRun = lexer->runAt(b);
    // A run that begins exactly at b lies outside the range.
    const int last = endRun.start == b ? endRun.index - 1 : endRun.index;
    for (int run = first; run <= last; ++run)
        if (lexer->scopeClass(lexer->run(run).value) == TokenValue::Comment)
            return true;
    return false;
}
