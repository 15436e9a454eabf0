#include "document/HighlightLayers.h"

#include "document/Document.h"

#include <algorithm>

namespace {

constexpr uint32_t GenerationMask = 3u << HighlightLayers::GenerationShift;

// Fills after a merge with an equal neighbour: two neighbours and the range's own value can each
// match one generation, so the fourth generation tried always stands apart.
constexpr int MaxGenerationRetries = 4;

// Runs a look for free ids may visit per layer change since the previous look.
constexpr int64_t RunsPerChange = 16;

} // namespace

HighlightLayers::HighlightLayers(const Document& document) : m_document(document) {}

HighlightLayers::~HighlightLayers() = default;

HighlightLayers::Layer* HighlightLayers::EnsureLayer(bool append, const QByteArray& name)
{
    if (Layer* layer = FindLayer(name))
        return layer;
    auto layer = std::make_unique<Layer>(m_document.Length(), 0u);
    Layer* raw = layer.get();
    if (append)
        m_order.push_back(raw);
    else
        m_order.push_front(raw);
    m_layers.emplace(name, std::move(layer));
    return raw;
}

HighlightLayers::Layer* HighlightLayers::FindLayer(const QByteArray& name) const
{
    const auto found = m_layers.find(name);
    return found == m_layers.end() ? nullptr : found->second.get();
}

void HighlightLayers::RemoveLayer(const QByteArray& name)
{
    const auto found = m_layers.find(name);
    if (found == m_layers.end())
        return;
    m_order.erase(std::find(m_order.begin(), m_order.end(), found->second.get()));
    noteChanges(found->second->Runs());
    m_layers.erase(found);
}

void HighlightLayers::Fill(Layer* layer, int64_t start, int64_t length, uint32_t value, const QByteArray& styleName,
                           const QByteArray& tag)
{
    if (!layer)
        return;
    noteChanges(1);
    if ((value & 0xff) == 0) {
        layer->FillRange(start, 0u, length);
        return;
    }
    const uint32_t tagId = uint32_t(idOf(m_tags, TagShift, tag));
    const uint32_t styleId = uint32_t(idOf(m_styleNames, StyleShift, styleName));
    uint32_t v = (value & CallerMask) | (tagId << TagShift) | (styleId << StyleShift)
                 | (m_generation << GenerationShift);
    m_generation = (m_generation + 1) & 3;
    for (int retry = 0; layer->FillRange(start, v, length) && retry < MaxGenerationRetries; ++retry) {
        // The range merged into an equal neighbour: a new generation keeps it a run of its own.
        v = (v & ~GenerationMask) | (m_generation << GenerationShift);
        m_generation = (m_generation + 1) & 3;
    }
}

QByteArray HighlightLayers::TagOf(uint32_t value) const { return nameOf(m_tags, value, TagShift); }

QByteArray HighlightLayers::StyleNameOf(uint32_t value) const { return nameOf(m_styleNames, value, StyleShift); }

QByteArray HighlightLayers::nameOf(const NameIds& names, uint32_t value, int shift)
{
    if (value == 0)
        return QByteArray();
    const size_t id = (value >> shift) & IdMask;
    return id < names.names.size() ? names.names[id] : QByteArray();
}

void HighlightLayers::Shift(int64_t position, int64_t delta)
{
    if (delta < 0)
        noteChanges(1);
    for (Layer* layer : m_order) {
        if (delta > 0)
            layer->InsertSpace(position, delta, 2);
        else if (delta < 0)
            layer->DeleteRange(position, -delta);
    }
}

int HighlightLayers::idOf(NameIds& names, int shift, const QByteArray& name)
{
    const auto found = names.ids.find(name);
    if (found != names.ids.end())
        return found->second;
    if (names.names.size() < size_t(IdCount)) {
        const int id = int(names.names.size());
        names.names.push_back(name);
        names.ids.emplace(name, id);
        return id;
    }
    if (names.free.empty() && names.changesSinceLook * RunsPerChange >= names.runsAtLastLook)
        collectFreeIds(names, shift);
    if (names.free.empty())
        return 0; // every id is in use: share the first rather than spill into the next field
    const int id = names.free.back();
    names.free.pop_back();
    names.names[size_t(id)] = name;
    names.ids.emplace(name, id);
    return id;
}

void HighlightLayers::collectFreeIds(NameIds& names, int shift)
{
    std::vector<bool> used(size_t(IdCount), false);
    names.changesSinceLook = 0;
    names.runsAtLastLook = 0;
    for (const Layer* layer : m_order) {
        const int runs = layer->Runs();
        names.runsAtLastLook += runs;
        for (int run = 0; run < runs; ++run) {
            const uint32_t value = layer->ValueOfRun(run);
            if (value != 0)
                used[(value >> shift) & IdMask] = true;
        }
    }
    // A free id forgets its name at once, so that the name coming back gets a fresh id and the
    // free list never holds an id that a run may be using.
    for (int id = IdCount - 1; id >= 0; --id) {
        if (used[size_t(id)])
            continue;
        const auto named = names.ids.find(names.names[size_t(id)]);
        if (named != names.ids.end() && named->second == id)
            names.ids.erase(named);
        names.names[size_t(id)].clear();
        names.free.push_back(id);
    }
}

void HighlightLayers::noteChanges(int64_t count)
{
    m_styleNames.changesSinceLook += count;
    m_tags.changesSinceLook += count;
}
