// Snippet mode: inserting templates at every selection, walking their stops and finding the
// snippet the word before the carets names.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/CompletionList.h"
#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "editor/ActiveSnippet.h"
#include "editor/CompletionListRef.h"
#include "editor/EditGuard.h"
#include "editor/SnippetCandidates.h"
#include "regex/CallbackEncoding.h"

#include <algorithm>
#include <climits>

namespace {

// The document's line end for a line-end mode: 0 CR LF, 1 CR, any other LF.
const char* snippetLineEnd(int mode) { return mode == 0 ? "\r\n" : mode == 1 ? "\r" : "\n"; }

// Every line break of the template ("\r\n", "\r" or "\n") becomes the document's line end
// followed by the indentation of the insertion line.
std::string normaliseLineBreaks(const QByteArray& text, const std::string& lineEnd, const std::string& indentation)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // A CR LF pair is one break, so its LF is skipped; otherwise it would yield two line
            // ends. The bounds test comes first because a CR may be the last character.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            // With LF and an indentation of four spaces, "a\r\nb" becomes "a\n    b". Blank
            // template lines receive the indentation too.
            out += lineEnd;
            out += indentation;
        } else {
            out += c;
        }
    }
    return out;
}

SelectionPosition fieldEdge(int64_t position) { return SelectionPosition(position); }

// The expanded text of a template parsed as UTF-8, in the document's encoding, with its fields
// moved to the same places of the encoded text. The markup is found in UTF-8 because in UTF-16
// and UTF-32 a '$' or a brace is several bytes; the text is encoded piece by piece between the
// field edges, which all lie between whole characters.
std::string encodeExpanded(const DocumentCharset& charset, const std::string& text, std::vector<SnippetField>& fields)
{
    std::vector<int64_t> edges;
    for (const SnippetField& field : fields) {
        edges.push_back(field.begin);
        edges.push_back(field.end);
    }
    // Neighbouring or nested fields can share edges. Sorting and removing duplicates lets the text
    // be encoded in one forward pass and lets move() find an edge by binary search.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    const int64_t size = int64_t(text.size());
    auto encodePiece = [&](int64_t from, int64_t to) {
        const QByteArray bytes = charset.FromUnicode(QString::fromUtf8(text.data() + from, int(to - from)));
        return std::string(bytes.constData(), size_t(bytes.size()));
    };
    std::string encoded;
    std::vector<int64_t> moved(edges.size());
    int64_t from = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        // Edges are sorted, so the clamp matters only for one outside the text; it then adds an
        // empty piece instead of reading past the end.
        const int64_t edge = std::clamp<int64_t>(edges[i], from, size);
        encoded += encodePiece(from, edge);
        // The encoded length so far is the new place of this edge. For "aéb" with a field over é,
        // the edges 1 and 3 become 2 and 4 in UTF-16.
        moved[i] = int64_t(encoded.size());
        from = edge;
    }
    // Adds what follows the last edge, or the whole text when there are no fields.
    encoded += encodePiece(from, size);
    auto move = [&](int64_t& edge) {
        // The search always hits exactly, since the edges of all fields were put into the list.
        // Each edge may be moved only once, because the result is no longer a UTF-8 offset.
        edge = moved[size_t(std::lower_bound(edges.begin(), edges.end(), edge) - edges.begin())];
    };
    for (SnippetField& field : fields) {
        move(field.begin);
        move(field.end);
    }
    return encoded;
}

} // namespace

// Null when the document has no snippet object, and also when the object is of another type.
// InSnippetMode tests the pointer alone, so it can be true while this returns null.
ActiveSnippet* Editor::activeSnippet() const { return dynamic_cast<ActiveSnippet*>(m_document->snippet.get()); }

bool Editor::InSnippetMode() const { return m_document->snippet != nullptr; }

void Editor::EndSnippetMode() { m_document->snippet.reset(); }

void Editor::CancelSnippet()
{
    KeepMainRange();
    EndSnippetMode();
}

// Passes false as the second argument and takes any position, where CanExpandSnippet and
// ExpandSnippet pass true and use the main caret.
std::shared_ptr<CompletionList> Editor::SnippetCandidatesAt(int64_t position)
{
    return CollectSnippetCandidates(*m_document, false, position);
}

bool Editor::CanExpandSnippet()
{
    if (!CaretsShareWord(false, true))
        return false;
    // The main index is capped to the last range before it is used.
    const int32_t main = std::min(m_selection->MainIndex(), m_selection->Count() - 1);
    return CollectSnippetCandidates(*m_document, true, m_selection->Range(main).caret.position) != nullptr;
}

// Returns false only when several candidates exist and the completion list is opened for a choice.
// Each other way out returns true, even when nothing was inserted, so the result does not tell
// whether the text changed.
bool Editor::ExpandSnippet(const QByteArray& snippetTemplate)
{
    EditGuard guard(this, "Expand Snippet", EditorUpdateGuard::Normalise, UndoGroupGuard::MayMerge);
    if (!snippetTemplate.isEmpty()) {
        InsertSnippet(snippetTemplate);
        return true;
    }
    // One candidate list and one prefix length serve all the selections, so the carets must share
    // the same word before any of them is expanded.
    if (!CaretsShareWord(false, true))
        return true;
    const std::shared_ptr<CompletionList> candidates =
        CollectSnippetCandidates(*m_document, true, m_selection->Main().caret.position);
    if (!candidates)
        return true;
    if (candidates->items.size() > 1) {
        WndProc(int(Message::showCompletionList), QVariant::fromValue(CompletionListRef(candidates)), QVariant());
        return false;
    }
    // Each selection covers its trigger word, which the template replaces.
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        SelectionRange& range = m_selection->Range(i);
        // The trigger word is real text before the caret, so virtual space is dropped first. With
        // the caret at 12 and a prefix length of 3, the range becomes 9 to 12.
        range.caret.SetVirtualSpace(0);
        range.caret.x = -1;
        range.anchor = SelectionPosition(std::max<int64_t>(0, range.caret.position - candidates->prefixLength));
    }
    InsertSnippet(candidates->items.front().snippetTemplate);
    return true;
}

// Inserts the template at each selection in turn. The edges are copied out of the range before the
// document changes, and the line count is taken beforehand to show later how many lines were
// added.
void Editor::InsertSnippet(const QByteArray& snippetTemplate)
{
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        const SelectionRange& range = m_selection->Range(i);
        const int64_t start = std::min(range.caret.position, range.anchor.position);
        const int64_t end = std::max(range.caret.position, range.anchor.position);
        const int64_t linesBefore = m_document->Lines();
        // A running session is kept, so a template inserted inside a snippet joins it as a further
        // group.
        if (!activeSnippet())
            m_document->snippet = std::make_unique<ActiveSnippet>();
        // The first selection opens a new group and later ones reuse it, so that the copies of a
        // field can be walked together.
        if (!AddSnippet(start, end, i != 0, snippetTemplate)) {
            EndSnippetMode();
            continue;
        }
        // Without indent rules AddSnippet has already put the indentation into the text. With
        // rules the new lines are formatted here instead.
        if (!m_document->HasIndentRules(start))
            continue;
        const int64_t line = m_document->LineFromPosition(start);
        const int64_t indentEnd = m_document->GetLineIndentPosition(int32_t(line));
        const int64_t first = start <= indentEnd ? line : line + 1;
        const int64_t last = line + (m_document->Lines() - linesBefore);
        if (last >= first)
            AutoFormatLines(first, last, 200);
    }
    // Moving to a stop replaces the selection, so it has to wait until the loop above has gone
    // through the ranges.
    GotoSnippetStop(true);
}

// Replaces start to end with the expanded template and records its fields in the session. False
// means that nothing was inserted: the template was empty, or there was no session or group. True
// means the text is in, even if the change ended the session.
bool Editor::AddSnippet(int64_t start, int64_t end, bool reuseLastGroup, const QByteArray& snippetTemplate)
{
    if (snippetTemplate.isEmpty())
        return false;
    std::string indentation;
    if (!m_document->HasIndentRules(start)) {
        const int32_t line = int32_t(m_document->LineFromPosition(start));
        indentation = m_document->IndentString(m_document->LineStart(line), 0, m_document->GetLineIndentation(line));
    }
    // Line breaks are normalised before parsing, so the field offsets already count the document's
    // line ends and the added indentation.
    SnippetTemplate parsed(normaliseLineBreaks(snippetTemplate, snippetLineEnd(m_document->lineEnd), indentation));
    parsed.Parse();
    parsed.IndexFields();
    std::string expanded = parsed.Expand(SnippetValues());

    ActiveSnippet* session = activeSnippet();
    if (!session)
        return false;
    // Only the first snippet of a session gets the final stop. Later copies and nested snippets
    // find a group already there.
    if (session->groups.empty())
        parsed.AddFinalStop();
    // Field offsets must match the bytes that are inserted, so text and fields are converted
    // together before the document is changed.
    if (m_document->Encoding() != &CallbackEncodingUTF8)
        expanded = encodeExpanded(*m_document->charset, expanded, parsed.fields);
    SnippetFieldGroup* group = reuseLastGroup ? session->LastGroup() : session->CreateGroup(parsed.values);
    if (!group)
        return false;
    m_document->ReplaceRange(start, int64_t(expanded.size()), expanded.data(), end - start);
    // The change may have ended snippet mode (a change outside every field, or at the last stop).
    if (activeSnippet() != session)
        return true;
    // Field offsets count from the start of the template: 4 to 7 inserted at 100 becomes 104 to
    // 107. The fields join the group only after the replacement, since these are places in the
    // changed document.
    for (SnippetField field : parsed.fields) {
        field.begin += start;
        field.end += start;
        group->fields.push_back(std::move(field));
    }
    return true;
}

// More than a query: it ends snippet mode when some selection no longer touches the session, or
// when there is no further stop going forward. Finding no stop backwards leaves the mode on.
bool Editor::HasNextSnippetStop(bool forward)
{
    ActiveSnippet* session = activeSnippet();
    bool allTouch = session != nullptr;
    for (int32_t i = 0; allTouch && i < m_selection->Count(); ++i) {
        const SelectionRange& range = m_selection->Range(i);
        allTouch = session->Touches(range.anchor.position, range.caret.position);
    }
    if (!allTouch) {
        EndSnippetMode();
        return false;
    }
    // Works on a copy of the index, so looking for a stop does not move the session.
    // GotoSnippetStop passes the session's own index.
    int index = session->current;
    if (!session->Navigate(index, forward).empty())
        return true;
    if (forward)
        EndSnippetMode();
    return false;
}

void Editor::GotoSnippetStop(bool forward)
{
    ActiveSnippet* session = activeSnippet();
    if (!session)
        return;
    const ActiveSnippet::Ranges ranges = session->Navigate(session->current, forward);
    if (ranges.empty())
        return;
    {
        EditorUpdateGuard guard(this, EditorUpdateGuard::CaretVisible);
        const uint32_t type = 0;
        // The first range replaces the old selection and the others are added. The field's begin
        // is the anchor and its end the caret, so typing replaces the field.
        m_selection->SetSelection(
            SelectionRange(fieldEdge(ranges.front().first), fieldEdge(ranges.front().second), type));
        for (size_t i = 1; i < ranges.size(); ++i)
            m_selection->AddSelection(SelectionRange(fieldEdge(ranges[i].first), fieldEdge(ranges[i].second), type));
    }
    {
        EditorUpdateGuard guard(this, 0);
        // The first field is made the main range explicitly, whatever adding the others did to the
        // main index.
        m_selection->SetMainIndex(0);
        EnsureCaretVisible(0);
    }
    AutoFormatSelection();
}

QVariant Editor::HandleSnippetMessage(int message, const QVariant& wParam, const QVariant& /*lParam*/, bool& handled)
{
    handled = true;
    switch (Message(message)) {
    case Message::cancelSnippet:
        CancelSnippet();
        return QVariant();
    case Message::canExpandSnippet:
        return CanExpandSnippet();
    case Message::canSelectSnippetStop:
        return HasNextSnippetStop(wParam.toBool());
    case Message::expandSnippet:
        return ExpandSnippet(wParam.toByteArray());
    case Message::snippetCandidates:
        return QVariant::fromValue(CompletionListRef(SnippetCandidatesAt(wParam.toLongLong())));
    case Message::isSnippetMode:
        return InSnippetMode();
    case Message::completionsAt: {
        // The completion analyzer's words for a request; a null list without an analyzer.
        const int64_t at = std::clamp<int64_t>(wParam.toLongLong(), 0, m_document->Length());
        return QVariant::fromValue(CompletionListRef(m_document->CompletionsAt(at)));
    }
    case Message::selectSnippetStop:
        GotoSnippetStop(wParam.toBool());
        return QVariant();
    default:
        handled = false;
        return QVariant();
    }
}
