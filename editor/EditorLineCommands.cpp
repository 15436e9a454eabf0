// Commands over whole lines: sorting by a collation, shuffling, reversing, removing duplicates,
// joining, and reading, setting and converting the document's line ends.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "document/TextLineEnds.h"
#include "document/UndoGroupGuard.h"
#include "editor/EditGuard.h"
#include "editor/LineEnds.h"
#include "editor/LineRuns.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QRandomGenerator>
#include <QVariantList>

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace {

// -1 stands for 0; anything else outside 0..2 is refused with -2.
int acceptedLineEndMode(const QVariant& value)
{
    const int mode = value.toInt();
    if (mode == -1)
        return 0;
    return mode >= 0 && mode <= 2 ? mode : -2;
}

std::vector<QCollatorSortKey> sortKeys(const Document& doc, const QCollator& collator, int64_t first,
                                       int64_t count)
{
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(count));
    for (int64_t line = first; line < first + count; ++line) {
        const int64_t start = doc.LineStart(line);
        const QByteArray bytes = doc.TextBytes(start, doc.LineEnd(line) - start);
        keys.push_back(collator.sortKey(doc.DecodeToQString(bytes)));
    }
    return keys;
}

} // namespace

void Editor::SetShuffleSeed(quint32 seed)
{
    m_shuffleRandom = std::make_shared<QRandomGenerator>(seed);
}

void Editor::ReorderLines(const QVariantMap& options)
{
    const QString type = options.value(QStringLiteral("type")).toString();
    const char* name = nullptr;
    int updateFlags = 2;
    if (type == QLatin1String("sort")) {
        name = "Sort Lines";
    } else if (type == QLatin1String("shuffle")) {
        name = "Shuffle Lines";
    } else if (type == QLatin1String("reverse")) {
        name = "Reverse Lines";
    } else if (type == QLatin1String("unique")) {
        name = "Remove Duplicate Lines";
        updateFlags = 0;
    } else {
        return;
    }
    Document& doc = *m_document;
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(options.value(QStringLiteral("case"), 0).toInt() == 0 ? Qt::CaseInsensitive
                                                                                        : Qt::CaseSensitive);
    collator.setIgnorePunctuation(!options.value(QStringLiteral("punctuation"), false).toBool());
    collator.setNumericMode(options.value(QStringLiteral("numeric"), false).toBool());

    // The blocks are found once, before any edit; a single caret stands for the whole document.
    std::vector<LineRun> blocks;
    if (m_selection->Count() == 1 && m_selection->Main().Empty()) {
        // The empty line after a final line end is no line of the text.
        int64_t last = doc.Lines() - 1;
        if (last > 0 && doc.LineStart(last) == doc.Length())
            --last;
        blocks.push_back({0, last});
    }
    else
        blocks = lineRunsOf(m_selection->SelectedLines(false));

    EditGuard guard(this, name, updateFlags, 2);
    QRandomGenerator* random = m_shuffleRandom ? m_shuffleRandom.get() : QRandomGenerator::global();
    int64_t removed = 0;
    for (const LineRun& block : blocks) {
        const int64_t first = block.first - removed;
        const int64_t count = block.last - block.first + 1;
        std::vector<int32_t> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        if (type == QLatin1String("sort")) {
            const std::vector<QCollatorSortKey> keys = sortKeys(doc, collator, first, count);
            std::stable_sort(order.begin(), order.end(),
                             [&](int32_t x, int32_t y) { return keys[size_t(x)].compare(keys[size_t(y)]) < 0; });
        } else if (type == QLatin1String("reverse")) {
            std::reverse(order.begin(), order.end());
        } else if (type == QLatin1String("shuffle")) {
            for (size_t i = 1; i < order.size(); ++i)
                std::swap(order[i], order[random->bounded(quint32(i + 1))]);
        } else {
            // Equal by the collation: the first of several equal lines stays.
            const std::vector<QCollatorSortKey> keys = sortKeys(doc, collator, first, count);
            std::vector<int32_t> byKey(order);
            std::stable_sort(byKey.begin(), byKey.end(),
                             [&](int32_t x, int32_t y) { return keys[size_t(x)].compare(keys[size_t(y)]) < 0; });
            std::vector<bool> keep(static_cast<size_t>(count), false);
            for (size_t i = 0; i < byKey.size(); ++i)
                keep[size_t(byKey[i])] = i == 0 || keys[size_t(byKey[i - 1])].compare(keys[size_t(byKey[i])]) != 0;
            order.erase(std::remove_if(order.begin(), order.end(), [&](int32_t line) { return !keep[size_t(line)]; }),
                        order.end());
            if (int64_t(order.size()) == count)
                continue;
            removed += count - int64_t(order.size());
            // The line diff's block reaches its highest named line: lines dropped after it are
            // deleted here, with the line end before them when they end the document.
            const int64_t highest = *std::max_element(order.begin(), order.end());
            if (highest + 1 < count) {
                const int64_t dropFirst = first + highest + 1;
                const int64_t dropLast = first + count - 1;
                const bool atTextEnd = dropLast == doc.Lines() - 1;
                const int64_t from = atTextEnd ? doc.LineEnd(dropFirst - 1) : doc.LineStart(dropFirst);
                const int64_t to = atTextEnd ? doc.Length() : doc.LineStart(dropLast + 1);
                doc.DeleteChars(from, to - from);
            }
        }
        doc.ReplaceLinesByDiff(first, order);
    }
}

void Editor::LinesJoin(int64_t first, int64_t last)
{
    Document& doc = *m_document;
    if (doc.IsReadOnly())
        return;
    const int64_t lastLine = doc.Lines() - 1;
    first = std::clamp<int64_t>(first, 0, lastLine);
    last = std::clamp<int64_t>(last, 0, lastLine);
    if (first > last)
        std::swap(first, last);
    UndoGroupGuard group(doc, "");
    // Line ends are whole units in UTF-16 and UTF-32 text, and so is the joining space.
    const TextLineEnds ends(doc);
    const int64_t width = ends.Width();
    const QByteArray space = ends.Unit(' ');
    int64_t p = doc.LineEnd(first);
    int64_t to = doc.LineEnd(last);
    bool spaceNeeded = true;
    while (p < to) {
        if (ends.At(p)) {
            const int64_t length = doc.LenChar(p, true);
            if (!doc.DeleteChars(p, length))
                break;
            to -= length;
            if (spaceNeeded) {
                doc.InsertText(p, space.constData(), width);
                p += width;
                to += width;
            }
            // The byte that now follows is tested on the next round: skipping it would leave a
            // line end behind it unjoined.
            continue;
        }
        spaceNeeded = width == 1 ? doc.CharAt(p) != ' ' : doc.TextBytes(p, width) != space;
        p += width;
    }
}

QByteArray Editor::LineEndBytes(int64_t line) const
{
    const Document& doc = *m_document;
    if (line < 0)
        return TextLineEnds(doc).OfMode(doc.lineEnd);
    if (line >= doc.Lines())
        return QByteArray();
    const int64_t end = doc.LineEnd(line);
    return doc.TextBytes(end, doc.LineStart(line + 1) - end);
}

void Editor::SetLineEndMode(int mode)
{
    if (m_viewMode != ViewMode::Hex && mode >= 0 && mode <= 2)
        m_document->lineEnd = mode;
}

void Editor::ConvertLineEnds(int mode)
{
    if (m_viewMode == ViewMode::Hex || mode < 0 || mode > 2)
        return;
    Document& doc = *m_document;
    doc.ConvertLineEndings(mode, int32_t(doc.Lines()));
    doc.lineEnd = mode;
    // A conversion may form or break a CR LF pair under a caret: move it out, forwards.
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        SelectionRange& range = m_selection->Range(i);
        for (SelectionPosition* end : {&range.caret, &range.anchor})
            *end = MovePositionOutsideChar(*end, 1, true);
    }
}

QVariant Editor::HandleLineCommandMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    switch (Message(message)) {
    case Message::sortLines:
        ReorderLines(wParam.toMap());
        return QVariant();
    case Message::eolString:
        return LineEndBytes(wParam.toLongLong());
    case Message::eol:
        return int(m_document->lineEnd);
    case Message::setEol: {
        const int mode = acceptedLineEndMode(wParam);
        if (mode >= 0)
            SetLineEndMode(mode);
        return QVariant();
    }
    case Message::unifyEol: {
        const int mode = acceptedLineEndMode(wParam);
        if (mode >= 0)
            ConvertLineEnds(mode);
        return QVariant();
    }
    case Message::joinLineRange:
        LinesJoin(wParam.toLongLong(), lParam.toLongLong());
        return QVariant();
    case Message::splitLineRange: {
        // Reserved for splitting lines: it checks its (line, line, flag) arguments and changes
        // no text.
        const QVariantList items = wParam.toList();
        if (items.size() == 3 && !m_document->IsReadOnly()) {
            UndoGroupGuard group(*m_document, "");
        }
        return QVariant();
    }
    default:
        handled = false;
        return QVariant();
    }
}
