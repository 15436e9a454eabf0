/*
 * Finds the tokens of the rules in a document's text and writes them as runs into a layer. A step
 * takes the ranges still waiting, splits them by language run, and scans the layer runs whose
 * value is 0, which marks text not scanned yet; scanRun tries the rules that the scope at each
 * position allows. The layer lock is held only around single reads and writes of the layer and not
 * while patterns match. Progress is kept in resume, so a cancelled step continues later from the
 * last text it wrote.
 */
#include "lang/TokenScanner.h"

#include "document/Bimap.h"
#include "document/Document.h"
#include "document/DocumentAnalyzer.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/TokenValue.h"
#include "lang/LanguageHost.h"
#include "lang/RuleRegex.h"
#include "regex/CallbackEncoding.h"
#include "regex/MatchSubject.h"

#include <algorithm>
#include <mutex>

namespace Lang {

TokenScanner::TokenScanner(Document& owner, TokenLayer& tokenLayer, SpinLock& layerLock,
                           Uint32Bimap& wordTable, Policy& analyzerPolicy)
    : document(owner), layer(tokenLayer), lock(layerLock), words(wordTable), policy(analyzerPolicy)
{
}

TokenScanner::~TokenScanner() = default;

std::vector<LanguageRunInfo> TokenScanner::languageRunsOf(Document& document)
{
    std::vector<LanguageRunInfo> list;
    if (const auto* host = dynamic_cast<const LanguageHost*>(document.host.get())) {
        for (const LanguageHost::LanguageRun& run : host->languageRuns())
            list.push_back({run.start, run.end, run.index});
    } else {
        // Without a language host the whole document is a single run of language 0.
        list.push_back({0, document.Length(), 0});
    }
    return list;
}

int64_t TokenScanner::scanLimit() const
{
    const int64_t length = document.Length();
    // Rules depend on the lexer's style runs, so text it has not styled yet must wait.
    return document.lexer ? std::min(document.lexer->ValidUpTo(), length) : length;
}

TokenScanner::StepResult TokenScanner::step(std::atomic<int64_t>& resumePosition, const std::atomic<uint8_t>& cancel)
{
    const int64_t limit = scanLimit();
    int64_t resume = resumePosition.load();
    if (resume >= limit)
        return Idle;
    const bool done = scan(resume, limit, cancel);
    // Stored after a cancelled scan too, so the next step does not repeat what was written.
    resumePosition.store(resume, std::memory_order_release);
    endStep();
    return done ? Done : Cancelled;
}

void TokenScanner::endStep()
{
    // The matcher holds a pointer to this step's cancel flag, and the block is a pointer into the
    // document's buffer; neither is kept beyond the step.
    matcher.reset();
    block = nullptr;
    blockStart = blockEnd = 0;
}

int64_t TokenScanner::reopen(TokenLayer& layer, SpinLock& lock, int64_t start, int64_t end, bool (*isToken)(uint32_t))
{
    // The range is computed and reopened under one lock, so the runs cannot change in between. The
    // returned start is never after the start passed in.
    std::lock_guard<SpinLock> guard(lock);
    const auto range = reopenedRange(layer, start, end, isToken);
    layer.reopen(range.first, range.second);
    return range.first;
}

std::pair<int64_t, int64_t> TokenScanner::reopenedRange(const TokenLayer& layer, int64_t start, int64_t end,
                                                        bool (*isToken)(uint32_t))
{
    const WideningSkipRunStyles& runs = layer.runs;
    int first = int(runs.runFromPosition(start));
    // Tokens that touch the range are taken in whole on both sides. With plain 0..4, tokens 4..6
    // and 6..9 and plain text after them, a change at 7..8 reopens 4..9.
    while (first > 0 && !isToken(layer.wordOfRun(first - 1)))
        --first;
    // The run holding start is reopened too, unless start is its end.
    int last = int(runs.runFromPosition(std::max(end, start)));
    const int count = runs.runs();
    while (last + 1 < count && isToken(layer.wordOfRun(last + 1)))
        ++last;
    const int64_t from = first > 0 ? runs.runEnd(first - 1) : 0;
    return {from, std::min(runs.runEnd(last), runs.length())};
}

uint32_t TokenScanner::idOf(uint32_t word)
{
    // A table of 64 entries, indexed by the top 6 bits of the product, spares most lookups in the
    // word table; a colliding word simply replaces the entry.
    RememberedId& entry = ids[(word * 0x9E3779B1u) >> 26];
    if (entry.word != word) {
        entry.word = word;
        entry.id = uint32_t(words.idOf(word));
    }
    return entry.id;
}

void TokenScanner::fill(int64_t start, int64_t end, uint32_t word, bool withSerial)
{
    if (end <= start)
        return;
    // This write may lie inside the token fillNext wrote last, so its remembered value no longer
    // tells what stands before the next token.
    lastEnd = -1;
    const uint32_t id = idOf(word) << 2;
    std::lock_guard<SpinLock> guard(lock);
    uint32_t value = id;
    if (withSerial) {
        const uint32_t before = start > 0 ? layer.runs.valueAt(start - 1) : 0;
        const uint32_t after = end < layer.runs.length() ? layer.runs.valueAt(end) : 0;
        // The low two bits hold a serial that keeps touching tokens with the same word apart, as
        // equal values would read as one run. Two neighbours can rule out only two of the four
        // serials, so the loop ends.
        value = id | (serial++ & 3);
        while (value == before || value == after)
            value = id | (serial++ & 3);
    }
    layer.runs.fillRange(start, value, end - start);
}

// Variant of fill for writes in ascending order. It avoids layer lookups by remembering the
// previous value and by taking the text up to unscannedEnd as still 0, which the caller must
// guarantee.
void TokenScanner::fillNext(int64_t start, int64_t end, uint32_t word, bool withSerial, int64_t unscannedEnd)
{
    if (end <= start)
        return;
    const uint32_t id = idOf(word) << 2;
    std::lock_guard<SpinLock> guard(lock);
    uint32_t value = id;
    if (withSerial) {
        const uint32_t before = start == lastEnd ? lastValue : start > 0 ? layer.runs.valueAt(start - 1) : 0;
        const uint32_t after = end < unscannedEnd ? 0 : end < layer.runs.length() ? layer.runs.valueAt(end) : 0;
        value = id | (serial++ & 3);
        while (value == before || value == after)
            value = id | (serial++ & 3);
    }
    layer.runs.fillRange(start, value, end - start);
    lastEnd = end;
    lastValue = value;
}

bool TokenScanner::scan(int64_t& resume, int64_t limit, const std::atomic<uint8_t>& cancel)
{
    cancelFlag = &cancel;
    if (!matcher) {
        matcher = document.NewMatchSubject(policy.capturesGroups(), true);
        limitRuleMatches(*matcher);
        matcher->cancel = &cancel;
    }
    const std::vector<LanguageRunInfo> languageRuns = languageRunsOf(document);
    // Only the ranges still waiting are visited: the text between them is scanned, however
    // far it reaches.
    while (resume < limit) {
        int64_t start = 0;
        int64_t end = 0;
        {
            // The lock must be released before scanLanguage, which takes it again itself.
            std::lock_guard<SpinLock> guard(lock);
            if (!layer.unscanned.next(resume, start, end) || start >= limit)
                break;
        }
        end = std::min(end, limit);
        resume = start;
        for (const LanguageRunInfo& run : languageRuns) {
            if (run.end <= resume)
                continue;
            if (run.start >= end)
                break;
            if (cancelled())
                return false;
            const int64_t pieceEnd = std::min(run.end, end);
            int64_t reached = std::max(run.start, resume);
            const bool done = scanLanguage(run.index, reached, pieceEnd, std::min(run.end, limit), reached);
            std::lock_guard<SpinLock> guard(lock);
            // On cancellation only the part actually reached stops waiting, and the rest is picked
            // up by a later step.
            layer.unscanned.remove(resume, done ? pieceEnd : reached);
            resume = done ? pieceEnd : reached;
            if (!done)
                return false;
        }
        // Text outside every language run is never scanned.
        std::lock_guard<SpinLock> guard(lock);
        layer.unscanned.remove(resume, end);
        resume = end;
    }
    // Nothing before the limit is waiting any more, so resume moves up to it and the next step can
    // report Idle.
    if (resume < limit && !cancelled())
        resume = limit;
    return !cancelled();
}

bool TokenScanner::scanLanguage(int k, int64_t start, int64_t end, int64_t textEnd, int64_t& resume)
{
    if (!policy.scansLanguage(k)) {
        // A language without scanning gets its plain word in one write, so its text no longer
        // counts as unscanned.
        fill(start, end, policy.plainWord(k), false);
        resume = end;
        return true;
    }
    int64_t position = start;
    while (position < end) {
        if (cancelled())
            return false;
        int64_t runStart = 0;
        int64_t runEnd = 0;
        uint32_t value = 0;
        {
            std::lock_guard<SpinLock> guard(lock);
            const int run = int(layer.runs.runFromPosition(position));
            runStart = layer.runs.runStart(run);
            runEnd = layer.runs.runEnd(run);
            value = layer.runs.valueOfRun(run);
        }
        if (runEnd <= position)
            break;
        const int64_t e = std::min(runEnd, end);
        // A value other than 0 means this run was scanned before and is still valid.
        if (value != 0) {
            position = e;
            continue;
        }
        resume = std::max(runStart, position);
        if (!scanRun(k, e, textEnd, resume))
            return false;
        position = e;
    }
    resume = end;
    return true;
}

// Text from resume to p is known to be plain but not written yet. It is written before a token, at
// the end, or once it grows past CommitInterval, which limits how much a cancelled scan has to
// repeat.
bool TokenScanner::scanRun(int k, int64_t e, int64_t textEnd, int64_t& resume)
{
    const uint32_t plain = policy.plainWord(k);
    ::LexerAnalyzer* tokenizer = document.lexer.get();
    ::LexerAnalyzer::Run style{0, -1, 0, 0};
    // The rule patterns read the text one byte to a character; where every character is
    // wider a token ends at the next character's head, so no run ends inside a character.
    const CallbackEncoding* encoding = document.Encoding();
    const bool wideUnits = encoding && encoding->min_enc_len > 1;
    const int64_t window = policy.matchWindow();
    const Candidates* candidates = nullptr;
    int64_t p = resume;
    lastEnd = -1;
    while (p < e) {
        if (cancelled())
            return false;
        if (p - resume > CommitInterval) {
            fillNext(resume, p, plain, false, e);
            resume = p;
        }
        if (p >= style.end || p < style.start) {
            if (tokenizer)
                style = tokenizer->runAt(p);
            else
                style = {0, e, 0, 0};
            // Guards against a style run that ends at or before p, which would be fetched again at
            // every position.
            if (style.end <= p)
                style.end = e;
            // The candidates hold for the whole style run.
            candidates = candidatesAt(k, style.value);
        }
        if (!candidates) {
            // Nothing applies until the scope value changes.
            p = std::min(style.end, e);
            continue;
        }
        // The quick skip is allowed only if the raw byte can rule out every candidate. It cannot
        // when some rule has no set of first bytes, or when a pattern may begin with a space,
        // since masked comments and strings do not read as their raw bytes.
        if (!candidates->any && !candidates->space && !candidates->first[rawByte(p)]) {
            // Bytes no pattern begins with, up to the style run's end or the next commit.
            const int64_t stop = std::min({style.end, e, resume + CommitInterval + 1});
            ++p;
            while (p < stop && !candidates->first[rawByte(p)])
                ++p;
            continue;
        }
        // A look-ahead reads past the unscanned run, as it does when the whole text is
        // scanned at once; a match still ends inside the run.
        const int64_t subjectEnd = std::min(p + window, std::max(textEnd, e));
        bool found = false;
        // The first rule in list order that yields a token wins, and within it the first matching
        // pattern; lengths are not compared.
        for (const TokenRule* rule : candidates->rules) {
            int64_t length = -1;
            uint8_t patternIndex = 0;
            if (rule->scopeOnly) {
                length = scopeTokenEnd(k, *rule, p, e) - p;
            } else {
                setMasking(rule->ignoreComment, rule->ignoreString);
                for (const TokenPattern& pattern : rule->patterns) {
                    const FirstByteSet* first = pattern.regex->firstBytes();
                    if (first && !first->contains(matcher->byteAt(p)))
                        continue;
                    const int64_t matched = DeluxeRegex::matchAt(*matcher, pattern.regex, p, p, subjectEnd);
                    // Empty matches are refused because p would not advance, and a match running
                    // past e leaves the next pattern its chance.
                    if (matched > 0 && p + matched <= e) {
                        length = matched;
                        patternIndex = pattern.index;
                        break;
                    }
                }
            }
            if (length <= 0)
                continue;
            if (wideUnits)
                length = std::max(std::min(document.MovePositionOutsideChar(p + length, 1, false), e) - p, length);
            found = true;
            // A mask rule consumes its text but leaves resume where it is. With resume 10 and a
            // masked match at 14..20, a token at 25 first writes 10..25 as plain text.
            if (!rule->mask) {
                fillNext(resume, p, plain, false, e);
                const uint32_t word = policy.tokenWord(*rule, patternIndex, k);
                fillNext(p, p + length, word, policy.keepsApart(*rule), e);
                // Captures are written over the token just filled, so this must come after it.
                // Groups that are empty or reach outside the token are left out.
                if (const std::vector<int>* groups = rule->scopeOnly ? nullptr : policy.captureGroupsOf(*rule)) {
                    for (int group : *groups) {
                        const int64_t begin = MatchSubject::groupBegin(*matcher, group);
                        const int64_t end = MatchSubject::groupEnd(*matcher, group);
                        if (begin >= p && end > begin && end <= p + length)
                            fill(begin, end, policy.captureWord(word, group), true);
                    }
                }
                resume = p + length;
            }
            p += length;
            break;
        }
        if (!found)
            ++p;
    }
    fillNext(resume, e, plain, false, e);
    resume = e;
    return true;
}

// The 32 remembered entries are plain pointers to objects owned by ruleCache, so a pointer the
// caller holds stays valid when a lookup for another scope replaces the entry.
const TokenScanner::Candidates* TokenScanner::candidatesAt(int k, uint32_t scopeValue)
{
    const quint64 key = quint64(k) << 32 | TokenValue::scopeKey(scopeValue);
    RememberedCandidates& entry = remembered[(key * 0x9E3779B97F4A7C15ull) >> 59];
    if (entry.key != key) {
        entry.key = key;
        entry.candidates = candidatesOf(k, scopeValue);
    }
    return entry.candidates;
}

const std::vector<const TokenRule*>* TokenScanner::rulesAt(int k, uint32_t scopeValue)
{
    const Candidates* candidates = candidatesAt(k, scopeValue);
    return candidates ? &candidates->rules : nullptr;
}

const TokenScanner::Candidates* TokenScanner::candidatesOf(int k, uint32_t scopeValue)
{
    const quint64 key = quint64(k) << 32 | TokenValue::scopeKey(scopeValue);
    auto found = ruleCache.constFind(key);
    if (found != ruleCache.constEnd())
        return found.value().get();
    std::shared_ptr<Candidates> candidates;
    const std::vector<const TokenRule*>* rules = policy.rulesOf(k);
    if (rules && !rules->empty()) {
        ::LexerAnalyzer* tokenizer = document.lexer.get();
        QByteArray path;
        bool pathRead = false;
        auto list = std::make_shared<Candidates>();
        for (const TokenRule* rule : *rules) {
            // Without a lexer there are no scopes to test, so rules with a selector apply
            // everywhere. The scope path is read at most once, and only if some rule needs it.
            if (tokenizer && rule->selector) {
                if (!pathRead) {
                    path = tokenizer->scopePathText(scopeValue);
                    pathRead = true;
                }
                if (matchScopeSelector(rule->selector.get(), path) < 0)
                    continue;
            }
            list->rules.push_back(rule);
            if (rule->scopeOnly)
                list->any = true;
            for (const TokenPattern& pattern : rule->patterns) {
                const FirstByteSet* first = pattern.regex->firstBytes();
                if (!first) {
                    list->any = true;
                    continue;
                }
                for (int byte = 0; byte < 256; ++byte)
                    if (first->contains(uint8_t(byte)))
                        list->first[byte] = 1;
            }
            if (rule->ignoreComment || rule->ignoreString)
                list->space = list->space || list->first[uint8_t(' ')];
        }
        if (!list->rules.empty())
            candidates = list;
    }
    // A null result is stored too, so a scope where no rule applies is worked out only once.
    ruleCache.insert(key, candidates);
    return candidates.get();
}

// Follows the style runs from p for as long as the rule stays among their candidates. If the first
// run already fails, the result is p, and scanRun sees length 0 and makes no token.
int64_t TokenScanner::scopeTokenEnd(int k, const TokenRule& rule, int64_t p, int64_t limit)
{
    ::LexerAnalyzer* tokenizer = document.lexer.get();
    if (!tokenizer)
        return limit;
    const int64_t stop = tokenizer->runAt(std::max(limit - 1, p)).end;
    int64_t end = p;
    while (end < stop) {
        const ::LexerAnalyzer::Run run = tokenizer->runAt(end);
        if (run.end <= end)
            break;
        const std::vector<const TokenRule*>* rules = rulesAt(k, run.value);
        // Rules are compared by address, so rule must be the policy's own object and not a copy.
        if (!rules || std::find(rules->begin(), rules->end(), &rule) == rules->end())
            break;
        end = run.end;
    }
    // The last style run may reach past limit, and the token is cut there.
    return std::min(end, std::max(limit, p));
}

uint8_t TokenScanner::loadByte(int64_t position)
{
    block = document.BufferBlockAt(position, &blockStart, &blockEnd);
    if (!block || position < blockStart || position >= blockEnd) {
        // The block does not hold this position, so it is dropped and the single byte is read from
        // the document instead.
        block = nullptr;
        return uint8_t(document.CharAt(position));
    }
    return uint8_t(block[position - blockStart]);
}

void TokenScanner::setMasking(bool comments, bool strings)
{
    DocumentReader& reader = matcher->reader;
    // Called before each pattern rule, so unchanged settings must keep the loaded window;
    // otherwise it would be read again at nearly every position.
    if (reader.ignoreComments == comments && reader.ignoreStrings == strings)
        return;
    reader.ignoreComments = comments;
    reader.ignoreStrings = strings;
    // The reader's remembered position and style run are dropped along with the window, so that
    // the next read applies the new settings from scratch.
    reader.lastPosition = -1;
    reader.runStart = reader.runEnd = -1;
    // The loaded window holds text masked the old way.
    matcher->window.start = 0;
    matcher->window.length = 0;
}

} // namespace Lang
