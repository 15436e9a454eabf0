// What the document's three mark scanners look for: the word at the caret, the marked text and
// the current search; and the messages of find, replace and the scanners.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"
#include "editor/CaretWord.h"

#include "document/Document.h"
#include "document/LanguageInterface.h"
#include "document/TokenValue.h"
#include "document/MarkScanner.h"
#include "document/TaskSlot.h"
#include "editor/EngineTypes.h"
#include "editor/SearchScope.h"

#include <QTextCodec>
#include <QVariantList>

namespace {

// Feeds the document's three mark scanners, which are told apart by these indexes, and answers the
// messages of find, replace and saving a range. Each pattern goes through SetScannerPattern, which
// sends the visible range along with it; RescanVisible sends that range again without touching the
// patterns. The state of a scan is read back from the document's tasks and scanners, and the
// scanner list may be too short or hold empty entries, so readers check both before they use one.
constexpr int CaretScanner = 0;
constexpr int MarkScannerIndex = 1;
constexpr int FindScanner = 2;

OnigRegexHandle patternOf(const QVariant& value)
{
    // A value of another type gives an empty handle, which the setters pass on as no pattern.
    return value.canConvert<OnigRegexHandle>() ? value.value<OnigRegexHandle>() : OnigRegexHandle();
}

} // namespace

void Editor::SetScannerPattern(int index, const OnigRegexHandle& pattern, int32_t lineSpan)
{
    m_document->SetScannerPattern(index, pattern, lineSpan, FirstVisiblePosition(), VisibleEnd().position);
}

void Editor::SetFindPattern(const OnigRegexHandle& pattern, bool keepScope)
{
    // Without a pattern the scope is never kept, even if the caller asked for it.
    SetSearchScope(pattern && keepScope);
    SetScannerPattern(FindScanner, pattern, -1);
}

void Editor::SetMarkPattern(const OnigRegexHandle& pattern) { SetScannerPattern(MarkScannerIndex, pattern, -1); }

void Editor::HighlightCaretWord()
{
    // A copy, so that the terminal's cursor can stand in for the caret without changing the
    // selection.
    SelectionRange main = m_selection->Main();
    // A terminal's caret is its cursor; a selection made there with the mouse is left alone.
    if (m_viewMode == ViewMode::Terminal && main.Empty())
        main = SelectionRange(m_terminalCaret);
    // Stays empty unless all the tests below pass, and is handed over either way, so that the word
    // of an earlier caret place does not remain the scanner's pattern.
    OnigRegexHandle pattern;
    if (m_selection->IsSingleLine() && main.caret.virtualSpace == 0 && main.anchor.virtualSpace == 0) {
        int64_t start = 0;
        int64_t end = 0;
        // The selection must lie within the word: for a word from 10 to 15, a selection from 11 to
        // 13 passes and one from 11 to 17 does not.
        if (caretWordAt(*m_document, main.caret.position, CaretWordReach, start, end) && start <= main.Start().position
            && main.End().position <= end && WordHighlightAllowed(start, end))
            pattern = m_document->CompileRangeAsPattern(start, end);
    }
    SetScannerPattern(CaretScanner, pattern, 0);
}

bool Editor::WordHighlightAllowed(int64_t start, int64_t end)
{
    const Language* language = m_document->LanguageAt(start, 0);
    const uint32_t style = m_document->StyleAt(start);
    // Rules can only narrow the highlight: without a language, without rules or without a valid
    // style every word is allowed.
    if (!language || language->wordHighlightRules.empty() || !TokenValue::isValid(style))
        return true;
    for (const Language::WordHighlightRule& rule : language->wordHighlightRules) {
        if (!rule.regex || !rule.selects || !rule.selects(style))
            continue;
        // The match has to end exactly where the word does: for a word from 10 to 15, a match that
        // ends at 13 does not count. The match end is read only after a successful search, so the
        // two calls must keep this order.
        if (m_document->SearchRegex(m_document->Length(), start, end, rule.regex) >= 0
            && m_document->RegexMatchEnd() == end)
            return true;
    }
    return false;
}

void Editor::RescanVisible()
{
    m_document->SetScannerPriorityRange(FirstVisiblePosition(), VisibleEnd().position);
}

bool Editor::IsScanning() const
{
    // A scan waiting in the pool's queue is as much under way as one running.
    for (const auto& task : m_document->scanTasks)
        if (task && (task->pending.load() != 0 || task->running.load() != 0))
            return true;
    // Reached only when no task has pending or running work; empty task slots are skipped.
    return false;
}

bool Editor::HasFindPattern() const
{
    // The size and the pointer are tested before the scanner is used; the order of the conditions
    // guards the access.
    return m_document->scanners.size() > size_t(FindScanner) && m_document->scanners[FindScanner]
        && m_document->scanners[FindScanner]->HasPatterns();
}

int64_t Editor::FindMatchInfo() const
{
    // -1 tells the caller that there is no find scanner at all, as opposed to a scanner without
    // matches.
    if (m_document->scanners.size() <= size_t(FindScanner) || !m_document->scanners[FindScanner])
        return -1;
    std::vector<MarkScanner::Range> scope;
    if (m_searchScope)
        for (const SelectionRange& range : m_searchScope->ranges)
            scope.emplace_back(range.Start().position, range.End().position);
    // Both stay at -1 when there are several selections, since then no single range can be matched
    // against the results.
    int64_t start = -1;
    int64_t end = -1;
    if (m_selection->Count() == 1) {
        start = m_selection->Main().Start().position;
        end = m_selection->Main().End().position;
    }
    // Both numbers are cut to 32 bits before they are joined, so that a negative index cannot
    // spill into the count. Index 2 of 5 matches gives 5 * 4294967296 + 2 = 21474836482.
    const auto statistics = m_document->scanners[FindScanner]->MatchStatistics(start, end, scope);
    // Low 32 bits the index of the match at the caret, high 32 bits the count.
    return int64_t((uint64_t(uint32_t(statistics.second)) << 32) | uint32_t(statistics.first));
}

QString Editor::SaveRangeTo(const QVariant& arguments)
{
    // A value that is no list turns into an empty one here, and the check of type and size below
    // rejects it.
    const QVariantList list = arguments.toList();
    // An optional sixth, a bool: whether a file with other names that cannot be written in place
    // may be replaced under this name alone.
    const bool sixth = list.size() == 6 && list[5].userType() == QMetaType::Bool;
    if (arguments.userType() != QMetaType::QVariantList || (list.size() != 5 && !sixth))
        return QStringLiteral("Invalid arguments: the path, the byte-order mark flag, the codec, the start and the end are needed");
    const QString path = list[0].toString();
    if (path.isEmpty())
        return QStringLiteral("Invalid arguments: no file name");
    QTextCodec* codec = nullptr;
    const QVariant& codecValue = list[2];
    // The codec by name; none (or 0) keeps the document's own.
    if (codecValue.type() == QVariant::String || codecValue.type() == QVariant::ByteArray) {
        // An empty name counts as no codec given; only a name that is not empty and not known to
        // Qt is an error.
        const QByteArray name = codecValue.toByteArray();
        codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name);
        if (!name.isEmpty() && !codec)
            return QStringLiteral("Unknown encoding: %1").arg(QString::fromLatin1(name));
    } else if (codecValue.isValid() && codecValue.toLongLong() != 0) {
        return QStringLiteral("Invalid arguments: the codec is given by its name");
    }
    // A failed conversion returns 0, which is also a valid position, so only these flags tell the
    // two apart.
    bool startOk = false;
    bool endOk = false;
    const int64_t start = list[3].toLongLong(&startOk);
    const int64_t end = list[4].toLongLong(&endOk);
    if (!startOk || !endOk)
        return QStringLiteral("Invalid arguments: the range is not a pair of positions");
    // With five arguments, value(5) gives an invalid variant, which reads as false: no replacing
    // unless the caller allowed it.
    return m_document->SaveToFile(path, list[1].toBool(), codec, start, end, list.value(5).toBool());
}

QVariant Editor::HandleFindMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    // Assumed handled; the default branch takes it back so that the caller can try elsewhere.
    handled = true;
    switch (Message(message)) {
    case Message::highlightSearch:
        SetFindPattern(patternOf(wParam), lParam.toBool());
        return QVariant();
    case Message::highlightMarks:
        SetMarkPattern(patternOf(wParam));
        return QVariant();
    case Message::highlightCaretWord:
        HighlightCaretWord();
        return QVariant();
    case Message::refreshScanners:
        RescanVisible();
        return QVariant();
    case Message::isScanning:
        return IsScanning();
    case Message::scanResult:
        // The cast picks a type QVariant can be built from on every platform: int64_t may be a
        // long, for which its constructors are ambiguous.
        return qlonglong(FindMatchInfo());
    case Message::hasFindPattern:
        return HasFindPattern();
    case Message::selectionText:
        return QVariant::fromValue(SearchTextFromSelection());
    case Message::replaceAll:
        return int(ReplaceAll(wParam.value<SearchRequestRef>().request));
    case Message::replaceText:
        return qlonglong(ReplaceText(wParam.value<SearchRequestRef>().request));
    case Message::resetIncrementalSearch:
        ResetIncrementalSearch();
        return QVariant();
    case Message::saveTo:
        return SaveRangeTo(wParam);
    default:
        handled = false;
        return QVariant();
    }
}
