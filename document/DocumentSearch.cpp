/*
 * Runs the document's regex and literal searches and builds match subjects for callers. The regex
 * searches share one searchContext, whose reader caches bytes and blocks of the text, so each of
 * them resets it before it starts. The group positions of a single search land in the region of
 * that context, where RegexMatchStart and RegexMatchEnd read them, so these have to be asked
 * before the next search. InitSearchContext must have run before any regex search. NewMatchSubject
 * instead hands out a subject with its own reader, set up for plain, masked or screen-limited
 * text.
 */
#include "document/Document.h"

#include "document/CSuperBufferBase.h"
#include "document/DocumentBlocks.h"
#include "document/DocumentReaders.h"
#include "document/LanguageHostInterface.h"
#include "document/LiteralSearch.h"
#include "regex/BlockRegexSearch.h"
#include "regex/OnigCompile.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternMatcher.h"
#include "regex/PatternSearch.h"
#include "regex/Pcre2JitContext.h"

#include <algorithm>

namespace {

// PCRE2_PARTIAL_HARD: a match that runs into the end of the window is decided by the callback
// matcher, which sees the whole text.
constexpr uint32_t PartialHard = 0x20;
// Match data of document subjects: group 0 and 35 capture groups.
constexpr int SubjectPairs = 36;

OnigRegion64* searchRegion(MatchSubject& context)
{
    return context.useRegion ? context.region : nullptr;
}

} // namespace

void Document::InitSearchContext()
{
    searchContext.readByte = readDocumentByte;
    // This points into searchContext itself, so the context must stay at its address once it is
    // set up.
    searchContext.userData = &searchContext.reader;
    searchContext.useRegion = true;
    searchContext.region = threadOnigRegion();
    searchContext.searchOptions = 0;
    // The block search matches with it too (one JIT stack per document, not one per thread).
    searchContext.jit = std::make_unique<Pcre2::JitContext>(SubjectPairs);
    searchContext.reader.document = this;
    searchContext.reader.reset();
}

int64_t Document::MatchRegexAt(int64_t position, int64_t end, const std::shared_ptr<const PatternProgram>& regex)
{
    searchContext.reader.reset();
    if (!regex)
        return ONIG_MISMATCH;
    // Past the text the buffer reads zero bytes, which a pattern could match.
    end = std::clamp<int64_t>(end, 0, Length());
    if (position < 0 || position > end) {
        // Clearing the region keeps RegexMatchStart and RegexMatchEnd from reporting the match of
        // an earlier search.
        if (OnigRegion64* region = searchRegion(searchContext))
            onig_region64_clear(region);
        return ONIG_MISMATCH;
    }
    return onig_match_cb(&searchContext, regex.get(), end, position, position, searchRegion(searchContext),
                         RegexOption::None);
}

int64_t Document::SearchRegex(int64_t end, int64_t start, int64_t range,
                              const std::shared_ptr<const PatternProgram>& regex)
{
    searchContext.reader.reset();
    end = std::clamp<int64_t>(end, 0, Length());
    return onigSearch(searchContext, regex, end, start, range, searchRegion(searchContext));
}

// The block cache is dropped either way: the store may have let the block go since.
void Document::ResetSearchReader(bool keepCheckedText)
{
    // The reset wipes the checked UTF-8 and ASCII ranges too, so they are copied out first. They
    // describe the text as it was, so keepCheckedText may be true only if no edit came since they
    // were set.
    const DocumentReader kept = searchContext.reader;
    searchContext.reader.reset();
    if (keepCheckedText) {
        searchContext.reader.utf8CheckedFrom = kept.utf8CheckedFrom;
        searchContext.reader.utf8CheckedTo = kept.utf8CheckedTo;
        searchContext.reader.asciiFrom = kept.asciiFrom;
        searchContext.reader.asciiTo = kept.asciiTo;
    }
}

int64_t Document::SearchRegexInBlocks(int64_t end, int64_t start, int64_t range,
                                      const std::shared_ptr<const BlockRegexSearch>& regex, bool textUnchanged)
{
    ResetSearchReader(textUnchanged);
    if (!regex)
        return ONIG_MISMATCH;
    end = std::clamp<int64_t>(end, 0, Length());
    DocumentBlocks blocks(*this);
    return regex->search(searchContext, blocks, end, start, range, searchRegion(searchContext));
}

int64_t Document::CollectRegexMatchesInBlocks(int64_t end, int64_t start, int64_t range,
                                              const std::shared_ptr<const BlockRegexSearch>& regex,
                                              bool textUnchanged, MatchSpans& collected)
{
    ResetSearchReader(textUnchanged);
    // Without a pattern the count already in collected is returned rather than ONIG_MISMATCH, so
    // the caller sees that nothing was added.
    if (!regex)
        return collected.count;
    end = std::clamp<int64_t>(end, 0, Length());
    DocumentBlocks blocks(*this);
    return regex->collectMatches(searchContext, blocks, end, start, range, collected);
}

int64_t Document::RegexMatchStart() const { return onigRegionBegin(searchContext.region, 0); }

int64_t Document::RegexMatchEnd() const { return onigRegionEnd(searchContext.region, 0); }

int64_t Document::SearchBytes(int64_t start, int64_t end, const std::shared_ptr<const AsisPattern>& pattern)
{
    if (!pattern)
        return -1;
    const int64_t length = Length();
    // Both ends are held within the text but not put in order, so start may still lie after end.
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, 0, length);
    return LiteralSearch::findLiteralInBlocks(*buffer, *pattern, start, end);
}

std::shared_ptr<const PatternProgram> Document::CompileRangeAsPattern(int64_t start, int64_t end)
{
    const std::string bytes = GetTextRange(start, end);
    // An empty range gives a null pattern, which MatchRegexAt answers with a mismatch.
    if (bytes.empty())
        return {};
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
    std::string errorText;
    return makeOnigRegex(begin, begin + bytes.size(), RegexOption::FindNotEmpty | RegexOption::WholeWord,
                         Encoding(), &literalSyntax, errorText);
}

std::unique_ptr<MatchSubject> Document::NewMatchSubject(bool useRegion, bool maskCommentsAndStrings)
{
    auto subject = std::make_unique<MatchSubject>();
    subject->searchOptions = 0;
    subject->reader.document = this;
    subject->reader.reset();
    // The subject lives on the heap, so this pointer into it stays good when the unique_ptr is
    // moved. The document is held by a plain pointer and has to outlive the subject.
    subject->userData = &subject->reader;
    subject->pcreMatchOptions = PartialHard;
    subject->state = 0;
    subject->jit = std::make_unique<Pcre2::JitContext>(SubjectPairs);
    subject->useRegion = useRegion;
    subject->region = useRegion ? threadOnigRegion() : nullptr;

    const bool screenLimited = screenStart != INT64_MAX;
    // Without a language host there is nothing to mask.
    const bool masked = maskCommentsAndStrings && host;
    if (masked || screenLimited) {
        // Plain subjects point into the buffer's blocks and need no storage. For the other forms
        // an empty document still gets 1 byte, 100 bytes of text get 100, and a text of 1000000
        // gets 524288.
        if (!subject->allocateWindow(std::clamp<int64_t>(Length(), 1, DocumentWindowCapacity)))
            throw std::bad_alloc();
    }
    if (masked) {
        // The subject holds the host by a plain pointer only, so the host must stay alive for as
        // long as the subject is used.
        subject->reader.host = host.get();
        subject->readByte = screenLimited ? readMaskedDocumentByteBeforeScreen : readMaskedDocumentByte;
        subject->window.load = screenLimited ? loadMaskedDocumentWindowBeforeScreen : loadMaskedDocumentWindow;
    } else if (screenLimited) {
        subject->readByte = readDocumentByteBeforeScreen;
        subject->window.load = loadDocumentWindowBeforeScreen;
    } else {
        subject->readByte = readDocumentByte;
        subject->window.load = loadDocumentWindow;
    }
    return subject;
}
