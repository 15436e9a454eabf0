#include "document/MarkScanner.h"

#include "document/Document.h"
#include "document/DocumentBlocks.h"
#include "document/DocumentCharset.h"
#include "document/DocumentEvents.h"
#include "document/DocumentReaders.h"
#include "document/RunStyles.h"
#include "document/SkipRunStyles.h"
#include "document/TaskSlot.h"
#include "regex/BlockRegexSearch.h"
#include "regex/OnigCompile.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternSearch.h"

#include <algorithm>

namespace {

uint8_t stateOf(uint8_t value) { return value & MarkScanner::StateMask; }
bool isMatch(uint8_t value) { return stateOf(value) == MarkScanner::Match; }

// Block searches kept for reuse per scanner: the caret word going back and forth between a few
// words finds their PCRE2 forms compiled.
constexpr size_t RecentBlockSearches = 8;

} // namespace

MarkScanner::MarkScanner(Document& document_, TaskSlot& slot_, int index_)
    : document(document_), slot(slot_), index(index_)
{
    subject.readByte = readDocumentByte;
    subject.userData = &subject.reader;
    subject.reader.document = &document;
    subject.useRegion = true;
    subject.cancel = &slot.cancel; // a cancelled scan leaves even a runaway match at once
}

MarkScanner::~MarkScanner() = default;

// ---- Patterns and priority ----

void MarkScanner::AddPattern(const OnigRegexHandle& pattern, int32_t contextLines)
{
    if (!pattern) {
        PostCompletion();
        return;
    }
    const int64_t length = document.Length();
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        Pattern entry;
        entry.regex = pattern;
        entry.value = uint8_t(Match | (patternCounter & IdMask));
        patternCounter = patternCounter == 255 ? 1 : uint8_t(patternCounter + 1);
        // A literal text cannot reach back over a line end to a change.
        entry.contextLines = pattern->syntax == &literalSyntax ? 0 : contextLines;
        patterns.push_back(entry);
        if (!marks) {
            marks = std::make_unique<Uint8SkipRunStyles>(length, NotScanned);
        } else {
            // Look for the new pattern wherever nothing matched; existing matches stay.
            for (int run = marks->Runs() - 1; run >= 0; --run)
                if (marks->ValueOfRun(run) == NoMatch)
                    marks->SetValueOfRun(run, NotScanned);
        }
        unscannedEnd = length;
        progress.store(0);
        RecomputeContext();
    }
    document.PostHighlightChanged(0, length);
}

void MarkScanner::AddBlockPattern(const std::shared_ptr<const BlockRegexSearch>& search, int32_t contextLines)
{
    AddPattern(search ? search->program() : OnigRegexHandle(), contextLines);
    if (!search || !search->program())
        return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    patterns.back().blocks = search;
}

void MarkScanner::ClearPatterns()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        patterns.clear();
        marks.reset();
        unscannedEnd = 0;
        pendingStart = pendingEnd = 0;
        progress.store(0);
        RecomputeContext();
    }
    document.PostHighlightChanged(0, document.Length());
}

bool MarkScanner::HasPatterns() const
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return !patterns.empty();
}

bool MarkScanner::HasPattern(const OnigRegexHandle& pattern) const
{
    if (!pattern)
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    return std::any_of(patterns.begin(), patterns.end(), [&](const Pattern& entry) {
        return sameOnigRegex(entry.regex.get(), pattern.get(), false);
    });
}

// ---- Block search ----

void MarkScanner::AddPatternSearchedInBlocks(const OnigRegexHandle& pattern, int32_t contextLines)
{
    AddPattern(pattern, contextLines);
    if (!pattern)
        return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    patterns.back().blocksWanted = true;
}

void MarkScanner::PrepareBlockSearches()
{
    if (document.Length() - progress.load() < BlockSearchWorth)
        return;
    // The patterns change only while the scan is not running, so this thread reads them
    // without the lock and compiles without holding up the painting; it writes under the lock.
    for (size_t i = 0; i < patterns.size(); ++i) {
        if (!patterns[i].blocksWanted)
            continue;
        std::shared_ptr<const BlockRegexSearch> search = BlockSearchFor(patterns[i].regex);
        std::lock_guard<std::recursive_mutex> guard(lock);
        patterns[i].blocksWanted = false;
        patterns[i].blocks = std::move(search);
    }
}

std::shared_ptr<const BlockRegexSearch> MarkScanner::BlockSearchFor(const OnigRegexHandle& pattern)
{
    // The block search reads the stored bytes and matches with the subject's search options;
    // a subject that reads anything else (masked or cut text) keeps the callback search, as
    // do the line options PCRE2 does not see.
    const bool readsStoredText = subject.readByte == readDocumentByte
        && (subject.searchOptions & (RegexOption::NotBeginOfLine | RegexOption::NotEndOfLine)) == 0;
    if (!pattern || !readsStoredText)
        return nullptr;
    std::shared_ptr<const BlockRegexSearch> search;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        const auto same = std::find_if(recentBlockSearches.begin(), recentBlockSearches.end(), [&](const auto& recent) {
            return sameOnigRegex(recent->program().get(), pattern.get(), false);
        });
        if (same != recentBlockSearches.end()) {
            search = *same;
            recentBlockSearches.erase(same);
        }
    }
    if (!search)
        search = BlockRegexSearch::forProgram(pattern);
    if (!search)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(lock);
    recentBlockSearches.insert(recentBlockSearches.begin(), search);
    if (recentBlockSearches.size() > RecentBlockSearches)
        recentBlockSearches.pop_back();
    return search->hasPcre2() ? search : nullptr;
}

bool MarkScanner::SearchesBlocks() const
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return !patterns.empty()
        && std::all_of(patterns.begin(), patterns.end(), [](const Pattern& entry) { return entry.blocks != nullptr; });
}

void MarkScanner::SetPriorityRange(int64_t start, int64_t end)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    priorityStart = start;
    priorityEnd = end;
    priorityProgress.store(PriorityHead());
}

int64_t MarkScanner::PriorityHead() const
{
    // Scans start at character heads only.
    if (priorityStart <= 0 || priorityStart >= document.Length())
        return std::max<int64_t>(priorityStart, 0);
    return document.charset->CharHead(priorityStart, false);
}

std::pair<int64_t, int64_t> MarkScanner::PriorityRange() const
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return {priorityStart, priorityEnd};
}

void MarkScanner::RecomputeContext()
{
    context = patterns.empty() ? -1 : 0;
    for (const Pattern& entry : patterns) {
        if (entry.contextLines < 0) {
            context = -1;
            break;
        }
        context = std::max(context, entry.contextLines);
    }
}

// ---- Queries of the painter and the editor ----

std::pair<int64_t, int64_t> MarkScanner::MatchStatistics(int64_t position, int64_t positionEnd,
                                                         const std::vector<Range>& selection) const
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!marks || progress.load() < document.Length())
        return {-1, -1};
    const Uint8SkipRunStyles& runs = *marks;
    const auto counted = [&](int run) {
        if (!isMatch(runs.ValueOfRun(run)))
            return false;
        if (selection.empty())
            return true;
        const int64_t start = runs.RunStart(run);
        const int64_t end = runs.RunEnd(run);
        return std::any_of(selection.begin(), selection.end(), [&](const Range& range) {
            return start >= std::min(range.first, range.second) && end <= std::max(range.first, range.second);
        });
    };
    int64_t matchIndex = -1;
    int holding = -1;
    if (position != -1 && positionEnd != -1) {
        const int run = int(runs.RunFromPosition(position));
        if (counted(run) && runs.RunEnd(run) >= positionEnd) {
            holding = run;
            matchIndex = 0;
        }
    }
    int64_t count = 0;
    for (int run = runs.Runs() - 1; run >= 0; --run) {
        if (!counted(run))
            continue;
        ++count;
        if (matchIndex >= 0 && run <= holding)
            ++matchIndex;
    }
    return {matchIndex, count};
}

int64_t MarkScanner::NextMatchStart(int64_t position) const
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!marks)
        return -1;
    const int runs = marks->Runs();
    for (int run = int(marks->RunFromPosition(position)); run < runs; ++run)
        if (isMatch(marks->ValueOfRun(run)))
            return marks->RunStart(run);
    return -1;
}

void MarkScanner::CopyMarks(int64_t start, int64_t end, Uint8RunStyles& target) const
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    target.DeleteAll(document.Length());
    if (!marks)
        return;
    const int last = int(marks->RunFromPosition(end));
    for (int run = int(marks->RunFromPosition(start)); run <= last; ++run) {
        const int64_t runStart = marks->RunStart(run);
        target.FillRange(runStart, marks->ValueOfRun(run), marks->RunEnd(run) - runStart);
    }
}

// ---- Following the text ----

void MarkScanner::LowerProgress(int64_t position)
{
    int64_t current = progress.load();
    while (position < current && !progress.compare_exchange_weak(current, position)) {
    }
}

void MarkScanner::Shift(int64_t position, int64_t delta)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!marks || delta == 0)
        return;
    marks->InsertOrDeleteSpace(position, delta);
    // Keep the bounds pointing at the same text.
    const auto follow = [&](int64_t bound) { return bound > position ? std::max(position, bound + delta) : bound; };
    unscannedEnd = follow(unscannedEnd);
    progress.store(std::min(follow(progress.load()), marks->Length()));
}

void MarkScanner::RescanRange(int64_t start, int64_t end)
{
    // The GUI thread reads the marks under the lock at any time: hold it for the whole rewrite.
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!marks)
        return;
    if (context < 0) {
        LowerProgress(0);
        return;
    }
    const int64_t length = marks->Length();
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, start, length);
    if (context > 0)
        start = document.LineStart(std::max<int64_t>(0, document.LineFromPosition(start) - context));
    // A match that reaches into the range is looked for again as a whole, so that no piece of
    // a stale match stays behind at either edge.
    if (start < length) {
        const int run = int(marks->RunFromPosition(start));
        if (isMatch(marks->ValueOfRun(run)))
            start = marks->RunStart(run);
    }
    if (end > start) {
        const int run = int(marks->RunFromPosition(end - 1));
        if (isMatch(marks->ValueOfRun(run)))
            end = marks->RunEnd(run);
        marks->FillRange(start, NotScanned, end - start);
        unscannedEnd = std::max(unscannedEnd, end);
        NoteChanged(start, end);
    }
    LowerProgress(start);
}

// ---- Writing marks and announcing them ----

bool MarkScanner::InPlace(int64_t start, int64_t end, uint8_t value, bool exactEnd) const
{
    const int run = int(marks->RunFromPosition(start));
    const uint8_t current = marks->ValueOfRun(run);
    if ((current & (StateMask | IdMask)) != (value & (StateMask | IdMask)))
        return false;
    const int64_t runStart = marks->RunStart(run);
    const int64_t runEnd = marks->RunEnd(run);
    if (stateOf(value) == NoMatch)
        return runStart <= start && (exactEnd ? runEnd == end : runEnd >= end);
    return runStart == start && runEnd == end;
}

MarkScanner::Write MarkScanner::MarkRange(int64_t start, int64_t length, int64_t limit, uint8_t value, bool exactEnd)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!marks || length <= 0)
        return Write::Done;
    Uint8SkipRunStyles& runs = *marks;
    // Past the stretch being rescanned, marks found already in place end the rescan.
    if (start + length > limit && InPlace(start, start + length, value, exactEnd)) {
        return Write::InPlace;
    }
    if (isMatch(value)) {
        // A match must differ from an adjacent match of the same pattern, or the two would
        // merge into one run: pick a generation that neither neighbour has.
        const int64_t end = start + length;
        const bool hasBefore = start > 0;
        const bool hasAfter = end < runs.Length();
        const uint8_t before = hasBefore ? runs.ValueAt(start - 1) : 0;
        const uint8_t after = hasAfter ? runs.ValueAt(end) : 0;
        uint8_t candidate = value;
        for (int attempt = 0; attempt < 4; ++attempt) {
            candidate = uint8_t((value & (StateMask | IdMask)) | (generationCounter << GenerationShift));
            if ((!hasBefore || candidate != before) && (!hasAfter || candidate != after))
                break;
            generationCounter = uint8_t((generationCounter + 1) & 3);
        }
        value = candidate;
    }
    runs.FillRange(start, value, length);
    NoteChanged(start, start + length);
    return Write::Done;
}

void MarkScanner::NoteChanged(int64_t start, int64_t end)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const bool pending = pendingEnd > pendingStart;
    if (pending && start >= pendingStart && start <= pendingEnd) {
        // Adjacent changes are announced together, up to a chunk's worth.
        pendingEnd = std::max(pendingEnd, end);
        if (pendingEnd - pendingStart < ChunkSize)
            return;
        start = end = 0;
    }
    PostPending();
    pendingStart = start;
    pendingEnd = end;
}

void MarkScanner::FlushChanged()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    PostPending();
}

void MarkScanner::PostPending()
{
    if (pendingEnd > 0 && pendingEnd > pendingStart)
        document.PostHighlightChanged(pendingStart, pendingEnd);
    pendingStart = pendingEnd = 0;
}

bool MarkScanner::IsCancelled()
{
    if (!slot.cancel.load(std::memory_order_relaxed))
        return false;
    FlushChanged();
    return true;
}

void MarkScanner::PostCompletion()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (marks && progress.load() != document.Length())
            return;
    }
    int type = 0;
    switch (index) {
    case 0:
        type = DocEvent::WordUnderCaretScanned;
        break;
    case 1:
        if (!document.WantsNotification(4096, 0))
            return;
        type = DocEvent::MarksScanned;
        break;
    default:
        type = DocEvent::FindResultsScanned;
        break;
    }
    document.PostToWatchers(std::make_shared<SciHighlightEvent>(type));
}

// ---- Scanning ----

int64_t MarkScanner::NextCharacter(int64_t position) const
{
    return position + std::max(1, document.charset->EncodingCharLength(position));
}

void MarkScanner::ResetSubject()
{
    subject.reader.reset();
    region = threadOnigRegion();
    subject.region = region;
    found.assign(patterns.size(), Found());
}

bool MarkScanner::FindMatch(int64_t from, int64_t range, int64_t& start, int64_t& end, uint8_t& value)
{
    const int64_t length = document.Length();
    bool any = false;
    for (size_t i = 0; i < patterns.size(); ++i) {
        Found& f = found[i];
        // A search from an earlier position stays good until the scan passes what it found.
        const bool valid = f.from >= 0 && f.from <= from && (f.start >= from || (f.start < 0 && f.range >= range));
        if (!valid) {
            DocumentBlocks blocks(document);
            const Pattern& pattern = patterns[i];
            const int64_t at = pattern.blocks ? pattern.blocks->search(subject, blocks, length, from, range, region)
                                              : onigSearch(subject, pattern.regex, length, from, range, region);
            f.from = from;
            f.range = range;
            f.start = at >= 0 ? at : -1; // errors count as no match
            f.end = at >= 0 ? std::max(at, onigRegionEnd(region, 0)) : -1;
        }
        if (f.start < 0)
            continue;
        // Leftmost wins; at the same start, the first pattern, but a match that marks
        // something beats an empty one.
        if (!any || f.start < start || (f.start == start && end <= start && f.end > f.start)) {
            start = f.start;
            end = f.end;
            value = patterns[i].value;
            any = true;
        }
    }
    return any;
}

int64_t MarkScanner::ScanStretch(int64_t p, int64_t limit, int64_t end, std::atomic<int64_t>* progressOf)
{
    const int64_t length = document.Length();
    end = std::min(end, length);
    while (p < end) {
        if (IsCancelled())
            return -1;
        steps.fetch_add(1, std::memory_order_relaxed);
        int64_t chunkEnd = std::min(p + ChunkSize, end);
        if (chunkEnd < end) // the next chunk starts a search: never inside a character
            chunkEnd = std::min(end, document.charset->CharHead(chunkEnd, true));
        int64_t matchStart = 0;
        int64_t matchEnd = 0;
        uint8_t value = 0;
        bool hit = FindMatch(p, chunkEnd, matchStart, matchEnd, value);
        if (IsCancelled()) // a search stopped by the flag has not looked at the whole chunk
            return -1;
        if (hit && matchStart > chunkEnd)
            hit = false; // a result kept from a longer search: nothing in this chunk
        if (!hit) {
            if (MarkRange(p, chunkEnd - p, limit, NoMatch) == Write::InPlace)
                return p;
            p = chunkEnd;
        } else if (matchEnd <= matchStart) {
            // An empty match marks nothing: go on one character after it, not after p, or
            // the same empty match would be found again and again.
            const int64_t next = matchStart >= end ? end : std::min(NextCharacter(matchStart), length);
            if (MarkRange(p, next - p, limit, NoMatch) == Write::InPlace)
                return p;
            p = next;
        } else {
            if (matchStart > p)
                MarkRange(p, matchStart - p, limit, NoMatch, true);
            if (MarkRange(matchStart, matchEnd - matchStart, limit, value) == Write::InPlace)
                return matchStart;
            p = matchEnd;
        }
        if (progressOf)
            progressOf->store(std::min(p, end));
    }
    return p;
}

bool MarkScanner::ScanRange(int64_t start, int64_t end, std::atomic<int64_t>& progressOf, bool full)
{
    if (progress.load() >= end)
        return false;
    int64_t pos = std::max(progressOf.load(), start);
    if (full) {
        if (ScanStretch(pos, INT64_MAX, end, &progressOf) < 0)
            return false;
        FlushChanged();
        return true;
    }
    // Incremental: only the runs not scanned yet, each scanned on until the marks it writes
    // are found already in place.
    while (pos < end) {
        if (IsCancelled())
            return false;
        int64_t runEnd = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            if (pos >= unscannedEnd)
                break;
            const int run = int(marks->RunFromPosition(pos));
            runEnd = marks->RunEnd(run);
            if (stateOf(marks->ValueOfRun(run)) != NotScanned) {
                pos = runEnd;
                progressOf.store(pos);
                continue;
            }
        }
        const int64_t reached = ScanStretch(pos, std::min(runEnd, end), end, &progressOf);
        if (reached < 0)
            return false;
        pos = std::max(reached, std::min(runEnd, end));
        progressOf.store(std::min(pos, end));
    }
    progressOf.store(end);
    FlushChanged();
    return true;
}

bool MarkScanner::Scan()
{
    int64_t start = 0;
    int64_t end = 0;
    bool full = false;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!marks)
            return false;
        start = PriorityHead();
        end = priorityEnd;
        full = context < 0;
    }
    const int64_t length = document.Length();
    if (progress.load() >= length) {
        PostCompletion();
        return false;
    }
    PrepareBlockSearches();
    ResetSubject();
    if (progress.load() < start && start < end)
        ScanRange(start, std::min(end, length), priorityProgress, full);
    if (ScanRange(0, length, progress, full)) {
        std::lock_guard<std::recursive_mutex> guard(lock);
        unscannedEnd = 0;
    }
    PostCompletion();
    return true;
}
