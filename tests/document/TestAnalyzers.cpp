/*
 * Tokenizes a document line by line and condenses the token runs into style bytes, while a
 * configurable language creates these analyzers and the ones that record requests. The lexer
 * writes token values and moves its valid position forward. The host then reads those runs and
 * advances a position of its own. Both resume from their valid position, so a cancelled pass
 * continues where it stopped. The recording analyzers made by one language share that language's
 * log.
 */
#include "TestAnalyzers.h"

#include "document/Document.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

uint32_t valueOf(uint32_t scope) { return TokenValue::make(scope, TokenValue::Content); }

} // namespace

TestLexer::TestLexer(Document& document) : LexerAnalyzer(document.Length()), m_document(document) {}

// Embedded falls to the default and counts as Code, so the host has to test the stack id itself to
// tell it apart.
TokenValue::ScopeClass TestLexer::scopeClass(uint32_t value) const
{
    switch (TokenValue::stackId(value)) {
    case 0:
        return TokenValue::NoScope;
    case TestScope::Comment:
        return TokenValue::Comment;
    case TestScope::String:
        return TokenValue::String;
    default:
        return TokenValue::Code;
    }
}

void TestLexer::Step(const std::atomic<uint8_t>& cancel)
{
    const int64_t length = m_document.Length();
    // Resumes at the start of the line holding the valid position, because a token can only be
    // recognized from its line's start.
    int64_t line = m_document.LineFromPosition(ValidUpTo());
    for (int64_t start = m_document.LineStart(line); start < length; start = m_document.LineStart(++line)) {
        if (cancel.load())
            return;
        const int64_t end = m_document.LineEnd(line);
        std::vector<std::pair<int64_t, uint32_t>> tokens; // start and scope of each token
        // With the line a"b"#c starting at 0, the tokens start at 0 (Code), 1 (String) and 4
        // (Comment), and the last one runs to the line end at 6.
        for (int64_t p = start; p < end;) {
            const char c = m_document.CharAt(p);
            int64_t next = p + 1;
            uint32_t scope = TestScope::Code;
            if (c == '#') {
                scope = TestScope::Comment;
                next = end;
            } else if (c == '"' || c == '<') {
                scope = c == '"' ? TestScope::String : TestScope::Embedded;
                const char close = c == '"' ? '"' : '>';
                while (next < end && m_document.CharAt(next) != close)
                    ++next;
                // Steps over the closing character. Without one, next already equals end and the
                // token stops there, so no token crosses a line.
                next = std::min(next + 1, end);
            } else {
                // strchr also matches the terminating zero, so a NUL in the text starts a new code
                // token. The scan still advances because next begins at p + 1.
                while (next < end && !std::strchr("#\"<", m_document.CharAt(next)))
                    ++next;
            }
            tokens.emplace_back(p, scope);
            p = next;
        }
        const int64_t next = std::max(m_document.LineStart(line + 1), end);
        // Taken only after the line has been read, so the lock covers just the writes of its
        // styles and of the new valid position.
        std::lock_guard<SpinLock> guard(lock);
        for (size_t i = 0; i < tokens.size(); ++i) {
            const int64_t tokenEnd = i + 1 < tokens.size() ? tokens[i + 1].first : end;
            styles.fillRange(tokens[i].first, valueOf(tokens[i].second), tokenEnd - tokens[i].first);
        }
        // The line break is Code even after a comment or an unclosed string.
        if (next > end)
            styles.fillRange(end, valueOf(TestScope::Code), next - end);
        styledUpTo = std::max(next, end);
    }
    styledUpTo = length;
}

// The end is ignored because Step redoes everything from the lowered position onwards.
void TestLexer::Invalidate(int64_t start, int64_t) { LowerStartTo(start); }

TestLanguageHost::TestLanguageHost(Document& document, LexerAnalyzer* lexer)
    : LanguageHost(document.Length()), m_document(document), m_lexer(lexer)
{
}

void TestLanguageHost::Update(int64_t end, const std::atomic<uint8_t>& cancel)
{
    for (int64_t p = ValidUpTo(); p < end;) {
        if (cancel.load()) {
            interrupted = true;
            return;
        }
        // Without a lexer, the whole remainder becomes a single Code run.
        int64_t runEnd = end;
        uint8_t style = TokenValue::Code << ClassShift;
        if (m_lexer) {
            const LexerAnalyzer::Run run = m_lexer->runAt(p);
            // Keeps the run between one position and the requested end, so the loop always
            // advances. With p 10 and end 20, a run end of 10 becomes 11 and one of 50 becomes 20.
            runEnd = std::min(std::max(run.end, p + 1), end);
            const TokenValue::ScopeClass kind = m_lexer->scopeClass(run.value);
            style = uint8_t((kind == TokenValue::NoScope ? TokenValue::Code : kind) << ClassShift);
            // The low bit marks embedded text, whose class is plain Code.
            if (TokenValue::stackId(run.value) == TestScope::Embedded)
                style |= 1;
        }
        setStyle(p, runEnd, style);
        // Moved only after the run is filled, so the valid position never covers unwritten styles.
        validEnd = runEnd;
        p = runEnd;
    }
}

void TestLanguageHost::Step(const std::atomic<uint8_t>& cancel) { Update(m_document.Length(), cancel); }

void TestLanguageHost::setStyle(int64_t start, int64_t end, uint8_t style)
{
    std::lock_guard<SpinLock> guard(lock);
    styleRuns.FillRange(start, style, end - start);
}

void TestIndenter::reindentLines(int64_t firstLine, int64_t lastLine)
{
    {
        // Released before the inserts: Invalidate locks the same non-recursive mutex, so an edit
        // leading back to it here would deadlock.
        std::lock_guard<std::mutex> guard(log->lock);
        log->reindented.emplace_back(firstLine, lastLine);
    }
    // The last line is included. Each line start is asked for anew, since every inserted tab
    // shifts the lines after it.
    for (int64_t line = firstLine; line <= lastLine; ++line)
        document.InsertString(document.LineStart(line), "\t");
}

int32_t TestIndenter::indentationOf(int64_t, int32_t tabSize, int32_t indentSize, int level)
{
    // Packs the arguments into one number a test can check: level 2, indent size 4 and tab size 8
    // give 2048.
    return level * 1000 + indentSize * 10 + tabSize;
}

// The first item with the id wins. For an unknown id, start and end stay untouched.
bool TestOutliner::itemRange(int32_t id, int64_t& start, int64_t& end) const
{
    for (const Item& item : items)
        if (item.id == id) {
            start = item.start;
            end = item.end;
            return true;
        }
    return false;
}

// Finds the last item starting at or before the position, ignoring item ends, and relies on items
// being sorted by start. With starts 0, 10 and 20, position 15 gives 1; before the first item the
// result is -1.
int TestOutliner::itemIndexAt(int64_t position) const
{
    int found = -1;
    for (size_t i = 0; i < items.size() && items[i].start <= position; ++i)
        found = int(i);
    return found;
}

// The index must be in range, so a -1 from itemIndexAt must not be passed on.
int32_t TestOutliner::itemId(int index) const { return items[size_t(index)].id; }

TestLanguage::TestLanguage(int entries) : m_entries(entries) { includedLanguages.push_back(this); }

const Lang::Lexer* TestLanguage::lexer() const
{
    // Stands for a grammar; the document only tests it against null.
    static const char grammar = 0;
    // The pointer is only a non-null marker and must not be dereferenced.
    return m_entries > 0 ? reinterpret_cast<const Lang::Lexer*>(&grammar) : nullptr;
}

const Language* TestLanguage::languageOfStyle(uint32_t style) const
{
    return m_embedded && TokenValue::stackId(style) == TestScope::Embedded ? m_embedded : this;
}

std::unique_ptr<LexerAnalyzer> TestLanguage::createLexer(Document& document) const
{
    return std::make_unique<TestLexer>(document);
}

std::unique_ptr<LanguageHost> TestLanguage::createHost(Document& document, LexerAnalyzer* lexer) const
{
    return std::make_unique<TestLanguageHost>(document, lexer);
}

std::unique_ptr<PairAnalyzer> TestLanguage::createPairAnalyzer(Document& document, LanguageHost*) const
{
    return std::make_unique<RecordingAnalyzer<PairAnalyzer>>(document, log);
}

std::unique_ptr<IndentAnalyzer> TestLanguage::createIndentAnalyzer(Document& document, LanguageHost*) const
{
    return std::make_unique<TestIndenter>(document, log);
}

std::unique_ptr<FoldAnalyzer> TestLanguage::createFoldAnalyzer(Document& document, LanguageHost*) const
{
    return std::make_unique<RecordingAnalyzer<FoldAnalyzer>>(document, log);
}

std::unique_ptr<OutlineAnalyzer> TestLanguage::createOutlineAnalyzer(Document& document, LanguageHost*) const
{
    return std::make_unique<TestOutliner>(document, log);
}

std::unique_ptr<CompleteAnalyzer> TestLanguage::createCompleteAnalyzer(Document& document, LanguageHost*) const
{
    return std::make_unique<RecordingAnalyzer<CompleteAnalyzer>>(document, log);
}

void TestLanguage::setPair(std::vector<uint32_t> flags)
{
    // Replacing a definition destroys the earlier one, so pointers taken from it before dangle.
    // The parameter hides the member flags that embed changes.
    m_pair = std::make_unique<TestRules>(std::move(flags));
    pair = m_pair.get();
}

void TestLanguage::setIndent(std::vector<uint32_t> flags)
{
    m_indent = std::make_unique<TestRules>(std::move(flags));
    indent = m_indent.get();
}

void TestLanguage::setFold(uint8_t mode, int rules, int regions)
{
    m_fold = std::make_unique<TestBlocks>(mode, rules, regions);
    fold = m_fold.get();
}

void TestLanguage::setOutline(uint8_t mode, int rules, int regions)
{
    m_outline = std::make_unique<TestBlocks>(mode, rules, regions);
    outline = m_outline.get();
}

void TestLanguage::setComplete(int wordRules)
{
    m_complete = std::make_unique<TestWords>(wordRules);
    complete = m_complete.get();
}

void TestLanguage::embed(const Language* embedded)
{
    // Kept as a plain pointer, so the embedded language must outlive this one.
    m_embedded = embedded;
    flags |= EmbedsLanguages;
    includedLanguages.push_back(embedded);
}
