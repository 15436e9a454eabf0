// Words, word parts, paragraphs, indentation blocks and style runs of a document.

#include "document/Document.h"

#include "document/DocumentCharset.h"
#include "document/LexerAnalyzerInterface.h"

#include <algorithm>
#include <cstring>

namespace {

// Decides whether a position is the edge of some unit of text, and moves from a position to the
// next such edge. Word movement is layered: a boundary test compares the characters on both sides,
// a stepping loop walks until that test holds, and the moves to word starts, ends and parts build
// on the loop. Paragraph and indentation moves compare whole lines instead, and style-run moves
// ask the lexer for its runs. The methods are const and keep no state of their own between calls.
constexpr int LineEndClass = ONIGENC_CTYPE_NEWLINE;
constexpr int PunctuationClass = ONIGENC_CTYPE_PUNCT;
constexpr int SpaceClass = ONIGENC_CTYPE_SPACE;
constexpr int WordClass = ONIGENC_CTYPE_WORD;

// Brackets and semicolons stand alone even next to other punctuation.
bool isLoneSeparator(char c) { return c != '\0' && std::strchr("(){}[];", c) != nullptr; }

} // namespace

// A position inside a character is rejected first, so the later tests compare two whole
// characters.
bool Document::IsWordBoundary(int64_t position) const
{
    if (MovePositionOutsideChar(position, -1, true) != position)
        return false;
    if (position == 0 || position == Length())
        return true;
    const int64_t previous = MovePositionOutsideChar(position - 1, -1, true);
    const int current = CharacterClassAt(position);
    if (current != CharacterClassAt(previous))
        return true;
    switch (current) {
    case WordClass:
        // Latin-1 letters and digits never split; other word characters split where the
        // script changes.
        if (ScriptAt(position) == ScriptAt(previous))
            return false;
        return !(IsLatin1At(position) && IsLatin1At(previous));
    case PunctuationClass:
        // "+=" stays one word, while "+(" splits before the bracket and "((" splits between the
        // two.
        return isLoneSeparator(CharAt(position)) || isLoneSeparator(CharAt(position - 1));
    case LineEndClass:
        return true; // every line break is a word of its own
    default:
        return false;
    }
}

bool Document::IsWordStartAt(int64_t position, bool needWordChar) const
{
    if (position != 0 && !IsWordBoundary(position))
        return false;
    return !needWordChar || IsWordCharAt(position);
}

bool Document::IsWordEndAt(int64_t position, bool needWordChar) const
{
    if (position != Length() && !IsWordBoundary(position))
        return false;
    return !needWordChar || (position > 0 && IsWordCharAt(position - 1));
}

// Unless onlyInsideWord stops it, the move takes at least one step where the text allows it, even
// from a position that is already a boundary. NextWordEdge relies on this to advance.
int64_t Document::ExtendToWordBoundary(int64_t position, int dir, bool onlyInsideWord) const
{
    const int64_t length = Length();
    int64_t v = MovePositionOutsideChar(position, dir, true);
    if (onlyInsideWord) {
        const bool inside = dir > 0 ? v < length && IsWordCharAt(v) : v > 0 && IsWordCharAt(v - 1);
        if (!inside)
            return v;
    }
    while (dir > 0 ? v < length : v > 0) {
        const int64_t next = MovePositionOutsideChar(v + (dir > 0 ? 1 : -1), dir, true);
        // A step that does not move would never reach a boundary.
        if (next == v)
            break;
        v = next;
        if (IsWordBoundary(v))
            break;
    }
    return v;
}

// Hops from boundary to boundary until one is acceptable. In "ab  cd" (two blanks), going forward
// from 0 meets boundaries 2 and 4: a search for starts rejects 2, where a blank follows, and
// returns 4; a search for ends accepts 2. With dir 0 the clamped position comes back.
int64_t Document::NextWordEdge(int64_t position, int dir, bool starts) const
{
    const int64_t length = Length();
    position = std::clamp<int64_t>(position, 0, length);
    while (dir > 0 ? position < length : dir < 0 && position > 0) {
        position = ExtendToWordBoundary(position, dir, false);
        // Positions beside blanks are no edges, except the start of an indented line.
        const bool blankEdge = starts
            ? position < length && CharacterClassAt(position) == SpaceClass
                && (position == 0 || CharacterClassAt(position - 1) != LineEndClass)
            : position > 0 && CharacterClassAt(position - 1) == SpaceClass
                && (position == length || CharacterClassAt(position) != LineEndClass);
        // For ends, the position between trailing blanks and the line break is accepted as well.
        if (!blankEdge)
            break;
    }
    return position;
}

int64_t Document::NextWordStart(int64_t position, int dir) const { return NextWordEdge(position, dir, true); }
int64_t Document::NextWordEnd(int64_t position, int dir) const { return NextWordEdge(position, dir, false); }

int64_t Document::MoveByWordPart(int64_t position, int dir) const
{
    const int step = dir > 0 ? 1 : -1;
    const int64_t v = MovePositionOutsideChar(position, -1, true);
    const int64_t limit = ExtendToWordBoundary(v, step, false);
    int64_t w = v;
    const DocumentCharset& chars = *charset;
    while (step > 0 ? w < limit : w > limit) {
        const int64_t next = MoveByCharacters(w, step);
        if (next == w)
            break; // a step that does not move would never reach the limit
        w = next;
        // Parts exist only inside words; a run of blanks is crossed to its boundary in one move.
        if (w == 0 || CharacterClassAt(w) != WordClass)
            continue;
        const int64_t s = MovePositionOutsideChar(w - 1, -1, true);
        auto differ = [&](int type) { return chars.IsCtypeAt(w, type) != chars.IsCtypeAt(s, type); };
        if (differ(ONIGENC_CTYPE_DIGIT) || differ(ONIGENC_CTYPE_PUNCT))
            return w;
        if (!differ(ONIGENC_CTYPE_UPPER))
            continue;
        // An upper-case run followed by a lower-case letter: the part starts at the run's last
        // capital (XML|Parser), unless that capital is where the move started.
        if (chars.IsCtypeAt(w, ONIGENC_CTYPE_LOWER) && chars.IsCtypeAt(s, ONIGENC_CTYPE_UPPER)) {
            // In "XMLParser" from 0, w is 4 and s is 3 here, so the move ends at 3. The next one
            // starts there, finds s equal to v and goes on; otherwise it would stay at 3 forever.
            if (s != v)
                return s;
            continue;
        }
        return w;
    }
    return w;
}

int64_t Document::MoveByParagraph(int64_t position, int dir) const
{
    const int64_t lines = Lines();
    int64_t line = LineFromPosition(position) - (dir < 0 ? 1 : 0);
    if (line < 0)
        return 0;
    for (;;) {
        if (line <= 0 && line >= lines - 1)
            break;
        if (IsLineBlank(line) != IsLineBlank(line + dir))
            break;
        line += dir;
        if (dir < 0 ? line <= 0 : dir == 0 || line >= lines)
            break;
    }
    return LineStart(std::clamp<int64_t>(dir > 0 ? line + 1 : line, 0, lines));
}

bool Document::IsParagraphEdge(int64_t line, int delta) const
{
    if (line <= 0 && line >= Lines() - 1)
        return true;
    return IsLineBlank(line) != IsLineBlank(line + delta);
}

int64_t Document::MoveByIndentBlock(int64_t position, int dir) const
{
    const int64_t last = Lines() - 1;
    int64_t line = LineFromPosition(position);
    auto nonBlankAbove = [&](int64_t from) {
        for (int64_t above = from - 1; above >= 0; --above) {
            if (!IsLineBlank(above))
                return above;
        }
        return int64_t(-1);
    };
    while (dir < 0 ? line > 0 : dir > 0 && line < last) {
        line += dir > 0 ? 1 : -1;
        if (IsLineBlank(line))
            continue;
        const int64_t above = nonBlankAbove(line);
        if (above < 0 || GetLineIndentation(line) != GetLineIndentation(above))
            break;
    }
    return LineStart(line);
}

bool Document::IsStyleRunBoundary(int64_t position) const
{
    if (position <= 0 || position >= Length() || !lexer)
        return true;
    const LexerAnalyzer::Run run = lexer->runAt(position);
    // Each position in a run without a kind is a boundary, so MoveByStyleRun crosses such text
    // character by character.
    if (TokenValue::kind(run.value) == TokenValue::NoKind)
        return true;
    if (position != run.start)
        return false;
    // Content of one region split over several runs (some of them still to be re-tokenised)
    // moves as one run.
    if (TokenValue::kind(run.value) == TokenValue::Content) {
        const uint32_t previous = lexer->valueAt(position - 1);
        if (TokenValue::kind(previous) == TokenValue::Content
            && TokenValue::stackId(previous) == TokenValue::stackId(run.value))
            return false;
    }
    return true;
}

int64_t Document::MoveByStyleRun(int64_t position, int dir) const
{
    const int step = dir > 0 ? 1 : -1;
    if (!lexer)
        return MovePositionOutsideChar(position, step, true);
    const int64_t length = Length();
    position = MovePositionOutsideChar(position + step, step, true);
    while (!IsStyleRunBoundary(position)) {
        // Jumps over the rest of the run instead of testing each position in it. Going back, the
        // run is looked up at position - 1, the character about to be crossed.
        const int64_t next = std::clamp<int64_t>(
            step < 0 ? lexer->runAt(position - 1).start : lexer->runAt(position).end, 0, length);
        if (next == position)
            break;
        position = next;
    }
    return MovePositionOutsideChar(position, step, true);
}
