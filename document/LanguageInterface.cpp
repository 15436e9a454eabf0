/*
 * Supplies a language's defaults and the tests that tell whether a companion definition has
 * anything to do. A plain Language has no grammar and makes no analyzers; a derived one overrides
 * what it supports. The analyzer headers are included because the unique_ptr factories need
 * complete types.
 */
#include "document/LanguageInterface.h"

#include "document/CompleteAnalyzerInterface.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/IndentAnalyzerInterface.h"
#include "document/LanguageHostInterface.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/OutlineAnalyzerInterface.h"
#include "document/PairAnalyzerInterface.h"

// Stops at the first rule that is no mask: flags 0x100000 give kind 1 and are passed over,
// 0x200000 give 2 and answer true. An empty list answers false.
bool RuleListDefinition::hasActiveRule() const
{
    for (int rule = 0, count = ruleCount(); rule < count; ++rule)
        if (((ruleFlags(rule) >> KindShift) & 7) != MaskKind)
            return true;
    return false;
}

bool BlockDefinition::isUsable() const
{
    const uint8_t m = mode();
    // Outside modes 3 and 4 both lists must be filled: three rules without a region answer false.
    return m == 3 || m == 4 || (ruleCount() > 0 && regionCount() > 0);
}

Language::~Language() = default;

const Lang::Lexer* Language::lexer() const { return nullptr; }
int Language::lexerEntryCount() const { return 0; }
// With no grammar to consult, the style is ignored and the language answers for itself.
const Language* Language::languageOfStyle(uint32_t) const { return this; }

std::unique_ptr<LexerAnalyzer> Language::createLexer(Document&) const { return nullptr; }
std::unique_ptr<LanguageHost> Language::createHost(Document&, LexerAnalyzer*) const { return nullptr; }
std::unique_ptr<PairAnalyzer> Language::createPairAnalyzer(Document&, LanguageHost*) const { return nullptr; }
std::unique_ptr<IndentAnalyzer> Language::createIndentAnalyzer(Document&, LanguageHost*) const { return nullptr; }
std::unique_ptr<FoldAnalyzer> Language::createFoldAnalyzer(Document&, LanguageHost*) const { return nullptr; }
std::unique_ptr<OutlineAnalyzer> Language::createOutlineAnalyzer(Document&, LanguageHost*) const { return nullptr; }
std::unique_ptr<CompleteAnalyzer> Language::createCompleteAnalyzer(Document&, LanguageHost*) const { return nullptr; }
