/*
 * Tokenises a document by grammar rules and stores, for the text it passes, a value made of the id
 * of a rule stack and a kind (content, begin or end). An edit marks runs invalid through Shift and
 * Invalidate; run then finds such a run, backs up to one whose value can rebuild the open frames,
 * and tokenises on until the stored runs agree with what it would write. The frames are the open
 * rules, outermost first, and the match subject holds the groups of the latest match, so names and
 * end patterns that need those groups are made before anything else is matched. The runs and
 * invalidEnd are shared between threads and are touched under the lock, which is let go before the
 * document is notified.
 */
#include "lang/LexerAnalyzer.h"

#include "document/Document.h"
#include "document/TextLineEnds.h"
#include "document/Varint.h"
#include "lang/Language.h"
#include "lang/Lexer.h"
#include "lang/Rule.h"
#include "lang/RuleRegex.h"
#include "regex/MatchSubject.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace Lang {

namespace {

using TokenValue::make;

// One element of a scope stack. The stack is these bytes joined, outermost rule first, and a
// prefix varint shows its own length, so a byte-wise startsWith on two stacks compares whole rule
// indices.
QByteArray varintOf(int32_t index)
{
    QByteArray bytes;
    writePrefixVarint(uint64_t(index), bytes);
    return bytes;
}

// Characters that get a backslash when begin-match text is put into an end pattern. Blanks and '#'
// are among them because they have a meaning of their own in patterns that allow free spacing and
// comments.
bool isTemplateSpecial(char c)
{
    switch (c) {
    case '-': case '\\': case '{': case '}': case '*': case '+': case '?': case '|': case '^': case '$':
    case '.': case ',': case '[': case ']': case '(': case ')': case '#':
    case ' ': case '\t': case '\n': case '\r': case '\f': case '\v':
        return true;
    default:
        return false;
    }
}

} // namespace

// Without a main lexer the root rule stays null; run then returns true at once and the scope
// queries give 0 or empty text.
LexerAnalyzer::LexerAnalyzer(Document& owner, const Language& scheme)
    : ::LexerAnalyzer(owner.Length()),
      document(owner),
      // Include resolution and substitution clones are guarded inside the record.
      language(const_cast<Language&>(scheme)),
      lexer(scheme.mainLexer()),
      rootRule(lexer ? lexer->rootRule() : nullptr)
{
}

LexerAnalyzer::~LexerAnalyzer() = default;

TokenValue::ScopeClass LexerAnalyzer::scopeClass(uint32_t value) const
{
    return TokenValue::ScopeClass(lexer ? lexer->scopeKind(value) : 0);
}

QByteArray LexerAnalyzer::scopePathText(uint32_t value) const
{
    return lexer ? lexer->scopePath(value) : QByteArray();
}

// Includes are resolved on first use. pushFrame does this before a rule's children are read, which
// matters because candidates keeps its filtered child lists for the whole run.
void LexerAnalyzer::resolve(Rule* rule)
{
    if (rule && !rule->hasFlag(Rule::IncludesResolved))
        language.resolveIncludes(rule);
}

// Once cancelled it stays true until the next run, so nested capture ranges and the loops around
// them all unwind without doing the work below twice.
bool LexerAnalyzer::checkCancel()
{
    if (cancelled)
        return true;
    if (!cancelFlag || cancelFlag->load(std::memory_order_relaxed) == 0)
        return false;
    cancelled = true;
    // The batch is stored first because storing it sets active anew. If active is still set, the
    // stored runs from here on have not been confirmed, so the run at current is marked and the
    // next run takes up the work there.
    flushContent();
    if (active)
        markRun(current);
    lowerPosition(styledUpTo, current);
    reportPending();
    return true;
}

// Marks the whole run around position as invalid. invalidEnd is raised with it, since run looks
// for work in runs that start before invalidEnd and would otherwise pass this one by. A position
// at the end of the text has no run to mark.
void LexerAnalyzer::markRun(int64_t position)
{
    std::lock_guard<SpinLock> guard(lock);
    if (position >= styles.length())
        return;
    const int run = int(styles.runFromPosition(position));
    const int64_t start = styles.runStart(run);
    invalidEnd = std::max(invalidEnd, styles.runEnd(run));
    styles.fillRange(start, TokenValue::invalidated(styles.valueOfRun(run)), styles.runEnd(run) - start);
}

void LexerAnalyzer::Shift(int64_t position, int64_t delta)
{
    // The bound moves with the text but not before the edit: with invalidEnd 100, deleting 80
    // bytes at 40 gives max(40, 20) = 40. INT64_MAX is left alone, as adding to it could overflow.
    if (invalidEnd != INT64_MAX && invalidEnd > position)
        invalidEnd = std::max(position, invalidEnd + delta);
    ::LexerAnalyzer::Shift(position, delta);
    // The changed place itself needs tokenising whatever lines the document flags: a change at a
    // CR LF pair moves line ends without changing the line the document sees as edited.
    const int64_t length = document.Length();
    // One byte on either side is included: inserting 3 bytes at 10 marks 9 to 14, deleting at 10
    // marks 9 to 11, both clipped to the document.
    const int64_t from = std::min(std::max<int64_t>(position - 1, 0), length);
    const int64_t to = std::min(position + std::max<int64_t>(delta, 0) + 1, length);
    if (from < to)
        Invalidate(from, to);
}

// Tells whether tokenising can start again right behind a run with this value, that is, whether
// the value alone gives back the open frames.
bool LexerAnalyzer::isSafeRestart(uint32_t value) const
{
    if (!TokenValue::isValid(value) || !TokenValue::hasStack(value))
        return false;
    const std::vector<const Rule*> rules = lexer->stackRules(value);
    if (rules.empty())
        return false;
    // A capture on the stack means the run lies within a match, and neither the bounds of that
    // match nor its groups can be read from the value.
    for (const Rule* rule : rules) {
        if (rule->isCapture())
            return false;
    }
    const Rule* inner = rules.back();
    const TokenValue::Kind kind = TokenValue::kind(value);
    // A delimiter with captures may be stored as several runs, so the end of this one need not be
    // the end of the match.
    if (inner->body) {
        const auto* captures = kind == TokenValue::Begin ? inner->body->beginCaptureRules.get()
                             : kind == TokenValue::End   ? inner->body->endCaptureRules.get()
                                                         : nullptr;
        if (captures && !captures->empty())
            return false;
    }
    return true;
}

// Returns true when the text is tokenised to its end, false when cancelled. Each round handles one
// invalid stretch and then looks for the next one behind the place where the stored runs agreed
// again.
bool LexerAnalyzer::run(const std::atomic<uint8_t>& cancel)
{
    if (!lexer || !rootRule)
        return true;
    const int64_t length = document.Length();
    int64_t position = styledUpTo.load(std::memory_order_acquire);
    if (position >= length) {
        styledUpTo.store(length, std::memory_order_release);
        return true;
    }
    cancelFlag = &cancel;
    cancelled = false;
    runEnd = length;
    // Groups of callback-matcher results are needed for captures, end templates and names.
    subject = document.NewMatchSubject(true, false);
    limitRuleMatches(*subject);
    // A long match stops with the job, so that cancelling does not wait for it.
    subject->cancel = &cancel;
    // Makes the first lineEndAt look its line up, since a line remembered from an earlier run may
    // have been edited.
    lineEnd = -1;
    // Ends the per-run state on all return paths, cancelling included: the cancel flag belongs to
    // the caller, and the text and its line ends may change before the next run.
    struct RunCleanup {
        LexerAnalyzer& self;
        ~RunCleanup()
        {
            self.subject.reset();
            self.candidateCache.clear();
            self.frames.clear();
            self.cancelFlag = nullptr;
        }
    } cleanup{*this};

    current = position;
    int run = 0;
    {
        std::lock_guard<SpinLock> guard(lock);
        run = int(styles.runFromPosition(position));
    }
    for (;;) {
        if (checkCancel())
            return false;
        // The first run that needs tokenising.
        int count = 0;
        {
            // Skips valid runs. A run that starts at or behind invalidEnd ends the search, which
            // spares a walk over the rest of the table after a small edit.
            std::lock_guard<SpinLock> guard(lock);
            count = styles.runs();
            while (run < count && styles.runStart(run) < invalidEnd && TokenValue::isValid(styles.valueOfRun(run)))
                ++run;
            if (run < count && styles.runStart(run) >= invalidEnd)
                run = count;
        }
        if (run >= count)
            break;
        // Back to the nearest run the rule stack can be rebuilt from; every run passed is
        // tokenised again.
        int safe = run - 1;
        for (; safe >= 0; --safe) {
            uint32_t value = 0;
            int64_t start = 0;
            int64_t end = 0;
            {
                std::lock_guard<SpinLock> guard(lock);
                value = styles.valueOfRun(safe);
                start = styles.runStart(safe);
                end = styles.runEnd(safe);
            }
            if (isSafeRestart(value))
                break;
            // The lock was let go while the lexer looked at the stack and is taken again to mark
            // the run. Marked runs differ from any value written later and so cannot be mistaken
            // for agreement.
            std::lock_guard<SpinLock> guard(lock);
            styles.fillRange(start, TokenValue::invalidated(value), end - start);
        }
        int64_t restart = 0;
        {
            // The restart is the end of the run found, or 0 when there is none. stretchEnd is the
            // end of the invalid runs that follow without a gap; the work may not stop early
            // before it. Runs are looked up again because the marking above may have changed their
            // count.
            std::lock_guard<SpinLock> guard(lock);
            restart = safe >= 0 ? styles.runEnd(safe) : 0;
            int last = int(styles.runFromPosition(restart));
            count = styles.runs();
            while (last + 1 < count && !TokenValue::isValid(styles.valueOfRun(last + 1)))
                ++last;
            stretchEnd = styles.runEnd(last);
        }
        restartPosition = restart;
        current = restart;
        frames.clear();
        rebuildFrames(safe, restart);
        // With no run to rebuild from, the stack is just the root rule.
        if (frames.empty()) {
            LexerFrame root;
            root.position = restart;
            root.rule = rootRule;
            pushFrame(std::move(root));
        }
        // A base depth of 1 keeps the root frame from being closed.
        tokenizeRange(1, runEnd, false);
        stopPosition = current;
        if (cancelled)
            return false;
        // The position is published before the next search, which starts at the run where this
        // stretch ended, so that several separate edits are handled in one call.
        styledUpTo.store(current, std::memory_order_release);
        if (current >= length)
            break;
        std::lock_guard<SpinLock> guard(lock);
        run = int(styles.runFromPosition(current));
    }
    styledUpTo.store(length, std::memory_order_release);
    invalidEnd = 0;
    reportPending();
    return true;
}

// Rebuilds the open frames from the value of the run before the restart. A first pass pushes the
// frames; a second restores what the value does not hold: end patterns made from the begin match
// and the places where begins ended. Does nothing for a negative run, which leaves the root to the
// caller.
void LexerAnalyzer::rebuildFrames(int safeRun, int64_t restart)
{
    if (safeRun < 0)
        return;
    uint32_t value = 0;
    {
        std::lock_guard<SpinLock> guard(lock);
        value = styles.valueOfRun(safeRun);
    }
    const std::vector<const Rule*> rules = lexer->stackRules(value);
    const TokenValue::Kind kind = TokenValue::kind(value);
    QByteArray prefix;
    std::vector<QByteArray> prefixes;
    for (size_t i = 0; i < rules.size(); ++i) {
        Rule* rule = const_cast<Rule*>(rules[i]);
        // Grows for rules that get no frame too, so the bytes of a later frame still spell its
        // full stack.
        prefix += varintOf(rule->index);
        if (!rule->body)
            continue;
        // The innermost rule is no longer open if the run was its end delimiter or if the rule has
        // no end at all. The root has no end either but stays open, hence the test on i. After the
        // closing delimiter of a string, for example, just the frames around the string are
        // pushed.
        if (i + 1 == rules.size()) {
            const bool single = !rule->body->endPattern && !rule->body->endTemplate;
            if (kind == TokenValue::End || (single && i > 0))
                continue;
        }
        LexerFrame frame;
        frame.position = restart;
        frame.rule = rule;
        frame.endPattern = i > 0 ? rule->body->endPattern : nullptr;
        frame.stackBytes = prefix;
        frame.hasBytes = true;
        pushFrame(std::move(frame));
        prefixes.push_back(prefix);
    }
    // Whether the stack of a run goes through the frame's prefix.
    auto stackOfRun = [this](int run, uint32_t& runValue) {
        std::lock_guard<SpinLock> guard(lock);
        runValue = styles.valueOfRun(run);
        return lexer->stackOf(int(TokenValue::stackId(runValue)));
    };
    // Goes from the outside in, because matching a begin again needs the position of the frame
    // around it.
    for (size_t f = 0; f < frames.size(); ++f) {
        LexerFrame& frame = frames[f];
        Rule* rule = frame.rule;
        const QByteArray& own = prefixes[f];
        // Walks back over the runs whose stack goes through this frame and matches the begin again
        // where they start. That fills the groups endPatternFor reads.
        if (f > 0 && rule->body->endTemplate) {
            int run = safeRun;
            uint32_t runValue = 0;
            while (run >= 0 && stackOfRun(run, runValue).startsWith(own))
                --run;
            int64_t beginAt = 0;
            if (run >= 0) {
                std::lock_guard<SpinLock> guard(lock);
                beginAt = styles.runEnd(run);
            }
            // The same anchor as in tokenizeRange: the position of the enclosing frame, or the
            // place of the match itself directly under the root.
            const int64_t anchor = f > 1 ? frames[f - 1].position : beginAt;
            const int64_t length = rule->beginPattern
                ? DeluxeRegex::matchAt(*subject, rule->beginPattern, anchor, beginAt, lineEndAt(beginAt))
                : -1;
            // Without the begin match the end cannot be known: the frame never ends here, and a
            // later restart from before it tokenises the construct again.
            frame.endPattern = length >= 0 ? endPatternFor(*rule->body->endTemplate) : nullptr;
        }
        // Children of such a rule look at where its begin match ended, so the restart position
        // will not do. The walk goes back over the frame's own content and over runs of its direct
        // children; the first other run, such as the begin delimiter or one of its captures, ends
        // where the content starts.
        if (rule->hasFlag(Rule::ChildUsesAnchor)) {
            int run = safeRun;
            uint32_t runValue = 0;
            const int depth = int(rules.size());
            for (; run >= 0; --run) {
                const QByteArray stack = stackOfRun(run, runValue);
                if (!stack.startsWith(own))
                    break;
                // An equally long stack is the frame itself: content is passed, a delimiter ends
                // the walk.
                if (stack.size() == own.size()) {
                    if (TokenValue::kind(runValue) == TokenValue::Content)
                        continue;
                    break;
                }
                int offset = own.size();
                const int64_t next = readPrefixVarint(stack, offset);
                const auto& children = rule->body->children;
                if (std::none_of(children.begin(), children.end(), [next](const Rule* c) { return c->index == next; }))
                    break;
            }
            (void)depth;
            std::lock_guard<SpinLock> guard(lock);
            frame.position = run >= 0 ? styles.runEnd(run) : 0;
        }
    }
}

// Resolves the rule's includes and, if the enclosing frame has seen this rule before, takes the
// stack id from there without building bytes. An id of 0 means not known yet; an id the caller has
// set is kept.
void LexerAnalyzer::pushFrame(LexerFrame frame)
{
    resolve(frame.rule);
    if (frame.stackId == 0 && !frames.empty() && frame.rule) {
        for (const auto& entry : frames.back().childIds) {
            if (entry.first == frame.rule->index) {
                frame.stackId = entry.second;
                break;
            }
        }
    }
    frames.push_back(std::move(frame));
}

// Builds stack bytes on demand from the nearest frame that has them: if frame 1 has bytes and 3 is
// asked for, 2 and 3 are filled in. The reference holds until the frames change.
const QByteArray& LexerAnalyzer::frameBytes(size_t index)
{
    size_t first = index;
    while (first > 0 && !frames[first].hasBytes)
        --first;
    if (!frames[first].hasBytes) {
        frames[first].stackBytes = varintOf(frames[first].rule->index);
        frames[first].hasBytes = true;
    }
    for (size_t i = first + 1; i <= index; ++i) {
        frames[i].stackBytes = frames[i - 1].stackBytes + varintOf(frames[i].rule->index);
        frames[i].hasBytes = true;
    }
    return frames[index].stackBytes;
}

// The id of the current stack, interned on first use and kept in the frame. The enclosing frame
// remembers it by rule index too, so opening the same rule there again costs no lookup in the
// shared table. Needs at least one frame.
int32_t LexerAnalyzer::stackId()
{
    LexerFrame& inner = frames.back();
    if (inner.stackId != 0)
        return inner.stackId;
    inner.stackId = lexer->stackIdOf(frameBytes(frames.size() - 1));
    if (frames.size() > 1)
        frames[frames.size() - 2].childIds.emplace_back(inner.rule->index, inner.stackId);
    return inner.stackId;
}

// The id of the current stack with extra rules on top. cacheIndex may be given when extra is
// exactly that one rule, because the cache is keyed by a single index; 0 turns it off for longer
// paths.
int32_t LexerAnalyzer::stackIdWith(const QByteArray& extra, int32_t cacheIndex)
{
    LexerFrame& inner = frames.back();
    if (cacheIndex > 0) {
        for (const auto& entry : inner.childIds) {
            if (entry.first == cacheIndex)
                return entry.second;
        }
    }
    stackId();
    const int32_t id = lexer->stackIdOf(frameBytes(frames.size() - 1) + extra);
    if (cacheIndex > 0)
        frames.back().childIds.emplace_back(cacheIndex, id);
    return id;
}

// The place behind the line's end characters, up to which a match may read. The result is at least
// one byte past the position, clipped to the end of the text, and is remembered because most calls
// in a row ask about the same line.
int64_t LexerAnalyzer::lineEndAt(int64_t position)
{
    if (position < lineStart || position >= lineEnd) {
        const int64_t line = document.LineFromPosition(position);
        lineStart = document.LineStart(line);
        lineEnd = std::max(document.LineStart(line + 1), position + 1);
        lineEnd = std::min(lineEnd, runEnd);
    }
    return lineEnd;
}

// Reads a group of the latest match from the document; empty for a group that took no part or
// matched nothing. Another matchAt may overwrite the groups, so callers read them first.
QByteArray LexerAnalyzer::groupText(int group) const
{
    const int64_t begin = MatchSubject::groupBegin(*subject, group);
    const int64_t end = MatchSubject::groupEnd(*subject, group);
    QByteArray text;
    if (begin < 0 || end <= begin)
        return text;
    text.reserve(int(end - begin));
    for (int64_t p = begin; p < end; ++p)
        text.append(char(subject->byteAt(p)));
    return text;
}

// Makes the end pattern of one construct by putting the begin match's groups, escaped, in place of
// \0 to \9. With group 1 holding "a+b", the template "^\1$" becomes "^a\+b$", so the text is
// matched literally. One digit is read: "\12" is group 1 followed by a 2.
DeluxeRegexHandle LexerAnalyzer::endPatternFor(const std::string& endTemplate)
{
    std::string pattern;
    pattern.reserve(endTemplate.size());
    for (size_t i = 0; i < endTemplate.size(); ++i) {
        const char c = endTemplate[i];
        if (c == '\\' && i + 1 < endTemplate.size() && std::isdigit(uchar(endTemplate[i + 1]))) {
            const QByteArray text = groupText(endTemplate[i + 1] - '0');
            for (char t : text) {
                if (isTemplateSpecial(t))
                    pattern += '\\';
                pattern += t;
            }
            ++i;
            continue;
        }
        // Other escapes are copied as a pair. In "\\1" the second backslash thus belongs to the
        // first, and the 1 stays a plain digit.
        if (c == '\\' && i + 1 < endTemplate.size()) {
            pattern += c;
            pattern += endTemplate[++i];
            continue;
        }
        pattern += c;
    }
    return createRuleRegex(pattern, RulePatternOptions);
}

// Returns a copy of the rule whose names have the groups of the latest match filled in. With group
// 1 holding "DIV", "tag.$1" becomes "tag.DIV" and "tag.${1:/downcase}" becomes "tag.div". Must run
// before the next match.
Rule* LexerAnalyzer::substituteNames(Rule* rule)
{
    auto substitute = [this](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '$') {
                out += text[i];
                continue;
            }
            size_t j = i + 1;
            if (j < text.size() && std::isdigit(uchar(text[j]))) {
                size_t k = j;
                while (k < text.size() && std::isdigit(uchar(text[k])))
                    ++k;
                const std::string digits = text.substr(j, k - j);
                // More than four digits count as no group and add nothing, which also keeps stoi
                // from overflowing.
                const int group = digits.size() > 4 ? -1 : std::stoi(digits);
                if (group >= 0)
                    out += groupText(group).toStdString();
                i = k - 1;
                continue;
            }
            if (j < text.size() && text[j] == '{') {
                size_t k = j + 1;
                while (k < text.size() && std::isdigit(uchar(text[k])))
                    ++k;
                const std::string digits = text.substr(j + 1, k - j - 1);
                const bool down = text.compare(k, 11, ":/downcase}") == 0;
                const bool up = text.compare(k, 9, ":/upcase}") == 0;
                // A "${" that does not fit one of the two forms falls through, and its '$' is kept
                // as ordinary text.
                if (!digits.empty() && (down || up)) {
                    const int group = digits.size() > 4 ? -1 : std::stoi(digits);
                    QByteArray value = group >= 0 ? groupText(group) : QByteArray();
                    value = down ? value.toLower() : value.toUpper();
                    out += value.toStdString();
                    i = k + (down ? 11 : 9) - 1;
                    continue;
                }
            }
            out += text[i];
        }
        return out;
    };
    const std::string name = substitute(rule->name);
    const std::string contentName = substitute(rule->contentName);
    RuleRegistry* registry = RuleRegistry::instance();
    if (!registry)
        return rule;
    // Equal names give the same clone and so the same rule index. Values therefore come out equal
    // when the text is tokenised again, which the early stop in storeRange depends on, and
    // repeated text adds no further clones.
    const RuleRegistry::CloneKey key(rule, name + '&' + contentName);
    {
        std::lock_guard<SpinLock> guard(registry->lock());
        const auto found = registry->clones().find(key);
        if (found != registry->clones().end())
            return found->second;
    }
    auto* clone = new Rule;
    // The clone points to the original's body and is flagged as sharing it. Its names are final,
    // so the substitution flag is cleared and it is not substituted again.
    clone->flags.store((rule->flags.load() | Rule::SharedBody) & ~uint32_t(Rule::NeedsSubstitution));
    clone->captureGroup = rule->captureGroup;
    clone->name = name;
    clone->contentName = contentName;
    clone->beginPattern = rule->beginPattern;
    clone->body = rule->body;
    clone->lexer = rule->lexer;
    // Registered before it is entered in clones, so a thread that finds it there finds it
    // registered.
    registry->add(clone);
    std::lock_guard<SpinLock> guard(registry->lock());
    // Another thread may have made the same clone meanwhile; the first one stays.
    return registry->clones().emplace(key, clone).first->second;
}

// The children that could begin a match at this byte, in their listed order, which decides which
// one wins. Patterns without a known first-byte set stay in.
const std::vector<Rule*>& LexerAnalyzer::candidates(uint8_t byte, Rule* rule)
{
    // Unique for a rule and byte, since a byte is below 256: rule 3 with byte 65 gives 833.
    const int64_t key = int64_t(rule->index) * 256 + byte;
    auto found = candidateCache.find(key);
    if (found != candidateCache.end())
        return found->second;
    std::vector<Rule*>& list = candidateCache[key];
    if (rule->body) {
        for (Rule* child : rule->body->children) {
            if (!child->beginPattern)
                continue;
            // The set holds the bytes a match that takes text begins with; a pattern that can
            // match empty text may match before any byte.
            const FirstByteSet* first = child->beginPattern->firstBytes();
            if (!first || first->contains(byte) || child->beginPattern->minLengthGate() == 0)
                list.push_back(child);
        }
    }
    return list;
}

// Tokenises from current to limit; false means cancelled. At each place an end pattern is tried
// first, then the innermost rule's children, and if nothing matches one character becomes content.
// Frames below baseDepth cannot be closed here. In capture mode the range is part of a match that
// applyMatch is still storing.
bool LexerAnalyzer::tokenizeRange(int baseDepth, int64_t limit, bool captureMode)
{
    active = true;
    // Zero-length begin matches at zeroAt: a rule may match empty there only once, so rules that
    // match empty text cannot push frames without end.
    int64_t zeroAt = -1;
    std::vector<const Rule*> zeroRules;
    while (current < limit) {
        if (checkCancel())
            return false;
        const int64_t at = current;
        const uint8_t byte = subject->byteAt(at);
        // Keeps a match within a capture from running past the capture's end.
        const int64_t bound = captureMode ? std::min(lineEndAt(at), limit) : lineEndAt(at);
        bool matched = false;

        // End patterns, innermost first, one frame per language.
        const ::Language* lastLanguage = nullptr;
        for (int f = int(frames.size()) - 1; f >= baseDepth && !matched; --f) {
            LexerFrame& frame = frames[size_t(f)];
            const ::Language* frameLanguage = frame.rule->lexer ? frame.rule->lexer->ruleLanguage() : nullptr;
            const bool innermost = f == int(frames.size()) - 1;
            // An outer frame gets a chance when its language differs from the last one looked at,
            // so an enclosing language can end an embedded one that still has open constructs.
            // With frames of languages A, B, B the inner B is tried, the other B is skipped, then
            // A is tried.
            if (!innermost && frameLanguage == lastLanguage)
                continue;
            lastLanguage = frameLanguage;
            if (!frame.endPattern)
                continue;
            const FirstByteSet* first = frame.endPattern->firstBytes();
            if (first && !first->contains(byte))
                continue;
            const int64_t length = DeluxeRegex::matchAt(*subject, frame.endPattern, frame.position, at, bound);
            if (length < 0)
                continue;
            // The rule is taken out first because the resize drops this frame, and with it what
            // the reference points to, along with the frames inside it. An empty end match still
            // makes progress, as there is one frame less.
            Rule* rule = frame.rule;
            frames.resize(size_t(f));
            applyMatch(rule, TokenValue::End, at, length, limit, false);
            current = at + length;
            matched = true;
        }

        if (!matched && frames.back().rule->hasFlag(Rule::HasChildren)) {
            Rule* parent = frames.back().rule;
            // The cache is node-based: the list stays in place while nested matches add others.
            const std::vector<Rule*>& list = candidates(byte, parent);
            const int64_t anchor = frames.size() > 1 ? frames.back().position : at;
            // The first child that matches wins, even if a later one would match more text.
            for (Rule* child : list) {
                const int64_t length = DeluxeRegex::matchAt(*subject, child->beginPattern, anchor, at, bound);
                if (length < 0)
                    continue;
                if (length == 0) {
                    if (zeroAt != at) {
                        zeroAt = at;
                        zeroRules.clear();
                    }
                    // Nor may it open again inside a frame it opened empty: a begin that matches
                    // empty everywhere would otherwise nest itself once per character.
                    bool repeated = std::find(zeroRules.begin(), zeroRules.end(), child) != zeroRules.end();
                    for (size_t f = 1; f < frames.size() && !repeated; ++f)
                        repeated = frames[f].rule == child && (frames[f].position == at || frames[f].emptyBegin);
                    // Leaves the search with nothing matched, so the character below is taken as
                    // content and the text moves on.
                    if (repeated)
                        break;
                    zeroRules.push_back(child);
                }
                resolve(child);
                // Names, and below them the end pattern, are made from this match's groups now,
                // because tokenising the captures in applyMatch runs other matches over them.
                Rule* rule = child->hasFlag(Rule::NeedsSubstitution) ? substituteNames(child) : child;
                bool opened = false;
                if (rule->body && (rule->body->endPattern || rule->body->endTemplate)) {
                    LexerFrame frame;
                    frame.position = at + length;
                    frame.rule = rule;
                    frame.emptyBegin = length == 0;
                    frame.endPattern = rule->body->endPattern ? rule->body->endPattern
                                                              : endPatternFor(*rule->body->endTemplate);
                    // If no end pattern could be made there is no frame, and the begin is stored
                    // like a rule that is a single match.
                    opened = frame.endPattern != nullptr;
                    if (opened)
                        pushFrame(std::move(frame));
                }
                applyMatch(rule, TokenValue::Begin, at, length, limit, opened);
                current = at + length;
                matched = true;
                break;
            }
        }

        if (!matched) {
            // A multi-byte character is taken whole, so no match is tried from its middle. At
            // least one byte is taken, which keeps the loop moving.
            const int64_t step = byte < 0x80 ? 1 : std::max<int64_t>(document.LenChar(at, false), 1);
            const int64_t count = std::min(step, limit - at);
            appendContent(at, count, make(uint32_t(stackId()), TokenValue::Content));
            current = at + count;
        }
        // Cleared when the stored runs already hold what would be written here; what follows is
        // then left as it is.
        if (!active)
            return true;
        // Everything before the current position is final: waiting readers may go on.
        if (!captureMode)
            styledUpTo.store(contentCount > 0 ? contentStart : current, std::memory_order_release);
    }
    flushContent();
    // A nested range leaves active set, because the match around it is still being stored.
    if (!captureMode) {
        active = false;
        reportPending();
    }
    return true;
}

// Stores the value of a whole match and then, over it, those of its captures. inOwnFrame says that
// the rule's frame is already open; otherwise a temporary one puts the rule on the stack while the
// values are stored.
void LexerAnalyzer::applyMatch(Rule* rule, int kind, int64_t start, int64_t length, int64_t limit, bool inOwnFrame)
{
    // Content gathered so far lies before the match and is stored first, which keeps the writes in
    // text order.
    flushContent();
    const bool temporary = !inOwnFrame;
    if (temporary) {
        LexerFrame frame;
        frame.position = start;
        frame.rule = rule;
        pushFrame(std::move(frame));
    }
    struct Recorded {
        int64_t start;
        int64_t end;
        Rule* rule;
    };
    std::vector<Recorded> recorded;
    bool wholeMatch = false;
    const auto* captures = !rule->body ? nullptr
                         : kind == TokenValue::Begin ? rule->body->beginCaptureRules.get()
                                                     : rule->body->endCaptureRules.get();
    if (captures) {
        for (Rule* capture : *captures) {
            const int group = capture->captureGroup >= 0 ? capture->captureGroup : int(capture->flags & Rule::CaptureBits);
            const int64_t begin = MatchSubject::groupBegin(*subject, group);
            const int64_t end = MatchSubject::groupEnd(*subject, group);
            if (begin < 0 || end < begin)
                continue;
            // Names and includes are settled while this match's groups can still be read.
            resolve(capture);
            Rule* used = capture->hasFlag(Rule::NeedsSubstitution) ? substituteNames(capture) : capture;
            // The positions are copied because tokenising inside one capture overwrites the groups
            // that the following captures would be read from.
            recorded.push_back({begin, end, used});
            if (begin == start && end == start + length)
                wholeMatch = true;
        }
    }
    const uint32_t delimiterKind = uint32_t(kind);
    // A capture over the whole match would replace this value at once, so it is not written.
    if (!wholeMatch)
        storeRange(start, length, make(uint32_t(stackId()), TokenValue::Kind(delimiterKind)));
    // Captures that lie inside earlier ones get those rules on their stack. With captures 0-10,
    // 2-5, 6-9 and 12-14 the second and third are stacked on the first; the third is not on the
    // second, since 5 is before 9. The fourth is enclosed by none, so scopeFrom moves to it and
    // the earlier ones are not looked at again.
    size_t scopeFrom = 0;
    for (size_t c = 0; c < recorded.size(); ++c) {
        const Recorded& capture = recorded[c];
        QByteArray extra;
        bool enclosed = false;
        for (size_t e = scopeFrom; e < c; ++e) {
            if (recorded[e].end >= capture.end) {
                extra += varintOf(recorded[e].rule->index);
                enclosed = true;
            }
        }
        if (!enclosed)
            scopeFrom = c;
        extra += varintOf(capture.rule->index);
        const int32_t id = stackIdWith(extra, enclosed ? 0 : capture.rule->index);
        if (capture.end > capture.start)
            storeRange(capture.start, capture.end - capture.start, make(uint32_t(id), TokenValue::Kind(delimiterKind)));
        // A capture with rules of its own is tokenised as a small text. This comes back into
        // applyMatch, so nesting bounds the recursion; beyond MaxNesting the capture keeps its
        // plain value.
        if (capture.rule->hasFlag(Rule::HasChildren) && capture.end > capture.start && nesting < MaxNesting
            && !cancelled) {
            ++nesting;
            const size_t depth = frames.size();
            LexerFrame frame;
            frame.position = capture.start;
            frame.rule = capture.rule;
            frame.endPattern = capture.rule->body ? capture.rule->body->endPattern : nullptr;
            // The stack may hold enclosing captures that have no frame, so id and bytes are set
            // here and not derived from the frame below.
            frame.stackId = id;
            frame.stackBytes = lexer->stackOf(id);
            frame.hasBytes = true;
            pushFrame(std::move(frame));
            const int64_t saved = current;
            current = capture.start;
            // The base depth lies above the capture's own frame, so nothing inside can close it.
            // Constructs still open at its end are dropped by the resize below.
            tokenizeRange(int(frames.size()), std::min(capture.end, limit), true);
            current = saved;
            frames.resize(depth);
            --nesting;
        }
    }
    if (temporary)
        frames.pop_back();
}

// Asked before either early stop. While a frame with such an end is open, equal values prove
// nothing and tokenising goes on.
bool LexerAnalyzer::valueHoldsState() const
{
    // An end pattern made from the begin match is not in the scope value: two constructs of the
    // same rule store equal values while waiting for different ends.
    for (const LexerFrame& frame : frames) {
        if (frame.rule->body && frame.rule->body->endTemplate)
            return false;
    }
    return true;
}

// Gathers neighbouring content of one value and stores it as a single range, since content arrives
// one character at a time.
void LexerAnalyzer::appendContent(int64_t position, int64_t count, uint32_t value)
{
    // Past the changed stretch, content that starts a batch where the stored runs hold the same
    // value ends the work at once, instead of when the batch is stored (which may be far on).
    if (nesting == 0 && position >= stretchEnd) {
        // A batch begun inside the changed stretch still has to be written before the stored runs
        // are compared.
        if (contentCount > 0 && contentStart < stretchEnd)
            flushContent();
        if (contentCount == 0 && active && valueHoldsState()) {
            std::lock_guard<SpinLock> guard(lock);
            const int run = int(styles.runFromPosition(position));
            if (styles.valueOfRun(run) == value && styles.runEnd(run) >= position + count) {
                active = false;
                return;
            }
        }
    }
    // A new value, a gap or a full batch ends the old one.
    if (contentCount > 0 && (value != contentValue || position != contentStart + contentCount
                             || contentCount >= BatchLimit))
        flushContent();
    if (contentCount == 0) {
        contentValue = value;
        contentStart = position;
    }
    contentCount += count;
}

// The count is cleared before storing, so the batch counts as empty from then on.
void LexerAnalyzer::flushContent()
{
    if (contentCount == 0)
        return;
    const int64_t count = contentCount;
    contentCount = 0;
    storeRange(contentStart, count, contentValue);
}

// Writes a value unless, past the changed stretch and outside captures, the runs already hold it;
// then active is cleared and tokenizeRange stops. Each call sets active first, so the latest store
// decides.
void LexerAnalyzer::storeRange(int64_t start, int64_t length, uint32_t value)
{
    active = true;
    if (length <= 0)
        return;
    const int64_t end = start + length;
    {
        std::lock_guard<SpinLock> guard(lock);
        if (end > stretchEnd && nesting == 0 && valueHoldsState()) {
            const int run = int(styles.runFromPosition(start));
            if (styles.valueOfRun(run) == value) {
                const int64_t runStart = styles.runStart(run);
                const int64_t runStop = styles.runEnd(run);
                // Content may be a part of a longer stored run. A delimiter must have exactly the
                // same bounds: a stored run 10-13 does not confirm a match at 10-12, because the
                // text behind it would be read differently.
                const bool same = TokenValue::isContent(value) ? runStart <= start && runStop >= end
                                                               : runStart == start && runStop == end;
                if (same) {
                    active = false;
                    return;
                }
            }
        }
        styles.fillRange(start, value, length);
    }
    addChange(start, end);
}

// Joins touching or overlapping ranges to save notifications: 0-10 and 10-15 become 0-15, while
// 20-25 would first report 0-10. Ranges are not joined once the result would reach BatchLimit.
void LexerAnalyzer::addChange(int64_t start, int64_t end)
{
    if (changeEnd > changeStart && start >= changeStart && start <= changeEnd
        && std::max(end, changeEnd) - changeStart < BatchLimit) {
        changeEnd = std::max(end, changeEnd);
        return;
    }
    reportPending();
    changeStart = start;
    changeEnd = end;
}

// The range is emptied before the document is told, so a call that comes back here finds nothing
// pending.
void LexerAnalyzer::reportPending()
{
    if (changeEnd <= changeStart)
        return;
    const int64_t start = changeStart;
    const int64_t end = changeEnd;
    changeStart = changeEnd = 0;
    document.NotifyStylesChanged(start, end);
}

// Marks the runs of a range as needing work and moves the start of the work back to it. Values
// keep their stack and gain the invalid mark. The range grows to whole delimiters but cuts content
// where it falls: with a delimiter 10-14 and content 14-40, marking 12-20 covers 10-20.
void LexerAnalyzer::Invalidate(int64_t start, int64_t end)
{
    // A rule's match reads its line's end bytes: text changed right after a CR may have split or
    // joined a CR LF pair and so changed how the line before ends.
    const TextLineEnds ends(document);
    if (start > 0 && start <= document.Length() && ends.At(start - ends.Width()) == '\r')
        start = document.LineStart(document.LineFromPosition(start - ends.Width()));
    int64_t areaStart = start;
    {
        std::lock_guard<SpinLock> guard(lock);
        const int64_t length = styles.length();
        // Behind the stored runs there is nothing to mark; just the start is lowered.
        if (start >= length) {
            areaStart = std::min(start, length);
        } else {
            end = std::min(std::max(end, start), length);
            const int first = int(styles.runFromPosition(start));
            // A change inside a delimiter puts the whole match in question, so marking starts
            // where its run starts.
            if (!TokenValue::isContent(styles.valueOfRun(first)))
                areaStart = styles.runStart(first);
            int64_t markEnd = end;
            if (end < length) {
                const int last = int(styles.runFromPosition(end));
                if (styles.runStart(last) < end && !TokenValue::isContent(styles.valueOfRun(last)))
                    markEnd = styles.runEnd(last);
            }
            // An empty range still marks the run it falls in.
            if (markEnd <= areaStart)
                markEnd = std::min(styles.runEnd(first), length);
            // INT64_MAX already covers all runs and stays.
            if (invalidEnd != INT64_MAX)
                invalidEnd = std::max(invalidEnd, markEnd);
            // Goes run by run, because each keeps its own value under the mark. The run is looked
            // up anew each time, as filling may change the run numbers.
            for (int64_t position = areaStart; position < markEnd;) {
                const int run = int(styles.runFromPosition(position));
                const int64_t stop = std::min(styles.runEnd(run), markEnd);
                styles.fillRange(position, TokenValue::invalidated(styles.valueOfRun(run)), stop - position);
                position = stop;
            }
        }
    }
    LowerStartTo(areaStart);
}

} // namespace Lang
