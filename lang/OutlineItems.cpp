// The outline rebuild: items found in the token layer by the regions of each language's
// definition, written into the item layer, then the tree model built from the item layer by the
// definition's type, each item labelled from its text or its region's title.
#include "lang/OutlineAnalyzer.h"

#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "lang/SnippetTemplate.h"
#include "lang/OutlineRules.h"
#include "lang/OutlineTreeModel.h"
#include "lang/TagTokens.h"

#include <algorithm>
#include <functional>
#include <map>

namespace Lang {

namespace {

// An item word holds the language index in bits 0 to 4, the rule in bits 5 to 13 and the capture
// group in bits 14 to 18, with the region and the part code above. The low bits of 0x4062 thus
// read as language 2, rule 3, group 1.
uint32_t partOf(uint32_t word) { return word >> OutlineAnalyzer::PartShift; }
uint32_t regionOf(uint32_t word) { return (word >> OutlineAnalyzer::RegionShift) & 0x1FF; }
uint32_t ruleOf(uint32_t word) { return (word >> 5) & 0x1FF; }
// Runs of one part agree in all but the rule and capture bits, which its capture runs replace.
constexpr uint64_t PartMask = ~uint64_t(0x7FFE0);

} // namespace

// The outline token layer read as tag tokens of the tag rules.
class OutlineTagReader : public TagTokenReader
{
public:
    OutlineTagReader(const Outline& outline, int64_t resume, int64_t length,
                     const WideningSkipRunStyles& runs, std::function<uint32_t(int)> word,
                     std::function<bool(int)> continuation)
        : definition(outline), resumePosition(resume), documentLength(length), tokenRuns(runs),
          wordOf(std::move(word)), continues(std::move(continuation))
    {
    }
    int runCount() const override { return tokenRuns.runs(); }
    uint32_t languageOf(int run) const override { return OutlineWord::language(wordOf(run)); }
    TagPart partOf(int run) const override
    {
        const uint32_t word = wordOf(run);
        // A token split by its captures counts once, at its first run.
        if (OutlineWord::kind(word) != OutlineRule::Tag || continues(run))
            return TagPart::Other;
        // The pattern number is cast straight to a TagPart, so the enumerators must keep the same
        // numbers as the patterns of a tag rule.
        return TagPart(OutlineWord::pattern(word));
    }
    uint32_t ruleOf(int run) const override { return OutlineWord::rule(wordOf(run)); }
    bool analysed(int run) const override
    {
        // With a resume position of 500 in a document of 800, a run ending at 500 counts as
        // analysed and one ending at 501 does not. Once the scan has reached the document's end,
        // every run does.
        return resumePosition >= documentLength || tokenRuns.runEnd(run) <= resumePosition;
    }
    bool ruleHasOpen(uint32_t rule) const override
    {
        const OutlineRule* found = definition.ruleAt(rule);
        return found && (found->word & OutlineRule::HasOpenBit);
    }
    QByteArray nameOf(int run) const override
    {
        if (run < 0)
            return QByteArray();
        const QByteArray name = QByteArray::fromStdString(document->GetTextRange(tokenRuns.runStart(run), tokenRuns.runEnd(run)));
        // Names are folded to lower case unless the definition is case sensitive, so that an
        // opening DIV can pair with a closing div.
        return definition.caseSensitive ? name : name.toLower();
    }

    const Outline& definition;
    // Not set by the constructor; buildItems fills it in before the reader is used, because nameOf
    // reads the tag's text through it.
    const Document* document = nullptr;
    // A copy taken when the reader is made, so analysed() answers from one fixed position for the
    // reader's whole life.
    int64_t resumePosition;
    int64_t documentLength;
    const WideningSkipRunStyles& tokenRuns;
    std::function<uint32_t(int)> wordOf;
    std::function<bool(int)> continues;
};

// Tries each token of language k between start and end as the head of a region and writes the
// parts of the first region that fits. The result is false only when cancelled; an empty range
// succeeds at once.
bool OutlineAnalyzer::buildItems(uint32_t k, int64_t start, int64_t end)
{
    if (end <= start)
        return true;
    const Outline& outline = definitionOf(k);
    OutlineTagReader tags(outline, resumePosition.load(), document.Length(), tokens.runs,
                          [this](int run) { return wordOfRun(run); }, [this](int run) { return continues(run); });
    tags.document = &document;
    TagFlags tagFlags;
    tagFlags.otherClassFails = true;
    stopLanguageRun = false;
    // The end is exclusive, so the last run is the one holding the character before it.
    const int lastRun = int(tokens.runs.runFromPosition(end - 1));
    for (int p = int(tokens.runs.runFromPosition(start)); p <= lastRun && !stopLanguageRun; ++p) {
        if ((p & 0xFF) == 0 && checkCancel())
            return false;
        const uint32_t word = wordOfRun(p) & ~OutlineWord::GroupBits;
        const uint32_t kind = OutlineWord::kind(word);
        const uint32_t pattern = OutlineWord::pattern(word);
        // Tokens of other languages are passed over here, since the item word and the region list
        // both belong to language k.
        if (kind <= OutlineRule::Mask || OutlineWord::language(word) != k)
            continue;
        // A token split by its captures spans several runs; skipping the continuing ones lets it
        // head an item once, from its first run.
        if (pattern < 1 || pattern > 3 || continues(p))
            continue;
        if (!(kind == OutlineRule::BranchBlock || kind == OutlineRule::Scope || pattern == OutlineRule::Begin))
            continue;
        const OutlineRule* rule = outline.ruleAt(OutlineWord::rule(word));
        // Counting starts at 1 because region number 0 in an item word stands for no region, which
        // lineBuild tests for. Regions are tried in their stored order, and the first that matches
        // ends the search.
        for (size_t index = 1; rule && index < outline.regions.size(); ++index) {
            const OutlineRegion& region = *outline.regions[index];
            if (region.head != rule)
                continue;
            // A region counts as matched only if both head values end up non-negative. headLast
            // starts at -1, so leaving the switch early rejects the region and the next one is
            // tried.
            int headFirst = p;
            int headLast = -1;
            int footFirst = -1;
            int footLast = -1;
            uint32_t code = Single;
            bool endsRun = false;
            switch (kind) {
            case OutlineRule::Single:
            case OutlineRule::Scope:
                headLast = matchSuffix(p, region, k);
                break;
            case OutlineRule::Block: {
                // The prefix is sought backwards from the opening token, the suffix forwards from
                // the closing one. If the block is unclosed or its suffix does not fit, the head
                // is still written, only without a footer.
                headFirst = matchPrefix(p, region, k);
                if (headFirst < 0)
                    break;
                headLast = p;
                code = Header;
                const int closing = findBlockEnd(p, k);
                if (closing >= 0) {
                    const int f = matchSuffix(closing, region, k);
                    if (f >= 0) {
                        footFirst = closing;
                        footLast = f;
                    }
                }
                // An opaque region without a footer hides all that follows, so the walk over this
                // language run stops after its head is written.
                endsRun = footFirst < 0 && region.opaque();
                break;
            }
            case OutlineRule::BranchBlock:
                // The parts of a branch block are written as separate items with no footer;
                // blockBuild pairs them later by their rule.
                if (pattern == OutlineRule::Begin) {
                    headFirst = matchPrefix(p, region, k);
                    headLast = headFirst < 0 ? -1 : p;
                    code = BranchBegin;
                } else if (pattern == OutlineRule::Middle) {
                    headLast = p;
                    code = BranchMiddle;
                } else {
                    headLast = matchSuffix(p, region, k);
                    code = BranchEnd;
                }
                break;
            case OutlineRule::Tag: {
                const TagInfo tag = classifyTag(tags, p, k, tagFlags);
                if (tag.kind != TagClass::Opening && tag.kind != TagClass::SelfClosing)
                    break;
                headFirst = matchPrefix(p, region, k);
                if (headFirst < 0)
                    break;
                if (tag.kind == TagClass::SelfClosing) {
                    // The suffix must be present after a self-closing tag, but the item itself
                    // ends with the tag. The part code stays Single, as there is no closing tag to
                    // look for.
                    if (matchSuffix(tag.last, region, k) >= 0)
                        headLast = tag.last;
                    break;
                }
                headLast = tag.last;
                code = Header;
                const TagInfo closing = findClosingTag(tags, tag, k, tagFlags);
                if (closing.last >= 0) {
                    const int f = matchSuffix(closing.last, region, k);
                    if (f >= 0) {
                        footFirst = closing.first;
                        footLast = f;
                    }
                }
                endsRun = footFirst < 0 && region.opaque();
                break;
            }
            default:
                break;
            }
            if (headFirst < 0 || headLast < 0)
                continue;
            // The mask 0x3FE0 keeps the rule bits and leaves the group bits zero, which is how
            // writePart tells a whole part from a capture.
            const uint32_t itemWord = uint32_t(region.index()) << RegionShift | (word & 0x3FE0) | k | code << PartShift;
            headLast = lastRunOf(headLast);
            writeRegionPart(headFirst, headLast, itemWord);
            // Moves past the head so that its own suffix tokens do not start items. With a head on
            // runs 10 to 12 and a footer on 40 to 41, the walk goes on at 13, where nested items
            // are found, or at 42 if the region is opaque.
            p = std::max(p, headLast);
            if (footFirst >= 0) {
                footLast = lastRunOf(footLast);
                // The mask clears the top four bits, which hold the part code, so that Footer can
                // take the place of Header while the region, rule and language stay.
                writeRegionPart(footFirst, footLast, (itemWord & 0x0FFFFFFF) | uint32_t(Footer) << PartShift);
                if (region.opaque())
                    p = std::max(p, footLast);
            }
            stopLanguageRun = endsRun;
            break;
        }
    }
    return true;
}

// Writes the whole part first and its capture runs over it afterwards. The order matters, because
// writePart refuses a capture where no part lies yet. A capture run takes rule and group from its
// own token, which may be a prefix or suffix of another rule than the head, so labelOf can look
// its name up.
void OutlineAnalyzer::writeRegionPart(int first, int last, uint32_t word)
{
    writePart(tokens.runs.runStart(first), tokens.runs.runEnd(last), word);
    for (int run = first; run <= last; ++run) {
        const uint32_t token = wordOfRun(run);
        if (OutlineWord::group(token) != 0)
            writePart(tokens.runs.runStart(run), tokens.runs.runEnd(run), (word & ~0x7FFE0u) | (token & 0x7FFE0u));
    }
}

// Stores the serial in the upper 32 bits and the word in the lower 32 over the given stretch. It
// returns the serial, or 0 if nothing was written.
uint32_t OutlineAnalyzer::writePart(int64_t start, int64_t end, uint32_t word)
{
    Uint64RunStyles& items = *buildingItems;
    if (end <= start)
        return 0;
    const int run = int(items.RunFromPosition(start));
    if (items.RunEnd(run) < end)
        return 0; // a part never crosses the boundary of another
    const uint64_t there = items.ValueOfRun(run);
    const bool capture = OutlineWord::group(word) != 0;
    // A whole part may only go where no item lies yet, and a capture only inside a part already
    // written.
    if (capture != (OutlineAnalyzer::serialOf(there) != 0))
        return 0;
    uint32_t serial = OutlineAnalyzer::serialOf(there);
    // A footer reuses the serial last given out, so it must be written before any other whole
    // part. After serial 7, a head gets 8, its footer 8 again and the next head 9; captures keep
    // the serial they lie on.
    if (!capture)
        serial = partOf(word) == Footer ? itemSerial : ++itemSerial;
    items.FillRange(start, uint64_t(serial) << 32 | word, end - start);
    return serial;
}

// Walks backwards from the head through region.prefix, whose rules are therefore listed nearest to
// the head first. It returns the first run of the outermost prefix token, the head's own first run
// if there is no prefix, or -1 on a mismatch.
int OutlineAnalyzer::matchPrefix(int run, const OutlineRegion& region, uint32_t k) const
{
    int at = firstRunOf(run);
    for (const OutlineRule* rule : region.prefix) {
        if (at <= 0)
            return -1;
        int token = firstRunOf(at - 1);
        uint32_t word = wordOfRun(token);
        // A single run of kind 1 may lie between two tokens of the sequence, provided its text is
        // blank. At run 0 nothing could come before it, so it is not stepped over.
        if (OutlineWord::kind(word) == 1 && OutlineWord::language(word) == k && token != 0) {
            if (!document.IsRangeBlank(tokens.runs.runStart(token), tokens.runs.runEnd(token)))
                return -1;
            token = firstRunOf(token - 1);
            word = wordOfRun(token);
        }
        if (OutlineWord::language(word) != k || OutlineWord::kind(word) != OutlineRule::Single
            || OutlineWord::rule(word) != uint32_t(rule->index()))
            return -1;
        at = token;
    }
    return at;
}

// The forward counterpart of matchPrefix: it returns the last run of the last suffix token, or the
// last run of the starting token when the region has no suffix.
int OutlineAnalyzer::matchSuffix(int run, const OutlineRegion& region, uint32_t k) const
{
    const int count = tokens.runs.runs();
    int at = lastRunOf(run);
    for (const OutlineRule* rule : region.suffix) {
        int token = at + 1;
        if (token >= count)
            return -1;
        uint32_t word = wordOfRun(token);
        if (OutlineWord::kind(word) == 1 && OutlineWord::language(word) == k && token + 1 < count) {
            if (!document.IsRangeBlank(tokens.runs.runStart(token), tokens.runs.runEnd(token)))
                return -1;
            ++token;
            word = wordOfRun(token);
        }
        if (OutlineWord::language(word) != k || OutlineWord::kind(word) != OutlineRule::Single
            || OutlineWord::rule(word) != uint32_t(rule->index()))
            return -1;
        at = lastRunOf(token);
    }
    return at;
}

// Finds the token that closes the block opened at this run, or -1, by keeping a stack of open
// blocks. Answers are cached by run number, so they hold only while the runs of the token layer
// stay as they are.
int OutlineAnalyzer::findBlockEnd(int run, uint32_t k)
{
    const auto cached = blockEndCache.find(run);
    if (cached != blockEndCache.end())
        return cached->second;
    const Outline& outline = definitionOf(k);
    const OutlineRule* own = outline.ruleAt(OutlineWord::rule(wordOfRun(run)));
    // An isolable rule pairs only with its own tokens and ignores all others. The remaining rules
    // are matched together and have to nest properly.
    const bool isolable = own && own->isolable();
    std::vector<int> open{run};
    const int count = tokens.runs.runs();
    int answer = -1;
    for (int at = run + 1; at < count; ++at) {
        const uint32_t word = wordOfRun(at);
        const uint32_t kind = OutlineWord::kind(word);
        if (kind != OutlineRule::Block && kind != OutlineRule::BranchBlock)
            continue;
        if (continues(at))
            continue;
        const uint32_t language = OutlineWord::language(word);
        // Tokens of a higher-numbered language are stepped over, while one of a lower-numbered
        // language ends the search.
        if (language > k)
            continue;
        if (language < k)
            break;
        const OutlineRule* rule = outline.ruleAt(OutlineWord::rule(word));
        const bool takesPart = isolable ? rule == own : !(rule && rule->isolable());
        if (!takesPart)
            continue;
        const uint32_t pattern = OutlineWord::pattern(word);
        if (pattern == OutlineRule::Begin) {
            open.push_back(at);
            continue;
        }
        // A closing token must belong to the innermost open block. If A opens, then B, and A's end
        // comes first, the search stops there and both count as unclosed.
        if (OutlineWord::rule(wordOfRun(open.back())) != OutlineWord::rule(word))
            break;
        const int closed = open.back();
        open.pop_back();
        if (open.empty()) {
            answer = at;
            break;
        }
        // Inner blocks closed on the way are remembered too, so a later call for one of them is a
        // plain lookup.
        blockEndCache[closed] = at;
        // A middle token closes the stretch before it and opens the next, so it goes back on the
        // stack under its own run.
        if (pattern == OutlineRule::Middle)
            open.push_back(at);
    }
    // A search begun at a block still open here would have stopped at the same place, so -1 is the
    // answer for each of them.
    for (int still : open)
        blockEndCache.emplace(still, -1);
    blockEndCache[run] = answer;
    return answer;
}

// ---- Model ----

bool OutlineAnalyzer::isPartStart(int run) const
{
    const Uint64RunStyles& items = *buildingItems;
    const uint64_t value = items.ValueOfRun(run);
    if (OutlineAnalyzer::serialOf(value) == 0)
        return false;
    if (run == 0)
        return true;
    const uint64_t before = items.ValueOfRun(run - 1);
    // Neighbouring runs belong to one part if they differ only in rule and capture bits. A footer
    // right after its header has the same serial but another part code, so it still starts a part.
    return ((before ^ value) & PartMask) != 0;
}

int OutlineAnalyzer::partLastRun(int run) const
{
    const Uint64RunStyles& items = *buildingItems;
    const uint64_t value = items.ValueOfRun(run);
    const int count = items.Runs();
    while (run + 1 < count && ((items.ValueOfRun(run + 1) ^ value) & PartMask) == 0)
        ++run;
    return run;
}

// Hangs a new item under the top of the stack, or under the root when the stack is empty, so
// callers must pop finished entries first. With push set, the item becomes the parent of those
// that follow.
void OutlineAnalyzer::addItem(OutlineTreeModel& model, int run, int32_t indentation, bool push)
{
    const uint64_t value = buildingItems->ValueOfRun(run);
    const QString label = labelOf(run);
    buildingLabels.insert(OutlineAnalyzer::serialOf(value), label);
    auto* item = new TreeModelItem(label);
    item->setData(QVariant::fromValue<qulonglong>(value), OutlineTreeModel::ItemIdRole);
    TreeModelItem* parent = stack.empty() ? model.rootItem() : static_cast<TreeModelItem*>(stack.back().item);
    parent->appendChild(item);
    if (push)
        stack.push_back({indentation, uint32_t(value), OutlineAnalyzer::serialOf(value), item});
}

bool OutlineAnalyzer::buildModel(OutlineTreeModel& model)
{
    stack.clear();
    const int64_t length = document.Length();
    for (const LanguageRunInfo& run : TokenScanner::languageRunsOf(document)) {
        if (checkCancel())
            return false;
        // The stack lives on across language runs, so items of an embedded language hang under the
        // open item of the one around it. Going from language 2 back to 0 drops the entries of 1
        // and 2 and keeps those of 0.
        while (!stack.empty() && (stack.back().word & 0x1F) > run.index)
            stack.pop_back();
        if (run.index >= ownDefinitions.size() || !ownDefinitions[run.index])
            continue;
        const int64_t end = std::min(run.end, length);
        switch (ownDefinitions[run.index]->type) {
        case Outline::Level:
            levelBuild(model, run.index, run.start, end);
            break;
        case Outline::Indent:
            lineBuild(model, run.index, run.start, end, false);
            break;
        case Outline::Paragraph:
            lineBuild(model, run.index, run.start, end, true);
            break;
        default:
            blockBuild(model, run.index, run.start, end);
            break;
        }
    }
    // The builders just return when cancelled, so this last check is what reports it to the
    // caller.
    return !checkCancel();
}

void OutlineAnalyzer::blockBuild(OutlineTreeModel& model, uint32_t k, int64_t start, int64_t end)
{
    if (end <= start)
        return;
    const Uint64RunStyles& items = *buildingItems;
    const int last = int(items.RunFromPosition(end - 1));
    for (int r = int(items.RunFromPosition(start)); r <= last; ++r) {
        if (!isPartStart(r))
            continue;
        if (checkCancel())
            return;
        const uint64_t value = items.ValueOfRun(r);
        const uint32_t word = uint32_t(value);
        const uint32_t part = partOf(word);
        const uint32_t role = part >> 2; // 0 single, 1 opening, 2 middle, 3 closing
        if (role >= 2) {
            // Searches from the innermost entry outwards, and a match drops that entry with
            // everything above it. With three entries and a match at index 1, only the first
            // remains; without a match the stack is left alone.
            for (size_t i = stack.size(); i-- > 0;) {
                const OpenEntry& entry = stack[i];
                if ((entry.word & 0x1F) != k)
                    continue;
                // Low bits of 2 mark a branch part. Each branch part has its own serial, so it is
                // matched by rule, while a footer shares its header's serial.
                const bool closes = (part & 3) == 2 ? ruleOf(entry.word) == ruleOf(word) : entry.serial == OutlineAnalyzer::serialOf(value);
                if (closes) {
                    stack.resize(i);
                    break;
                }
            }
        }
        // A middle part becomes a sibling of the part it replaced and then the parent of what
        // follows. A branch end is shown but never pushed.
        if (part != Footer)
            addItem(model, r, -1, role == 1 || role == 2);
    }
}

void OutlineAnalyzer::levelBuild(OutlineTreeModel& model, uint32_t k, int64_t start, int64_t end)
{
    if (end <= start)
        return;
    const Outline& outline = definitionOf(k);
    const Uint64RunStyles& items = *buildingItems;
    const int last = int(items.RunFromPosition(end - 1));
    for (int r = int(items.RunFromPosition(start)); r <= last; ++r) {
        if (!isPartStart(r))
            continue;
        if (checkCancel())
            return;
        const uint32_t word = uint32_t(items.ValueOfRun(r));
        if ((partOf(word) >> 2) != 0)
            continue;
        // The rule number serves as the level, lower being further out. With rules 1, 2 and 3
        // open, a new item of rule 2 pops 3 and 2 and hangs under 1.
        while (!stack.empty() && (stack.back().word & 0x1F) == k && ruleOf(stack.back().word) >= ruleOf(word))
            stack.pop_back();
        // Whatever is still on top is of an outer level. If its region is opaque, the deeper item
        // is left out of the tree.
        if (!stack.empty() && (stack.back().word & 0x1F) == k) {
            const OutlineRegion* region = outline.regionAt(regionOf(stack.back().word));
            if (region && region->opaque())
                continue;
        }
        addItem(model, r, -1, true);
    }
}

void OutlineAnalyzer::lineBuild(OutlineTreeModel& model, uint32_t k, int64_t start, int64_t end, bool paragraphs)
{
    if (end <= start)
        return;
    const Outline& outline = definitionOf(k);
    const bool withRegions = outline.regionCount() > 0;
    const Uint64RunStyles& items = *buildingItems;
    const int64_t firstLine = document.LineFromPosition(start);
    const int64_t lastLine = document.LineFromPosition(end);
    bool previousBlank = true;
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        if (checkCancel())
            return;
        const int64_t lineStart = document.LineStart(line);
        // When the range ends exactly at a line start, lastLine is a line outside it, and this
        // keeps that line out.
        if (lineStart >= end && line > firstLine)
            break;
        if (document.IsLineBlank(line)) {
            previousBlank = true;
            continue;
        }
        if (paragraphs && !previousBlank)
            continue;
        previousBlank = false;
        int32_t indentation = int32_t(document.GetLineIndentation(int32_t(line)));
        const bool topHere = !stack.empty() && (stack.back().word & 0x1F) == k;
        if (!withRegions && !paragraphs) {
            // Without regions, a run of lines at one indentation gives a single item, made from
            // the first of them.
            if (topHere && stack.back().indentation == indentation)
                continue;
        } else if (withRegions && topHere && stack.back().indentation < indentation) {
            const OutlineRegion* region = outline.regionAt(regionOf(stack.back().word));
            if (region && region->opaque())
                continue;
        }
        int itemRun = -1;
        if (!withRegions) {
            const int64_t lineEnd = std::min(document.LineEnd(line), end);
            // The line itself becomes the item, with a word that holds just the language. Nothing
            // is written for an empty stretch or where an item already lies, and then the line is
            // passed over.
            if (writePart(lineStart, lineEnd, k) == 0)
                continue;
            // Looked up only after the write, since filling a range can change the run numbers.
            itemRun = int(items.RunFromPosition(lineStart));
        } else {
            const int64_t lineEnd = document.LineEnd(line);
            for (int r = int(items.RunFromPosition(lineStart)); r < items.Runs() && items.RunStart(r) <= lineEnd; ++r) {
                // Parts that began on an earlier line, capture runs inside a part and items
                // without a region cannot stand for this line.
                if (items.RunStart(r) < lineStart || !isPartStart(r) || regionOf(uint32_t(items.ValueOfRun(r))) == 0)
                    continue;
                itemRun = r;
                break;
            }
            if (itemRun < 0)
                continue;
            const int64_t partEnd = items.RunEnd(partLastRun(itemRun));
            const int64_t endLine = document.LineFromPosition(std::max(partEnd - 1, lineStart));
            if (endLine > line) {
                // An item spanning several lines uses them up, so the loop goes on after its last
                // one. For paragraphs that last line also sets the indentation.
                line = endLine;
                if (paragraphs)
                    indentation = int32_t(document.GetLineIndentation(int32_t(line)));
            }
        }
        // With indentations 0, 4 and 8 open, a line at 4 pops 8 and 4 and becomes a child of the
        // item at 0.
        while (!stack.empty() && (stack.back().word & 0x1F) == k && stack.back().indentation >= indentation)
            stack.pop_back();
        addItem(model, itemRun, indentation, true);
    }
}

QString OutlineAnalyzer::labelOf(int run) const
{
    const Uint64RunStyles& items = *buildingItems;
    const uint64_t value = items.ValueOfRun(run);
    const uint32_t word = uint32_t(value);
    const uint32_t k = word & 0x1F;
    const Outline& outline = definitionOf(k);
    struct Part
    {
        int first;
        int last;
    };
    std::vector<Part> parts{{run, partLastRun(run)}};
    if (outline.type == Outline::Syntax && partOf(word) == Header) {
        // The footer carries the header's serial, so the next part with that serial supplies the
        // second half of the label.
        for (int at = parts[0].last + 1; at < items.Runs(); ++at) {
            if (OutlineAnalyzer::serialOf(items.ValueOfRun(at)) == OutlineAnalyzer::serialOf(value) && isPartStart(at)) {
                parts.push_back({at, partLastRun(at)});
                break;
            }
        }
    }
    QString label;
    bool over = false;
    const OutlineRegion* region = outline.regionAt(regionOf(word));
    if (region && !region->title.isEmpty()) {
        SnippetValues values;
        for (const Part& part : parts) {
            for (int at = part.first; at <= part.last; ++at) {
                const uint32_t runWord = uint32_t(items.ValueOfRun(at));
                const int group = int((runWord >> 14) & 0x1F);
                if (group == 0)
                    continue;
                const int64_t from = document.MovePositionOutsideChar(items.RunStart(at), -1, false);
                const int64_t to = document.MovePositionOutsideChar(
                    std::min(items.RunStart(at) + LabelBudget, items.RunEnd(at)), 1, false);
                const QByteArray name = outline.captureName(ruleOf(runWord), group);
                // emplace keeps the first value, so when a name is captured more than once the
                // earliest text wins.
                values.emplace(name.toStdString(), document.GetTextRange(from, to));
            }
        }
        SnippetTemplate title(region->title.toStdString());
        title.Parse();
        title.IndexFields();
        label = QString::fromStdString(title.Expand(values));
        if (label.size() > LabelBudget) {
            label.truncate(LabelBudget);
            over = true;
        }
    } else {
        int64_t budget = LabelBudget;
        for (size_t i = 0; i < parts.size() && budget > 0; ++i) {
            if (i > 0)
                label += QStringLiteral("...");
            const int64_t from = items.RunStart(parts[i].first);
            const int64_t to = items.RunEnd(parts[i].last);
            const int64_t stop = document.MovePositionOutsideChar(std::min(to, from + budget), 1, false);
            const std::string bytes = document.GetTextRange(from, stop);
            label += document.charset->ToUnicode(bytes.data(), int64_t(bytes.size()));
            // The full length is taken off even if the text was cut, so a negative budget means
            // something was left out. With a budget of 100, a head of 60 and a foot of 50, the
            // foot is cut at about 40 bytes and the budget ends at -10.
            budget -= to - from;
        }
        over = budget < 0;
    }
    if (label.isEmpty() || over)
        label += QStringLiteral("...");
    // Folds line breaks and repeated spaces into single spaces, so a label taken from several
    // lines fits on one.
    return label.simplified();
}

} // namespace Lang
