// The fold analyzer's step: the token scan behind the tokenizer, the shifts and invalidations
// that keep the layers in step with the text, and the publication of each build.
#include "lang/FoldAnalyzer.h"

#include "document/Document.h"
#include "document/LexerAnalyzerInterface.h"
#include "lang/FoldRules.h"
#include "lang/FoldValues.h"
#include "lang/IncludedDefinitions.h"
#include "lang/Language.h"
#include "lang/LanguageHost.h"

#include <mutex>

namespace Lang {

namespace {

// Text of an embedded language without a fold definition folds nothing.
const Fold& emptyFold()
{
    static const Fold none;
    return none;
}

bool isFoldToken(uint32_t word) { return FoldWord::kind(word) > FoldWord::PlainKind; }

} // namespace

FoldAnalyzer::FoldAnalyzer(Document& owner, const Language& scheme)
    : ResumableAnalyzer(owner.Length()), document(owner), language(scheme),
      definition(*scheme.foldRules()), scanner(owner, tokens, lock, definition.tokenValues, *this)
{
    tokens.words = &definition.tokenValues;
    definitions = includedDefinitions(scheme, definition, &Language::foldRules);
    ruleLists.resize(definitions.size());
    for (size_t k = 0; k < definitions.size(); ++k) {
        if (!definitions[k])
            definitions[k] = &emptyFold();
        for (const auto& rule : definitions[k]->rules)
            ruleLists[k].push_back(rule.get());
    }
    levels = std::make_unique<LevelRunStyles>(owner.Length());
}

FoldAnalyzer::~FoldAnalyzer() = default;

const Fold& FoldAnalyzer::definitionOf(uint32_t k) const
{
    return k < definitions.size() ? *definitions[k] : definition;
}

const std::vector<const TokenRule*>* FoldAnalyzer::rulesOf(int k)
{
    return size_t(k) < ruleLists.size() ? &ruleLists[size_t(k)] : &ruleLists[0];
}

bool FoldAnalyzer::scansLanguage(int k) { return definitionOf(uint32_t(k)).regionCount() > 0; }

uint32_t FoldAnalyzer::tokenWord(const TokenRule& rule, uint8_t patternIndex, int k)
{
    // A scope rule's token stands where a begin token would.
    const uint32_t pattern = patternIndex == 0 ? uint32_t(FoldRule::Begin) : patternIndex;
    return ((pattern & 7) << 12 | (rule.word & 0xFFF)) << 5 | uint32_t(k);
}

uint32_t FoldAnalyzer::plainWord(int k) { return FoldWord::Plain | uint32_t(k); }

int64_t FoldAnalyzer::reopen(int64_t start, int64_t end)
{
    return TokenScanner::reopen(tokens, lock, start, end, isFoldToken);
}

void FoldAnalyzer::shiftResults(int64_t position, int64_t delta)
{
    tokens.shift(position, delta);
    if (levels)
        levels->insertSpace(position, delta);
    cacheValid = false;
}

void FoldAnalyzer::run(const std::atomic<uint8_t>& cancel)
{
    cancelFlag = &cancel;
    const TokenScanner::StepResult step = scanner.step(resumePosition, cancel);
    if (step != TokenScanner::Idle) {
        rebuildPending = false;
        if (step == TokenScanner::Cancelled) {
            rebuildPending = true;
            return;
        }
        buildFolds();
    } else if (rebuildPending) {
        rebuildPending = false;
        buildFolds();
    }
    cancelFlag = nullptr;
}

bool FoldAnalyzer::buildFolds()
{
    const int64_t length = document.Length();
    cursor.reset();
    asciiBytes = singleByteAscii();
    if (!regionRuns)
        regionRuns = std::make_unique<FoldRegionMap>();
    regionRuns->begin(tokens.runs.runs());
    blockEndCache.assign(size_t(std::max(tokens.runs.runs(), 0)), Unknown);
    regionSerial = 1;
    bool complete = true;
    wordTable.resize(size_t(definition.tokenValues.count()));
    for (size_t id = 0; id < wordTable.size(); ++id)
        wordTable[id] = definition.tokenValues.value(int(id));
    languageRunList = TokenScanner::languageRunsOf(document);
    for (const LanguageRunInfo& run : languageRunList) {
        if (checkCancel()) {
            complete = false;
            break;
        }
        if (definitionOf(run.index).regionCount() > 0 && !findRegions(run.index, run.start, std::min(run.end, length))) {
            complete = false;
            break;
        }
    }
    if (complete) {
        regionRuns->finish();
        complete = buildLevels();
    }
    blockEndCache.clear();
    stack.clear();
    if (!complete) {
        rebuildPending = true;
        std::lock_guard<SpinLock> guard(lock);
        pendingLevels.reset();
        return false;
    }
    {
        std::lock_guard<SpinLock> guard(lock);
        std::swap(levels, pendingLevels);
        pendingLevels.reset();
        cacheValid = false;
    }
    builds.fetch_add(1);
    document.PostFoldChanged();
    return true;
}

QByteArray FoldAnalyzer::titleOf(const ::Language* language, uint32_t foldWord)
{
    const auto* scheme = dynamic_cast<const Language*>(language);
    if (!scheme)
        return QByteArray();
    const uint32_t k = foldWord & FoldWord::LanguageMask;
    const auto& included = scheme->includedLanguages;
    if (k > 0 && k < included.size())
        scheme = dynamic_cast<const Language*>(included[k]);
    const Fold* fold = scheme ? scheme->foldRules() : nullptr;
    if (!fold || fold->type == Fold::Indent)
        return QByteArray();
    const FoldRegion* region = fold->regionAt((foldWord >> 5) & 0x1FF);
    return region ? region->title : QByteArray();
}

} // namespace Lang
