// Find, Replace Text and Replace All over the document or the search scope, with a literal
// pattern through the document's byte kernels or a regular expression through its matcher.
#include "editor/Editor.h"

#include "document/Document.h"
#include "document/UndoGroupGuard.h"
#include "editor/CaretMover.h"
#include "editor/CaretWord.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/SearchScope.h"
#include "regex/BlockRegexSearch.h"
#include "regex/Grep.h"
#include "regex/MatchSubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternMatcher.h"
#include "regex/ReplacementTemplate.h"
#include "view/ScrollState.h"

#include <QTextCodec>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The search actions; 0 is Find Previous.
constexpr uint8_t FindNext = 1;
constexpr uint8_t FindAll = 2;
constexpr uint8_t Replace = 3;
constexpr uint8_t ReplaceEvery = 4;

// Matches of a find all passed to the selection at a time.
constexpr int64_t FindAllBatch = 4096;

// The longest search text taken from the selection.
constexpr int64_t SearchTextLimit = 0x100000;

QByteArray documentText(int64_t begin, int64_t length, void* userData)
{
    const std::string bytes = static_cast<Document*>(userData)->GetTextRange(begin, begin + length);
    return QByteArray(bytes.data(), int(bytes.size()));
}

} // namespace

struct Editor::FindRun
{
    Grep* request = nullptr;
    bool forward = true;
    bool useRegex = false;
    OnigRegexHandle regex;
    std::shared_ptr<const BlockRegexSearch> blocks; // regular expressions, when built
    AsisPatternHandle literal;
    std::vector<SelectionRange> ranges;
    bool defaultRange = true;
    int64_t matchStart = -1;
    int64_t matchEnd = -1;
    // No edit since the run's last search: the block search keeps what it learned of the text.
    bool textUnchanged = false;
};

void Editor::SetSearchScope(bool inSelection)
{
    if (inSelection) {
        if (!m_searchScope)
            m_searchScope = std::make_unique<SearchScope>();
        if (!m_searchScope->ranges.empty() || m_selection->IsEmpty(false))
            return;
        std::vector<SelectionRange> ranges;
        m_selection->CopyRanges(ranges);
        m_selection->NormaliseRanges(ranges, true);
        m_searchScope->ranges = std::move(ranges);
        Redraw();
    } else if (m_searchScope && !m_searchScope->ranges.empty()) {
        m_searchScope->ranges.clear();
        Redraw();
    }
}

// Searches [from, to) forwards or (to, from] backwards (to < from); false without a match or
// when the search stopped with an error, which is then the editor's search error.
bool Editor::SearchRange(FindRun& run, int64_t from, int64_t to, int64_t& start, int64_t& end)
{
    if (!run.useRegex) {
        if (from > to)
            return false;
        start = m_document->SearchBytes(from, to, run.literal);
        if (start < 0)
            return false;
        end = start + run.literal->length();
        return true;
    }
    const int64_t textEnd = run.forward ? to : from;
    const int64_t found = run.blocks
        ? m_document->SearchRegexInBlocks(textEnd, from, to, run.blocks, run.textUnchanged)
        : m_document->SearchRegex(textEnd, from, to, run.regex);
    run.textUnchanged = true;
    if (found < 0) {
        const std::string error = matchErrorText(found);
        if (!error.empty())
            m_searchError = error;
        return false;
    }
    start = m_document->RegexMatchStart();
    end = m_document->RegexMatchEnd();
    if (start < 0) {
        start = found;
        end = found;
    }
    return true;
}

// The block search of the request's own compiled expression: searching the same program, it
// gives the callback matcher's answers and groups in every encoding, and runs PCRE2 where the
// program (with its case, word and syntax options) has an exact form. Null when not allowed.
std::shared_ptr<const BlockRegexSearch> Editor::BlockSearchFor(const std::shared_ptr<const PatternProgram>& regex)
{
    if (!m_blockSearchAllowed || !regex) {
        m_blockSearch.reset();
        return nullptr;
    }
    if (!m_blockSearch || m_blockSearch->program() != regex)
        m_blockSearch = BlockRegexSearch::forProgram(regex);
    return m_blockSearch;
}

bool Editor::LastFindUsedPcre2() const { return m_blockSearch && m_blockSearch->hasPcre2(); }

bool Editor::PrepareFindRun(FindRun& run, Grep* request, bool forward, bool alwaysRegex)
{
    m_searchError.clear();
    run.request = request;
    run.forward = forward;
    QTextCodec* codec = m_document->Codec();
    run.useRegex = alwaysRegex || request->needsRegex(codec);
    if (run.useRegex) {
        run.regex = request->regex(codec);
        if (!run.regex)
            return false;
        run.blocks = BlockSearchFor(run.regex);
    } else {
        run.literal = request->asisPattern(codec);
        if (!run.literal || run.literal->length() <= 0)
            return false;
    }
    run.ranges.assign(1, SelectionRange(0, m_document->Length()));
    run.defaultRange = true;
    const bool inSelection = request->options & Grep::InSelection;
    SetSearchScope(inSelection);
    if (inSelection && m_searchScope && !m_searchScope->ranges.empty()) {
        run.ranges = m_searchScope->ranges;
        run.defaultRange = false;
    }
    return true;
}

// The replacement for the match just found: the template's bytes, or the template expanded
// with the match's groups when it refers to any.
QByteArray Editor::ReplacementFor(FindRun& run)
{
    QTextCodec* codec = m_document->Codec();
    const ReplacementTemplate* replacement =
        run.request->replacementTemplate(codec, run.useRegex ? run.regex.get() : nullptr);
    if (!replacement)
        return run.request->replacementBytes(codec);
    if (replacement->references.isEmpty() || !run.useRegex)
        return replacement->bytes;
    return Grep::expandReplacement(replacement, run.regex.get(), threadOnigRegion(), documentText, m_document);
}

int32_t Editor::ReplaceAll(Grep* request)
{
    if (!request)
        return 0;
    FindRun run;
    if (!PrepareFindRun(run, request, true, false))
        return 0;
    const uint8_t action = request->action;
    if (action == ReplaceEvery) {
        m_document->ClearHighlightLayers();
        SetScannerPattern(2, nullptr, -1);
    }

    // Opened at the first match and kept to the end; closed in reverse order.
    std::optional<ScrollUpdateGuard> scrollGuard;
    std::optional<UndoGroupGuard> undoGuard;
    std::optional<EditorUpdateGuard> updateGuard;
    QByteArray replacement;
    bool expands = false; // the replacement refers to groups of each match
    int32_t count = 0;
    int64_t shift = 0; // how far the replacements moved the ranges still to search
    // Find all: the matches after the first, added to the selection a batch at a time. Runs of
    // them come from the block search in bulk, without a search call each.
    std::unique_ptr<std::pair<int64_t, int64_t>[]> laterMatches;
    MatchSpans batch;
    if (action == FindAll) {
        laterMatches = std::make_unique<std::pair<int64_t, int64_t>[]>(size_t(FindAllBatch));
        batch.spans = laterMatches.get();
        batch.capacity = FindAllBatch;
    }
    const bool inBulk = action == FindAll && run.blocks && run.blocks->collectsMatches();
    auto addBatch = [&] {
        m_selection->AddSelections(batch.spans, size_t(batch.count), SelectionRange::Selecting);
        batch.count = 0;
    };
    for (const SelectionRange& range : run.ranges) {
        int64_t position = range.Start().position + shift;
        int64_t end = range.End().position + shift;
        while (position <= end) {
            if (inBulk && count > 0) {
                if (batch.count == batch.capacity)
                    addBatch();
                const int64_t before = batch.count;
                m_document->CollectRegexMatchesInBlocks(end, position, end, run.blocks, run.textUnchanged, batch);
                run.textUnchanged = true;
                if (batch.count > before) {
                    if (!updateGuard)
                        updateGuard.emplace(this, 0);
                    const int32_t found = int32_t(batch.count - before);
                    count += found;
                    request->count += found;
                    // Bulk matches are never empty.
                    position = batch.spans[batch.count - 1].second;
                    continue;
                }
            }
            int64_t matchStart = -1;
            int64_t matchEnd = -1;
            if (!SearchRange(run, position, end, matchStart, matchEnd))
                break;
            if (action == ReplaceEvery) {
                if (!undoGuard) {
                    // Refused before anything is counted: the read-only notice goes out once and
                    // its handler may make the document writable.
                    m_document->TryModifyReadOnly();
                    if (m_document->IsReadOnly())
                        return 0;
                    scrollGuard.emplace(*m_scrollState, 2);
                    undoGuard.emplace(*m_document, "Replace All", UndoGroupGuard::ReplaceText);
                    updateGuard.emplace(this, EditorUpdateGuard::Normalise);
                    const ReplacementTemplate* replacementTemplate = run.request->replacementTemplate(
                        m_document->Codec(), run.useRegex ? run.regex.get() : nullptr);
                    expands = run.useRegex && replacementTemplate && !replacementTemplate->references.isEmpty();
                    if (!expands)
                        replacement = ReplacementFor(run);
                }
                const QByteArray text = expands ? ReplacementFor(run) : replacement;
                const int64_t matchLength = matchEnd - matchStart;
                run.textUnchanged = false;
                if (!m_document->ReplaceRange(matchStart, text.size(), text.constData(), matchLength))
                    break;
                const int64_t delta = int64_t(text.size()) - matchLength;
                end += delta;
                shift += delta;
                position = matchStart + text.size();
                ++count;
                ++request->count;
                if (matchLength == 0) {
                    if (position >= end)
                        break;
                    position = m_document->MoveByCharacters(position, 1);
                } else if (position >= end) {
                    break;
                }
                continue;
            }
            ++count;
            ++request->count;
            if (action == FindAll) {
                if (count == 1) {
                    SetSelection(SelectionPosition(matchStart), SelectionPosition(matchEnd), 1);
                } else {
                    if (!updateGuard)
                        updateGuard.emplace(this, 0);
                    if (batch.count == batch.capacity)
                        addBatch();
                    batch.spans[batch.count++] = {matchStart, matchEnd};
                }
            }
            position = matchEnd;
            if (matchEnd == matchStart) {
                if (position >= end)
                    break;
                position = m_document->MoveByCharacters(position, 1);
            }
        }
    }
    addBatch();
    if (action == FindAll && count > 0)
        EnsureCaretVisible();
    updateGuard.reset();
    undoGuard.reset();
    scrollGuard.reset();
    return count;
}

int64_t Editor::FindInScope(int64_t from, bool wrapped)
{
    if (!m_findRun)
        return -1;
    FindRun& run = *m_findRun;
    const bool incremental = run.request->options & Grep::Incremental;
    const bool checkSelection = !wrapped && !incremental && m_document->Length() > 0;
    const SelectionRange main = m_selection->Main();
    const int64_t selectionStart = main.Start().position;
    const int64_t selectionEnd = main.End().position;
    const int count = int(run.ranges.size());
    for (int i = 0; i < count; ++i) {
        const SelectionRange& range = run.ranges[size_t(run.forward ? i : count - 1 - i)];
        const int64_t rangeStart = range.Start().position;
        const int64_t rangeEnd = range.End().position;
        int64_t searchFrom;
        if (run.forward) {
            if (rangeEnd < from)
                continue;
            searchFrom = std::max(from, rangeStart);
        } else {
            if (rangeStart > from)
                continue;
            searchFrom = std::min(from, rangeEnd);
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            int64_t start = -1;
            int64_t end = -1;
            if (!SearchRange(run, searchFrom, run.forward ? rangeEnd : rangeStart, start, end))
                break;
            if (checkSelection) {
                const bool beyond = run.forward ? (start > selectionStart || end > selectionEnd)
                                                : (start < selectionStart || end < selectionEnd);
                if (!beyond) {
                    if (run.forward) {
                        searchFrom = m_document->MoveByCharacters(end, 1);
                        if (searchFrom > rangeEnd || end >= m_document->Length())
                            break;
                    } else {
                        searchFrom = m_document->MoveByCharacters(end, -1);
                        if (end <= 0 || searchFrom < rangeStart)
                            break;
                    }
                    continue;
                }
            }
            ++run.request->count;
            // An incremental search keeps where it began across its own selection changes, which
            // otherwise forget it; moving the caret afterwards still does.
            const bool keepCurrent = incremental && m_searchScope;
            const SelectionRange began = keepCurrent ? m_searchScope->current : SelectionRange();
            SetSelection(SelectionPosition(start), SelectionPosition(end), 1);
            if (keepCurrent) {
                if (!m_searchScope)
                    m_searchScope = std::make_unique<SearchScope>();
                m_searchScope->current = began;
            }
            EnsureCaretVisible();
            return start;
        }
    }
    return -1;
}

int64_t Editor::ReplaceText(Grep* request)
{
    if (!request)
        return -1;
    const uint8_t action = request->action;
    const bool forward = action == FindNext || action == Replace;
    FindRun run;
    std::optional<UndoGroupGuard> undoGuard;
    if (action == Replace)
        undoGuard.emplace(*m_document, "Replace Text", UndoGroupGuard::ReplaceText);
    if (!PrepareFindRun(run, request, forward, !forward))
        return -1;

    if (action == Replace) {
        const SelectionRange main = m_selection->Main();
        const int64_t start = main.Start().position;
        const int64_t end = main.End().position;
        auto holder = std::find_if(run.ranges.begin(), run.ranges.end(), [&](const SelectionRange& range) {
            return range.Start().position <= start && end <= range.End().position;
        });
        // The selection must be exactly one match of the expression, anchored at its start.
        const OnigRegexHandle anchored = run.useRegex ? run.regex : request->regex(m_document->Codec());
        if (holder != run.ranges.end() && anchored
            && m_document->MatchRegexAt(start, m_document->Length(), anchored) == end - start) {
            m_document->TryModifyReadOnly();
            if (m_document->IsReadOnly())
                return -1;
            FindRun expandRun = run;
            expandRun.regex = anchored;
            expandRun.useRegex = true;
            const QByteArray text = ReplacementFor(expandRun);
            if (!m_document->ReplaceRange(start, text.size(), text.constData(), end - start))
                return -1;
            // The search ranges follow the replacement: the one holding it grows or shrinks,
            // the later ones move.
            const int64_t delta = int64_t(text.size()) - (end - start);
            for (auto range = holder; range != run.ranges.end(); ++range) {
                const int64_t rangeStart = range->Start().position + (range == holder ? 0 : delta);
                *range = SelectionRange(rangeStart, range->End().position + delta);
            }
            SetEmptySelection(SelectionPosition(forward ? start + text.size() : start));
        }
    }

    int64_t from;
    if (request->options & Grep::Incremental) {
        if (!m_searchScope)
            m_searchScope = std::make_unique<SearchScope>();
        SelectionRange& current = m_searchScope->current;
        if (!current.caret.IsValid() || !current.anchor.IsValid()) {
            current = m_selection->Main();
            // The find text is taken from the word at a bare caret, so the search starts at
            // that word's start: the word itself is the first match, not the next one.
            int64_t wordStart = 0;
            int64_t wordEnd = 0;
            if (current.Empty() && current.caret.virtualSpace == 0
                && caretWordAt(*m_document, current.caret.position, CaretWordReach, wordStart, wordEnd))
                current = SelectionRange(wordStart);
        }
        from = current.Start().position;
    } else {
        from = forward ? m_selection->Main().End().position : m_selection->Main().Start().position;
    }
    m_findRun = &run;
    int64_t found = FindInScope(from, false);
    if (found < 0 && m_searchError.empty() && (request->options & Grep::Wrap)) {
        request->state |= Grep::Wrapped;
        found = FindInScope(forward ? 0 : m_document->Length(), true);
    }
    m_findRun = nullptr;
    return found;
}

std::string Editor::SearchTextFromSelection()
{
    const SelectionRange main = m_selection->Main();
    int64_t start = main.Start().position;
    int64_t end = main.End().position;
    if (start == end) {
        if (m_viewMode == ViewMode::Terminal)
            start = end = m_terminalCaret.position;
        // The word the caret-word highlight shows, also when the caret stands right after it
        // ("dog|." takes "dog").
        int64_t caretStart = 0;
        int64_t caretEnd = 0;
        if (main.caret.virtualSpace == 0 && caretWordAt(*m_document, start, CaretWordReach, caretStart, caretEnd))
            return m_document->GetTextRange(caretStart, std::min(caretEnd, caretStart + SearchTextLimit));
        const SelectionRange word = caretMover().RangeForUnit(CaretMover::SelectWord, SelectionRange(start));
        const int64_t wordStart = word.Start().position;
        const int64_t wordEnd = word.End().position;
        const char first = m_document->CharAt(wordStart);
        if (wordStart == wordEnd || first == ' ' || first == '\t' || first == '\r' || first == '\n')
            return std::string();
        // A run of punctuation ("#" before "include") is no word to search for: a find text
        // taken from it would match nearly every line.
        bool hasWordChar = false;
        for (int64_t at = wordStart; at < wordEnd && !hasWordChar;) {
            hasWordChar = m_document->IsWordCharAt(at);
            const int64_t next = m_document->MoveByCharacters(at, 1);
            at = next > at ? next : wordEnd;
        }
        if (!hasWordChar)
            return std::string();
        start = wordStart;
        end = wordEnd;
    } else {
        end = std::min(end, m_document->LineEnd(m_document->LineFromPosition(start)));
    }
    if (end - start > SearchTextLimit)
        end = m_document->MovePositionOutsideChar(start + SearchTextLimit, 1, false);
    return m_document->GetTextRange(start, end);
}

void Editor::ResetIncrementalSearch()
{
    if (!m_searchScope)
        return;
    const SelectionRange current = m_searchScope->current;
    if (!current.caret.IsValid() || !current.anchor.IsValid())
        return;
    SetSelection(current.anchor, current.caret, current.RangeType());
    EnsureCaretVisible();
}
