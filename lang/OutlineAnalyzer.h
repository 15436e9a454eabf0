#pragma once
// The outline analyzer of a document: outline tokens scanned behind the tokenizer into the token
// layer; after every finished scan the items are rebuilt from the whole layer into an item layer
// and an OutlineTreeModel, handed to the GUI thread through a double buffer and announced with
// the outline-changed event.
//
// Item layer value: serial << 32 | item word; serial 0 means no item. Item word: bits 0-4
// language index, 5-13 rule index, 14-18 capture group, 19-27 region index, 28-31 part code
// (0x0 single, 0x5 header, 0xD footer, 0x6 branch begin, 0xA branch middle, 0xE branch end).

#include "document/OutlineAnalyzerInterface.h"
#include "document/RunStyles.h"
#include "lang/OutlineSameItems.h"
#include "lang/OutlineTokenRecord.h"
#include "lang/ResumableAnalyzer.h"
#include "lang/TokenScanner.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

class Document;

namespace Lang {

class Language;
class Outline;
class OutlineTreeModel;
struct OutlineRegion;
struct OutlineRule;
struct TagInfo;

class OutlineAnalyzer : public ResumableAnalyzer<::OutlineAnalyzer>, private TokenScanner::Policy
{
public:
    enum PartCode : uint32_t { Single = 0x0, Header = 0x5, Footer = 0xD, BranchBegin = 0x6, BranchMiddle = 0xA, BranchEnd = 0xE };
    static constexpr int RegionShift = 19;
    static constexpr int PartShift = 28;
    // The item serial of an item layer value.
    static uint32_t serialOf(uint64_t value) { return uint32_t(value >> 32); }
    // Labels are cut to this many characters, capture texts to this many bytes.
    static constexpr int LabelBudget = 256;

    OutlineAnalyzer(Document& document, const Language& language);
    ~OutlineAnalyzer() override;

    // One step of the outline job: scan up to the tokenizer's progress, then rebuild and publish
    // the items and the model (event 1037) unless cancelled.
    void run(const std::atomic<uint8_t>& cancel) override;

    // Queries (GUI thread).
    bool itemRange(int32_t id, int64_t& start, int64_t& end) const override;
    int itemIndexAt(int64_t position) const override;
    int32_t itemId(int index) const override;
    void modelAdopted() override;
    // The item value of the published layer at a position (tests).
    uint64_t publishedValueAt(int64_t position) const;
    // How many builds were published (tests and benchmarks).
    int publishedBuilds() const { return builds.load(); }
    // How many times the items were found over the whole text (tests and benchmarks).
    int wholeItemSearches() const { return itemSearches.load(); }

private:
    struct OpenEntry
    {
        int32_t indentation = -1;
        uint32_t word = 0;
        uint32_t serial = 0;
        void* item = nullptr; // the model item (TreeModelItem)
    };

    // Scanner policy.
    const std::vector<const TokenRule*>* rulesOf(int k) override;
    bool scansLanguage(int k) override;
    uint32_t tokenWord(const TokenRule& rule, uint8_t patternIndex, int k) override;
    uint32_t plainWord(int k) override;
    bool capturesGroups() override { return true; }
    const std::vector<int>* captureGroupsOf(const TokenRule& rule) override;
    uint32_t captureWord(uint32_t word, int group) override;

    const Outline& definitionOf(uint32_t k) const;
    int64_t reopen(int64_t start, int64_t end) override;
    void shiftResults(int64_t position, int64_t delta) override;
    bool rebuild();
    // Whether the items a whole build would find are the shown ones, told from the text around
    // the edits alone; then no build is needed.
    bool itemsStandAsShown();
    // Whether changed text in [from, to) may have made the text between two tokens blank, or
    // no longer blank, where a region's prefix or suffix reads it.
    bool gapMayHaveTurned(int64_t from, int64_t to) const;
    bool modelWouldRepeat(const std::vector<LanguageRunInfo>& runs);
    bool labelsRepeat(std::vector<uint32_t> serials) const;

    // Token layer reading (job thread).
    uint32_t wordOfRun(int run) const;
    bool continues(int run) const;
    int firstRunOf(int run) const;
    int lastRunOf(int run) const;

    // Items.
    bool buildItems(uint32_t k, int64_t start, int64_t end);
    int matchPrefix(int run, const OutlineRegion& region, uint32_t k) const;
    int matchSuffix(int run, const OutlineRegion& region, uint32_t k) const;
    int findBlockEnd(int run, uint32_t k);
    void writeRegionPart(int first, int last, uint32_t word);
    uint32_t writePart(int64_t start, int64_t end, uint32_t word);

    // Model.
    bool buildModel(OutlineTreeModel& model);
    void blockBuild(OutlineTreeModel& model, uint32_t k, int64_t start, int64_t end);
    void levelBuild(OutlineTreeModel& model, uint32_t k, int64_t start, int64_t end);
    void lineBuild(OutlineTreeModel& model, uint32_t k, int64_t start, int64_t end, bool paragraphs);
    bool isPartStart(int run) const;
    int partLastRun(int run) const;
    void addItem(OutlineTreeModel& model, int run, int32_t indentation, bool push);
    QString labelOf(int run) const;

    Document& document;
    const Outline& definition;
    std::atomic<int> builds{0};
    std::atomic<int> itemSearches{0};
    TokenScanner scanner;
    std::vector<std::vector<const TokenRule*>> ruleLists; // per language index
    std::vector<const Outline*> definitions;              // per language index
    std::vector<const Outline*> ownDefinitions;           // per language index, null without one

    // One build.
    std::vector<uint32_t> wordTable;
    std::unique_ptr<Uint64RunStyles> buildingItems;
    std::unordered_map<int, int> blockEndCache;
    uint32_t itemSerial = 0;
    std::vector<OpenEntry> stack;
    bool stopLanguageRun = false;

    // Text changed since the last published build, and whether that build's tree came from its
    // item layer alone (one language, not built from lines): then equal items mean an equal tree.
    // Written while no step runs and by the step.
    OutlineChangedStretch changedSincePublished;
    bool publishedTreeFromItems = false;
    // The tokens the edits since then reopened, as they stood, and whether the items were then
    // found over the whole text (the tokenizer had finished it).
    OutlineTokenRecord tokensAsShown;
    bool shownWhole = false;
    // What of the main language's definition reads text between tokens or the text of tokens:
    // rules that head a region with a prefix, whether any region has a suffix, tag rules.
    std::vector<bool> headsPrefixedRegion;
    bool anySuffix = false;
    bool anyTagRule = false;
    // The label of each listed item by serial: of the build under way and of the last published.
    QHash<uint32_t, QString> buildingLabels;
    QHash<uint32_t, QString> publishedLabels;

    // Guarded by lock.
    std::unique_ptr<Uint64RunStyles> publishedItems;
    std::unique_ptr<Uint64RunStyles> pendingItems;
};

} // namespace Lang
