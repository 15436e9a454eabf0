#pragma once
// The completion analyzer of a document: indexes every word the language's completion regions
// recognise into a word index over the whole text, keeps the distinct words in a word set, and
// answers completion requests at the caret from the word set, the word lists, the snippets and
// the words that followed the same word and mark elsewhere.

#include "document/CompleteAnalyzerInterface.h"
#include "document/LanguageInterface.h"
#include "document/UnscannedRanges.h"
#include "document/WideningSkipRunStyles.h"
#include "lang/CompleteWordCounts.h"
#include "lang/ResumableAnalyzer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

class Document;
class FuzzyMatcher;
class LanguageHost;
class QTextCodec;
struct MatchSubject;

namespace Lang {

class Complete;
struct CompleteRegion;

class CompleteAnalyzer : public ResumableAnalyzer<::CompleteAnalyzer>
{
public:
    // Word-index value: bits 0-4 language index, bits 5-13 0 = not indexed, 1 = no word,
    // n >= 2 a word of region n - 2; bits 14-31 the word's hash.
    static constexpr uint32_t LanguageBits = 0x1F;
    static constexpr int RegionShift = 5;
    static constexpr uint32_t RegionBits = 0x1FF;
    static constexpr int HashShift = 14;
    static constexpr uint32_t HashModulus = 262139;
    // Fuzzy match values from which candidates and predictions count.
    static constexpr int MinScore = 2;
    static constexpr int MinPredictionScore = 1;

    CompleteAnalyzer(Document& document, ::LanguageHost* host);
    ~CompleteAnalyzer() override;

    static uint32_t wordHash(const QByteArray& word);

    void run(const std::atomic<uint8_t>& cancel) override;

    std::shared_ptr<CompletionList> completeAt(int64_t position) override;

    // The regions of a language whose selector admits the scope value, in index order; null
    // when none does.
    const std::vector<const CompleteRegion*>* candidateRegionsFor(int language, uint32_t scope);
    bool pullOf(int language, int region) const;
    bool pushOf(int language, int region) const;

    // Test view: the distinct words with their language and region, in byte order.
    struct WordKey
    {
        QByteArray word;
        uint8_t language;
        uint16_t region;
        bool operator<(const WordKey& other) const
        {
            return std::tie(word, language, region) < std::tie(other.word, other.language, other.region);
        }
    };
    std::vector<WordKey> words() const;
    // Whether every word-set refresh asked for so far has been published.
    bool wordSetCurrent() const;

protected:
    bool isIndexedWord(int64_t start, int64_t end) const override;
    // Resets the whole index runs a restyled range touches, so a touched word is indexed again.
    int64_t reopen(int64_t start, int64_t end) override;
    void shiftResults(int64_t position, int64_t delta) override;

private:
    // One distinct word of the index, with what a query needs without touching the document.
    struct WordEntry
    {
        // What the query's pass tests first, together.
        uint64_t letters = 0;   // bit (lower-case byte & 63) of each 7-bit byte; all bits otherwise
        uint16_t region = 0;
        uint8_t language = 0;
        bool fresh = false;     // occurs only inside the range changed last
        uint32_t value = 0;     // its word-index value
        uint32_t count = 0;     // runs of the index holding it (0: leaving the set)
        QByteArray word;
        std::string utf8;       // the word for the fuzzy matcher; empty when not 7-bit
        QString display;        // the word decoded, once a query offered it; null before
        QString folded;         // display case-folded
    };
    static bool entryBefore(const WordEntry& a, const WordEntry& b);

    const Complete* definitionOf(int language) const;
    const ::Language* languageOf(int language) const;
    void indexRange(int64_t start, int64_t end, int language, MatchSubject& subject,
                    const std::atomic<uint8_t>& cancel);
    void fill(int64_t start, int64_t end, uint32_t value);
    void fillWord(int64_t start, int64_t end, uint32_t value, const QByteArray& word);
    // Clears the word runs of [start, end) for indexing again and counts them as changed; under
    // the lock.
    void clearWordRuns(int64_t start, int64_t end);
    // Brings the word set up to the counts: only the words whose counts changed are visited.
    void refreshWordSet();
    QByteArray textOf(int64_t start, int64_t end) const;

    Document& document;
    const Complete* definition;
    WideningSkipRunStyles wordIndex; // guarded by lock
    uint32_t styleWord = 0x20;
    bool interrupted = false;
    std::unordered_map<uint64_t, std::unique_ptr<std::vector<const CompleteRegion*>>> candidateRegions;
    // Guarded by lock.
    int64_t changedStart;
    int64_t changedEnd = 0;
    // Sorted by entryBefore: word, language, region.
    std::vector<WordEntry> wordSet;
    CompleteWordCounts counts;
    // Text cleared for indexing (or never indexed); indexed text may lie inside.
    UnscannedRanges unindexed;
    // The codec the set's display texts were decoded with.
    const QTextCodec* displayCodec = nullptr;
    std::unique_ptr<FuzzyMatcher> fuzzy;
};

} // namespace Lang
