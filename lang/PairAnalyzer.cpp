// The pair analyzer: the token scan behind the tokenizer, the invalidations that keep the token
// layer in step with the text, and the pair query that walks blocks, branch chains and tags out
// of the layer.
#include "lang/PairAnalyzer.h"

#include "document/Document.h"
#include "lang/IncludedDefinitions.h"
#include "lang/Language.h"
#include "lang/PairRules.h"
#include "lang/TagTokens.h"

#include <algorithm>
#include <mutex>

namespace Lang {

namespace {

bool isPlain(uint32_t word) { return PairWord::type(word) <= PairRule::Mask; }

// The pair token layer read as tag tokens of the tag rules.
class PairTagReader : public TagTokenReader
{
public:
    PairTagReader(const TokenLayer& layer, const Pair& pair, const Document& owner, int64_t resume)
        : tokens(layer), definition(pair), document(owner), resumePosition(resume),
          documentLength(owner.Length())
    {
    }
    int runCount() const override { return tokens.runs.runs(); }
    uint32_t languageOf(int run) const override { return PairWord::language(tokens.wordOfRun(run)); }
    TagPart partOf(int run) const override
    {
        const uint32_t word = tokens.wordOfRun(run);
        return PairWord::type(word) == PairRule::Tag ? TagPart(PairWord::pattern(word)) : TagPart::Other;
    }
    uint32_t ruleOf(int run) const override { return PairWord::rule(tokens.wordOfRun(run)); }
    bool analysed(int run) const override
    {
        return resumePosition >= documentLength || tokens.runs.runEnd(run) <= resumePosition;
    }
    bool ruleHasOpen(uint32_t rule) const override
    {
        const PairRule* found = definition.ruleAt(rule);
        return found && (found->word & PairRule::HasOpenBit);
    }
    QByteArray nameOf(int run) const override
    {
        // A missing name token (-1) gives an empty name, so two nameless tags compare as equal.
        if (run < 0)
            return QByteArray();
        const QByteArray name =
            QByteArray::fromStdString(document.GetTextRange(tokens.runs.runStart(run), tokens.runs.runEnd(run)));
        return definition.caseSensitive ? name : name.toLower();
    }

private:
    const TokenLayer& tokens;
    const Pair& definition;
    const Document& document;
    int64_t resumePosition;
    int64_t documentLength;
};

TagFlags pairTagFlags()
{
    TagFlags flags;
    flags.middleInside = true;
    return flags;
}

} // namespace

PairAnalyzer::PairAnalyzer(Document& owner, const Language& scheme)
    : ResumableAnalyzer(owner.Length()), document(owner), definition(*scheme.pairRules()),
      scanner(owner, tokens, lock, definition.tokenValues, *this)
{
    tokens.words = &definition.tokenValues;
    definitions = includedDefinitions(scheme, definition, &Language::pairRules);
    // Both lists are indexed by the language index stored in the words. A language without a
    // definition keeps an empty rule list, so that the ones after it stay at their index.
    ruleLists.resize(definitions.size());
    for (size_t k = 0; k < definitions.size(); ++k)
        if (definitions[k])
            for (const auto& rule : definitions[k]->rules)
                ruleLists[k].push_back(rule.get());
}

PairAnalyzer::~PairAnalyzer() = default;

// An index past the list falls back to this analyzer's own definition. A null entry is handed on
// as null, so the result is tested before use; query() relies on findPair() having done that.
const Pair* PairAnalyzer::definitionOf(uint32_t k) const
{
    return k < definitions.size() ? definitions[k] : &definition;
}

const std::vector<const TokenRule*>* PairAnalyzer::rulesOf(int k)
{
    return size_t(k) < ruleLists.size() ? &ruleLists[size_t(k)] : &ruleLists[0];
}

bool PairAnalyzer::scansLanguage(int k)
{
    const Pair* pair = definitionOf(uint32_t(k));
    return pair && !pair->rules.empty();
}

// Packs pattern, type, rule and language into the word that the queries take apart again. The
// pattern is cut to three bits; k goes in unmasked and therefore has to fit below the rule bits.
uint32_t PairAnalyzer::tokenWord(const TokenRule& rule, uint8_t patternIndex, int k)
{
    const uint32_t type = (rule.word >> PairRule::TypeShift) & 7;
    return uint32_t(patternIndex & 7) << PairWord::PatternShift | type << PairWord::TypeShift
        | (rule.word & PairRule::IndexMask) << PairWord::RuleShift | uint32_t(k);
}

uint32_t PairAnalyzer::plainWord(int k) { return PairWord::Plain | uint32_t(k); }

// Widens an edited range to whole tokens or lines, empties it in the layer and returns its widened
// start. Both ends are settled from the old runs, so they are worked out before tokens.reopen()
// changes them.
int64_t PairAnalyzer::reopen(int64_t start, int64_t end)
{
    int64_t from = start;
    {
        std::lock_guard<SpinLock> guard(lock);
        const WideningSkipRunStyles& runs = tokens.runs;
        const int64_t length = runs.length();
        start = std::clamp<int64_t>(start, 0, length);
        end = std::clamp<int64_t>(end, start, length);
        // Start: a token from its start, plain text from the start of its logical line.
        int run = int(runs.runFromPosition(start));
        uint32_t value = runs.valueOfRun(run);
        // An unscanned run is open already, so the range begins only after it; at the far end the
        // same case stops before the run.
        if (value == 0) {
            from = runs.runEnd(run);
        } else if (isPlain(tokens.wordOfRun(run))) {
            int64_t line = document.LineFromPosition(start);
            while (line > 0 && document.LineEndsWithContinuation(line - 1))
                --line;
            from = std::max(runs.runStart(run), document.LineStart(line));
        } else {
            from = runs.runStart(run);
        }
        int64_t to = end;
        run = int(runs.runFromPosition(std::min(end, std::max<int64_t>(length - 1, 0))));
        value = runs.valueOfRun(run);
        if (end >= length)
            to = length;
        else if (value == 0)
            to = runs.runStart(run);
        else if (isPlain(tokens.wordOfRun(run)))
            to = std::min(runs.runEnd(run), document.LineStart(document.LineFromPosition(end) + 1));
        else
            to = runs.runEnd(run);
        tokens.reopen(from, to);
        cachedRun = -1;
    }
    return from;
}

void PairAnalyzer::shiftResults(int64_t position, int64_t delta)
{
    tokens.shift(position, delta);
    cachedRun = -1;
}

// Does one scanner step and tells the document when the token layer may have changed. A cancelled
// step sends nothing but sets rebuildPending; the notice then goes out with the next completed
// step or, if that one finds nothing to do, through the Idle branch.
void PairAnalyzer::run(const std::atomic<uint8_t>& cancel)
{
    const TokenScanner::StepResult step = scanner.step(resumePosition, cancel);
    if (step != TokenScanner::Idle) {
        rebuildPending = false;
        {
            std::lock_guard<SpinLock> guard(lock);
            cachedRun = -1;
        }
        if (step == TokenScanner::Cancelled) {
            rebuildPending = true;
            return;
        }
        document.PostPairChanged();
    } else if (rebuildPending) {
        rebuildPending = false;
        document.PostPairChanged();
    }
}

// The forward walks test this before they use a run. A run that crosses the resume position counts
// as unscanned; once that position has reached the end, no run does.
bool PairAnalyzer::unscannedFrom(int run) const
{
    const int64_t resume = resumePosition.load(std::memory_order_acquire);
    return resume < tokens.runs.length() && tokens.runs.runEnd(run) > resume;
}

// Finds the run the caret refers to, lets query() gather the pair's runs and turns these into text
// positions. Status 0 stands for a complete pair, 1 for one that is missing or broken, and 2 for
// no answer yet. The early returns on position, scan and rules leave result as freshly
// constructed.
void PairAnalyzer::findPair(int64_t position, PairQueryResult& result)
{
    result = PairQueryResult();
    std::lock_guard<SpinLock> guard(lock);
    const WideningSkipRunStyles& runs = tokens.runs;
    const int64_t length = runs.length();
    bool atEnd = false;
    // A caret at the end of the text is moved onto the last character, so it already points at
    // what stands before it. atEnd keeps the test below from stepping back a second time: with a
    // last token [9, 10) a caret at 10 becomes 9, the token's own start.
    if (position >= length && length > 0) {
        position = length - 1;
        atEnd = true;
    }
    if (position < 0 || length == 0)
        return;
    int r = int(runs.runFromPosition(position));
    if (position == runs.runStart(r) && r > 0 && !atEnd && runs.valueOfRun(r - 1) != 0 && !isPlain(wordOf(r - 1))) {
        // The caret right after a token refers to it, unless a token that ends a pair starts here.
        const uint32_t here = wordOf(r);
        // With "(" as a begin and ")" as an end token, a caret inside "()" takes the "(", inside
        // "((" the second one, and inside ")(" the "(". A caret between a tag's keyword and its
        // end token stays on the end token.
        const uint32_t before = PairWord::pattern(wordOf(r - 1));
        const bool endHere = !isPlain(here) && PairWord::pattern(here) == PairRule::End;
        if (runs.valueOfRun(r) == 0 || isPlain(here))
            --r;
        else if (before == PairRule::Begin ? endHere
                 : (before == PairRule::Keyword || before == PairRule::Self || before == PairRule::Close) && !endHere)
            --r;
    }
    // The run itself has to be scanned; this lets backwardWalk() and backwardBranchWalk() go
    // without the test that the forward walks make.
    if (runs.runEnd(r) > resumePosition.load(std::memory_order_acquire))
        return;
    const Pair* pair = definitionOf(PairWord::language(wordOf(r)));
    if (!pair || pair->rules.empty())
        return;
    // The answer depends on the run only, so carets within one run share it. Status 2 is not
    // stored, since further scanning can change it.
    if (cachedRun == r && cachedResult.status != 2) {
        result = cachedResult;
        return;
    }
    Entries entries;
    result.status = query(r, entries);
    for (const Entry& entry : entries)
        result.parts.push_back({runs.runStart(entry.run), runs.runEnd(entry.run), entry.word});
    if (result.status != 2) {
        cachedRun = r;
        cachedResult = result;
    }
}

// Chooses the walks by the token under the caret. A block or tag begin needs only the way forward,
// a branch token needs its chain, and other tag tokens go to tagQuery(). A block's end or plain
// text looks both ways: the backward walk finds the begin, and the forward walk, starting at r,
// takes an end token at r itself.
uint8_t PairAnalyzer::query(int r, Entries& entries)
{
    const uint32_t word = wordOf(r);
    const uint32_t k = PairWord::language(word);
    const uint32_t type = PairWord::type(word);
    const uint32_t pattern = PairWord::pattern(word);
    const Pair& pair = *definitionOf(k);
    Walk backward = Found;
    Walk forward = Found;
    if ((type == PairRule::Block || type == PairRule::Tag) && pattern == PairRule::Begin) {
        forward = forwardWalk(r, k, entries);
    } else if (type == PairRule::Branch) {
        const PairRule* rule = pair.ruleAt(PairWord::rule(word));
        if (!rule)
            return 2;
        if (pattern != PairRule::Begin)
            backward = backwardBranchWalk(r, k, *rule, entries);
        if (backward == Found)
            forward = forwardBranchWalk(r, k, *rule, entries);
        if (forward == Unscanned || (backward == Unscanned && forward == Found))
            return 2;
        if (backward == NotFound || forward == NotFound)
            return 1;
        return branchStatus(entries, *rule);
    } else if (type == PairRule::Tag) {
        return tagQuery(r, k, entries);
    } else {
        backward = backwardWalk(r, k, entries);
        forward = forwardWalk(r, k, entries);
        if (entries.empty() && pair.hasTagRules) {
            // No block around: the tags that enclose the position.
            TagInfo opening;
            TagInfo closing;
            backward = tagSearch(r - 1, k, false, entries, &opening);
            forward = backward == Found ? tagSearch(r, k, true, entries, &closing) : NotFound;
            if (forward == Unscanned || (backward == Unscanned && forward == Found))
                return 2;
            if (backward != Found || forward != Found)
                return 1;
            return sameTag(opening, closing, pair) ? 0 : 1;
        }
    }
    // Missing scan results are reported before a failed match, because a status of 1 would be
    // cached.
    if (forward == Unscanned || (backward == Unscanned && forward == Found))
        return 2;
    if (backward == NotFound || forward == NotFound)
        return 1;
    if (type == PairRule::Tag)
        return 0;
    // Blocks and plain text: one begin and one end of one rule.
    if (entries.size() == 2 && PairWord::pattern(entries[0].word) == PairRule::Begin
        && PairWord::pattern(entries[1].word) == PairRule::End
        && PairWord::rule(entries[0].word) == PairWord::rule(entries[1].word))
        return 0;
    return 1;
}

// Says what a run means to the block walks in language k. With k = 1, runs of language 2 are
// embedded text to step over, while a run of language 0 shows that the walk has left the text of
// language 1.
PairAnalyzer::BlockStep PairAnalyzer::blockStep(uint32_t word, uint32_t k)
{
    const uint32_t language = PairWord::language(word);
    if (language > k)
        return PassBy;
    if (language < k)
        return Leave;
    const uint32_t type = PairWord::type(word);
    if (type != PairRule::Block && type != PairRule::Tag)
        return PassBy;
    const uint32_t pattern = PairWord::pattern(word);
    if (pattern == PairRule::Begin)
        return Opener;
    if (pattern == PairRule::End)
        return Closer;
    // A tag's keywords and middles belong to the tag itself, not to the block nesting.
    if (type == PairRule::Tag && (pattern == PairRule::Keyword || pattern == PairRule::Middle))
        return PassBy;
    return Inner;
}

// Walks ahead from run a, with entries as a stack. A closer removes the nearest begin of its rule
// together with inner entries of that rule after it; entries at or before a are exempt, as they
// belong to the pair sought. From the first "(" in "( ( ) )" the inner two cancel and the last ")"
// is found.
PairAnalyzer::Walk PairAnalyzer::forwardWalk(int a, uint32_t k, Entries& entries) const
{
    const int count = tokens.runs.runs();
    for (int run = a; run < count; ++run) {
        if (unscannedFrom(run))
            return Unscanned;
        const uint32_t word = wordOf(run);
        const BlockStep step = blockStep(word, k);
        if (step == PassBy)
            continue;
        if (step == Leave)
            return NotFound;
        if (step == Closer) {
            bool closed = false;
            for (size_t i = entries.size(); i-- > 0;) {
                const Entry& entry = entries[i];
                if (entry.run <= a || PairWord::rule(entry.word) != PairWord::rule(word))
                    break;
                if (PairWord::pattern(entry.word) == PairRule::Begin) {
                    entries.erase(entries.begin() + long(i), entries.end());
                    closed = true;
                    break;
                }
            }
            if (closed)
                continue;
            entries.push_back({run, word});
            return Found;
        }
        entries.push_back({run, word});
    }
    return NotFound;
}

// The mirror of forwardWalk(): entries grow at the front, and an opener cancels the first end of
// its rule there. Run a itself is left out, because the forward walk begins with it.
PairAnalyzer::Walk PairAnalyzer::backwardWalk(int a, uint32_t k, Entries& entries) const
{
    for (int run = a - 1; run >= 0; --run) {
        const uint32_t word = wordOf(run);
        const BlockStep step = blockStep(word, k);
        if (step == PassBy)
            continue;
        if (step == Leave)
            return NotFound;
        if (step == Opener) {
            bool closed = false;
            for (size_t i = 0; i < entries.size(); ++i) {
                const Entry& entry = entries[i];
                if (PairWord::rule(entry.word) != PairWord::rule(word))
                    break;
                if (PairWord::pattern(entry.word) == PairRule::End) {
                    entries.erase(entries.begin(), entries.begin() + long(i) + 1);
                    closed = true;
                    break;
                }
            }
            if (closed)
                continue;
            entries.push_front({run, word});
            return Found;
        }
        entries.push_front({run, word});
    }
    return NotFound;
}

// ---- Branch chains ----

int PairAnalyzer::chainEnd(const Entries& entries, size_t s, bool mustEnd) const
{
    // Gives the index of the last entry of a chain that begins at s, for rules without a block, or
    // -1. The chain goes up to its end, to just before the next begin, or to the last entry. For
    // begin, middle, begin and s = 0 that is 1, or -1 when an end is required.
    if (entries.size() < 1 + size_t(mustEnd) || s >= entries.size()
        || PairWord::pattern(entries[s].word) != PairRule::Begin)
        return -1;
    size_t answer = entries.size() - 1;
    for (size_t i = s + 1; i < entries.size(); ++i) {
        const uint32_t pattern = PairWord::pattern(entries[i].word);
        if (PairWord::type(entries[i].word) != PairRule::Branch)
            continue;
        if (pattern == PairRule::Begin) {
            answer = i - 1;
            break;
        }
        if (pattern == PairRule::End) {
            answer = i;
            break;
        }
    }
    if (mustEnd && PairWord::pattern(entries[answer].word) != PairRule::End)
        return -1;
    return int(answer);
}

int PairAnalyzer::blockChainEnd(const Entries& entries, size_t s, uint32_t block, uint32_t rule, bool mustEnd) const
{
    // For rules with a block: entry s has to be the chain's begin and the next one the opening of
    // its block; the result is the index of the block's end, or -1. Begin, "{", middle, middle,
    // end, "}" gives 5. A branch after the chain's end, or a leftover block in between, gives -1.
    if (entries.size() < 3 + size_t(mustEnd) || s + 1 >= entries.size())
        return -1;
    const uint32_t first = entries[s].word;
    const uint32_t second = entries[s + 1].word;
    if (PairWord::type(first) != PairRule::Branch || PairWord::pattern(first) != PairRule::Begin)
        return -1;
    if (PairWord::type(second) != PairRule::Block || PairWord::pattern(second) != PairRule::Begin
        || PairWord::rule(second) != block)
        return -1;
    uint32_t lastBranch = PairRule::Begin;
    for (size_t i = s + 2; i < entries.size(); ++i) {
        const uint32_t word = entries[i].word;
        const uint32_t pattern = PairWord::pattern(word);
        if (PairWord::type(word) == PairRule::Branch) {
            if (PairWord::rule(word) != rule || (lastBranch != PairRule::Begin && lastBranch != PairRule::Middle))
                return -1;
            lastBranch = pattern;
            continue;
        }
        if (PairWord::type(word) == PairRule::Block && pattern == PairRule::End && PairWord::rule(word) == block) {
            if (mustEnd && lastBranch != PairRule::End)
                return -1;
            return int(i);
        }
        return -1;
    }
    return -1;
}

// Looks back from a branch token for the begin of its chain. depth counts block begins passed
// minus block ends passed, so it is negative inside blocks that lie wholly before a. Complete
// chains on the way are cut out of entries; whatever is still open stays in front.
PairAnalyzer::Walk PairAnalyzer::backwardBranchWalk(int a, uint32_t k, const PairRule& rule, Entries& entries) const
{
    const bool hasBlock = rule.blockIndex >= 0;
    const uint32_t block = uint32_t(rule.blockIndex);
    int depth = 0;
    for (int run = a - 1; run >= 0; --run) {
        const uint32_t word = wordOf(run);
        const uint32_t language = PairWord::language(word);
        if (language > k)
            continue;
        if (language < k)
            return NotFound;
        const uint32_t type = PairWord::type(word);
        const uint32_t pattern = PairWord::pattern(word);
        const bool ofRule = type == PairRule::Branch && PairWord::rule(word) == rule.index();
        const bool isBlock = type == PairRule::Block && !rule.isolable();
        if (!ofRule && !isBlock)
            continue;
        if (ofRule && pattern == PairRule::Begin) {
            if (!hasBlock) {
                if (depth > 0)
                    return NotFound;
                entries.push_front({run, word});
                // Going back from the middle in begin, begin, end, middle, the second begin meets
                // the end already in entries and both are dropped; the first begin then has no end
                // and is the one sought. The end is let through only for nested rules.
                const int end = chainEnd(entries, 0, rule.endMustExist());
                if (end < 0 || PairWord::pattern(entries[size_t(end)].word) != PairRule::End)
                    return Found;
                entries.erase(entries.begin(), entries.begin() + end + 1);
            } else {
                // At depth 1 the walk has passed the opening of a block, so this begin is taken as
                // its owner. At depth 0 the begin belongs to a nested chain with its block, which
                // blockChainEnd() has to accept before it is dropped.
                if (depth < 2) {
                    entries.push_front({run, word});
                    if (depth == 1)
                        return Found;
                }
                if (depth == 0 && !rule.nested())
                    return NotFound;
                const int end = blockChainEnd(entries, 0, block, rule.index(), rule.endMustExist());
                if (end < 0)
                    return NotFound;
                entries.erase(entries.begin(), entries.begin() + end + 1);
            }
        } else if (isBlock && pattern == PairRule::Begin) {
            if (!entries.empty() && PairWord::pattern(entries.front().word) == PairRule::End
                && PairWord::type(entries.front().word) == PairRule::Block
                && PairWord::rule(entries.front().word) == PairWord::rule(word))
                entries.pop_front();
            else
                entries.push_front({run, word});
            ++depth;
            if (depth >= (hasBlock ? 2 : 1))
                return NotFound;
        } else if (ofRule && pattern == PairRule::Middle) {
            if (depth == 0 || (hasBlock && depth < 0))
                entries.push_front({run, word});
            if (depth > 0)
                return NotFound;
        } else if (ofRule && pattern == PairRule::End) {
            if (!hasBlock) {
                if (depth >= 0)
                    entries.push_front({run, word});
                if (depth > 0 || (depth == 0 && !rule.nested()))
                    return NotFound;
            } else {
                // At depth 0 an end stands before a in the same block, and nothing of the chain
                // may follow its end.
                entries.push_front({run, word});
                if (depth >= 0)
                    return NotFound;
            }
        } else if (isBlock && pattern == PairRule::End) {
            entries.push_front({run, word});
            --depth;
        }
    }
    return NotFound;
}

// Appends run a and the rest of its chain to entries, cutting out nested chains and closed blocks.
// Found says only that the chain's range is settled; branchStatus() judges whether what was
// gathered is complete.
PairAnalyzer::Walk PairAnalyzer::forwardBranchWalk(int a, uint32_t k, const PairRule& rule, Entries& entries) const
{
    const bool hasBlock = rule.blockIndex >= 0;
    const uint32_t block = uint32_t(rule.blockIndex);
    const uint32_t startPattern = PairWord::pattern(wordOf(a));
    // A middle or end already stands inside the rule's block, so depth starts at 1 and the block's
    // closing brings it to 0. A begin starts at 0, before the block opens.
    int depth = hasBlock && !rule.isolable() && (startPattern == PairRule::Middle || startPattern == PairRule::End) ? 1 : 0;
    bool endSeen = false;
    const int count = tokens.runs.runs();
    for (int run = a; run < count; ++run) {
        if (unscannedFrom(run))
            return Unscanned;
        const uint32_t word = wordOf(run);
        const uint32_t language = PairWord::language(word);
        if (language > k)
            continue;
        if (language < k)
            return NotFound;
        const uint32_t type = PairWord::type(word);
        const uint32_t pattern = PairWord::pattern(word);
        const bool ofRule = type == PairRule::Branch && PairWord::rule(word) == rule.index();
        const bool isBlock = type == PairRule::Block && !rule.isolable();
        if (!ofRule && !isBlock)
            continue;
        auto ofChain = [&](const Entry& entry) {
            return PairWord::type(entry.word) == PairRule::Branch && PairWord::rule(entry.word) == rule.index();
        };
        if (ofRule && pattern == PairRule::Begin) {
            if (run == a) {
                entries.push_back({run, word});
                continue;
            }
            if (!hasBlock) {
                if (depth == 0) {
                    if (!rule.nested())
                        return Found;
                    if (!entries.empty() && ofChain(entries.front())
                        && PairWord::pattern(entries.front().word) != PairRule::Begin)
                        return NotFound;
                }
                entries.push_back({run, word});
            } else {
                if (depth == 0)
                    return Found;
                entries.push_back({run, word});
                if (depth == 1 && !rule.nested())
                    return NotFound;
            }
        } else if (isBlock && pattern == PairRule::Begin) {
            entries.push_back({run, word});
            ++depth;
        } else if (ofRule && pattern == PairRule::Middle) {
            if (!hasBlock) {
                if (depth == 0)
                    entries.push_back({run, word});
            } else {
                entries.push_back({run, word});
                if (depth == 1 && endSeen)
                    return NotFound;
            }
        } else if (ofRule && pattern == PairRule::End) {
            if (!hasBlock) {
                if (depth != 0)
                    continue;
                entries.push_back({run, word});
                // The last begin after entry 0 opens the innermost nested chain, which this end
                // closes. In begin, begin, middle, end, end the first end removes entries 1 to 3
                // and the second one completes the outer chain.
                size_t lastBegin = 0;
                for (size_t i = entries.size(); i-- > 1;)
                    if (ofChain(entries[i]) && PairWord::pattern(entries[i].word) == PairRule::Begin) {
                        lastBegin = i;
                        break;
                    }
                if (lastBegin == 0) {
                    if (ofChain(entries.front()) && PairWord::pattern(entries.front().word) == PairRule::Begin)
                        return Found;
                    continue;
                }
                const int end = chainEnd(entries, lastBegin, rule.endMustExist());
                if (end < 0)
                    return NotFound;
                entries.erase(entries.begin() + long(lastBegin), entries.begin() + end + 1);
            } else {
                entries.push_back({run, word});
                if (depth == 1) {
                    // After the chain's end only the closing of the block may follow at this
                    // depth.
                    if (endSeen)
                        return NotFound;
                    endSeen = true;
                }
            }
        } else if (isBlock && pattern == PairRule::End) {
            // A block with nothing left in it is dropped whole. In "switch (x) { ... }" the
            // parentheses go this way, and depth is back at 0 before the "{".
            if (!entries.empty() && PairWord::type(entries.back().word) == PairRule::Block
                && PairWord::pattern(entries.back().word) == PairRule::Begin
                && PairWord::rule(entries.back().word) == PairWord::rule(word)) {
                entries.pop_back();
                --depth;
                continue;
            }
            if (!hasBlock) {
                if (!(!entries.empty() && ofChain(entries.front())
                      && PairWord::pattern(entries.front().word) == PairRule::Begin && ofChain(entries.back())))
                    entries.push_back({run, word});
                return Found;
            }
            const bool beforeBad = entries.empty() || !ofChain(entries.back())
                || PairWord::pattern(entries.back().word) == PairRule::Begin;
            entries.push_back({run, word});
            if (beforeBad && !(PairWord::type(entries[entries.size() - 2].word) == PairRule::Branch
                               && PairWord::pattern(entries[entries.size() - 2].word) != PairRule::Begin)) {
                if (entries.size() < 2 || !ofChain(entries[entries.size() - 2])
                    || PairWord::pattern(entries[entries.size() - 2].word) == PairRule::Begin)
                    return NotFound;
            }
            size_t lastBegin = 0;
            for (size_t i = entries.size(); i-- > 1;)
                if (ofChain(entries[i]) && PairWord::pattern(entries[i].word) == PairRule::Begin) {
                    lastBegin = i;
                    break;
                }
            // With begin, "{", middle, begin, "{", middle, "}" lastBegin is 3; entries 3 to 6 are
            // removed and depth falls from 2 to 1, so the walk goes on for the outer "}".
            if (lastBegin > 0) {
                const int end = blockChainEnd(entries, lastBegin, block, rule.index(), rule.endMustExist());
                if (end < 0)
                    return NotFound;
                entries.erase(entries.begin() + long(lastBegin), entries.begin() + end + 1);
            }
            --depth;
            if (depth < 1)
                return Found;
        }
    }
    // The text ended first. A chain without a block or a required end can still be complete, which
    // branchStatus() decides.
    return Found;
}

uint8_t PairAnalyzer::branchStatus(Entries& entries, const PairRule& rule) const
{
    if (entries.empty())
        return 1;
    if (rule.blockIndex < 0) {
        // Goes from the back, so that removing a nested chain leaves the indexes still to be
        // visited unchanged. A chain that runs up to the last entry is kept.
        for (size_t s = entries.size(); s-- > 1;) {
            if (PairWord::type(entries[s].word) != PairRule::Branch || PairWord::pattern(entries[s].word) != PairRule::Begin)
                continue;
            const int end = chainEnd(entries, s, rule.endMustExist());
            if (end >= 0 && size_t(end) + 1 < entries.size())
                entries.erase(entries.begin() + long(s), entries.begin() + end + 1);
        }
        return chainEnd(entries, 0, rule.endMustExist()) < 0 ? 1 : 0;
    }
    const int end = blockChainEnd(entries, 0, uint32_t(rule.blockIndex), rule.index(), rule.endMustExist());
    return end >= 0 && size_t(end) + 1 == entries.size() ? 0 : 1;
}

// ---- Tags ----

bool PairAnalyzer::sameTag(const TagInfo& a, const TagInfo& b, const Pair& pair) const
{
    const PairTagReader reader(tokens, pair, document, resumePosition.load());
    // Tags belong together when rule and name agree, so an opening b and a closing i of one rule
    // do not. A tag with no first token matches none.
    return a.first >= 0 && b.first >= 0 && reader.ruleOf(a.first) == reader.ruleOf(b.first)
        && reader.nameOf(a.keyword) == reader.nameOf(b.keyword);
}

void PairAnalyzer::addTag(const TagInfo& tag, bool front, Entries& entries) const
{
    // A tag counts by its begin, name and end tokens.
    std::vector<Entry> parts;
    // first 7, keyword -1 and last 9 give 7 and 9. A run that repeats the one before, as in a tag
    // of a single token, is added once.
    for (int run : {tag.first, tag.keyword, tag.last})
        if (run >= 0 && (parts.empty() || parts.back().run < run))
            parts.push_back({run, wordOf(run)});
    if (front)
        entries.insert(entries.begin(), parts.begin(), parts.end());
    else
        entries.insert(entries.end(), parts.begin(), parts.end());
}

// Handles a caret on a tag token other than its begin. The tag's own parts go into entries first;
// tagSearch() then puts the counterpart behind or in front, so entries stay in text order, and a
// mismatched tag it met is shown too.
uint8_t PairAnalyzer::tagQuery(int r, uint32_t k, Entries& entries) const
{
    const Pair& pair = *definitionOf(k);
    const PairTagReader reader(tokens, pair, document, resumePosition.load());
    const TagInfo tag = classifyTag(reader, r, k, pairTagFlags());
    switch (tag.kind) {
    case TagClass::Incomplete:
        return tag.last < 0 && resumePosition.load() < tokens.runs.length() ? 2 : 1;
    case TagClass::SelfClosing:
        addTag(tag, false, entries);
        return 0;
    case TagClass::Opening: {
        addTag(tag, false, entries);
        TagInfo closing;
        const Walk walk = tagSearch(tag.last + 1, k, true, entries, &closing);
        if (walk != Found)
            return walk == Unscanned ? 2 : 1;
        return sameTag(tag, closing, pair) ? 0 : 1;
    }
    case TagClass::Closing: {
        addTag(tag, false, entries);
        TagInfo opening;
        const Walk walk = tagSearch(tag.first - 1, k, false, entries, &opening);
        if (walk != Found)
            return walk == Unscanned ? 2 : 1;
        return sameTag(opening, tag, pair) ? 0 : 1;
    }
    default:
        addTag(tag, false, entries);
        return 1;
    }
}

// Searches for the nearest tag not closed on the way, with open as the stack of tags still
// awaiting their counterpart. Going forward inside an element a over an opening b, a closing b and
// a closing a, the first is pushed, the second pops it, and the third finds the stack empty. The
// name of the tag found is left for the caller to compare.
PairAnalyzer::Walk PairAnalyzer::tagSearch(int from, uint32_t k, bool forward, Entries& entries, TagInfo* found) const
{
    const Pair& pair = *definitionOf(k);
    const PairTagReader reader(tokens, pair, document, resumePosition.load());
    const TagFlags flags = pairTagFlags();
    std::vector<TagInfo> open;
    const int count = tokens.runs.runs();
    const int step = forward ? 1 : -1;
    for (int at = from; at >= 0 && at < count;) {
        if (forward && unscannedFrom(at))
            return Unscanned;
        const uint32_t word = wordOf(at);
        const uint32_t language = PairWord::language(word);
        if (language < k)
            return NotFound;
        // Forward, a tag is taken up at its begin token; backward it is met from its far end, so
        // each of its tokens will do.
        if (language > k || PairWord::type(word) != PairRule::Tag
            || (forward && PairWord::pattern(word) != PairRule::Begin)) {
            at += step;
            continue;
        }
        const TagInfo tag = classifyTag(reader, at, k, flags);
        if (tag.kind == TagClass::Incomplete && tag.last < 0)
            return resumePosition.load() < tokens.runs.length() ? Unscanned : NotFound;
        const TagClass nearSide = forward ? TagClass::Opening : TagClass::Closing;
        const TagClass farSide = forward ? TagClass::Closing : TagClass::Opening;
        if (tag.kind == nearSide) {
            open.push_back(tag);
        } else if (tag.kind == farSide) {
            if (open.empty()) {
                addTag(tag, !forward, entries);
                *found = tag;
                return Found;
            }
            if (!sameTag(open.back(), tag, pair)) {
                addTag(tag, !forward, entries);
                return NotFound;
            }
            open.pop_back();
        } else if (tag.kind != TagClass::SelfClosing) {
            addTag(tag, !forward, entries);
            return NotFound;
        }
        // Skips the rest of the tag; max() and min() make sure that the loop moves by at least one
        // run.
        at = forward ? std::max(tag.last, at) + 1 : std::min(tag.first, at) - 1;
    }
    return NotFound;
}

} // namespace Lang
