#include "document/Document.h"

#include "document/MarkScanner.h"
#include "document/TaskSlot.h"

void Document::SetScannerPattern(int index, const std::shared_ptr<const PatternProgram>& pattern,
                                 int32_t contextLines, int64_t visibleStart, int64_t visibleEnd)
{
    if (index < 0 || size_t(index) >= scanners.size())
        return;
    MarkScanner& scanner = *scanners[size_t(index)];
    if (scanner.HasPattern(pattern))
        return;
    // The scanner's task reads the patterns and the marks: stop it before replacing them.
    CancelScanTask(index);
    scanner.ClearPatterns();
    // Searched block by block wherever that finds the same marks and the text is long enough
    // to repay the PCRE2 compile, which the scan does on the pool; the callback search otherwise.
    scanner.AddPatternSearchedInBlocks(pattern, contextLines);
    scanner.SetPriorityRange(visibleStart, visibleEnd);
    if (scanner.HasPatterns())
        StartTask(*scanTasks[size_t(index)]);
}

void Document::SetScannerPriorityRange(int64_t visibleStart, int64_t visibleEnd)
{
    for (size_t index = 0; index < scanners.size(); ++index) {
        MarkScanner& scanner = *scanners[index];
        if (!scanner.HasPatterns() || scanner.PriorityRange() == std::make_pair(visibleStart, visibleEnd))
            continue;
        CancelScanTask(int(index));
        scanner.SetPriorityRange(visibleStart, visibleEnd);
        StartTask(*scanTasks[index]);
    }
}
