/*
 * Condenses the tokenizer's runs into one style byte per stretch of text, holding a kind, a
 * language index and a continuation mark, and derives a second map with the language index alone.
 * analyze fills styleRuns and records the stretch it restyled, buildLanguageRuns condenses the
 * indices it finds there, and markContinuations walks the resulting language runs over the
 * recorded stretch. They belong in that order, since each later step reads what an earlier one
 * wrote. Both run maps are shared under lock, validEnd is where analyze resumes, and a cancelled
 * step sets interrupted and returns false.
 */
#include "lang/LanguageHost.h"

#include "document/Document.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/TextLineEnds.h"
#include "lang/Language.h"
#include "lang/Lexer.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Lang {

namespace {

// Relaxed order is enough because the flag carries no other data: seeing it late costs some extra
// work and nothing else.
bool isCancelled(const std::atomic<uint8_t>& cancel) { return cancel.load(std::memory_order_relaxed) != 0; }

} // namespace

// Document and language are kept as references and must outlive the host. The tokenizer may be
// null; analyze then treats the text as one token of value 0.
LanguageHost::LanguageHost(Document& owner, const Language& scheme, ::LexerAnalyzer* lexer)
    : ::LanguageHost(owner.Length()), document(owner), language(scheme), tokenizer(lexer)
{
}

LanguageHost::~LanguageHost() = default;

void LanguageHost::Shift(int64_t position, int64_t delta)
{
    {
        std::lock_guard<SpinLock> guard(lock);
        if (languageRunStyles) {
            if (delta > 0)
                languageRunStyles->InsertSpace(position, delta, 1);
            else if (delta < 0)
                languageRunStyles->DeleteRange(position, -delta);
        }
    }
    // An empty stretch must stay untouched: its start is the largest int64_t, and adding a
    // positive delta to that would overflow.
    if (unmarkedEnd >= unmarkedStart) {
        auto moved = [&](int64_t at) {
            if (at < position)
                return at;
            // Deleting 10 positions at 100 turns an edge at 130 into 120, while an edge at 105
            // lies in the deleted text and becomes max(100, 95) = 100.
            return delta >= 0 ? at + delta : std::max(position, at + delta);
        };
        unmarkedStart = moved(unmarkedStart);
        unmarkedEnd = moved(unmarkedEnd);
    }
    ::LanguageHost::Shift(position, delta);
}

// A language missing from the list gets 0, which markContinuations reads as the document's own
// language. The mask keeps the index clear of the kind bits in the style byte.
int LanguageHost::indexOf(const ::Language* target) const
{
    const auto& list = language.includedLanguages;
    const auto found = std::find(list.begin(), list.end(), target);
    return found == list.end() ? 0 : int(found - list.begin()) & LevelMask;
}

// Update drops the returned value, so after a cancel it is interrupted that still tells of it.
bool LanguageHost::analyze(int64_t end, const std::atomic<uint8_t>& cancel)
{
    if (isCancelled(cancel)) {
        interrupted = true;
        return false;
    }
    const Lexer* grammar = language.lexer();
    const bool embeds = language.embedsLanguages();
    const int64_t length = document.Length();
    // languageOf decodes the rule stack on every call and scopeKind takes a lock even for a known
    // value; tokens that repeat a value are spared both.
    std::unordered_map<uint32_t, std::pair<uint8_t, uint8_t>> cache; // value -> kind, index

    // Neighbouring tokens of equal kind and index gather here before they are written as one run.
    // Kind 0 means that nothing is open.
    struct Open {
        int64_t start = 0;
        int64_t end = 0;
        uint8_t index = 0;
        uint8_t kind = 0;
    } open;
    auto close = [&] {
        if (open.kind == 0)
            return;
        if (open.end > open.start) {
            std::lock_guard<SpinLock> guard(lock);
            styleRuns.FillRange(open.start, uint8_t((open.kind << ClassShift) | open.index), open.end - open.start);
            unmarkedStart = std::min(unmarkedStart, open.start);
            unmarkedEnd = std::max(unmarkedEnd, open.end);
        }
        // Stored after the fill, so that whoever acquires the new validEnd finds the styles below
        // it in place.
        validEnd.store(std::max(validEnd.load(), open.end), std::memory_order_release);
        open.kind = 0;
    };

    int run = runAt(validEnd.load());
    int count = runCount();
    while (run < count) {
        if (run % CancelInterval == 0 && isCancelled(cancel)) {
            interrupted = true;
            return false;
        }
        Run host;
        {
            std::lock_guard<SpinLock> guard(lock);
            host = {styleRuns.RunStart(run), styleRuns.RunEnd(run), styleRuns.ValueOfRun(run)};
        }
        // A run with class bits is already derived and is stepped over whole; one without them is
        // rebuilt from the tokens that cover it.
        if (!(host.style & ClassMask)) {
            int t = tokenizer ? tokenizer->runAt(host.start).index : 0;
            for (;;) {
                if (tokenizer && t % CancelInterval == 0 && isCancelled(cancel)) {
                    close();
                    interrupted = true;
                    return false;
                }
                ::LexerAnalyzer::Run token;
                if (tokenizer) {
                    token = tokenizer->run(t);
                    if (token.start >= host.end || token.end <= token.start)
                        break;
                } else {
                    token = {host.start, length, 0, 0};
                }
                // The first token may begin before this run, and the text in front must keep its
                // style: for a token from 90 to 120 and a run starting at 100, the stretch begins
                // at 100.
                const int64_t tokenStart = std::max(token.start, host.start);
                uint8_t kind = 1;
                uint8_t index = 0;
                auto cached = cache.find(token.value);
                if (cached != cache.end()) {
                    kind = cached->second.first;
                    index = cached->second.second;
                } else {
                    if (grammar) {
                        kind = grammar->scopeKind(token.value);
                        if (embeds)
                            index = uint8_t(indexOf(grammar->languageOf(token.value)));
                    }
                    // The kind must not be 0 here: the class bits would stay clear and the run
                    // would look underived for good.
                    if (kind != 2 && kind != 3)
                        kind = 1;
                    cache.emplace(token.value, std::make_pair(kind, index));
                }
                // The size is tested before the token joins, so a stretch can pass the limit by
                // one token: at 40000 long it still takes 1000 more, and at 41000 it is closed.
                if (open.kind != 0
                    && (open.end - open.start >= RunLimit || tokenStart != open.end || open.kind != kind
                        || open.index != index)) {
                    close();
                }
                if (open.kind == 0) {
                    open = {tokenStart, token.end, index, kind};
                } else {
                    open.end = token.end;
                }
                // validEnd moves when a stretch is closed, so reaching end is noticed after a
                // write, not in the middle of an open stretch.
                if (!tokenizer || token.end >= host.end || validEnd.load() >= end)
                    break;
                ++t;
            }
            close();
            count = runCount();
        }
        // A token may reach past host.end, and close has then moved validEnd beyond this run; the
        // maximum keeps that.
        validEnd.store(std::max(validEnd.load(), std::min(host.end, length)), std::memory_order_release);
        if (validEnd.load() >= end)
            break;
        // Text no mark reached since it was derived needs nothing: go on where one did.
        int64_t next = 0;
        int64_t nextEnd = 0;
        {
            std::lock_guard<SpinLock> guard(lock);
            if (!underived.next(validEnd.load(), next, nextEnd))
                next = length;
        }
        if (next >= end) {
            validEnd.store(std::max(validEnd.load(), std::min(end, length)), std::memory_order_release);
            break;
        }
        validEnd.store(std::max(validEnd.load(), next), std::memory_order_release);
        // Filling can split and join runs, so an old index may name other text now. The run is
        // found again by position.
        run = runAt(validEnd.load());
        if (runEnd(run) <= validEnd.load())
            ++run;
    }
    std::lock_guard<SpinLock> guard(lock);
    underived.remove(0, validEnd.load());
    return true;
}

// The caller must hold lock, as both calls in buildLanguageRuns do.
void LanguageHost::fillLanguageRun(int64_t start, int64_t end, uint8_t index)
{
    if (end > start && languageRunStyles)
        languageRunStyles->FillRange(start, index, end - start);
}

// Writes a stretch once the index changes: with index 2 from 100 to 150 and again from 150 to 180,
// then 0, the change at 180 fills 100 to 180 with 2. Stretches of index 0 are not written, as the
// new map starts out with that value.
bool LanguageHost::buildLanguageRuns(const std::atomic<uint8_t>& cancel)
{
    if (isCancelled(cancel)) {
        interrupted = true;
        return false;
    }
    if (!language.embedsLanguages()) {
        std::lock_guard<SpinLock> guard(lock);
        languageRunStyles.reset();
        return true;
    }
    const int64_t length = document.Length();
    {
        std::lock_guard<SpinLock> guard(lock);
        languageRunStyles = std::make_unique<Uint8RunStyles>(length);
    }
    int64_t stretchStart = 0;
    uint8_t stretchIndex = 0;
    for (int run = 0;; ++run) {
        if (run % CancelInterval == 0 && isCancelled(cancel)) {
            interrupted = true;
            return false;
        }
        // Taken anew for every run, so that readers on other threads need not wait for the whole
        // walk.
        std::lock_guard<SpinLock> guard(lock);
        if (run >= styleRuns.Runs())
            break;
        const uint8_t index = styleRuns.ValueOfRun(run) & LevelMask;
        if (index != stretchIndex) {
            const int64_t start = styleRuns.RunStart(run);
            if (stretchIndex != 0)
                fillLanguageRun(stretchStart, start, stretchIndex);
            stretchStart = start;
            stretchIndex = index;
        }
    }
    std::lock_guard<SpinLock> guard(lock);
    // A stretch that lasts to the end of the text meets no further change and is still pending
    // here.
    if (stretchIndex != 0)
        fillLanguageRun(stretchStart, length, stretchIndex);
    return true;
}

// The result is a copy, which lets markContinuations go through it while taking lock again for its
// own writes.
std::vector<LanguageHost::LanguageRun> LanguageHost::languageRuns() const
{
    std::vector<LanguageRun> list;
    std::lock_guard<SpinLock> guard(lock);
    if (!languageRunStyles) {
        list.push_back({0, styleRuns.Length(), 0});
        return list;
    }
    for (int run = 0; run < languageRunStyles->Runs(); ++run)
        list.push_back({languageRunStyles->RunStart(run), languageRunStyles->RunEnd(run),
                        uint8_t(languageRunStyles->ValueOfRun(run) & LevelMask)});
    return list;
}

int LanguageHost::languageRunCount() const
{
    std::lock_guard<SpinLock> guard(lock);
    return languageRunStyles ? languageRunStyles->Runs() : 1;
}

// The lock is released between languageRunCount and this call, so a run number may be out of date;
// one out of range yields 0.
uint8_t LanguageHost::languageIndexOfRun(int run) const
{
    std::lock_guard<SpinLock> guard(lock);
    if (!languageRunStyles || run < 0 || run >= languageRunStyles->Runs())
        return 0;
    return languageRunStyles->ValueOfRun(run) & LevelMask;
}

int LanguageHost::lexerRunAt(int64_t position) const { return tokenizer ? tokenizer->runAt(position).index : 0; }

bool LanguageHost::markContinuations(const std::atomic<uint8_t>& cancel)
{
    if (isCancelled(cancel)) {
        interrupted = true;
        return false;
    }
    if (unmarkedEnd < unmarkedStart)
        return true;
    const auto& included = language.includedLanguages;
    // In UTF-16 and UTF-32 text the continuation is the whole unit before the line end.
    const TextLineEnds ends(document);
    const int64_t width = ends.Width();
    int lines = 0;
    for (const LanguageRun& range : languageRuns()) {
        // Index 0, an index beyond the list and a null entry all fall back to the document's own
        // language.
        const ::Language* there = range.index != 0 && range.index < included.size() && included[range.index]
            ? included[range.index]
            : &language;
        const char continuation = there->lineContinuation;
        if (continuation == 0)
            continue;
        const QByteArray continuationUnit = ends.Unit(continuation);
        const int64_t lastLine = document.LineFromPosition(std::min(range.end, unmarkedEnd));
        for (int64_t line = document.LineFromPosition(std::max(range.start, unmarkedStart)); line <= lastLine; ++line) {
            if (++lines % CancelInterval == 0 && isCancelled(cancel)) {
                interrupted = true;
                return false;
            }
            const int64_t start = document.LineStart(line);
            const int64_t next = document.LineStart(line + 1);
            const int64_t at = document.LineEnd(line) - width;
            // Skips a line too short to hold the unit, and one whose last unit belongs to a later
            // language run.
            if (at < start || at >= range.end || next <= at)
                continue;
            if (width == 1 ? document.CharAt(at) != continuation : document.TextBytes(at, width) != continuationUnit)
                continue;
            // A continuation byte that is part of a multi-byte character is no continuation.
            if (document.MovePositionOutsideChar(at, -1, false) != at)
                continue;
            std::lock_guard<SpinLock> guard(lock);
            // Marks the continuation and the line end after it: with the unit at 22 and the next
            // line at 24, that is 22 to 24. Going run by run adds the bit while keeping each run's
            // own kind and index.
            for (int64_t position = at; position < next;) {
                const int run = int(styleRuns.RunFromPosition(position));
                const int64_t stop = std::min<int64_t>(styleRuns.RunEnd(run), next);
                styleRuns.FillRange(position, uint8_t(styleRuns.ValueOfRun(run) | MaskedBit), stop - position);
                position = stop;
            }
        }
    }
    // Emptied after a full pass; a cancelled one keeps the stretch, and repeating it is harmless
    // because setting the bit twice changes nothing.
    unmarkedStart = std::numeric_limits<int64_t>::max();
    unmarkedEnd = -1;
    return true;
}

} // namespace Lang
