// The document's language: the switch that makes the analyzers a language's definitions call
// for, the invalidation of their results over a range, the embedded-language queries and the
// thin queries into the pair, indent, fold, outline and completion analyzers. Each read of an
// analyzer's runs holds that analyzer's lock, so that its step on a pool thread does not change
// them meanwhile.

#include "document/Document.h"

#include "document/CompleteAnalyzerInterface.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/IndentAnalyzerInterface.h"
#include "document/LanguageInterface.h"
#include "document/LanguageHostInterface.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/OutlineAnalyzerInterface.h"
#include "document/PairAnalyzerInterface.h"
#include "document/SnippetSession.h"
#include "document/UndoGroupGuard.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

// A pair token word that opens, continues or closes a pair (bits 25-27 are 2, 3 or 4).
bool isPairBoundary(uint32_t word)
{
    const uint32_t role = word & 0xE000000;
    return role == 0x4000000 || role == 0x6000000 || role == 0x8000000;
}

// The classes of pair words that count as a boundary for the pair state at a position.
bool isStateBoundary(uint32_t word)
{
    // Groups 1, 3 and 4 in bits 28-30 count whatever their role; group 2 counts only with role 3
    // in bits 25-27. So 0x26000000 is a boundary and 0x24000000 is not.
    const uint32_t group = word & 0x70000000;
    return group == 0x10000000 || group == 0x30000000 || group == 0x40000000
        || (group == 0x20000000 && ((word >> 25) & 7) == 3);
}

} // namespace

// Replaces all analyzers at once. Passing the current language again returns early and rebuilds
// nothing; passing null only clears and leaves the document without a language.
bool Document::SetLanguage(const Language* newLanguage)
{
    if (newLanguage == language)
        return true;
    // Cancels the tasks and empties every analyzer slot, so the slots below are filled while no
    // task runs. Both ways out after this call must therefore restart the tasks.
    ClearLanguage();
    if (!newLanguage) {
        RestartTasks();
        return true;
    }
    language = newLanguage;

    // A tab size that is not positive leaves the document's own setting in force.
    if (language->tabSize > 0) {
        tabSize = language->tabSize;
        if (indentFollowsTab)
            indentSize = tabSize;
    }
    // A positive size fixes the indent and unties it from the tab, zero ties it to the tab, and a
    // negative one changes nothing. With tab size 8, an indent size of 0 gives 8, and 2 gives 2.
    if (language->indentSize > 0) {
        indentSize = language->indentSize;
        indentFollowsTab = false;
    } else if (language->indentSize == 0) {
        indentSize = tabSize;
        indentFollowsTab = true;
    }
    // Negative values here mean that the language has no preference, so the document's current
    // setting stays.
    if (language->useTabPosition >= 0)
        useTabPosition = language->useTabPosition;
    if (language->useTabStop >= 0)
        useTabStop = language->useTabStop != 0;

    // The creation order matters: the host is handed the lexer, and the five analyzers after it
    // are handed the host. A lexer with a single entry or none is not created, and the host then
    // receives null.
    if (language->lexer() && language->lexerEntryCount() > 1)
        lexer = language->createLexer(*this);
    host = language->createHost(*this, lexer.get());
    if (language->pair && language->pair->hasActiveRule())
        pairs = language->createPairAnalyzer(*this, host.get());
    if (language->indent && language->indent->hasActiveRule())
        indenter = language->createIndentAnalyzer(*this, host.get());
    if (language->fold && language->fold->isUsable())
        folder = language->createFoldAnalyzer(*this, host.get());
    if (language->outline && language->outline->isUsable())
        outliner = language->createOutlineAnalyzer(*this, host.get());
    if (language->complete && language->complete->wordRuleCount() > 0)
        completer = language->createCompleteAnalyzer(*this, host.get());
    // The host only serves the other analyzers.
    if (!pairs && !indenter && !folder && !outliner && !completer)
        host.reset();
    // Either one is enough: a language with a lexer but no other analyzer still has styles to
    // compute.
    analysisEnabled = lexer || host;

    RestartTasks();
    return true;
}

// Leaves the tasks cancelled, so the caller has to call RestartTasks, as SetLanguage does on both
// of its paths.
void Document::ClearLanguage()
{
    CancelTasks();
    // reset() empties each slot before the analyzer is destroyed, so nothing reaches a dying one.
    lexer.reset();
    host.reset();
    pairs.reset();
    indenter.reset();
    folder.reset();
    outliner.reset();
    completer.reset();
    snippet.reset();
    // With every slot already empty, the invalidation inside this call finds nothing to mark, and
    // only the event goes out.
    NotifyStylesChanged(0, Length());
    PostPairChanged();
    PostFoldChanged();
    PostOutlineChanged();
    language = nullptr;
    analysisEnabled = false;
}

// Reopens the results over a range in every analyzer that exists. The host comes first because its
// step may widen the range to whole style runs, and the analyzers after it must receive the
// widened range.
void Document::InvalidateAnalyses(int64_t start, int64_t end)
{
    // The bounds may arrive in either order.
    if (end < start)
        std::swap(start, end);
    if (host) {
        if (lexer) {
            // Whole tokens: the host derives its runs from complete style runs.
            start = lexer->runAt(start).start;
            // With a style run from 10 to 20, the range 12 to 15 becomes 10 to 20. Taking the
            // maximum with start keeps the length passed to markRange from going negative.
            end = std::max(lexer->runAt(end).end, start);
        }
        // markRange takes a length, unlike the Invalidate calls below, which take the end.
        host->markRange(start, end - start);
        host->LowerStartTo(start);
    }
    if (pairs)
        pairs->Invalidate(start, end);
    if (indenter)
        indenter->Invalidate(start, end);
    if (folder) {
        // Reopen the fold tokens the range touches: back over the plain and unscanned runs before
        // it to the end of the previous token, forward over the tokens directly after it.
        const TokenLayer& tokens = folder->tokens;
        std::unique_lock<SpinLock> guard(folder->lock);
        int first = int(tokens.runs.runFromPosition(start));
        // Kinds 0 and 1 are the ones stepped over. If the runs before the range have kinds 2, 0
        // and 1, first moves back two runs and stops right after the run of kind 2.
        while (first > 0 && ((tokens.wordOfRun(first - 1) >> FoldAnalyzer::KindShift) & FoldAnalyzer::KindMask) <= 1)
            --first;
        int last = int(tokens.runs.runFromPosition(end));
        const int count = tokens.runs.runs();
        while (last + 1 < count && (tokens.wordOfRun(last + 1) & FoldAnalyzer::RuleMask))
            ++last;
        // Positions are taken before reopen changes the layer, since run indexes need not survive
        // it. The copy in from also serves after the lock is released.
        const int64_t from = tokens.runs.runStart(first);
        const int64_t to = tokens.runs.runEnd(last);
        folder->tokens.reopen(from, to);
        guard.unlock();
        folder->LowerStartTo(from);
    }
    if (outliner)
        outliner->Invalidate(start, end);
    if (completer)
        completer->Invalidate(start, end);
}

// Answers the language whose text lies at the position, or null when the document has none. Style
// 0, and a style that maps to no embedded language, both count as the main language.
const Language* Document::LanguageAt(int64_t position, int32_t rounds)
{
    // Rounds 0 reads the styles as they are; a wait that runs out answers the main language.
    if (lexer && rounds > 0 && !WaitForLexer(position, rounds))
        return language;
    if (!language || !language->embedsLanguages())
        return language;
    const uint32_t style = StyleAt(position);
    if (style == 0)
        return language;
    const Language* embedded = language->languageOfStyle(style);
    return embedded ? embedded : language;
}

int32_t Document::LanguageIndexAt(int64_t position, int32_t rounds)
{
    return language ? IndexOfLanguage(LanguageAt(position, rounds)) : 0;
}

// Answers 0 for a candidate that is not in the list as well as for the first entry, so callers
// cannot tell the two apart.
int32_t Document::IndexOfLanguage(const Language* candidate) const
{
    if (!language)
        return 0;
    const auto& list = language->includedLanguages;
    const auto found = std::find(list.begin(), list.end(), candidate);
    return found == list.end() ? 0 : int32_t(found - list.begin());
}

const Lang::Lexer* Document::LexerOfLanguage() const { return language ? language->lexer() : nullptr; }

// Index 0, a negative or too large index and an empty list entry all fall back to the main
// language's definition. A valid entry's definition is returned even if it is null.
const BlockDefinition* Document::OutlineDefinitionOf(int32_t index) const
{
    if (!language)
        return nullptr;
    const auto& list = language->includedLanguages;
    if (index > 0 && size_t(index) < list.size() && list[size_t(index)])
        return list[size_t(index)]->outline;
    return language->outline;
}

// Finds the end of the region around a position by joining the runs after it whose level is at
// least as deep. From the first of runs with levels 1, 2, 1, 0 the region ends with the third.
int64_t Document::EmbeddedRegionEnd(int64_t position)
{
    if (!host)
        return Length();
    // The wait covers the whole document, because the region may extend over any number of later
    // runs.
    WaitForHost(Length(), 100000);
    const int run = host->runAt(position);
    const int level = host->runLevel(run);
    int64_t end = host->runEnd(run);
    for (int next = run + 1; next < host->runCount() && host->runLevel(next) >= level; ++next)
        end = host->runEnd(next);
    return end;
}

bool Document::HasPairAnalyzer() const { return pairs != nullptr; }
bool Document::HasFoldAnalyzer() const { return folder != nullptr; }
bool Document::HasOutlineAnalyzer() const { return outliner != nullptr; }
bool Document::HasCompleteAnalyzer() const { return completer != nullptr; }

// Without an analyzer the result is reset, so a reused object does not keep an earlier answer.
void Document::FindPair(int64_t position, PairQueryResult& result) const
{
    if (pairs)
        pairs->findPair(position, result);
    else
        result = PairQueryResult();
}

PairBoundary Document::PairAt(int64_t position) const
{
    if (!pairs)
        return {};
    std::lock_guard<SpinLock> guard(pairs->lock);
    const TokenLayer& tokens = pairs->tokens;
    const int run = int(tokens.runs.runFromPosition(position));
    const uint32_t word = tokens.wordOfRun(run);
    if (!isPairBoundary(word))
        return {};
    return {tokens.runs.runStart(run), tokens.runs.runEnd(run), word};
}

// The search starts at the neighbouring run, so the token at the position itself is never the
// answer. The signed index lets a backward search reach -1 and end there.
PairBoundary Document::NextPair(int64_t position, bool forward) const
{
    if (!pairs)
        return {};
    std::lock_guard<SpinLock> guard(pairs->lock);
    const TokenLayer& tokens = pairs->tokens;
    const int step = forward ? 1 : -1;
    for (int run = int(tokens.runs.runFromPosition(position)) + step; run >= 0 && run < tokens.runs.runs();
         run += step) {
        const uint32_t word = tokens.wordOfRun(run);
        if (isPairBoundary(word))
            return {tokens.runs.runStart(run), tokens.runs.runEnd(run), word};
    }
    return {};
}

// Returns the word along with the flag even when it is no boundary, so the caller can still
// inspect it.
PairState Document::PairStateAt(int64_t position) const
{
    if (!pairs)
        return {};
    std::lock_guard<SpinLock> guard(pairs->lock);
    const TokenLayer& tokens = pairs->tokens;
    const int run = int(tokens.runs.runFromPosition(position));
    uint32_t word = tokens.wordOfRun(run);
    // At the end of a boundary token the state is still that token's.
    if (run > 0 && !isStateBoundary(word) && tokens.runs.runEnd(run - 1) == position)
        word = tokens.wordOfRun(run - 1);
    // For a boundary token from 10 to 11, position 11 already lies in the next run; the step above
    // goes back to the token unless that next run is a boundary itself.
    return {isStateBoundary(word), word};
}

// Position -1 asks only whether the document has an indent analyzer. Any other position is judged
// by the styles as they stand, without waiting for the lexer.
bool Document::HasIndentRules(int64_t position)
{
    if (!indenter)
        return false;
    if (position == -1)
        return true;
    const Language* there = LanguageAt(position, 0);
    return there && there->indent;
}

// The host must have reached the position before the indent analyzer is asked whether it wants a
// re-indent there; a wait that runs out leaves the line alone.
bool Document::AutoIndentAt(int64_t position)
{
    if (!indenter || !WaitForHost(position, 100) || !indenter->wantsAutoIndent(position))
        return false;
    const int64_t line = LineFromPosition(position);
    return AutoIndentLines(line, line, 200);
}

bool Document::AutoIndentLines(int64_t firstLine, int64_t lastLine, int32_t rounds)
{
    if (!indenter)
        return false;
    if (firstLine > lastLine)
        std::swap(firstLine, lastLine);
    // Waiting up to the start of the following line covers the last line in full. The check for
    // lines to change comes before the undo group, so a range that is already well indented opens
    // none.
    if (!WaitForIndent(LineStart(lastLine + 1), rounds) || !indenter->findLinesToChange(firstLine, lastLine))
        return false;
    UndoGroupGuard group(*this, "Auto Format");
    {
        // The snippet's fields follow the re-indented text instead of ending the snippet.
        SnippetFollowScope follow(snippet.get());
        indenter->reindentLines(firstLine, lastLine);
    }
    group.close();
    return true;
}

// Answers 0 without an indent analyzer or when the wait runs out, which looks the same as a line
// with no indentation.
int32_t Document::IndentOfLine(int64_t line)
{
    if (!indenter || !WaitForIndent(LineStart(line), 200))
        return 0;
    // The host's level is read before the indent analyzer's lock is taken: the two locks are
    // never held together.
    int level = 0;
    if (host)
        level = host->styleRunAt(LineStart(line)).style & LanguageHost::LevelMask;
    std::lock_guard<SpinLock> guard(indenter->lock);
    return indenter->indentationOf(line, tabSize, indentSize, level);
}

bool Document::LineEndsWithContinuation(int64_t line)
{
    if (line < 0)
        return false;
    const int64_t end = LineEnd(line);
    const Language* there = LanguageAt(end, 0);
    const char continuation = there ? there->lineContinuation : 0;
    // The end > 0 test keeps an empty first line from reading position -1. The character is that
    // of the language at the line's end, so embedded text follows its own rule.
    return continuation != 0 && end > 0 && CharAt(end - 1) == continuation;
}

void Document::FoldRangeAt(int64_t position, FoldBlockInfo& info, int32_t option) const
{
    if (folder)
        folder->foldRangeAt(position, info, option);
    else
        info = FoldBlockInfo();
}

void Document::FoldRangesBetween(int64_t start, int64_t end, int32_t option, std::vector<FoldRange>& ranges) const
{
    if (folder)
        folder->foldRangesBetween(start, end, option, ranges);
    else
        ranges.clear();
}

std::shared_ptr<QAbstractItemModel> Document::OutlineModel()
{
    if (!outliner)
        return nullptr;
    std::lock_guard<SpinLock> guard(outliner->lock);
    // A model left in pendingModel replaces the current one only when somebody asks for it. The
    // exchange and the notice to the analyzer happen under one hold of the lock; later calls
    // return the same model until another is pending.
    if (outliner->pendingModel) {
        outliner->currentModel = std::move(outliner->pendingModel);
        outliner->pendingModel.reset();
        outliner->modelAdopted();
    }
    return outliner->currentModel;
}

void Document::OutlineItemRange(int32_t id, int64_t& start, int64_t& end) const
{
    // Both bounds are -1 when there is no analyzer or no such item; the second reset discards
    // anything itemRange wrote before it failed.
    start = end = -1;
    if (outliner && !outliner->itemRange(id, start, end))
        start = end = -1;
}

int64_t Document::OutlineItemStart(int32_t id) const
{
    int64_t start = -1;
    int64_t end = -1;
    OutlineItemRange(id, start, end);
    // Only an existing outline analyzer can give a start of 0 or more, which is why outliner is
    // used below without another test.
    if (start < 0)
        return start;
    // Each step is at least one byte, so the loop always advances. A last character longer than
    // one byte can carry start past the end, hence the clamp after it.
    while (start < end && IsBlankAt(start))
        start += std::max<int64_t>(LenChar(start), 1);
    start = std::min(start, end);
    // An item whose tokens carry a name part starts at the name.
    std::lock_guard<SpinLock> guard(outliner->lock);
    const TokenLayer& tokens = outliner->tokens;
    // Walks the item's runs up to its end and gives up at the first run of another kind. If an
    // item spans 10 to 30 and its name part starts at 18, the answer is 18.
    for (int run = int(tokens.runs.runFromPosition(start)); run < tokens.runs.runs() && tokens.runs.runStart(run) < end;
         ++run) {
        const uint32_t word = tokens.wordOfRun(run);
        if (((word >> OutlineAnalyzer::KindShift) & OutlineAnalyzer::FieldMask) != OutlineAnalyzer::ItemKind)
            break;
        if (((word >> OutlineAnalyzer::SubKindShift) & OutlineAnalyzer::FieldMask) == OutlineAnalyzer::NameSubKind)
            return tokens.runs.runStart(run);
    }
    return start;
}

int32_t Document::OutlineItemAt(int64_t position) const
{
    if (!outliner)
        return 0;
    std::lock_guard<SpinLock> guard(outliner->lock);
    // Entries with id 0 are skipped backwards until one has an id, so the nearest earlier entry
    // with an id answers. A negative index skips the loop and gives 0.
    for (int index = outliner->itemIndexAt(position); index >= 0; --index)
        if (const int32_t id = outliner->itemId(index))
            return id;
    return 0;
}

// Null means that the language has no completion analyzer, or that the analyzer itself returned
// null.
std::shared_ptr<CompletionList> Document::CompletionsAt(int64_t position)
{
    return completer ? completer->completeAt(position) : nullptr;
}

bool Document::CompletionAllowed(int64_t start, int64_t end) const
{
    return completer && completer->allowsRange(start, end);
}
