// The outline analyzer's step: the token scan behind the tokenizer, the shifts and invalidations
// that keep the layers in step with the text, the hand-over of each build and the GUI queries.
#include "lang/OutlineAnalyzer.h"

#include "document/Document.h"
#include "lang/IncludedDefinitions.h"
#include "lang/Language.h"
#include "lang/OutlineRules.h"
#include "lang/OutlineTreeModel.h"

#include <algorithm>
#include <mutex>

namespace Lang {

namespace {

// Text of an embedded language without an outline definition makes no items.
const Outline& emptyOutline()
{
    // The constructor stores the address of this object in definitions, so it has to outlive the
    // analyzer; a function-local static does.
    static const Outline none;
    return none;
}

bool isOutlineToken(uint32_t word) { return OutlineTokenRecord::isToken(word); }

// Whether the tree of the main language is built from the item layer alone: line-based trees
// also read the indentation of lines without items.
bool treeFromItems(const std::vector<const Outline*>& own)
{
    // An empty list or a null first entry, meaning a main language without an outline definition,
    // gives false, so the shortcut that relies on equal items is not taken.
    return !own.empty() && own[0] && own[0]->type != Outline::Indent && own[0]->type != Outline::Paragraph;
}

// Whether the token run of word `after` carries on the token of the run of word `before`
// before it: a capture's run splits its token; two whole tokens in a row stay apart.
bool continuesToken(uint32_t before, uint32_t after)
{
    // With the group bits masked out both words must be equal, and at least one must carry a
    // group. A token stored as runs with groups 0, 2, 0 is joined across both borders, while two
    // equal neighbours with groups 0, 0 count as two tokens.
    return (before & ~OutlineWord::GroupBits) == (after & ~OutlineWord::GroupBits) && isOutlineToken(before)
        && ((before | after) & OutlineWord::GroupBits) != 0;
}

} // namespace

// The outline rules of the scheme are dereferenced here, so the language must have them. The
// scanner is given references to definition and to the inherited token layer and lock, so
// definition has to stay declared before scanner.
OutlineAnalyzer::OutlineAnalyzer(Document& owner, const Language& scheme)
    : ResumableAnalyzer(owner.Length()), document(owner), definition(*scheme.outlineRules()),
      scanner(owner, tokens, lock, definition.tokenValues, *this)
{
    tokens.words = &definition.tokenValues;
    ownDefinitions = includedDefinitions(scheme, definition, &Language::outlineRules);
    // Two lists are kept: ownDefinitions keeps its nulls, which the model and treeFromItems read,
    // while in definitions the nulls are replaced below so that definitionOf can dereference
    // without a check.
    definitions = ownDefinitions;
    ruleLists.resize(definitions.size());
    for (size_t k = 0; k < definitions.size(); ++k) {
        if (!definitions[k])
            definitions[k] = &emptyOutline();
        for (const auto& rule : definitions[k]->rules)
            ruleLists[k].push_back(rule.get());
    }
    publishedItems = std::make_unique<Uint64RunStyles>(owner.Length());
    for (const auto& region : definition.regions) {
        if (!region || !region->head)
            continue;
        if (!region->prefix.empty()) {
            const size_t rule = size_t(region->head->index());
            // Grown to the highest head index seen so far, so the vector may be shorter than the
            // rule list; an index past its end means the rule heads no prefixed region.
            headsPrefixedRegion.resize(std::max(headsPrefixedRegion.size(), rule + 1));
            headsPrefixedRegion[rule] = true;
        }
        anySuffix = anySuffix || !region->suffix.empty();
    }
    for (const auto& rule : definition.rules)
        anyTagRule = anyTagRule || ((rule->word >> OutlineRule::KindShift) & 7) == OutlineRule::Tag;
}

OutlineAnalyzer::~OutlineAnalyzer() = default;

const Outline& OutlineAnalyzer::definitionOf(uint32_t k) const
{
    // A language index beyond the table falls back to the main definition instead of reading out
    // of range.
    return k < definitions.size() ? *definitions[k] : definition;
}

const std::vector<const TokenRule*>* OutlineAnalyzer::rulesOf(int k)
{
    return size_t(k) < ruleLists.size() ? &ruleLists[size_t(k)] : &ruleLists[0];
}

// Without regions no items can be built, and rebuild skips such language runs by the same test.
bool OutlineAnalyzer::scansLanguage(int k) { return definitionOf(uint32_t(k)).regionCount() > 0; }

uint32_t OutlineAnalyzer::tokenWord(const TokenRule& rule, uint8_t patternIndex, int k)
{
    // A scope rule's token stands where a begin token would.
    const uint32_t pattern = patternIndex == 0 ? uint32_t(OutlineRule::Begin) : patternIndex;
    const uint32_t kind = (rule.word >> OutlineRule::KindShift) & 7;
    // The language index is ORed in without a mask, so it must fit in the bits below RuleShift or
    // it would corrupt the rule index.
    return pattern << OutlineWord::PatternShift | kind << OutlineWord::KindShift
        | (rule.word & OutlineRule::IndexMask) << OutlineWord::RuleShift | uint32_t(k);
}

uint32_t OutlineAnalyzer::plainWord(int k) { return OutlineWord::Plain | uint32_t(k); }

const std::vector<int>* OutlineAnalyzer::captureGroupsOf(const TokenRule& rule)
{
    const auto& groups = static_cast<const OutlineRule&>(rule).captureGroups;
    return groups.empty() ? nullptr : &groups;
}

uint32_t OutlineAnalyzer::captureWord(uint32_t word, int group)
{
    // The old group is cleared before the new one goes in. The mask keeps five bits, so groups 0
    // to 31 survive and 33 would be stored as 1.
    return (word & ~OutlineWord::GroupBits) | uint32_t(group & 0x1F) << OutlineWord::GroupShift;
}

int64_t OutlineAnalyzer::reopen(int64_t start, int64_t end)
{
    // A token split by its captures is scanned again whole: its tail alone no longer matches
    // the token's pattern, which begins at the head.
    std::lock_guard<SpinLock> guard(lock);
    const WideningSkipRunStyles& runs = tokens.runs;
    // At position 0 there is no earlier run to join, and at or past the end there is no run to
    // look up.
    if (start > 0 && start < runs.length()) {
        int first = int(runs.runFromPosition(start));
        while (first > 0 && continuesToken(tokens.wordOfRun(first - 1), tokens.wordOfRun(first)))
            --first;
        start = std::min(start, runs.runStart(first));
    }
    changedSincePublished.add(start, end);
    const auto range = TokenScanner::reopenedRange(tokens, start, end, isOutlineToken);
    // The tokens must be recorded before the next line reopens them, since the record is of how
    // they stood when the items were last shown.
    tokensAsShown.cover(tokens, range.first, range.second);
    tokens.reopen(range.first, range.second);
    return range.first;
}

void OutlineAnalyzer::shiftResults(int64_t position, int64_t delta)
{
    // The record is handed the token layer, so it is shifted while that layer still has its
    // positions from before the edit.
    tokensAsShown.shift(tokens, position, delta);
    tokens.shift(position, delta);
    changedSincePublished.shift(position, delta);
    // The pending layer is what the GUI adopts next: it follows the text as the published one
    // does.
    for (Uint64RunStyles* items : {publishedItems.get(), pendingItems.get()}) {
        if (!items)
            continue;
        // A deleted item leaves the tree a row the shifted layer no longer has.
        if (delta < 0 && holdsItem(*items, position, position - delta))
            publishedTreeFromItems = false;
        items->InsertOrDeleteSpace(position, delta);
    }
}

void OutlineAnalyzer::run(const std::atomic<uint8_t>& cancel)
{
    cancelFlag = &cancel;
    TokenScanner::StepResult step = TokenScanner::Idle;
    // Empty text has nothing to scan, but a rebuild is still needed so that items of the former
    // text disappear from the tree.
    if (document.Length() == 0) {
        resumePosition.store(0);
        rebuild();
    } else if ((step = scanner.step(resumePosition, cancel)) != TokenScanner::Idle) {
        // A cancelled scan leaves a rebuild owed. If the next step finds nothing left to scan it
        // returns Idle, and the last branch below pays the debt; without the flag the items would
        // stay out of date.
        rebuildPending = step == TokenScanner::Cancelled;
        if (step == TokenScanner::Done)
            rebuild();
    } else if (rebuildPending) {
        // Cleared before the call, because rebuild sets it again when it is cancelled itself.
        rebuildPending = false;
        rebuild();
    }
    cancelFlag = nullptr;
}

bool OutlineAnalyzer::rebuild()
{
    const int64_t length = document.Length();
    // The cheapest way out: when the text around the edits shows that the items stand, the change
    // records are dropped and nothing is searched or published.
    if (itemsStandAsShown()) {
        changedSincePublished.clear();
        tokensAsShown.clear();
        return true;
    }
    itemSearches.fetch_add(1);
    buildingItems = std::make_unique<Uint64RunStyles>(length);
    blockEndCache.clear();
    // Serials start at 1 because 0 in the item layer means no item.
    itemSerial = 1;
    // The words are copied into a table by id for this build, so that wordOfRun can answer with an
    // index lookup for the many runs it is asked about.
    wordTable.resize(size_t(definition.tokenValues.count()));
    for (size_t id = 0; id < wordTable.size(); ++id)
        wordTable[id] = definition.tokenValues.value(int(id));
    bool complete = true;
    const std::vector<LanguageRunInfo> runs = TokenScanner::languageRunsOf(document);
    for (const LanguageRunInfo& run : runs) {
        if (checkCancel()) {
            complete = false;
            break;
        }
        if (definitionOf(run.index).regionCount() > 0 && !buildItems(run.index, run.start, std::min(run.end, length))) {
            complete = false;
            break;
        }
    }
    // Tested only after a complete search: a partly filled layer could differ from the shown one
    // merely because the search stopped early.
    if (complete && modelWouldRepeat(runs)) {
        // Typing inside a body leaves every item as it was: the tree shown stays right, and
        // building it again would cost more than finding the items did.
        stack.clear();
        blockEndCache.clear();
        buildingItems.reset();
        changedSincePublished.clear();
        tokensAsShown.clear();
        shownWhole = resumePosition.load() >= length;
        return true;
    }
    QHash<int, const Outline*> languages;
    for (size_t k = 0; k < ownDefinitions.size(); ++k)
        languages.insert(int(k), ownDefinitions[k]);
    auto model = std::make_unique<OutlineTreeModel>(languages);
    buildingLabels.clear();
    if (complete)
        complete = buildModel(*model);
    stack.clear();
    blockEndCache.clear();
    // On cancellation the change records and published labels stay untouched, so the next attempt
    // still compares with what was last published. The half-built layer is dropped and the rebuild
    // stays owed.
    if (!complete || checkCancel()) {
        rebuildPending = true;
        buildingItems.reset();
        return false;
    }
    std::shared_ptr<OutlineTreeModel> shared = OutlineTreeModel::publish(std::move(model));
    {
        // Model and items are replaced under one hold of the lock, because the serials in the
        // layer identify items of that same model.
        std::lock_guard<SpinLock> guard(lock);
        pendingModel = shared;
        pendingItems = std::move(buildingItems);
    }
    changedSincePublished.clear();
    tokensAsShown.clear();
    shownWhole = resumePosition.load() >= length;
    publishedLabels.swap(buildingLabels);
    // Equal items imply an equal tree only with a single language run of the main language and a
    // definition not built from lines; otherwise later builds are published without comparing.
    publishedTreeFromItems = runs.size() == 1 && runs[0].index == 0 && treeFromItems(ownDefinitions);
    builds.fetch_add(1);
    // Posted after the pending model and layer are in place, so that a receiver of the event finds
    // them.
    document.PostOutlineChanged();
    return true;
}

bool OutlineAnalyzer::modelWouldRepeat(const std::vector<LanguageRunInfo>& runs)
{
    if (!publishedTreeFromItems || runs.size() != 1 || runs[0].index != 0)
        return false;
    std::vector<uint32_t> touched;
    {
        std::lock_guard<SpinLock> guard(lock);
        // If the GUI has not adopted the last build yet, the pending layer is the newer one and is
        // what it will show, so the comparison is made with that.
        const Uint64RunStyles& shownItems = pendingItems ? *pendingItems : *publishedItems;
        if (!sameItems(*buildingItems, shownItems, changedSincePublished, touched))
            return false;
    }
    // Equal items may still have changed text inside them; the serials gathered in touched are
    // those whose labels have to be compared as well.
    return touched.empty() || labelsRepeat(std::move(touched));
}

bool OutlineAnalyzer::labelsRepeat(std::vector<uint32_t> serials) const
{
    // The label of an item is taken at its first part that is not a footer, as the tree does.
    std::sort(serials.begin(), serials.end());
    // binary_search below needs the sorted order; removing duplicates only shortens the list.
    serials.erase(std::unique(serials.begin(), serials.end()), serials.end());
    const Uint64RunStyles& items = *buildingItems;
    for (int run = 0, count = items.Runs(); run < count; ++run) {
        const uint64_t value = items.ValueOfRun(run);
        const uint32_t serial = serialOf(value);
        if (serial == 0 || (uint32_t(value) >> PartShift) == Footer || !isPartStart(run)
            || !std::binary_search(serials.begin(), serials.end(), serial))
            continue;
        const auto shown = publishedLabels.constFind(serial);
        // A serial without a stored label is passed over; a difference needs a published label
        // that no longer equals the new one.
        if (shown != publishedLabels.constEnd() && *shown != labelOf(run))
            return false;
    }
    return true;
}

uint32_t OutlineAnalyzer::wordOfRun(int run) const
{
    // The word id sits above the two low bits of the run value, so a value of 13 refers to id 3.
    const uint32_t id = tokens.runs.valueOfRun(run) >> 2;
    if (id < wordTable.size())
        return wordTable[id];
    // Ids beyond the table, such as any added after it was filled, are looked up in the token
    // layer itself.
    return tokens.wordOfRun(run);
}

bool OutlineAnalyzer::continues(int run) const
{
    // The first run has no predecessor, and reading run - 1 would go out of range.
    if (run <= 0)
        return false;
    return continuesToken(wordOfRun(run - 1), wordOfRun(run));
}

int OutlineAnalyzer::firstRunOf(int run) const
{
    while (run > 0 && continues(run))
        --run;
    return run;
}

int OutlineAnalyzer::lastRunOf(int run) const
{
    const int count = tokens.runs.runs();
    while (run + 1 < count && continues(run + 1))
        ++run;
    return run;
}

// ---- GUI queries ----

bool OutlineAnalyzer::itemRange(int32_t id, int64_t& start, int64_t& end) const
{
    // The range is zeroed first, so a caller that gets false for id 0 or an unknown id sees an
    // empty range.
    start = end = 0;
    if (id == 0)
        return false;
    // The region end is asked of the document after the lock is released, so the spin lock is not
    // held during that call.
    bool needsRegionEnd = false;
    {
        std::lock_guard<SpinLock> guard(lock);
        const Uint64RunStyles& items = *publishedItems;
        const int count = items.Runs();
        int run = 0;
        while (run < count && serialOf(items.ValueOfRun(run)) != uint32_t(id))
            ++run;
        if (run == count)
            return false;
        start = items.RunStart(run);
        const uint64_t head = items.ValueOfRun(run);
        auto sameItem = [&](int at) {
            // The mask drops bits 5 to 18, the rule index and capture group, so a part split by
            // captures or made of several tokens counts as one. Serial, language, region and part
            // code must agree, which keeps a header apart from its footer.
            return ((items.ValueOfRun(at) ^ head) & ~uint64_t(0x7FFE0)) == 0;
        };
        int last = run;
        while (last + 1 < count && sameItem(last + 1))
            ++last;
        end = items.RunEnd(last);
        if ((uint32_t(head) >> PartShift) == Header) {
            // A header's range runs on to the end of its footer. With a header at 10 to 15 and a
            // footer at 40 to 41 the result is 10 to 41, not 10 to 15.
            int footer = last + 1;
            while (footer < count && serialOf(items.ValueOfRun(footer)) != uint32_t(id))
                ++footer;
            if (footer < count) {
                const uint64_t foot = items.ValueOfRun(footer);
                int footLast = footer;
                while (footLast + 1 < count && ((items.ValueOfRun(footLast + 1) ^ foot) & ~uint64_t(0x7FFE0)) == 0)
                    ++footLast;
                end = items.RunEnd(footLast);
            } else {
                // A header without a footer is an unclosed block, which reaches to the end of its
                // embedded region.
                needsRegionEnd = true;
            }
        }
    }
    if (needsRegionEnd)
        end = document.EmbeddedRegionEnd(start);
    return true;
}

int OutlineAnalyzer::itemIndexAt(int64_t position) const
{
    if (position < 0)
        return -1;
    // Positions beyond the text are clamped to its length, so a caret past the end gets the index
    // for the end; negative ones give -1, which itemId turns into 0.
    return int(publishedItems->RunFromPosition(std::min(position, publishedItems->Length())));
}

int32_t OutlineAnalyzer::itemId(int index) const
{
    if (index < 0 || index >= publishedItems->Runs())
        return 0;
    return int32_t(serialOf(publishedItems->ValueOfRun(index)));
}

void OutlineAnalyzer::modelAdopted()
{
    // Without a pending layer the published one stays, so a second call for the same build does no
    // harm.
    if (pendingItems)
        publishedItems = std::move(pendingItems);
}

uint64_t OutlineAnalyzer::publishedValueAt(int64_t position) const
{
    std::lock_guard<SpinLock> guard(lock);
    return publishedItems->ValueAt(position);
}

} // namespace Lang
