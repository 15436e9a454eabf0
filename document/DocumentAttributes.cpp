// Attribute runs, highlight layers, scroll-bar mark sets and change times of a document.

#include "document/Document.h"

#include "document/AttributeRuns.h"
#include "document/ChangeTimeLayer.h"
#include "document/DocumentEvents.h"
#include "document/HighlightLayers.h"
#include "document/ScrollbarMarkSet.h"

#include <set>

namespace {

// Inside an undo group the text may already hold a change that the per-position structures have
// not been shifted for yet. A range written or a layer made now is in the new positions, so the
// pending change is applied first; otherwise its shift would later move the new values away.
void settlePendingChange(Document& document)
{
    // INT64_MIN as the position means that no change is waiting.
    if (document.pendingChange.position != INT64_MIN)
        document.FlushPendingChange(document.pendingChange);
}

// Fills and run queries of a layer come through here, so even a plain look-up can first apply the
// pending change; its run numbers then fit the current text.
HighlightLayers::Layer* layerFor(Document& document, const QByteArray& name)
{
    settlePendingChange(document);
    return document.highlights->EnsureLayer(true, name);
}

} // namespace

// ---- Attributes ----

uint64_t Document::AttributeAt(int64_t position) const
{
    // Without runs the whole document reads as one run of value 0, matching the count of 1 and
    // index 0 below.
    return attributeRuns ? attributeRuns->ValueAt(position) : 0;
}

int32_t Document::AttributeRunCount() const { return attributeRuns ? attributeRuns->Runs() : 1; }

int32_t Document::AttributeRunAt(int64_t position) const
{
    return attributeRuns ? attributeRuns->RunFromPosition(position) : 0;
}

bool Document::SetAttributes(int64_t start, int64_t length, uint64_t value)
{
    settlePendingChange(*this);
    // Runs are made only for a non-zero value, as 0 is what a document without them reports.
    // Settling comes first because new runs take the current length, which may already include the
    // pending change.
    if (value != 0 && !attributeRuns)
        attributeRuns = std::make_unique<AttributeRuns>(Length());
    if (!attributeRuns)
        return false;
    const bool changed = attributeRuns->Fill(start, length, value);
    // The event carries the end, not the length: start 10 with length 5 gives 10 to 15. A fill
    // that changes nothing posts nothing.
    if (changed)
        PostToWatchers(std::make_shared<SciSchemeChangeEvent>(DocEvent::AttributesChanged, start, start + length));
    return changed;
}

// ---- Highlight layers ----

void Document::FillHighlightLayer(const QByteArray& layer, int64_t start, int64_t length, uint32_t value,
                                  const QByteArray& styleName, bool notify, const QByteArray& tag)
{
    highlights->Fill(layerFor(*this, layer), start, length, value, styleName, tag);
    // Unlike SetAttributes, this does not ask whether the fill changed a value; notify alone
    // decides.
    if (notify)
        PostToWatchers(std::make_shared<SciSchemeChangeEvent>(DocEvent::HighlightChanged, start, start + length));
}

void Document::RemoveLayer(const QByteArray& layer) { highlights->RemoveLayer(layer); }

void Document::ClearHighlightLayers()
{
    // Only these names are removed; layers under other names stay.
    static const char* const editorLayers[] = {"Caret", "Find", "HotSpot", "Mark", "Pair",
                                               "Style", "Sync", "SyncRange", "Text"};
    for (const char* name : editorLayers)
        highlights->RemoveLayer(QByteArray(name));
}

int32_t Document::LayerRunCount(const QByteArray& layer) { return layerFor(*this, layer)->Runs(); }

int32_t Document::LayerRunFromPosition(const QByteArray& layer, int64_t position)
{
    return int32_t(layerFor(*this, layer)->RunFromPosition(position));
}

int64_t Document::LayerRunStart(const QByteArray& layer, int32_t run)
{
    return layerFor(*this, layer)->RunStart(run);
}

int64_t Document::LayerRunEnd(const QByteArray& layer, int32_t run)
{
    return layerFor(*this, layer)->RunEnd(run);
}

uint32_t Document::LayerRunValue(const QByteArray& layer, int32_t run)
{
    const HighlightLayers::Layer* runs = layerFor(*this, layer);
    if (run < 0 || run >= runs->Runs())
        return 0;
    // Bits 6 and 7 are cleared for the caller, so 0xc5 comes back as 0x05.
    return runs->ValueOfRun(run) & ~uint32_t(0xc0);
}

QByteArray Document::LayerRunTag(const QByteArray& layer, int32_t run)
{
    const HighlightLayers::Layer* runs = layerFor(*this, layer);
    if (run < 0 || run >= runs->Runs())
        return QByteArray();
    // TagOf gets the value with bits 6 and 7 still in it, unlike the result of LayerRunValue.
    return highlights->TagOf(runs->ValueOfRun(run));
}

// ---- Scroll-bar marks ----

void Document::SetScrollbarMarks(const QString& name, const QString& style, const QVariantList& positions)
{
    // The old set goes without its own event, so a replacement sends just one. With an empty name
    // or no valid position, the call amounts to a removal.
    RemoveScrollbarMarks(name, false);
    const int64_t length = Length();
    // Sorts and drops duplicates: with length 100, the positions 7, 100, 3, 7 become 3, 7.
    std::set<int64_t> valid;
    for (const QVariant& element : positions) {
        bool ok = false;
        const qlonglong position = element.toLongLong(&ok);
        if (ok && position >= 0 && position < length)
            valid.insert(position);
    }
    if (!name.isEmpty() && !valid.empty()) {
        ScrollbarMarkSet set;
        set.name = name.toUtf8();
        set.style = style.toUpper().toUtf8();
        set.positions.assign(valid.begin(), valid.end());
        scrollbarMarks.append(set.encode());
    }
    NotifyWatchers(std::make_shared<SciScrollbarMarkEvent>(DocEvent::ScrollbarMarksSet));
}

void Document::RemoveScrollbarMarks(const QString& name, bool notify)
{
    const QByteArray utf8 = name.toUtf8();
    for (int i = 0; i < scrollbarMarks.size(); ++i) {
        // SetScrollbarMarks removes the old set before appending, so the first match can end the
        // search.
        if (ScrollbarMarkSet::nameOf(scrollbarMarks.at(i)) != utf8)
            continue;
        scrollbarMarks.removeAt(i);
        if (notify)
            NotifyWatchers(std::make_shared<SciScrollbarMarkEvent>(DocEvent::ScrollbarMarksRemoved));
        return;
    }
}

// ---- Change times ----

ChangeTimeLayer& Document::EnsureChangeTimeLayer()
{
    if (!changeTimes) {
        // Needed only on creation, when the layer takes its size from Length(); base and limit are
        // times, not positions.
        settlePendingChange(*this);
        changeTimes = std::make_unique<ChangeTimeLayer>(Length());
    }
    return *changeTimes;
}

void Document::SetChangeTimeBase(int64_t milliseconds) { EnsureChangeTimeLayer().SetBase(milliseconds); }

void Document::SetChangeTimeLimit(int64_t milliseconds) { EnsureChangeTimeLayer().SetLimit(milliseconds); }
