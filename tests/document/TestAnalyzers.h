#pragma once
// Small real analyzers and a configurable language for the document's language tests. The
// lexer tokenizes lines: "#" to the line end is a comment, text between double quotes a string,
// "<" to ">" an embedded language, anything else code. The host condenses the lexer's runs into
// style bytes; the other analyzers record what the document asks of them.

#include "document/CompleteAnalyzerInterface.h"
#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/IndentAnalyzerInterface.h"
#include "document/LanguageInterface.h"
#include "document/LanguageHostInterface.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/OutlineAnalyzerInterface.h"
#include "document/PairAnalyzerInterface.h"

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

// Stops the document's tasks after the analyzers have taken every change, so that a test can set
// their progress by hand without the next wait handing them the same change again.
inline void stopTasksWithChangesTaken(Document& document)
{
    document.CancelTasks();
    document.HandChangesToAnalyses(document.Length());
}

// Scope stacks of the test grammar.
namespace TestScope {
enum : uint32_t { Code = 1, Comment = 2, String = 3, Embedded = 4 };
}

class TestLexer : public LexerAnalyzer
{
public:
    explicit TestLexer(Document& document);
    TokenValue::ScopeClass scopeClass(uint32_t value) const override;
    void Step(const std::atomic<uint8_t>& cancel) override;
    void Invalidate(int64_t start, int64_t end) override;

private:
    Document& m_document;
};

class TestLanguageHost : public LanguageHost
{
public:
    TestLanguageHost(Document& document, LexerAnalyzer* lexer);
    void Update(int64_t end, const std::atomic<uint8_t>& cancel) override;
    bool NestingStep(const std::atomic<uint8_t>&) override { return true; }
    void RegionStep(const std::atomic<uint8_t>&) override {}
    void Step(const std::atomic<uint8_t>& cancel) override;
    // Sets the runs and the valid position directly.
    void setStyle(int64_t start, int64_t end, uint8_t style);
    void setValid(int64_t position) { validEnd = position; }

private:
    Document& m_document;
    LexerAnalyzer* m_lexer;
};

// What a recording analyzer was asked.
struct AnalyzerLog {
    std::mutex lock;
    std::vector<std::pair<int64_t, int64_t>> invalidated;
    int steps = 0;
    std::vector<std::pair<int64_t, int64_t>> reindented;

    std::vector<std::pair<int64_t, int64_t>> ranges()
    {
        std::lock_guard<std::mutex> guard(lock);
        return invalidated;
    }
};

template <class Base, class = void>
struct HasTokenLayer : std::false_type {
};
template <class Base>
struct HasTokenLayer<Base, std::void_t<decltype(&Base::tokens)>> : std::true_type {
};

// The five analyzers the host serves, recording calls; the token layers are filled by the tests.
template <class Base>
class RecordingAnalyzer : public Base
{
public:
    RecordingAnalyzer(Document& document, std::shared_ptr<AnalyzerLog> analyzerLog)
        : RecordingAnalyzer(HasTokenLayer<Base>(), document, std::move(analyzerLog))
    {
    }
    int64_t ValidUpTo() const override { return valid; }
    void LowerStartTo(int64_t position) override { valid = std::min<int64_t>(valid, position); }
    void Step(const std::atomic<uint8_t>&) override
    {
        std::lock_guard<std::mutex> guard(log->lock);
        ++log->steps;
    }
    void Invalidate(int64_t start, int64_t end) override
    {
        std::lock_guard<std::mutex> guard(log->lock);
        log->invalidated.emplace_back(start, end);
    }
    void Shift(int64_t, int64_t) override {}

    Document& document;
    std::atomic<int64_t> valid{0};
    std::shared_ptr<AnalyzerLog> log;

private:
    // The analyzers with a token layer make it over the text.
    RecordingAnalyzer(std::true_type, Document& document, std::shared_ptr<AnalyzerLog> analyzerLog)
        : Base(document.Length()), document(document), log(std::move(analyzerLog))
    {
    }
    RecordingAnalyzer(std::false_type, Document& document, std::shared_ptr<AnalyzerLog> analyzerLog)
        : document(document), log(std::move(analyzerLog))
    {
    }
};

class TestIndenter : public RecordingAnalyzer<IndentAnalyzer>
{
public:
    using RecordingAnalyzer::RecordingAnalyzer;
    // Its analysis is done in one step, like a real one given the time, unless it stalls.
    void Step(const std::atomic<uint8_t>& cancel) override
    {
        RecordingAnalyzer::Step(cancel);
        if (!stalls)
            valid = document.Length();
    }
    bool wantsAutoIndent(int64_t) override { return true; }
    bool findLinesToChange(int64_t, int64_t) override { return changesLines; }
    // Indents every line of the range by one tab.
    void reindentLines(int64_t firstLine, int64_t lastLine) override;
    int32_t indentationOf(int64_t line, int32_t tabSize, int32_t indentSize, int level) override;

    bool changesLines = true;
    bool stalls = false;
};

class TestOutliner : public RecordingAnalyzer<OutlineAnalyzer>
{
public:
    using RecordingAnalyzer::RecordingAnalyzer;
    struct Item {
        int32_t id;
        int64_t start;
        int64_t end;
    };
    bool itemRange(int32_t id, int64_t& start, int64_t& end) const override;
    int itemIndexAt(int64_t position) const override;
    int32_t itemId(int index) const override;
    void modelAdopted() override { ++adoptions; }

    std::vector<Item> items; // in text order
    int adoptions = 0;
};

// Definitions of the configurable language.
class TestRules : public RuleListDefinition
{
public:
    explicit TestRules(std::vector<uint32_t> flags) : m_flags(std::move(flags)) {}
    int ruleCount() const override { return int(m_flags.size()); }
    uint32_t ruleFlags(int rule) const override { return m_flags[size_t(rule)]; }

private:
    std::vector<uint32_t> m_flags;
};

class TestBlocks : public BlockDefinition
{
public:
    TestBlocks(uint8_t mode, int rules, int regions) : m_mode(mode), m_rules(rules), m_regions(regions) {}
    uint8_t mode() const override { return m_mode; }
    int ruleCount() const override { return m_rules; }
    int regionCount() const override { return m_regions; }

private:
    uint8_t m_mode;
    int m_rules;
    int m_regions;
};

class TestWords : public CompletionDefinition
{
public:
    explicit TestWords(int count) : m_count(count) {}
    int wordRuleCount() const override { return m_count; }

private:
    int m_count;
};

// A rule flag word of a kind (bits 20-22).
constexpr uint32_t ruleOfKind(uint32_t kind) { return kind << 20; }

class TestLanguage : public Language
{
public:
    // entries: the grammar's entry count; 0 means no grammar.
    explicit TestLanguage(int entries = 0);
    const Lang::Lexer* lexer() const override;
    int lexerEntryCount() const override { return m_entries; }
    const Language* languageOfStyle(uint32_t style) const override;

    std::unique_ptr<LexerAnalyzer> createLexer(Document& document) const override;
    std::unique_ptr<LanguageHost> createHost(Document& document, LexerAnalyzer* lexer) const override;
    std::unique_ptr<PairAnalyzer> createPairAnalyzer(Document& document, LanguageHost* host) const override;
    std::unique_ptr<IndentAnalyzer> createIndentAnalyzer(Document& document, LanguageHost* host) const override;
    std::unique_ptr<FoldAnalyzer> createFoldAnalyzer(Document& document, LanguageHost* host) const override;
    std::unique_ptr<OutlineAnalyzer> createOutlineAnalyzer(Document& document, LanguageHost* host) const override;
    std::unique_ptr<CompleteAnalyzer> createCompleteAnalyzer(Document& document, LanguageHost* host) const override;

    // Owned definitions; the base's pointers point at them.
    void setPair(std::vector<uint32_t> flags);
    void setIndent(std::vector<uint32_t> flags);
    void setFold(uint8_t mode, int rules, int regions);
    void setOutline(uint8_t mode, int rules, int regions);
    void setComplete(int wordRules);
    // Makes the embedded language of stack Embedded and lists it second.
    void embed(const Language* embedded);

    std::shared_ptr<AnalyzerLog> log = std::make_shared<AnalyzerLog>();

private:
    int m_entries;
    const Language* m_embedded = nullptr;
    std::unique_ptr<TestRules> m_pair;
    std::unique_ptr<TestRules> m_indent;
    std::unique_ptr<TestBlocks> m_fold;
    std::unique_ptr<TestBlocks> m_outline;
    std::unique_ptr<TestWords> m_complete;
};
