// The indentation of lines: each line is classified by the tokens that end it (blank, comment
// only, open statement, inside a multi-line token, ended statement, or anchored by a token), the
// line whose anchor decides a line's indentation is found by walking back, and a spec turns the
// anchor's line, block, begin token or column into a column.
#include "lang/IndentAnalyzer.h"

#include "document/AsciiUnits.h"
#include "document/Document.h"
#include "document/LexerAnalyzerInterface.h"
#include "lang/IndentRules.h"
#include "lang/TagTokens.h"

#include <algorithm>

namespace Lang {

namespace {

bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

constexpr TagFlags tagFlags{};

} // namespace

// The token layer read as tags.
class IndentTagReader : public TagTokenReader
{
public:
    explicit IndentTagReader(IndentAnalyzer& owner) : analyzer(owner) {}
    int runCount() const override { return analyzer.runCount(); }
    uint32_t languageOf(int run) const override { return IndentWord::language(analyzer.wordOf(run)); }
    // The slot stored in a tag rule's word is the tag part, and slot 0 stands for a closing tag.
    // classifyLine and decideLine rely on the same coding when they build a word with slot 0.
    // Words of other rule kinds, and plain words, read as Other.
    TagPart partOf(int run) const override
    {
        const uint32_t word = analyzer.wordOf(run);
        const IndentRule* rule = analyzer.ruleOf(word);
        if (!rule || rule->kind() != IndentRule::Tag)
            return TagPart::Other;
        switch (IndentWord::slot(word)) {
        case IndentRule::Begin: return TagPart::Begin;
        case IndentRule::End: return TagPart::End;
        case IndentRule::Keyword: return TagPart::Keyword;
        case IndentRule::Open: return TagPart::Open;
        case IndentRule::Self: return TagPart::Self;
        case 0: return TagPart::Close;
        default: return TagPart::Other;
        }
    }
    uint32_t ruleOf(int run) const override { return IndentWord::rule(analyzer.wordOf(run)); }
    // wordOf also gives 0 for a run outside the layer, so a run past either end counts as not
    // analysed.
    bool analysed(int run) const override { return analyzer.wordOf(run) != 0; }
    bool ruleHasOpen(uint32_t rule) const override
    {
        const IndentRule* tag = analyzer.definition.ruleAt(rule);
        const IndentSlot* open = tag ? tag->slotAt(IndentRule::Open) : nullptr;
        return open && open->regex;
    }
    // Names are compared in lower case and by their first 256 bytes at most, so Div and div pair
    // up. A run below 0 gives an empty name.
    QByteArray nameOf(int run) const override
    {
        if (run < 0)
            return QByteArray();
        const int64_t start = analyzer.runStart(run);
        const int64_t length = std::min<int64_t>(analyzer.runEnd(run) - start, 256);
        QByteArray name(int(length), '\0');
        for (int64_t i = 0; i < length; ++i)
            name[int(i)] = analyzer.document.CharAt(start + i);
        return name.toLower();
    }

private:
    IndentAnalyzer& analyzer;
};

int IndentAnalyzer::runCount() const { return tokens.runs.runs(); }
int IndentAnalyzer::runAt(int64_t position) const { return int(tokens.runs.runFromPosition(position)); }
int64_t IndentAnalyzer::runStart(int run) const { return tokens.runs.runStart(run); }
int64_t IndentAnalyzer::runEnd(int run) const { return tokens.runs.runEnd(run); }
// The range check lets callers step past either end of the layer: they get word 0 instead of
// reading outside the runs.
uint32_t IndentAnalyzer::wordOf(int run) const { return run >= 0 && run < runCount() ? tokens.wordOfRun(run) : 0; }

const Indent* IndentAnalyzer::definitionOf(uint32_t k) const
{
    return k < definitions.size() ? definitions[k] : nullptr;
}

// Null has three causes: a plain word, a language without a definition, or a rule number the
// definition does not hold. The walks below treat them alike, as text without a rule.
const IndentRule* IndentAnalyzer::ruleOf(uint32_t word) const
{
    if (IndentWord::isPlain(word))
        return nullptr;
    const Indent* indent = definitionOf(IndentWord::language(word));
    return indent ? indent->ruleAt(IndentWord::rule(word)) : nullptr;
}

const IndentSlot* IndentAnalyzer::slotOf(uint32_t word) const
{
    const IndentRule* rule = ruleOf(word);
    return rule ? rule->slotAt(IndentWord::slot(word)) : nullptr;
}

void IndentAnalyzer::selectLanguage(uint32_t k)
{
    currentLanguage = int32_t(k);
    currentDefinition = definitionOf(k);
}

// At least one entry is kept even when last lies before first, so firstLine stays tied to an
// existing state.
void IndentAnalyzer::resetLineStates(int64_t first, int64_t last)
{
    lineStates.clear();
    firstLine = first;
    lineStates.resize(size_t(std::max<int64_t>(last - first + 1, 1)));
}

IndentAnalyzer::LineState& IndentAnalyzer::stateOf(int64_t line)
{
    if (lineStates.empty())
        firstLine = line;
    while (line < firstLine) {
        lineStates.emplace_front();
        --firstLine;
    }
    while (line >= firstLine + int64_t(lineStates.size()))
        lineStates.emplace_back();
    return lineStates[size_t(line - firstLine)];
}

int32_t IndentAnalyzer::computedIndentOf(int64_t line) const
{
    for (const auto& [at, indentation] : computed)
        if (at == line)
            return indentation;
    return -1;
}

int64_t IndentAnalyzer::lineCount() const { return document.Lines(); }
int64_t IndentAnalyzer::lineOf(int64_t position) const { return document.LineFromPosition(position); }

// An empty range counts as blank, so a token that starts right at the line start passes the test
// in decideLine.
bool IndentAnalyzer::isBlankText(int64_t start, int64_t end) const
{
    // Whole units in UTF-16 and UTF-32 text, where a blank is more than one byte.
    const AsciiUnits units(document);
    for (int64_t at = start; at < end; at += units.Width())
        if (!isBlankByte(units.At(at)))
            return false;
    return true;
}

bool IndentAnalyzer::isBlankLine(int64_t line) const
{
    return isBlankText(document.LineStart(line), document.LineEnd(line));
}

int32_t IndentAnalyzer::indentOf(int64_t line)
{
    if (line < 0 || line >= lineCount())
        return 0;
    LineState& state = stateOf(line);
    if (state.set)
        return state.indentation;
    if (state.current < 0)
        state.current = int32_t(document.GetLineIndentation(int32_t(line)));
    return state.current;
}

// The column a position will have once its line is moved. A token at column 10 on a line going
// from 4 to 8 gives 14. Positions within the leading blanks are not shifted, since the move
// changes those blanks themselves.
int32_t IndentAnalyzer::columnOf(int64_t position)
{
    const int64_t line = lineOf(position);
    int32_t column = int32_t(document.GetColumn(position));
    const LineState& state = stateOf(line);
    if (state.set && position >= document.GetLineIndentPosition(int32_t(line)))
        column += state.indentation - int32_t(document.GetLineIndentation(int32_t(line)));
    return std::max(column, 0);
}

// A negative value means nothing was decided and passes through unchanged, so callers need not
// test before calling. Absolute replaces the value, Relative and Column add to it, and other modes
// leave it. With indentSize 4, a value of 4 and a relative amount of 1 indent unit give 8; a sum
// below 0 becomes 0. The unit sizes are those computeIndents read for this request.
void IndentAnalyzer::applyOffset(int32_t& value, uint32_t spec) const
{
    if (value < 0 || !currentDefinition)
        return;
    const uint32_t unitCode = IndentSpec::unit(spec);
    const int32_t unit = unitCode == IndentSpec::Columns ? 1 : unitCode == IndentSpec::Tabs ? tabSize : indentSize;
    const int32_t amount = IndentSpec::amount(spec) * unit;
    switch (IndentSpec::mode(spec)) {
    case IndentSpec::Absolute: value = amount; break;
    case IndentSpec::Relative:
    case IndentSpec::Column: value += amount; break;
    default: break;
    }
    value = std::max(value, 0);
}

// Works in two passes from right to left. The first uses the tokenizer's styles to find the last
// character that is code, or failing that a comment, and gives a provisional class. The second
// reads indentation tokens from that character back to the line start and may replace the class
// and choose the anchor. The answer is kept for the rest of the request, and lines outside the
// document count as Blank.
uint8_t IndentAnalyzer::classifyLine(int64_t line)
{
    if (line < 0 || line >= lineCount())
        return Blank;
    LineState& state = stateOf(line);
    if (state.lineClass != Unknown)
        return state.lineClass;
    const int64_t lineStart = document.LineStart(line);
    const int64_t lineEnd = document.LineEnd(line);
    const bool lineBreak = currentDefinition ? currentDefinition->delimiter.lineBreak : true;

    // Scope pass: the last character of code, else of a comment.
    uint8_t lineClass = Blank;
    int64_t last = -1;
    int64_t at = lineEnd;
    const AsciiUnits units(document);
    const int64_t unit = units.Width();
    ::LexerAnalyzer* tokenizer = document.lexer.get();
    // Without a tokenizer the whole line is taken as one run of code.
    while (at > lineStart) {
        ::LexerAnalyzer::Run style{lineStart, lineEnd, 0, 0};
        if (tokenizer)
            style = tokenizer->runAt(at - 1);
        const int64_t start = std::max(style.start, lineStart);
        int64_t end = at;
        while (end - unit >= start && isBlankByte(units.At(end - unit)))
            end -= unit;
        if (end > start) {
            // A comment does not end the search, because code may stand left of it. For a
            // statement followed by a trailing comment, the comment first gives CommentOnly, then
            // the code before it replaces both the class and last. The test for Blank keeps last
            // on the rightmost comment when no code turns up.
            if (tokenizer && tokenizer->scopeClass(style.value) == TokenValue::Comment) {
                if (lineClass == Blank)
                    last = end - unit;
                lineClass = CommentOnly;
            } else {
                lineClass = lineBreak ? Ended : Open;
                last = end - unit;
                break;
            }
        }
        // Steps to the run on the left. The second choice moves at least one byte even when the
        // run does not start before at, so the loop cannot stand still.
        at = start < at ? start : at - 1;
    }
    // A blank line returns here without an anchor, so its anchorRun stays -1.
    state.lineClass = lineClass;
    if (lineClass == Blank)
        return lineClass;

    // Token pass, from the last character back to the line's start.
    const int lastRun = runAt(last);
    int anchor = lastRun;
    uint32_t anchorWord = wordOf(lastRun);
    // Counts delimiter-block tokens from right to left: a begin adds one, an end takes one away.
    // Above 0 means a block opened on this line is still open at its end.
    int depth = 0;
    bool delimiterOnly = false; // after a delimited statement or a delimiter-block token
    bool blocksOnly = false;    // after a plain end or a block end
    std::vector<int> ends;      // block ends waiting for their begin, rightmost first
    std::vector<std::pair<int, QByteArray>> closings; // closing tags waiting for their opening
    IndentTagReader reader(*this);
    for (int run = lastRun; run >= 0; --run) {
        const uint32_t word = wordOf(run);
        const IndentRule* rule = ruleOf(word);
        // When the line's last run has no rule, its end is not a statement end, so the line is
        // Open and from here on just block tokens can change that. Such a run further left has no
        // effect, except that one reaching in from an earlier line ends the walk.
        if (!rule) {
            // Plain text may run on from the lines before.
            if (run == lastRun && !delimiterOnly && depth == 0) {
                lineClass = Open;
                blocksOnly = true;
            }
            if (runStart(run) < lineStart)
                break;
            continue;
        }
        // The token began on an earlier line, so this line starts within it. This is reached when
        // no anchor further right has already stopped the walk.
        if (runStart(run) < lineStart) {
            lineClass = Inside;
            break;
        }
        const uint32_t k = IndentWord::language(word);
        const Indent* indent = definitionOf(k);
        const uint8_t kind = rule->kind();
        if (kind == IndentRule::Tag) {
            // Walking leftwards meets a tag at its end part first, so the whole tag is resolved
            // from there and its other parts are passed over.
            if (IndentWord::slot(word) != IndentRule::End || delimiterOnly || blocksOnly)
                continue;
            const TagInfo tag = classifyTag(reader, run, k, tagFlags);
            if (tag.first < 0 || tag.first > run || tag.kind > TagClass::SelfClosing)
                continue;
            const QByteArray name = reader.nameOf(tag.keyword);
            if (tag.kind == TagClass::Closing) {
                closings.emplace_back(tag.first, name);
            } else if (tag.kind == TagClass::Opening) {
                // Pairs tags within the line. In <ul><li>x</li> the closing li waits in closings,
                // the opening li removes it, and ul then finds nothing waiting and becomes the
                // anchor, since it is still open at the line's end. An opening tag whose name
                // differs from the waiting one is ignored.
                if (!closings.empty() && closings.back().second == name) {
                    closings.pop_back();
                } else if (closings.empty()) {
                    anchor = tag.first;
                    // The word at hand belongs to the tag's end part. Its slot is replaced so that
                    // slotOf later finds the spec for the whole opening tag.
                    anchorWord = IndentWord::withSlot(word, IndentRule::Open);
                    lineClass = Anchored;
                    break;
                }
            } else if (closings.empty()) {
                // The walk goes on after a self-closing tag, so of several in a row the leftmost
                // becomes the anchor, and an unclosed opening tag before them still takes over.
                anchor = tag.first;
                anchorWord = IndentWord::withSlot(word, IndentRule::Self);
                lineClass = Ended;
            }
            // Jumps to the tag's first run; the loop's own step then leaves the tag.
            run = tag.first;
            continue;
        }
        if (kind == IndentRule::Stream)
            continue;
        const bool delimiterBlock = kind == IndentRule::Block && indent && rule->index() == indent->delimiter.blockRule;
        if (delimiterOnly && !delimiterBlock)
            continue;
        if (blocksOnly && kind != IndentRule::Block)
            continue;
        const uint32_t slot = IndentWord::slot(word);
        // With braces as the delimiter block, a line { a; } goes to -1 at the closing brace and
        // back to 0 at the opening one, which makes it Ended. A line } else { reaches 1 at its
        // last brace and is Anchored there, without the walk seeing the first brace. A lone }
        // stays at -1 and is Anchored by that brace.
        if (delimiterBlock) {
            delimiterOnly = true;
            anchor = run;
            anchorWord = word;
            if (slot == IndentRule::Begin) {
                if (++depth > 0) {
                    lineClass = Anchored;
                    break;
                }
                if (depth == 0)
                    lineClass = Ended;
            } else if (slot == IndentRule::End) {
                --depth;
                lineClass = Anchored;
            }
            continue;
        }
        if (depth != 0)
            continue;
        const IndentSlot* slotRecord = rule->slotAt(slot);
        if (kind == IndentRule::Block && slot == IndentRule::End) {
            ends.push_back(run);
            continue;
        }
        if (kind == IndentRule::Block && slot == IndentRule::Begin) {
            // Blocks other than the delimiter's are paired through ends. If parentheses are such a
            // block, a line ending in foo(a) pairs both and becomes Open, while foo(a, leaves the
            // opening one unpaired and is Anchored by it. A begin of another rule than the waiting
            // end means the pairs cross, and the walk stops with that end still waiting.
            if (!ends.empty()) {
                if (IndentWord::rule(wordOf(ends.back())) != IndentWord::rule(word))
                    break;
                ends.pop_back();
                if (ends.empty()) {
                    lineClass = Open;
                    anchor = run;
                    anchorWord = word;
                }
                continue;
            }
            anchor = run;
            anchorWord = word;
            lineClass = Anchored;
            break;
        }
        anchor = run;
        anchorWord = word;
        // A token whose next lines are to be ignored must not serve as a base, so its line is
        // classed Inside and previousCodeLine passes over it.
        if (slotRecord && IndentSpec::mode(slotRecord->nextSpec) == IndentSpec::Ignore) {
            lineClass = Inside;
            break;
        }
        // The statement is over. Further left just delimiter-block tokens still count, because
        // they can show that the line also opens or closes a block.
        if (kind == IndentRule::Delimited) {
            lineClass = Ended;
            delimiterOnly = true;
            continue;
        }
        lineClass = Anchored;
        break;
    }
    // Ends were collected from the right, so the last element is the leftmost one without a begin
    // on this line. It outranks an anchor found before.
    if (lineClass != Inside && !ends.empty()) {
        lineClass = Anchored;
        anchor = ends.back();
        anchorWord = wordOf(anchor);
    }
    if (lineClass != Inside && !closings.empty()) {
        lineClass = Anchored;
        anchor = closings.back().first;
        // Slot 0 marks the closing tag, as partOf reads it. As with block ends, the leftmost
        // unpaired one is taken.
        anchorWord = IndentWord::withSlot(wordOf(anchor), 0);
    }
    state.lineClass = lineClass;
    state.anchorRun = anchor;
    state.anchorWord = anchorWord;
    return lineClass;
}

// Tells whether a token shapes block indentation, which is what continuationOf looks for. A token
// whose own line is set from its begin is judged by the begin's nextSpec, because it closes what
// that begin opened. Tokens of the delimiter block qualify without looking at their specs.
bool IndentAnalyzer::hasRole(uint32_t word) const
{
    const IndentRule* rule = ruleOf(word);
    if (!rule)
        return false;
    const Indent* indent = definitionOf(IndentWord::language(word));
    if (rule->kind() == IndentRule::Block && indent && rule->index() == indent->delimiter.blockRule)
        return true;
    const IndentSlot* slot = rule->slotAt(IndentWord::slot(word));
    if (!slot)
        return false;
    auto blockNext = [](const IndentSlot* s) {
        return s && IndentSpec::base(s->nextSpec) == IndentSpec::Block && IndentSpec::mode(s->nextSpec) != IndentSpec::Ignore;
    };
    if (IndentSpec::base(slot->thisSpec) == IndentSpec::Begin)
        return blockNext(rule->slotAt(IndentRule::Begin));
    return blockNext(slot);
}

// Tells findAnchorLine how a line bounds the statement below it. 1 means it opens a block, so the
// statement starts after it; 2 means it closes one or changes language, so the search stops on it;
// 3 means nothing on it is a boundary and the search goes on. A stored 0 means not yet worked out.
uint8_t IndentAnalyzer::continuationOf(int64_t line)
{
    const uint8_t lineClass = classifyLine(line);
    if (lineClass <= Inside)
        return 3;
    LineState& state = stateOf(line);
    if (state.continuation != 0)
        return state.continuation;
    uint8_t answer = 3;
    const uint32_t anchorWord = state.anchorWord;
    const IndentRule* anchorRule = ruleOf(anchorWord);
    if (anchorRule && anchorRule->kind() == IndentRule::Tag) {
        answer = IndentWord::slot(anchorWord) == IndentRule::Open ? 1 : 3;
    } else {
        const int64_t lineStart = document.LineStart(line);
        int run = state.anchorRun;
        const bool lineBreak = currentDefinition ? currentDefinition->delimiter.lineBreak : true;
        // Where line breaks do not end statements, the anchor of an ended line is what ended it,
        // so the search for a block token starts to its left.
        if (lineClass == Ended && !lineBreak)
            --run;
        for (; run >= 0 && runEnd(run) > lineStart; --run) {
            const uint32_t word = run == state.anchorRun ? anchorWord : wordOf(run);
            if (IndentWord::isPlain(word))
                continue;
            if (IndentWord::language(word) != IndentWord::language(anchorWord)) {
                answer = 2;
                break;
            }
            if (!hasRole(word))
                continue;
            const uint32_t slot = IndentWord::slot(word);
            answer = slot == IndentRule::End || (ruleOf(word)->kind() == IndentRule::Tag && slot == 0) ? 2 : 1;
            break;
        }
    }
    state.continuation = answer;
    return answer;
}

// Walks up to the line that decides the indentation after the given line. If an Anchored line
// comes before any Ended one, its token decides and classOut is its rule kind. Otherwise classOut
// is Ended and the search goes on for the first line of that statement. Given "x = 1;", "y = a +"
// and "b;" with a semicolon delimiter, starting at the third line returns the second: the first
// line ends another statement. Blank, comment and inside lines are passed over.
int64_t IndentAnalyzer::findAnchorLine(int64_t line, uint8_t& classOut)
{
    int64_t candidate = -1;
    classOut = 0;
    for (; line >= 0; --line) {
        const uint8_t lineClass = classifyLine(line);
        if (lineClass == Open) {
            candidate = line;
        } else if (lineClass == Ended) {
            // A second ended line belongs to the statement before, so the candidate below it is
            // where this statement starts.
            if (classOut != 0)
                return candidate;
            classOut = Ended;
            const IndentRule* rule = ruleOf(stateOf(line).anchorWord);
            if ((rule && rule->kind() == IndentRule::Tag) || continuationOf(line) != 3)
                return line;
            candidate = line;
        } else if (lineClass == Anchored) {
            if (classOut != Ended) {
                classOut = uint8_t(IndentWord::kind(stateOf(line).anchorWord));
                return line;
            }
            const uint8_t continuation = continuationOf(line);
            if (continuation == 1)
                return candidate;
            if (continuation == 2)
                return line;
            candidate = line;
        }
    }
    return candidate;
}

// Returns the nearest line at or above the given one that is Open, Ended or Anchored, or -1 when
// there is none. A negative start is allowed and gives -1.
int64_t IndentAnalyzer::previousCodeLine(int64_t line)
{
    for (; line >= 0; --line) {
        const uint8_t lineClass = classifyLine(line);
        if (lineClass != Blank && lineClass != CommentOnly && lineClass != Inside)
            return line;
    }
    return -1;
}

int32_t IndentAnalyzer::indentOfLine(int64_t line)
{
    if (!currentDefinition)
        return indentOf(line);
    // A comment line follows the comment line above it, across blank lines, if that one was
    // already decided in this request. This keeps a run of comments level.
    if (classifyLine(line) == CommentOnly) {
        int64_t before = line - 1;
        while (before >= 0 && classifyLine(before) == Blank)
            --before;
        if (before >= 0 && classifyLine(before) == CommentOnly && stateOf(before).set)
            return stateOf(before).indentation;
    }
    const int64_t code = previousCodeLine(line - 1);
    if (code < 0)
        return 0;
    if (classifyLine(code) == Open) {
        const int64_t earlier = previousCodeLine(code - 1);
        // The statement already has a continuation line, so this one stays level with it rather
        // than going one step deeper. With a subline step of 4, a statement starting at 4 has its
        // second line at 8 and its third at 8 too, not 12.
        if (earlier >= 0 && (classifyLine(earlier) == Open || (classifyLine(earlier) != Ended && continuationOf(earlier) == 3)))
            return indentOf(code);
        int32_t value = indentOf(code);
        applyOffset(value, currentDefinition->delimiter.sublineSpec);
        return value;
    }
    uint8_t classOut = 0;
    const int64_t anchorLine = findAnchorLine(code, classOut);
    if (anchorLine < 0)
        return 0;
    const LineState& anchor = stateOf(anchorLine);
    uint32_t spec = currentDefinition->delimiter.nextSpec;
    // After an ended statement the delimiter's nextSpec applies; in other cases the anchor token
    // brings its own. Without a slot for that token nothing is decided here.
    if (classOut != Ended) {
        const IndentSlot* slot = slotOf(anchor.anchorWord);
        if (!slot)
            return -1;
        spec = slot->nextSpec;
    }
    return indentFromSpec(anchorLine, anchor.anchorRun, anchor.anchorWord, spec);
}

// Turns a spec into a column, with run and word naming the token it belongs to and line serving as
// the fallback. Auto and Ignore give -1, so the caller picks another way. If no block or begin is
// found, the line keeps its own indentation without any offset. applyOffset reads
// currentDefinition, so the language must be selected before the call.
int32_t IndentAnalyzer::indentFromSpec(int64_t line, int run, uint32_t word, uint32_t spec)
{
    const uint32_t mode = IndentSpec::mode(spec);
    if (mode == IndentSpec::Absolute) {
        int32_t value = 0;
        applyOffset(value, spec);
        return value;
    }
    if (mode == IndentSpec::Auto || mode == IndentSpec::Ignore)
        return -1;
    const uint32_t base = IndentSpec::base(spec);
    if (base == IndentSpec::Block || base == IndentSpec::Begin) {
        const int32_t value = base == IndentSpec::Block ? blockBase(run, word, spec) : beginBase(run, word, spec);
        return value >= 0 ? value : indentOf(line);
    }
    // With base ThisLine the number counts from the line the token starts on, which can lie above
    // the given line for a token of several lines. With the other bases left here it is itself a
    // line index.
    int64_t baseLine = IndentSpec::number(spec);
    if (base == IndentSpec::ThisLine) {
        int64_t anchorLine = line;
        if (!IndentWord::isPlain(word) && run >= 0)
            anchorLine = lineOf(runStart(run));
        baseLine += anchorLine;
    }
    baseLine = std::min(baseLine, lineCount() - 1);
    while (baseLine >= 0) {
        const uint8_t lineClass = classifyLine(baseLine);
        if (lineClass != Blank && lineClass != CommentOnly && lineClass != Inside)
            break;
        --baseLine;
    }
    if (baseLine < 0)
        return indentOf(line);
    // Column mode aligns with the token itself rather than with the base line, though a base line
    // must still have been found.
    int32_t value = mode == IndentSpec::Column && run >= 0 ? columnOf(runStart(run)) : indentOf(baseLine);
    applyOffset(value, spec);
    return value;
}

// Finds the delimiter block around the token and bases the result on the block's contents. Ends
// met on the way back raise depth, so closed inner blocks are skipped. Text of a language with a
// lower index bounds the search.
int32_t IndentAnalyzer::blockBase(int run, uint32_t word, uint32_t spec)
{
    const uint32_t k = IndentWord::language(word);
    const Indent* indent = definitionOf(k);
    const int64_t tokenLine = lineOf(runStart(run));
    int match = -1;
    if (indent && indent->delimiter.blockRule >= 0) {
        const uint32_t blockRule = uint32_t(indent->delimiter.blockRule);
        const IndentRule* rule = ruleOf(word);
        int depth = 0;
        int at = run;
        // The begin token of the block counts as its own match; for another token the search
        // starts just before it.
        if (!(rule && IndentWord::rule(word) == blockRule && IndentWord::slot(word) == IndentRule::Begin))
            --at;
        for (; at >= 0; --at) {
            const uint32_t other = wordOf(at);
            if (IndentWord::isPlain(other))
                continue;
            if (IndentWord::language(other) < k)
                break;
            if (IndentWord::language(other) != k || IndentWord::rule(other) != blockRule)
                continue;
            if (IndentWord::slot(other) == IndentRule::End && at != run) {
                ++depth;
            } else if (IndentWord::slot(other) == IndentRule::Begin) {
                if (depth == 0) {
                    match = at;
                    break;
                }
                --depth;
            }
        }
    }
    int32_t value = 0;
    if (match < 0) {
        // No enclosing block: the token's own line.
        value = indentOf(tokenLine);
    } else {
        const int64_t matchLine = lineOf(runStart(match));
        int64_t baseLine = matchLine;
        for (int64_t l = matchLine + 1; l <= tokenLine && tokenLine != matchLine; ++l) {
            const uint8_t lineClass = classifyLine(l);
            if (lineClass != Blank && lineClass != CommentOnly && lineClass != Inside) {
                baseLine = l;
                break;
            }
        }
        value = indentOf(baseLine);
    }
    applyOffset(value, spec);
    return value;
}

// Gives -1 unless the run belongs to a closing tag whose opening tag is found before it.
int32_t IndentAnalyzer::tagBeginBase(int run, uint32_t word, uint32_t spec)
{
    // The opening tag of the same name that nothing closed in between.
    IndentTagReader reader(*this);
    const uint32_t k = IndentWord::language(word);
    const TagInfo own = classifyTag(reader, run, k, tagFlags);
    if (own.kind != TagClass::Closing)
        return -1;
    const QByteArray name = reader.nameOf(own.keyword);
    std::vector<QByteArray> closed;
    for (int at = own.first - 1; at >= 0; --at) {
        const uint32_t other = wordOf(at);
        if (IndentWord::isPlain(other) || IndentWord::language(other) != k || reader.partOf(at) != TagPart::End)
            continue;
        const TagInfo tag = classifyTag(reader, at, k, tagFlags);
        if (tag.first < 0)
            continue;
        const QByteArray tagName = reader.nameOf(tag.keyword);
        if (tag.kind == TagClass::Closing) {
            closed.push_back(tagName);
        } else if (tag.kind == TagClass::Opening) {
            // Opening tags that were never closed do not hide the one sought: from the end of
            // <ul><li></ul>, li has another name and nothing is waiting, so it is passed over and
            // ul matches. While a closing tag waits in closed, an opening tag can just cancel it,
            // not be the answer.
            if (!closed.empty() && closed.back() == tagName) {
                closed.pop_back();
            } else if (closed.empty() && tagName == name) {
                const int64_t start = runStart(tag.first);
                int32_t value = IndentSpec::mode(spec) == IndentSpec::Column ? columnOf(start) : indentOf(lineOf(start));
                applyOffset(value, spec);
                return value;
            }
        }
        at = tag.first;
    }
    return -1;
}

// Returns the indentation or column of the token that begins what this token ends or divides, with
// the offset applied, or -1 when there is none, so indentFromSpec falls back to the line's own
// indentation. Meeting another language's token ends the search with -1.
int32_t IndentAnalyzer::beginBase(int run, uint32_t word, uint32_t spec)
{
    const IndentRule* rule = ruleOf(word);
    if (!rule)
        return -1;
    const uint32_t k = IndentWord::language(word);
    const uint8_t kind = rule->kind();
    if (kind == IndentRule::Tag)
        return tagBeginBase(run, word, spec);
    // A stream is a single token, so its begin is the run's own start.
    if (kind == IndentRule::Stream) {
        const int64_t start = runStart(run);
        int32_t value = IndentSpec::mode(spec) == IndentSpec::Column ? columnOf(start) : indentOf(lineOf(start));
        applyOffset(value, spec);
        return value;
    }
    if ((kind != IndentRule::Block && kind != IndentRule::Branch) || IndentWord::slot(word) == IndentRule::Begin)
        return -1;
    const Indent* indent = definitionOf(k);
    const int32_t blockRule = indent ? indent->delimiter.blockRule : -1;
    const bool ownDelimiter = int32_t(rule->index()) == blockRule;
    int depth = 0;
    int openBlocks = 0; // delimiter blocks a branch's search passes out of
    for (int at = run - 1; at >= 0; --at) {
        const uint32_t other = wordOf(at);
        if (IndentWord::isPlain(other))
            continue;
        if (IndentWord::language(other) != k)
            return -1;
        const uint32_t otherRule = IndentWord::rule(other);
        const uint32_t slot = IndentWord::slot(other);
        // The search must not leave the delimiter block that holds the token. A Block token gives
        // up at any delimiter-block token. A Branch token may cross blocks that are closed: from
        // the else of if (a) { b; } else, the closing brace makes openBlocks 1, the opening one
        // brings it back to 0, and the if is found. A count below 0 means the surrounding block
        // would be left.
        if (!ownDelimiter && int32_t(otherRule) == blockRule && IndentWord::kind(other) == IndentRule::Block) {
            if (kind == IndentRule::Block)
                return -1;
            if (slot == IndentRule::End) {
                ++openBlocks;
            } else if (slot == IndentRule::Begin && --openBlocks < 0) {
                return -1;
            }
            continue;
        }
        if (otherRule != IndentWord::rule(word) || openBlocks > 0)
            continue;
        if (slot == IndentRule::End) {
            ++depth;
        } else if (slot == IndentRule::Begin) {
            // The test comes before the decrement: a begin met at depth 0 is the partner, while at
            // greater depth it just closes the count of an inner end.
            if (depth-- == 0) {
                const int64_t start = runStart(at);
                int32_t value = IndentSpec::mode(spec) == IndentSpec::Column ? columnOf(start) : indentOf(lineOf(start));
                applyOffset(value, spec);
                return value;
            }
        } else if (kind == IndentRule::Branch && slot == IndentRule::Middle && depth == 0) {
            const IndentSlot* middle = rule->slotAt(IndentRule::Middle);
            // An earlier middle part with the same spec already stands where that spec puts it, so
            // its line's indentation is taken without adding the offset again.
            if (middle && middle->thisSpec == spec)
                return indentOf(lineOf(runStart(at)));
        }
    }
    return -1;
}

// Lets the tokens on the line itself decide, through their thisSpec, before the lines above are
// asked. The first token with an effective spec wins, and -1 hands the decision to indentOfLine.
// It leaves the language of the last token looked at selected.
int32_t IndentAnalyzer::decideLine(int64_t line)
{
    const int64_t lineStart = document.LineStart(line);
    const int64_t nextStart = line + 1 < lineCount() ? document.LineStart(line + 1) : document.Length();
    IndentTagReader reader(*this);
    for (int run = runAt(lineStart); run < runCount() && runStart(run) < nextStart; ++run) {
        uint32_t word = wordOf(run);
        const IndentRule* rule = ruleOf(word);
        if (!rule)
            continue;
        selectLanguage(IndentWord::language(word));
        // The line starts within a token from above. For tokens other than streams, lines wholly
        // within the token are classed Inside and skipped, so the subline step is added once to
        // the line where the token starts: from 4 with a step of 4, each inner line gets 8. If
        // that start line is not a code line, the nearest one above gives its indentation without
        // the step.
        if (runStart(run) < lineStart) {
            if (rule->kind() == IndentRule::Stream) {
                const IndentSlot* slot = rule->slotAt(IndentRule::Match);
                // A stream whose lines are left alone keeps them as they are.
                if (!slot || IndentSpec::mode(slot->nextSpec) == IndentSpec::Ignore)
                    return indentOf(line);
                return indentFromSpec(lineOf(runStart(run)), run, word, slot->nextSpec);
            }
            const int64_t code = previousCodeLine(line - 1);
            int32_t value = indentOf(code);
            if (code >= 0 && code == lineOf(runStart(run)) && currentDefinition)
                applyOffset(value, currentDefinition->delimiter.sublineSpec);
            return value;
        }
        if (rule->kind() == IndentRule::Tag) {
            if (IndentWord::slot(word) != IndentRule::Begin)
                return -1;
            const TagInfo tag = classifyTag(reader, run, IndentWord::language(word), tagFlags);
            if (tag.kind > TagClass::SelfClosing)
                return -1;
            // The first run just says that a tag begins. The slot is replaced by the kind of the
            // whole tag, because the specs hang on Open, Self or 0.
            word = IndentWord::withSlot(word, tag.kind == TagClass::Opening ? IndentRule::Open
                                                   : tag.kind == TagClass::SelfClosing ? IndentRule::Self : 0);
        }
        const IndentSlot* slot = rule->slotAt(IndentWord::slot(word));
        if (!slot)
            continue;
        const uint32_t spec = slot->thisSpec;
        const uint32_t mode = IndentSpec::mode(spec);
        // Such a token has no say about its own line, so the next one is tried.
        if (mode >= IndentSpec::Ignore)
            continue;
        if (mode == IndentSpec::Auto)
            return -1;
        // A begin token based on its block counts only as the first text of the line, as does an
        // absolute spec. An opening brace alone on its line is placed by its spec; one after an if
        // on the same line is not. Other relative and column specs apply wherever the token
        // stands.
        const bool blockOnBegin = IndentSpec::base(spec) == IndentSpec::Block && IndentWord::slot(word) == IndentRule::Begin;
        if ((mode == IndentSpec::Relative || mode == IndentSpec::Column) && !blockOnBegin) {
            const int32_t value = indentFromSpec(line, run, word, spec);
            if (value >= 0)
                return value;
            continue;
        }
        return isBlankText(lineStart, runStart(run)) ? indentFromSpec(line, run, word, spec) : -1;
    }
    return -1;
}

bool IndentAnalyzer::computeIndents(int64_t first, int64_t last)
{
    // Cleared before any return, so after a false result computedIndentOf and applyIndents find
    // nothing from an earlier request.
    computed.clear();
    if (first > last)
        std::swap(first, last);
    first = std::max<int64_t>(first, 0);
    const int64_t lines = lineCount();
    if (first >= lines)
        return false;
    last = std::min(last, lines - 1);
    const int64_t after = last + 1 < lines ? document.LineStart(last + 1) : document.Length();
    // Classifying the last line reads tokens up to its end, so the scan has to have come that far.
    // The caller can ask again later.
    if (after > resumePosition.load(std::memory_order_acquire))
        return false;
    tabSize = int32_t(document.TabWidth());
    indentSize = int32_t(document.IndentWidth());
    resetLineStates(first, last);
    // Goes from top to bottom because indentOf and columnOf use the new indentation of lines
    // already decided.
    for (int64_t line = first; line <= last; ++line) {
        int32_t value = 0;
        if (isBlankLine(line)) {
            // Blank lines get indentation 0, and setting the class here saves classifyLine the
            // work.
            stateOf(line).lineClass = Blank;
        } else {
            selectLanguage(0);
            value = decideLine(line);
            if (value < 0) {
                int64_t code = document.LineStart(line);
                const int run = runAt(code);
                // decideLine may have moved to the language of a token further along, so the
                // language at the line's start is selected again before the lines above are
                // consulted.
                selectLanguage(IndentWord::language(wordOf(run)));
                value = indentOfLine(line);
            }
            // Nothing decided, so the line keeps what it has. Its state is not set yet, and
            // indentOf therefore reads the document.
            if (value < 0)
                value = indentOf(line);
        }
        LineState& state = stateOf(line);
        state.indentation = value;
        // From here on indentOf and columnOf use the new value for this line, so it has to be
        // marked after the line's own decision is complete.
        state.set = true;
        computed.emplace_back(line, value);
    }
    return true;
}

} // namespace Lang
