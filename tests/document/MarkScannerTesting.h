#pragma once
// Documents, patterns and the marks of their scanners, for the mark scanner tests: the test
// drives a scanner by hand (quiesce, scanToEnd) or lets the document's pool run it.

#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "document/MarkScanner.h"
#include "document/RunStyles.h"
#include "document/TaskSlot.h"
#include "regex/CallbackEncoding.h"
#include "regex/OnigCompile.h"
#include "regex/RegexLibrary.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MarkScanTesting {

struct MarkRun {
    int64_t start;
    int64_t end;
    uint8_t value;
};

using Span = std::pair<int64_t, int64_t>;

inline std::shared_ptr<Document> encodedDocument(const std::string& text,
                                              const CallbackEncoding* encoding = &CallbackEncodingUTF8)
{
    initializeRegexLibrary();
    auto document = std::make_shared<Document>();
    document->charset->SetEncoding(encoding);
    if (!text.empty()) {
        EXPECT_TRUE(document->InsertText(0, text.data(), int64_t(text.size())));
    }
    return document;
}

inline OnigRegexHandle compile(const std::string& pattern, const CallbackEncoding* encoding = &CallbackEncodingUTF8,
                               const RegexSyntax* syntax = &regexSyntax)
{
    initializeRegexLibrary();
    std::string error;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    OnigRegexHandle handle = makeOnigRegex(begin, begin + pattern.size(), RegexOption::None, encoding, syntax, error);
    EXPECT_TRUE(handle) << pattern << ": " << error;
    return handle;
}

// Stops the document's own tasks so that the test drives the scanner alone, then clears the
// cancel flags again so that the scan the test runs is not cut short.
inline void quiesce(Document& document)
{
    document.CancelTasks();
    for (auto& slot : document.scanTasks)
        slot->cancel.store(0);
}

inline void scanToEnd(Document& document, MarkScanner& scanner)
{
    quiesce(document);
    for (int round = 0; round < 8 && scanner.Progress() < document.Length(); ++round)
        scanner.Scan();
    ASSERT_EQ(scanner.Progress(), document.Length());
}

inline std::vector<MarkRun> marksOf(const Document& document, const MarkScanner& scanner)
{
    Uint8RunStyles target;
    scanner.CopyMarks(0, document.Length(), target);
    std::vector<MarkRun> runs;
    for (int run = 0; run < target.Runs(); ++run)
        if (target.RunEnd(run) > target.RunStart(run))
            runs.push_back({target.RunStart(run), target.RunEnd(run), target.ValueOfRun(run)});
    return runs;
}

inline std::vector<Span> matchesOf(const Document& document, const MarkScanner& scanner)
{
    std::vector<Span> spans;
    for (const MarkRun& run : marksOf(document, scanner))
        if ((run.value & MarkScanner::StateMask) == MarkScanner::Match)
            spans.push_back({run.start, run.end});
    return spans;
}

// The matches a scanner finds in a fresh document holding the same text.
inline std::vector<Span> freshMatches(const std::string& text, const std::vector<OnigRegexHandle>& patterns,
                                      int32_t contextLines, const CallbackEncoding* encoding = &CallbackEncodingUTF8)
{
    auto document = encodedDocument(text, encoding);
    MarkScanner& scanner = *document->scanners[2];
    for (const OnigRegexHandle& pattern : patterns)
        scanner.AddPattern(pattern, contextLines);
    scanToEnd(*document, scanner);
    return matchesOf(*document, scanner);
}

inline std::string documentText(const Document& document) { return document.GetTextRange(0, -1); }

} // namespace MarkScanTesting
